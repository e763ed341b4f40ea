/*
 * Exercises the dialog toolkit's helpers and hosts: the number readers, format substitution,
 * code-page text storage, a fake host and the Qt host driven by one controller, and the registry
 * with the status window. KitController supplies a template, fills its controls in onInit, records
 * every command it receives, and on OK reads the values back before ending the dialog. Both hosts
 * are checked to send no command for filling done from code. The fake host is driven directly. The
 * Qt test queues its steps with zero-delay timers so they run inside the event loop of runModal.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <type_traits>

#include "platform/fakes/FakeRandom.h"
#include "qarnedit/dialogs/DlgKit.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/StatusWindow.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"
#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit::dlg {
namespace {

// A number or another dialog's name never passes for a control unasked: one dialog's code
// reaches only its own controls.
enum class OneCtrl { Name = 1001 };
enum class OtherCtrl { Name = 1001 };
// CtrlId is a distinct type in both directions: neither a plain int nor a control enum converts to
// it implicitly, and it does not convert back to int.
static_assert(!std::is_convertible_v<int, CtrlId> && !std::is_convertible_v<OneCtrl, CtrlId>);
static_assert(!std::is_convertible_v<CtrlId, int>);
// DlgView<E>::text accepts only its own enum E. OtherCtrl shares the value 1001 with OneCtrl yet
// is rejected, and so is a bare int.
static_assert(std::is_invocable_v<decltype(&DlgView<OneCtrl>::text), DlgView<OneCtrl>, OneCtrl>);
static_assert(!std::is_invocable_v<decltype(&DlgView<OneCtrl>::text), DlgView<OneCtrl>, OtherCtrl>);
static_assert(!std::is_invocable_v<decltype(&DlgView<OneCtrl>::text), DlgView<OneCtrl>, int>);

// Each row holds the text, the character limit for the signed read, and what the signed and the
// unsigned readers return. Out-of-range values saturate: twenty nines give INT32_MAX and
// UINT32_MAX, and their negative gives INT32_MIN. The signed reader skips leading blanks, accepts
// a sign and stops at the first non-digit. The unsigned reader gives 0 for every row with a sign
// or with characters after the digits, except surrounding blanks (" 12 " gives 12).
TEST(DlgNumbers, ReadersSaturateAndFollowTheirRules) {
    struct Row {
        const char* text;
        int maxChars;
        int32_t signedValue;
        uint32_t unsignedValue;
    } rows[] = {
        {"42", 31, 42, 42},
        {"  -17xyz", 31, -17, 0},
        {"+8", 31, 8, 0},
        {" 12 ", 31, 12, 12},
        {"", 31, 0, 0},
        {"abc", 31, 0, 0},
        {"99999999999999999999", 31, INT32_MAX, UINT32_MAX},
        {"-99999999999999999999", 31, INT32_MIN, 0},
        {"4294967296", 31, INT32_MAX, UINT32_MAX},
        {"123456", 3, 123, 123456},  // signed reads see only the first characters
        {"12 34", 31, 12, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(dlg_ParseInt(r.text, r.maxChars), r.signedValue) << r.text;
        EXPECT_EQ(dlg_ParseUnsigned(r.text), r.unsignedValue) << r.text;
    }
    // dlg_Join256 computes high*256 + low, so -1*256 + 128 = -128. Results beyond the int32 range
    // saturate at INT32_MAX or INT32_MIN instead of wrapping.
    EXPECT_EQ(dlg_Join256(-1, 128), -128);
    EXPECT_EQ(dlg_Join256(INT32_MAX, 255), INT32_MAX);
    EXPECT_EQ(dlg_Join256(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(dlg_ParseReal("2.75", 31), 2.75);
}

// A directive is replaced only when an argument of the kind it asks for is there; otherwise it
// stays as written, as for a number given to %s. "%%" becomes one "%", a lone trailing "%" and
// "%n" are kept, and "%2i" pads to width two.
TEST(DlgFormat, SubstitutesOnlyArgumentsThatFit) {
    struct Row {
        const char* format;
        std::vector<TextArg> args;
        const char* expected;
    } rows[] = {
        {"Loading %s. . .", {std::string_view("")}, "Loading . . ."},
        {"Cannot have more than %i waypoints", {32LL}, "Cannot have more than 32 waypoints"},
        {"%2i - (unnamed)", {3LL}, " 3 - (unnamed)"},
        // a replaced table asking for a text where a number comes: kept as written
        {"Number %s here", {32LL}, "Number %s here"},
        {"%i and %s and %i", {1LL}, "1 and %s and %i"},
        {"100%% sure %d", {7LL}, "100% sure 7"},
        {"trailing %", {}, "trailing %"},
        {"%n", {1LL}, "%n"},
    };
    for (const Row& r : rows) EXPECT_EQ(dlg_Format(r.format, r.args), r.expected) << r.format;
}

// dlg_StorePageText converts UTF-8 to the single-byte code page and writes at most the field size
// minus one, plus a terminator; a third argument below that cuts it further. dlg_PageText converts
// back. An unmappable character becomes "?", and the eight-byte field then holds seven characters.
TEST(DlgText, PageTextsAreWindows1252WithByteLimits) {
    char field[8];
    dlg_StorePageText(field, "Caf\xC3\xA9 \xE2\x82\xAC", 77);  // "Café €"
    EXPECT_EQ(std::string(field), "Caf\xE9 \x80");
    EXPECT_EQ(dlg_PageText(field), "Caf\xC3\xA9 \xE2\x82\xAC");
    dlg_StorePageText(field, "\xE4\xB8\xAD-abcdefgh", 77);  // a character the code page lacks
    EXPECT_EQ(std::string(field), "?-abcde");               // cut to the field, terminator kept
    dlg_StorePageText(field, "abcdef", 3);
    EXPECT_EQ(std::string(field), "abc");
}

// The two kSorted controls, 100 and 104, keep their entries sorted. Label 105 comes right before
// edit 106, which the Qt test expects to become its buddy. Ids 1 and 2 are the OK and Cancel
// buttons that onCommand acts on.
DlgTemplate kitTemplate() {
    return {"KITTEST",
            "Kit",
            {{CtrlId(100), CtrlKind::Combo, "", 0, 0, {}, 1, kSorted},
             {CtrlId(101), CtrlKind::EditCombo, "", 1, 0},
             {CtrlId(102), CtrlKind::Edit, "", 2, 0},
             {CtrlId(103), CtrlKind::Check, "Check", 3, 0},
             {CtrlId(104), CtrlKind::List, "", 4, 0, {}, 1, kSorted},
             {CtrlId(105), CtrlKind::Label, "&Name:", 6, 0},
             {CtrlId(106), CtrlKind::Edit, "", 6, 1},
             {CtrlId(1), CtrlKind::DefButton, "OK", 5, 0},
             {CtrlId(2), CtrlKind::Button, "Cancel", 5, 1}}};
}

// Fills the controls on opening; records what the user did; OK reads the values.
class KitController final : public DlgController {
public:
    const DlgTemplate& dlgTemplate() const override { return t; }
    // Combo 100 gets the stored value 7, which no entry carries, so the host adds a "(7)"
    // placeholder. Edit 102 gets its limit of 5 before its text, so "hello world" is cut to
    // "hello".
    void onInit(DlgHost& host) override {
        dlg_Fill(host, CtrlId(100), {{"beta", 2}, {"Alpha", 1}, {"gamma", 3}});
        dlg_SelectData(host, CtrlId(100), stored);
        dlg_FillPositions(host, CtrlId(101), {"first", "second"});
        host.setCurrentIndex(CtrlId(101), 1);
        host.setTextLimit(CtrlId(102), 5);
        host.setText(CtrlId(102), "hello world");
        host.setChecked(CtrlId(103), true);
        dlg_Fill(host, CtrlId(104), {{"b", 0}, {"A", 1}});
        host.setCurrentIndex(CtrlId(104), 0);
    }
    void onCommand(DlgHost& host, int id, DlgEvent event) override {
        // Packs each command as id*10 + event; Cancel clicked is therefore 20 plus the Clicked
        // value.
        events.push_back(id * 10 + int(event));
        if (id == 1) {
            // -1 is the fallback when no entry is selected, which is also how typed text matching
            // no entry reads.
            value = dlg_SelectedData(host, CtrlId(100), -1);
            typed = dlg_SelectedData(host, CtrlId(101), -1);
            text = host.text(CtrlId(102));
            host.endDialog(1);
        } else if (id == 2) {
            host.endDialog(0);
        }
    }
    DlgTemplate t = kitTemplate();
    int64_t stored = 7;
    int64_t value = 0, typed = 0;
    std::string text;
    std::vector<int> events;
};

// Combo 100 ends up with four items, the three filled plus the placeholder. Typing "third" into
// edit combo 101 replaces its chosen entry with unlisted text.
TEST(DlgHostFake, CombosKeepUnlistedValuesAndSortCaseBlind) {
    KitController c;
    FakeDlgHost host(c.t);
    host.open(c);
    EXPECT_TRUE(c.events.empty()) << "filling from code sends nothing";
    ASSERT_EQ(host.count(CtrlId(100)), 4);
    EXPECT_EQ(host.itemText(CtrlId(100), 0), "(7)");  // the placeholder sorts like any entry
    EXPECT_EQ(host.itemText(CtrlId(100), 1), "Alpha");
    EXPECT_EQ(host.text(CtrlId(100)), "(7)");
    EXPECT_EQ(host.text(CtrlId(102)), "hello");
    EXPECT_EQ(host.itemText(CtrlId(104), 0), "A");
    host.type(CtrlId(101), "third");
    host.click(CtrlId(1));
    EXPECT_EQ(c.value, 7) << "a stored value missing from the list survives OK";
    EXPECT_EQ(c.typed, -1) << "typed text that is no entry reads as no selection";
    EXPECT_EQ(host.result(), 1);
}

class DlgKitEngine : public qarnedit::testing::EngineTest {};

// The registry finds "StatusDialog" and returns nullptr for an unknown name. Opening the status
// window fails quietly until a text table supplies the dialog's name.
TEST_F(DlgKitEngine, RegistryNamesAreCaseBlindAndStatusWindowIsLogged) {
    DlgRegistry registry;
    dlg_RegisterStandard(registry, *ctx);
    EXPECT_NE(registry.create("StatusDialog"), nullptr);
    EXPECT_EQ(registry.create("NoSuchDialog"), nullptr);

    FakeDlgRunner runner;
    platform::FakeRandom random;
    ViewState view;
    MissionContext mission(*ctx);
    DlgEnv env(mission, view, runner, registry, random, prompts);
    // Without a text table the name is "Bad Texttool String": no window, and no failure.
    EXPECT_EQ(StatusWindow::open(env), nullptr);

    // The table names the dialog in lower case, yet the runner records it as STATUSDIALOG; the
    // STATUS entry supplies the caption.
    auto bytes =
        rtxt_Write({{"Dialog Message", {{"STATUSDIALOG", "statusdialog"}, {"STATUS", "Status"}}}});
    writeFile("t.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    auto table = texttable_Load(*ctx, "t.bin");
    ASSERT_NE(table, nullptr);
    texttool_SetTable(*ctx, table.get());
    {
        auto status = StatusWindow::open(env);
        ASSERT_NE(status, nullptr);
        status->setLabel("Loading valley");
        ASSERT_EQ(runner.windows.count("STATUSDIALOG"), 1u);
        EXPECT_EQ(runner.windows["STATUSDIALOG"]->text(StatusCtrl::Label), "Loading valley");
        EXPECT_EQ(runner.windows["STATUSDIALOG"]->caption(), "Status");
    }
    EXPECT_EQ(runner.log, (std::vector<std::string>{"open STATUSDIALOG", "close STATUSDIALOG"}));
    // Clears the context's pointer before the table is destroyed at the end of the test.
    texttool_SetTable(*ctx, nullptr);
}

// The queued lambda runs once the dialog is the active modal widget. Each widget is named after
// its id and also carries the id in its "ctrlId" property.
TEST(DlgHostQt, WidgetsCarryIdsAndReportOnlyUserActions) {
    test::QtAppHolder app;
    KitController c;
    QtDlgRunner runner;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QtDlgDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "KITTEST");
        auto* combo = dialog->findChild<QComboBox*>("100");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->property("ctrlId").toInt(), 100);
        EXPECT_EQ(combo->currentText(), "(7)");
        EXPECT_EQ(combo->itemText(1), "Alpha");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("102")->text(), "hello");
        // A label's "&" is its key: the label stands for the control after it, as on Windows,
        // and Qt then shows no "&".
        EXPECT_EQ(dialog->findChild<QLabel*>("105")->buddy(), dialog->findChild<QLineEdit*>("106"));
        EXPECT_TRUE(c.events.empty());
        auto* edit = dialog->findChild<QComboBox*>("101");
        // Editing the combo's line edit is a user action; afterwards the selection reads as -1, as
        // in the fake-host test.
        edit->lineEdit()->selectAll();
        edit->lineEdit()->insert("typed");
        dialog->findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(runner.runModal(c), 1);
    EXPECT_EQ(c.value, 7);
    EXPECT_EQ(c.typed, -1);
    EXPECT_EQ(c.text, "hello");

    // Escape is Cancel, id 2.
    KitController c2;
    // Escape sent to the dialog ends it with 0, and exactly one command is recorded: id 2,
    // clicked.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &esc);
    });
    EXPECT_EQ(runner.runModal(c2), 0);
    EXPECT_EQ(c2.events, std::vector<int>{20 + int(DlgEvent::Clicked)});
}

}  // namespace
}  // namespace qarnedit::dlg
