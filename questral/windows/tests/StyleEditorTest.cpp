// The style editor and the options window's style choice, driven headless through their real
// widgets with scripted prompts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/SystemIntegration.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/style/StyleProject.h"
#include "questral/windows/FrmEdit.h"
#include "questral/windows/FrmOptions.h"
#include "questral/windows/Named.h"
#include "questral/windows/tests/WindowWorld.h"

using namespace questral;
using namespace testworld;
using platform::Answer;
using Kind = platform::FakePrompts::Kind;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies each character of the string into the archive's byte type one for one, so CR LF pairs and
// high bytes reach an entry unchanged.
archives::PffBytes bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Builds a fresh archive and packs the entries in the given order; that order decides the indexes
// entriesOf returns (in EditorWorld, index 2 is notes.txt). Failures are reported through EXPECT,
// so the test goes on after them.
void makeStyle(const fs::path& file, const Entries& entries) {
    archives::ClsPFF pff;
    pff.NewPffFile(file.string());
    for (const auto& [name, bytes] : entries) EXPECT_TRUE(pff.PackFile(bytesOf(bytes), name));
    EXPECT_TRUE(pff.SavePffFile());
}

// Every entry of a style file that is not marked deleted, with its bytes.
Entries entriesOf(const fs::path& file) {
    // Failures come back as one marker pair rather than an empty list, so an EXPECT_EQ against the
    // expected entries prints the reason in its failure message.
    archives::ClsPFF pff;
    if (!pff.LoadPff(file.string())) return {{"<not a pff>", ""}};
    Entries out;
    for (int32_t i = 0; i < pff.PFFTotalFiles(); ++i) {
        // Entries flagged as deleted stay in the archive's count but are skipped here; this is how
        // the delete test sees six entries drop to five.
        if (pff.FileDeleted(i).value()) continue;
        archives::PffBytes b;
        if (!pff.ExtractFile(i, b)) return {{"<entry does not extract>", pff.FileName(i).value()}};
        out.emplace_back(pff.FileName(i).value(), asText(b));
    }
    return out;
}

// The project tree as "group/entry" texts, in order.
std::vector<std::string> tree(const FrmEdit& e) {
    std::vector<std::string> out;
    // An editor with no project has no root item; it yields an empty list.
    if (e.TreeView->topLevelItemCount() == 0) return out;
    // Only the first top-level item is walked: the project root, whose children are the groups and
    // whose grandchildren are the entries. Each group is named by its UserRole key (e.g. "TEXT"),
    // not by its shown caption.
    QTreeWidgetItem* root = e.TreeView->topLevelItem(0);
    for (int g = 0; g < root->childCount(); ++g)
        for (int i = 0; i < root->child(g)->childCount(); ++i)
            out.push_back(root->child(g)->data(0, Qt::UserRole).toString().toStdString() + "/" +
                          root->child(g)->child(i)->text(0).toStdString());
    return out;
}

QTreeWidgetItem* entry(const FrmEdit& e, const std::string& name) {
    // Searches every level for an item whose shown text is exactly the name. The first match wins,
    // and nullptr means none.
    const auto found =
        e.TreeView->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void doubleClick(FrmEdit& e, const std::string& name) {
    QTreeWidgetItem* item = entry(e, name);
    ASSERT_NE(item, nullptr) << name;
    // Emits the tree's signal directly, so the editor reacts as it would to a user's double-click
    // without being shown. A missing entry fails the ASSERT and returns before the emit.
    emit e.TreeView->itemDoubleClicked(item, 0);
}

std::string bmpBytes(int w, int h) {
    // A w×h image filled red and encoded as BMP in memory. The preview test expects the 3×2 size
    // to come back out of the archive.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

std::string waveBytes() {
    // A minimal 8-bit mono PCM WAV at 8000 Hz. It holds 800 samples of 0x80, the unsigned 8-bit
    // midpoint.
    std::string pcm(800, '\x80');
    // Little-endian encoders: the low byte comes first, as the RIFF format requires.
    auto u32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size is 36 header bytes after it plus the data, 36 + 800 = 836. The fmt chunk is 16
    // bytes: format 1, 1 channel, 8000 samples/s, 8000 bytes/s (8000 × 1 byte), block align 1, 8
    // bits.
    return "RIFF" + u32(36 + pcm.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(8000) + u16(1) + u16(8) + "data" + u32(pcm.size()) + pcm;
}

// Stored texts use CR LF, as in the archive. The include line names the module entry packed beside
// it.
const std::string kManifest = "designer Ann\r\nlanguage vbscript\r\ninclude main.vbs\r\n";
// Form_Load sets the caption of the form it is given; Control_Load does nothing.
const std::string kModule =
    "Sub Form_Load(Form)\r\n    Form.Caption = \"styled\"\r\nEnd Sub\r\n"
    "Sub Control_Load(Control, Form)\r\nEnd Sub\r\n";

// Each test starts with blue.stl holding six entries that cover every group: two texts, a module,
// a picture, a sound and one unknown kind.
struct EditorWorld : WindowWorld {
    fs::path styles = root.path() / "styles";
    fs::path style = styles / "blue.stl";
    EditorWorld() {
        fs::create_directories(styles);
        makeStyle(style, {{"assembly.txt", kManifest},
                          {"main.vbs", kModule},
                          {"notes.txt", "first\r\nnotes"},
                          {"logo.bmp", bmpBytes(3, 2)},
                          {"click.wav", waveBytes()},
                          {"data.bin", "xyz"}});
    }
};

// The lock file an editor leaves when it is killed: the same as a live one's, naming a process
// that has ended.
void writeStaleLock(const fs::path& lockFile) {
    // The content is taken from a real QLockFile so that it has Qt's exact layout. When the
    // QLockFile goes out of scope it unlocks and removes its file, and only the copied content is
    // kept.
    QByteArray content;
    {
        QLockFile lock(QString::fromStdString(lockFile.string()));
        // tryLock(0) fails at once instead of waiting, for example when a lock from an earlier
        // step is still there.
        ASSERT_TRUE(lock.tryLock(0));
        QFile f(QString::fromStdString(lockFile.string()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    QProcess shell;
    // The shell prints its own PID and exits, so after waitForFinished that PID names a process
    // that has ended.
    shell.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(shell.waitForFinished());
    const QByteArray deadPid = shell.readAllStandardOutput().trimmed();
    // Only the first line (the PID) is replaced; everything from the first line feed on is kept,
    // so Qt still reads a well-formed lock.
    content = deadPid + content.mid(content.indexOf('\n'));
    spit(lockFile, content.toStdString());
}

// Closes the editor, answering the save question when one comes.
void closeDiscarding(FrmEdit& e, platform::FakePrompts& prompts) {
    // Only a dirty editor asks the save question. Pushing No for a clean one would leave an answer
    // queued for a later, unrelated prompt.
    if (e.dirty()) prompts.push(Answer::No);
    e.close();
}

}  // namespace

TEST(StyleProjectText, GroupsAndTextConversion) {
    // Extensions match without regard to case (A.TXT, x.JS). An unknown extension or none at all
    // falls into RES.
    const std::pair<const char*, const char*> groups[] = {{"assembly.txt", "TEXT"},
                                                          {"A.TXT", "TEXT"},
                                                          {"main.vbs", "VBS"},
                                                          {"x.JS", "VBS"},
                                                          {"p.jpeg", "PICTUREFOLDER"},
                                                          {"c.cur", "PICTUREFOLDER"},
                                                          {"s.wav", "SOUNDFOLDER"},
                                                          {"x.png", "RES"},
                                                          {"noext", "RES"}};
    for (const auto& [name, group] : groups)
        EXPECT_STREQ(style::GroupKey(style::KindOfEntry(name)), group) << name;
    // The working copy sits in the same folder as the style, with "~$" put before its file name.
    EXPECT_EQ(style::WorkingCopyFor("/a/b/blue.stl"), fs::path("/a/b/~$blue.stl"));

    // Shown with line feeds, stored with CR LF in the code page; an empty text is one blank.
    EXPECT_EQ(style::ShownText(bytesOf("a\r\nb\rc\nd")), "a\nb\nc\nd");
    // A single NUL byte is shown as an empty text.
    EXPECT_EQ(style::ShownText(bytesOf(std::string(1, '\0'))), "");
    // Stored bytes are read as a single-byte code page in which 0xE9 is é and 0x80 is the euro
    // sign; they come out as UTF-8.
    EXPECT_EQ(style::ShownText(bytesOf("caf\xe9 \x80")), "caf\xc3\xa9 \xe2\x82\xac");
    // The reverse conversion turns LF into CR LF and UTF-8 back into code-page bytes.
    EXPECT_EQ(asText(*style::StoredText("caf\xc3\xa9\n\xe2\x82\xac")), "caf\xe9\r\n\x80");
    // An empty text is stored as one space; the new-project test expects the same " " for empty
    // entries it creates.
    EXPECT_EQ(asText(*style::StoredText("")), " ");
    EXPECT_FALSE(style::StoredText("\xe4\xb8\xad"));  // not in the code page
}

TEST(StyleEditor, OpensAStyleThroughAWorkingCopyAndListsItsEntries) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    EXPECT_EQ(e.objectName(), "FrmEdit");
    EXPECT_EQ(e.windowTitle(), "Kolvane - Editor V1.1");
    // A fresh editor has no project, so the tree is empty and saving is disabled.
    EXPECT_EQ(e.TreeView->topLevelItemCount(), 0);  // opened empty from the main window
    EXPECT_FALSE(e.action("mnu_save")->isEnabled());
    e.LoadStyle(w.style.string());
    // Opening with no leftover working copy or lock asks nothing.
    EXPECT_TRUE(w.prompts.asked().empty());
    EXPECT_EQ(e.project()->TmpPFFFilename, (w.styles / "~$blue.stl").string());
    // The editor works on a byte-identical copy and leaves blue.stl untouched until a save.
    EXPECT_EQ(slurp(w.styles / "~$blue.stl"), slurp(w.style));
    EXPECT_EQ(e.TreeView->topLevelItem(0)->text(0), "blue.stl");
    EXPECT_TRUE(e.TreeView->topLevelItem(0)->isExpanded());
    // Groups come in a fixed order (TEXT, VBS, PICTUREFOLDER, SOUNDFOLDER, RES), and entries keep
    // their archive order within each group.
    EXPECT_EQ(tree(e), (std::vector<std::string>{"TEXT/assembly.txt", "TEXT/notes.txt",
                                                 "VBS/main.vbs", "PICTUREFOLDER/logo.bmp",
                                                 "SOUNDFOLDER/click.wav", "RES/data.bin"}));
    EXPECT_EQ(entry(e, "main.vbs")->data(0, Qt::UserRole).toString(), "MOD1");
    EXPECT_FALSE(e.dirty());
    e.close();  // nothing changed: nothing asked
    EXPECT_TRUE(w.prompts.asked().empty());
    // Closing a clean editor removes both the working copy and its lock file.
    EXPECT_FALSE(fs::exists(w.styles / "~$blue.stl"));
    EXPECT_FALSE(fs::exists(w.styles / "~$blue.stl.lock"));
}

TEST(StyleEditor, MenusCarryTheirShortcutsAndPicturesAndTipsToggle) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    // One row per menu action: its object name, caption, shortcut text ("" when it has none) and
    // whether it carries an icon.
    struct Row {
        const char* name;
        const char* caption;
        const char* keys;
        bool picture;
    } rows[] = {{"mnu_new", "&New", "Ctrl+N", true},
                {"mnu_open", "&Open", "Ctrl+O", true},
                {"mnu_save", "&Save", "Ctrl+S", true},
                {"mnu_saveas", "Save &as", "", false},
                {"mnu_exit", "&Exit", "", true},
                {"mnu_refresh", "&Refresh list", "F5", true},
                {"mnu_addimage", "&Image", "Ctrl+I", true},
                {"mnu_addsound", "&Sound file", "", true},
                {"mnu_addmodule", "&Module", "", true},
                {"mnu_addother", "&Other", "", false},
                {"mnu_newtext", "&Text file", "Ctrl+A", true},
                {"mnu_newmodule", "&Module", "Ctrl+M", true},
                {"mnu_deletefile", "File", "", true},
                {"mnu_loadstyle", "&Load style", "", true},
                {"mnu_index", "&Index", "F1", true},
                {"mnu_tips", "&Show some tips", "Ctrl+T", false}};
    for (const Row& r : rows) {
        QAction* a = e.action(r.name);
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text().toStdString(), r.caption) << r.name;
        EXPECT_EQ(a->shortcut().toString().toStdString(), r.keys) << r.name;
        EXPECT_EQ(!a->icon().isNull(), r.picture) << r.name;
    }
    // The editor is shown so that visibility and the layout's heights are meaningful.
    e.show();
    const int codeHeight = e.TxtCode->height();
    e.action("mnu_tips")->trigger();
    // Lets the layout re-run after the tips are hidden, before the code window's height is
    // measured again.
    QApplication::processEvents();
    EXPECT_FALSE(e.txthelp->isVisible());
    EXPECT_FALSE(e.LblHelp->isVisible());
    EXPECT_GT(e.TxtCode->height(), codeHeight) << "the code window takes the room of the tips";
    e.action("mnu_tips")->trigger();
    EXPECT_TRUE(e.txthelp->isVisible());
}

TEST(StyleEditor, AWorkingCopyLeftBehindIsKeptOnYesAndCopiedAfreshOnNo) {
    EditorWorld w;
    const fs::path copy = w.styles / "~$blue.stl";
    const std::string question = "It looks like the project " + w.style.string() +
                                 " is already open or not closed correctly last time do you want "
                                 "to try loading the last version?";
    // Both answers run in one world. Each round rewrites the leftover copy and the stale lock,
    // because closing the previous editor removed them.
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        // The leftover copy has only two entries, so the tree shows which copy was opened.
        makeStyle(copy, {{"assembly.txt", kManifest}, {"unsaved.txt", "work"}});
        writeStaleLock(w.styles / "~$blue.stl.lock");
        FrmEdit e(w.services, w.registry);
        // The answer is queued before LoadStyle, since LoadStyle asks the question itself.
        w.prompts.push(answer);
        e.LoadStyle(w.style.string());
        EXPECT_EQ(w.prompts.texts().back(), question);
        if (answer == Answer::Yes) {
            EXPECT_EQ(tree(e), (std::vector<std::string>{"TEXT/assembly.txt", "TEXT/unsaved.txt"}));
            EXPECT_TRUE(e.dirty()) << "the kept changes are not saved yet";
        } else {
            // On No, the leftover copy is replaced by a fresh copy of the style, and the six
            // original entries are listed.
            EXPECT_EQ(slurp(copy), slurp(w.style));
            EXPECT_EQ(tree(e).size(), 6u);
            EXPECT_FALSE(e.dirty());
        }
        closeDiscarding(e, w.prompts);
    }
}

// An editor killed while it took over a dead editor's lock leaves Qt's guard of that takeover
// (".rmlock", empty): with no editor running the project opens at once, where Qt alone would
// refuse it for 30 s. A guard that a running editor holds keeps the project closed.
TEST(StyleEditor, AGuardLeftByAKilledEditorDoesNotKeepTheProjectClosed) {
    EditorWorld w;
    const fs::path lock = w.styles / "~$blue.stl.lock", guard = lock.string() + ".rmlock";
    // The same stale lock and empty guard are set up twice; only whether the guard is flocked
    // differs.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by a running editor" : "left by a killed one");
        writeStaleLock(lock);
        spit(guard, "");
        // The guard is opened read-only; flock works on any open descriptor. The descriptor stays
        // open through Open so that a lock taken on it lasts.
        const int fd = ::open(guard.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (held) {
            // An exclusive flock held on the guard is what makes it count as belonging to a
            // running editor.
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }
        style::StyleProject project;
        std::string error;
        // Open is given the style, a fallback folder and a callback that always returns false. On
        // failure it fills error, which the EXPECT prints.
        EXPECT_EQ(project.Open(
                      w.style, w.root.path() / "fallback", [] { return false; }, error),
                  held ? style::StyleProject::Opened::InUse : style::StyleProject::Opened::Yes)
            << error;
        // An unheld guard is removed as the project opens; a held one is left in place.
        EXPECT_EQ(fs::exists(guard), held);
        ::close(fd);
        // The guard is removed so that the next round starts from the same files.
        fs::remove(guard);
    }
}

TEST(StyleEditor, ASecondEditorCannotTakeOverAnOpenProject) {
    EditorWorld w;
    FrmEdit first(w.services, w.registry);
    first.LoadStyle(w.style.string());
    doubleClick(first, "notes.txt");
    first.TxtCode->setPlainText("edited in the first editor");
    // This save writes to the working copy only, not to blue.stl.
    ASSERT_TRUE(first.SaveStyleScript());
    const std::string workingCopy = slurp(w.styles / "~$blue.stl");

    FrmEdit second(w.services, w.registry);
    second.LoadStyle(w.style.string());
    // The refused editor keeps no project at all, so it cannot write to the shared working copy.
    EXPECT_EQ(second.project(), nullptr);
    EXPECT_EQ(w.prompts.texts().back(), "The project " + w.style.string() +
                                            " is open in another editor. Close it there, then "
                                            "open it again.");
    second.close();
    EXPECT_EQ(slurp(w.styles / "~$blue.stl"), workingCopy) << "the first editor's work is whole";
    // Yes to the first editor's save question writes its work into blue.stl; index 2 of the
    // entries is notes.txt.
    w.prompts.push(Answer::Yes);
    first.close();
    EXPECT_EQ(entriesOf(w.style)[2].second, "edited in the first editor");
}

TEST(StyleEditor, NamesOfSixteenCharactersPassAndLongerOnesAreAskedFor) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    // Exactly 16 characters pass without any prompt.
    EXPECT_EQ(e.Get16CharName("sixteen_chars.js"), "sixteen_chars.js");
    EXPECT_TRUE(w.prompts.asked().empty());

    // answer is the reply to the rename prompt (nullopt means cancelled), result is what
    // Get16CharName returns, and refused tells whether the refusal message follows.
    struct Row {
        std::optional<std::string> answer;
        std::string result;
        bool refused;
    } rows[] = {{std::string("short.wav"), "short.wav", false},
                {std::string("seventeen_chars.x"), "", true},
                {std::string(""), "", true},
                {std::nullopt, "", false}};
    for (const Row& row : rows) {
        // Prompts asked so far are counted, so each row checks only its own prompts.
        const size_t before = w.prompts.asked().size();
        w.prompts.push(row.answer);
        EXPECT_EQ(e.Get16CharName("seventeenchars.wav"), row.result);
        const auto& asked = w.prompts.asked();
        ASSERT_GT(asked.size(), before);
        EXPECT_EQ(asked[before].text,
                  "This file name is too long please enter a new one (max 16 characters)");
        EXPECT_EQ(asked[before].title, "Enter file name");
        EXPECT_EQ(asked.back().text == "Error filename too long: canceled", row.refused);
    }
}

TEST(StyleEditor, DeletingAnEntryAndClosingWithoutSavingLeavesTheStyleAsItWas) {
    EditorWorld w;
    const std::string before = slurp(w.style);
    FrmEdit e(w.services, w.registry);
    e.LoadStyle(w.style.string());
    // main.vbs is shown first, so the delete must also clear the code window's entry.
    doubleClick(e, "main.vbs");
    // trigger blocks in the selection dialog's exec. A zero-delay timer fires once that event loop
    // runs, picks row 1 and presses OK.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->objectName(), "FrmEditSelectFile");
        auto* list = d->findChild<QListWidget*>("List1");
        ASSERT_EQ(list->count(), 6);
        // Row 1 is main.vbs, the second entry in archive order, as the check after the delete
        // confirms.
        list->setCurrentRow(1);
        d->findChild<QPushButton*>("CmdOK")->click();
    });
    e.action("mnu_deletefile")->trigger();
    EXPECT_EQ(entry(e, "main.vbs"), nullptr);
    EXPECT_EQ(e.codeEntry(), "") << "a deleted entry's text must not come back at the next save";
    // Saving writes only the working copy; blue.stl changes only if the close question is answered
    // Yes.
    ASSERT_TRUE(e.SaveStyleScript());
    EXPECT_EQ(entriesOf(w.styles / "~$blue.stl").size(), 5u);
    w.prompts.push(Answer::No);
    e.close();
    // The close question has no trailing "?", unlike the question asked before New and Open.
    EXPECT_EQ(w.prompts.texts().back(),
              "Do you want to save the changes to '" + w.style.string() + "'");
    EXPECT_EQ(slurp(w.style), before);
    EXPECT_FALSE(fs::exists(w.styles / "~$blue.stl"));
}

TEST(StyleEditor, SwitchingTextEntriesKeepsTheEditsOfTheFirst) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    e.LoadStyle(w.style.string());
    doubleClick(e, "notes.txt");
    EXPECT_EQ(e.LblCode->text(), "Code Window notes.txt");
    // The stored CR LF is shown as a line feed.
    EXPECT_EQ(e.TxtCode->toPlainText(), "first\nnotes");
    EXPECT_FALSE(e.dirty()) << "showing an entry changes nothing";
    e.TxtCode->setFocus();
    e.TxtCode->moveCursor(QTextCursor::End);
    // The Tab key puts four spaces into the text, as the text read back later shows.
    QTest::keyClick(e.TxtCode, Qt::Key_Tab);
    QTest::keyClicks(e.TxtCode, "caf");
    // The é is inserted as text rather than typed.
    e.TxtCode->insertPlainText(QString::fromUtf8("\xc3\xa9"));
    EXPECT_TRUE(e.dirty());
    // Switching entries writes the shown text back into the working copy before the next entry is
    // shown.
    doubleClick(e, "main.vbs");
    EXPECT_EQ(e.codeEntry(), "main.vbs");
    doubleClick(e, "notes.txt");
    EXPECT_EQ(e.TxtCode->toPlainText(), "first\nnotes    caf\xc3\xa9");
    // notes.txt is the third entry; it is stored with CR LF, and é is stored as the code-page byte
    // 0xE9.
    EXPECT_EQ(entriesOf(w.styles / "~$blue.stl")[2].second, "first\r\nnotes    caf\xe9");
    closeDiscarding(e, w.prompts);
}

TEST(StyleEditor, ANewProjectAsksForAFileAtEverySaveAndReopensWithTheSameBytes) {
    EditorWorld w;
    const fs::path module = w.root.path() / "disk/effects.vbs";
    // The picture's file name is longer than 16 characters, so adding it asks for a new name after
    // the file choice.
    const fs::path picture = w.root.path() / "disk/a_very_long_picture_name.bmp";
    spit(module, "Sub Form_Load(Form)\r\nEnd Sub\r\n");
    spit(picture, bmpBytes(4, 4));
    FrmEdit e(w.services, w.registry);
    // A new project keeps its working copy in the settings folder and starts with just
    // assembly.txt.
    e.action("mnu_new")->trigger();
    EXPECT_EQ(e.project()->TmpPFFFilename,
              (w.services.paths.settingsFolder / "~$newstyle.stl").string());
    EXPECT_EQ(e.TreeView->topLevelItem(0)->text(0), "New project.stl");
    EXPECT_EQ(tree(e), std::vector<std::string>{"TEXT/assembly.txt"});

    // Each action takes the next queued text: a file path for the module, and bare names for the
    // new entries, which get ".txt" and ".vbs" added.
    w.prompts.pushText(module.string());
    e.action("mnu_addmodule")->trigger();
    w.prompts.pushText("readme");
    e.action("mnu_newtext")->trigger();
    w.prompts.pushText("helpers");
    e.action("mnu_newmodule")->trigger();
    w.prompts.pushText(picture.string());
    w.prompts.pushText("picture.bmp");
    e.action("mnu_addimage")->trigger();
    w.prompts.pushText("readme.txt");  // a name already in the project is refused
    e.action("mnu_newtext")->trigger();
    EXPECT_EQ(w.prompts.texts().back(),
              "There is already a file named readme.txt in this project.");
    // The push is done in this form because a cancelled dialog is modeled as an empty optional
    // rather than a text.
    w.prompts.push(std::optional<std::string>());  // cancelled: nothing is made
    e.action("mnu_newtext")->trigger();
    // Entries keep the order in which they were added within each group, and the cancelled and
    // refused attempts added nothing.
    EXPECT_EQ(tree(e),
              (std::vector<std::string>{"TEXT/assembly.txt", "TEXT/readme.txt", "VBS/effects.vbs",
                                        "VBS/helpers.vbs", "PICTUREFOLDER/picture.bmp"}));
    doubleClick(e, "assembly.txt");
    e.TxtCode->setPlainText("designer Bo\ninclude effects.vbs");

    const fs::path saved = w.styles / "new.stl";
    // The first round creates new.stl. In the second round the chosen file exists, so the
    // overwrite question is asked and answered Yes.
    for (int round = 0; round < 2; ++round) {
        const size_t before = w.prompts.asked().size();
        w.prompts.pushText(saved.string());
        if (round == 1) w.prompts.push(Answer::Yes);  // overwrite
        ASSERT_TRUE(e.mnuSave_Click());
        EXPECT_EQ(w.prompts.asked()[before].kind, Kind::SaveFile);
        EXPECT_EQ(w.prompts.asked()[before].text, "Select file.");
        EXPECT_EQ(w.prompts.texts().back(), "Saved");
        // Saving to a chosen file does not make it the project's target, so each save asks for a
        // file again.
        EXPECT_EQ(e.OpenFileName(), "") << "the chosen file does not become the target";
    }
    // The two entries made empty are stored as one space each; the edited manifest is stored with
    // CR LF.
    const Entries expected = {{"assembly.txt", "designer Bo\r\ninclude effects.vbs"},
                              {"effects.vbs", slurp(module)},
                              {"readme.txt", " "},
                              {"helpers.vbs", " "},
                              {"picture.bmp", slurp(picture)}};
    EXPECT_EQ(entriesOf(saved), expected);
    e.close();
    EXPECT_FALSE(fs::exists(w.services.paths.settingsFolder / "~$newstyle.stl"));

    FrmEdit again(w.services, w.registry);
    again.LoadStyle(saved.string());
    EXPECT_EQ(tree(again).size(), 5u);
    // Reopening the saved file produces a working copy with the same entries, bytes included.
    EXPECT_EQ(entriesOf(again.project()->TmpPFFFilename), expected);
    again.close();
}

TEST(StyleEditor, UnsavedChangesAreAskedForBeforeNewOpenAndClose) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    e.LoadStyle(w.style.string());
    // The editor is shown so that the later checks of isVisible tell whether close was refused.
    e.show();
    doubleClick(e, "notes.txt");
    e.TxtCode->setPlainText("changed");
    const std::string question = "Do you want to save the changes to '" + w.style.string() + "'";

    w.prompts.push(Answer::Cancel);
    e.action("mnu_new")->trigger();
    // New and Open ask the save question with a trailing "?".
    EXPECT_EQ(w.prompts.texts().back(), question + "?");
    EXPECT_EQ(e.OpenFileName(), w.style.string()) << "Cancel keeps the project";

    // Open asks two things: the save question, answered No, and then a file dialog, which is
    // cancelled.
    w.prompts.push(Answer::No);  // open: not saved, then the file dialog is cancelled
    w.prompts.push(std::optional<std::string>());
    e.action("mnu_open")->trigger();
    // The save question is the second-to-last prompt; the file dialog is the last.
    EXPECT_EQ(w.prompts.asked()[w.prompts.asked().size() - 2].text, question + "?");
    // Answering No without opening anything keeps the edit in the code window.
    EXPECT_EQ(e.TxtCode->toPlainText(), "changed");

    w.prompts.push(std::optional<std::string>());
    e.action("mnu_saveas")->trigger();
    EXPECT_EQ(w.prompts.asked().back().kind, Kind::SaveFile);
    EXPECT_EQ(e.OpenFileName(), w.style.string()) << "a cancelled Save as changes nothing";

    w.prompts.push(Answer::Cancel);
    e.close();
    EXPECT_TRUE(e.isVisible()) << "Cancel keeps the window open";
    // The question asked on close has no "?".
    EXPECT_EQ(w.prompts.texts().back(), question);

    w.prompts.push(Answer::Yes);
    e.close();
    EXPECT_FALSE(e.isVisible());
    // Yes saves to blue.stl and reports "Saved" before the window closes and the working copy is
    // removed.
    EXPECT_EQ(w.prompts.texts().back(), "Saved");
    EXPECT_EQ(entriesOf(w.style)[2].second, "changed");
    EXPECT_FALSE(fs::exists(w.styles / "~$blue.stl"));
}

TEST(StyleEditor, AFailedSaveSaysSoAndLeavesTheStyleFileWhole) {
    EditorWorld w;
    const std::string before = slurp(w.style);
    FrmEdit e(w.services, w.registry);
    e.LoadStyle(w.style.string());
    doubleClick(e, "notes.txt");
    e.TxtCode->setPlainText("not yet saved");
    // The hook is installed for this one save and cleared right after, so the retry below writes
    // normally.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "rename"; });
    EXPECT_FALSE(e.mnuSave_Click());
    platform::setWriteFaultHook({});
    // rfind with position 0 only matches at the start, so this is a prefix check.
    EXPECT_EQ(w.prompts.texts().back().rfind("Error: Saving style file ", 0), 0u)
        << w.prompts.texts().back();
    EXPECT_EQ(slurp(w.style), before);
    // A failed save leaves the editor dirty, so the retry still has the changes to write.
    EXPECT_TRUE(e.dirty());
    EXPECT_TRUE(e.mnuSave_Click());
    EXPECT_EQ(entriesOf(w.style)[2].second, "not yet saved");
    e.close();
}

TEST(StyleEditor, PicturesAndSoundsArePreviewedFromTheArchive) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    QSize shown;
    int sampleRate = 0;
    // The preview hooks are replaced so that the test records what would be shown or played, with
    // no window or audio device.
    e.showPicture = [&](const QImage& p) { shown = p.size(); };
    e.playSound = [&](const style::WaveSound& s) { sampleRate = s.sampleRate; };
    e.LoadStyle(w.style.string());
    doubleClick(e, "logo.bmp");
    doubleClick(e, "click.wav");
    // An entry in RES has no preview and asks nothing, so neither hook changes its value.
    doubleClick(e, "data.bin");  // nothing
    EXPECT_EQ(shown, QSize(3, 2));
    EXPECT_EQ(sampleRate, 8000);
    EXPECT_TRUE(w.prompts.asked().empty());
    e.close();
}

TEST(StyleEditor, LoadStyleAppliesTheProjectAndOutlivesTheWorkingCopy) {
    EditorWorld w;
    FrmEdit e(w.services, w.registry);
    e.LoadStyle(w.style.string());
    doubleClick(e, "main.vbs");
    // The edited module sets the caption from the editor's text and loads a picture from the
    // archive, so the result shows that the unsaved edit is what was applied.
    e.TxtCode->setPlainText(
        "Sub Form_Load(Form)\n    Form.Caption = \"from the editor\"\n"
        "    Set Form.Picture = System.LoadPFFPicture(\"logo.bmp\")\nEnd Sub\n");
    e.action("mnu_loadstyle")->trigger();
    ASSERT_TRUE(w.styleSession.UseStyle);
    // No leaves blue.stl as it was; the session still holds the project as it was when
    // mnu_loadstyle ran.
    w.prompts.push(Answer::No);
    e.close();
    EXPECT_FALSE(fs::exists(w.styles / "~$blue.stl"));

    // A window loaded after the editor closed is still styled by the project.
    QWidget window;
    window.setObjectName("frmtest");
    w.styleSession.ApplyStyle(&window);
    EXPECT_EQ(window.windowTitle(), "from the editor");
    // No prompt reports an error, so the picture load succeeded even though the working copy was
    // gone.
    for (const auto& text : w.prompts.texts())
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;
}

TEST(StyleEditor, TheDebugPanelShowsAWindowAndListsItsControls) {
    EditorWorld w;
    std::unique_ptr<QWidget> open;
    // The factory builds a visible window with one button and two labels that share a name, told
    // apart by their Index property.
    w.registry.add("frmopenmap", [&](const std::string&) {
        open = std::make_unique<QWidget>();
        open->setObjectName("frmopenmap");
        named(new QPushButton("Open", open.get()), "CmdOpen");
        for (int i = 0; i < 2; ++i)
            named(new QLabel(open.get()), "LblLink")->setProperty("Index", i);
        open->show();
    });
    // A window the launcher runs as a dialog is listed while it shows.
    w.registry.add("frmoptions", [&](const std::string&) {
        QDialog options;
        options.setObjectName("frmoptions");
        named(new QLineEdit(&options), "txtStyleFile");
        // The zero-delay accept closes the dialog once exec runs, so the factory returns and the
        // dialog is destroyed; its controls must be listed while it is showing.
        QTimer::singleShot(0, &options, &QDialog::accept);
        options.exec();
    });
    FrmEdit e(w.services, w.registry);
    QTreeWidgetItem* root = e.LstDebug->topLevelItem(0);
    ASSERT_EQ(root->data(0, Qt::UserRole).toString(), "KOLVANE");
    EXPECT_TRUE(root->isExpanded());
    QTreeWidgetItem* forms = root->child(0);
    EXPECT_EQ(forms->text(0), "Forms");
    // All 22 forms are listed whether a factory is registered for them or not; frmkvversion, for
    // example, has none.
    ASSERT_EQ(forms->childCount(), 22);
    auto form = [&](const char* name) {
        for (int i = 0; i < forms->childCount(); ++i)
            if (forms->child(i)->text(0) == name) return forms->child(i);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    auto children = [](QTreeWidgetItem* n) {
        std::vector<std::string> out;
        for (int i = 0; i < n->childCount(); ++i)
            out.push_back(n->child(i)->data(0, Qt::UserRole).toString().toStdString());
        return out;
    };
    // Double-clicking twice checks that the second listing does not add its controls again.
    for (int twice = 0; twice < 2; ++twice)
        emit e.LstDebug->itemDoubleClicked(form("frmopenmap"), 0);
    ASSERT_TRUE(open && open->isVisible());
    EXPECT_EQ(children(form("frmopenmap")),
              (std::vector<std::string>{"frmopenmap.CmdOpen", "frmopenmap.LblLink[0]",
                                        "frmopenmap.LblLink[1]"}));
    emit e.LstDebug->itemDoubleClicked(form("frmoptions"), 0);
    EXPECT_EQ(children(form("frmoptions")), std::vector<std::string>{"frmoptions.txtStyleFile"});
    emit e.LstDebug->itemDoubleClicked(form("frmkvversion"), 0);  // not registered: nothing
    EXPECT_EQ(form("frmkvversion")->childCount(), 0);
    EXPECT_TRUE(w.prompts.asked().empty());
}

namespace {

std::string shippedStyle(const char* name) {
    // A style built with the program, found in the styles folder under the build directory named
    // by QARN_BINARY_DIR.
    return (fs::path(std::getenv("QARN_BINARY_DIR")) / "styles" / (std::string(name) + ".stl"))
        .string();
}

}  // namespace

TEST(OptionsWindow, ChoosingAStyleMakesItTheStyleInUseAndAFileThatIsNoStyleKeepsTheLook) {
    EditorWorld w;
    const fs::path home = w.root.path() / "home";
    // The desktop integration is rooted in folders under the test's temporary home.
    platform::FreedesktopIntegration sys(w.prompts, w.program / "questral", home / "user.ini",
                                         {home / "data", home / "config", {}, {}}, home / "wine");
    ASSERT_FALSE(w.styleSession.UseStyle);
    {
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        w.prompts.pushText(shippedStyle("jsdemo"));
        // Command10 asks for a file through the prompts; the queued path fills the style field.
        options.findChild<QPushButton*>("Command10")->click();
        EXPECT_EQ(options.txtStyleFile->text().toStdString(), shippedStyle("jsdemo"));
        // Command1 applies the choice; the options window is scoped so that it is destroyed before
        // the session is checked.
        options.Command1->click();
    }
    ASSERT_TRUE(w.styleSession.UseStyle);
    EXPECT_EQ(w.settings.getStyle(), shippedStyle("jsdemo"));
    // The style object is kept so that the failed choice can be shown to leave this same object in
    // use.
    const style::ClsStyle* inUse = w.styleSession.CurrentStyle.get();
    QWidget later;
    later.setObjectName("frmlater");
    w.styleSession.ApplyStyle(&later);
    // A styled window gets a textured background brush; an unstyled one has no texture image.
    EXPECT_FALSE(later.palette().brush(QPalette::Window).textureImage().isNull())
        << "a window loaded afterwards is styled";

    const fs::path notAStyle = w.root.path() / "notes.stl";
    spit(notAStyle, "just some text, not an archive");
    {
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        // The path is typed into the field directly, so no file prompt is asked.
        options.txtStyleFile->setText(QString::fromStdString(notAStyle.string()));
        options.Command1->click();
    }
    EXPECT_EQ(w.prompts.texts().back(), "Unable to open " + notAStyle.string());
    EXPECT_TRUE(w.styleSession.UseStyle);
    EXPECT_EQ(w.styleSession.CurrentStyle.get(), inUse) << "the look in use stays";
    EXPECT_EQ(w.settings.getStyle(), shippedStyle("jsdemo"))
        << "a file that is no style is not kept for the next start";
}
