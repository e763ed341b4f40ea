/*
 * Edits the "AUTO HOST ADDINS" section of the settings. It reads a TOT count, then a name and id
 * per add-in, into the list widget and the parallel AddinIds vector. Add and Remove change both in
 * step, so row r of the list always matches AddinIds[r]. Save writes NAME1..n, CLSID1..n and TOT
 * in one settings edit, then asks the auto host to reload and closes. Register OCX runs an
 * AddinRegistrar in the background with only its own button disabled, and reports the outcome by
 * message and the registrationDone signal.
 */
#include "FrmAddinMngr.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Named.h"
#include "questral/core/Failures.h"
#include "questral/core/Files.h"
#include "questral/core/IniDocument.h"
#include "questral/style/ModStyle.h"

namespace questral {

using platform::Buttons;
using platform::Icon;

namespace {
// The settings section that holds every add-in key read or written here.
constexpr const char* kSection = "AUTO HOST ADDINS";
}

FrmAddinMngr::FrmAddinMngr(AddinManagerContext& context, QWidget* parent)
    : QDialog(parent), c_(context) {
    setObjectName("FrmAddinMngr");
    setWindowTitle("Add-In Manager");
    auto* root = new QHBoxLayout(this);
    Frame1 = named(new QGroupBox("Add-Ins:", this), "Frame1");
    auto* f = new QVBoxLayout(Frame1);
    LstAddins = named(new QListWidget(this), "LstAddins");
    f->addWidget(LstAddins);
    root->addWidget(Frame1, 1);
    auto* side = new QVBoxLayout;
    // Side buttons are not auto-default, so Enter triggers only Save, which is made the default
    // below.
    auto button = [&](QPushButton*& b, const char* name, const char* text, const char* tip) {
        b = named(new QPushButton(text, this), name);
        if (*tip) b->setToolTip(tip);
        b->setAutoDefault(false);
        side->addWidget(b);
    };
    button(Command1, "Command1", "Add", "Add add-in");
    button(Command2, "Command2", "Remove", "Remove add-in");
    button(Command6, "Command6", "Properties", "");
    button(Command3, "Command3", "Save", "Save list");
    button(Command4, "Command4", "Register OCX", "Browse and register addin.");
    button(Command5, "Command5", "Cancel", "");
    Command3->setDefault(true);
    side->addStretch();
    root->addLayout(side);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, &QDialog::reject);
    LoadAddins();
    style::ApplyStyle(context.services.style, this, 100);
}

FrmAddinMngr::~FrmAddinMngr() = default;

void FrmAddinMngr::LoadAddins() {
    LstAddins->clear();
    // The ids are cleared together with the rows so that the two stay aligned on reload.
    AddinIds.clear();
    const Settings& s = c_.services.settings;
    const std::string total = s.text(kSection, "TOT", "0");
    // A missing TOT reads as "0" and gives an empty list. Text that is not a number shows an error
    // and also leaves the list empty.
    const auto n = parseIniInt(total);
    if (!n)
        return ShowError(c_.services.prompts, "", hosting::kErrTypeMismatch,
                         "The number of add-ins \"" + total + "\" in the settings is no number.");
    // Add-in numbers are 1-based. A count of 0 or less adds no rows.
    for (long long i = 1; i <= *n; ++i) {
        AddinIds.push_back(s.addinClsid(int(i), ""));
        LstAddins->addItem(qstr(s.addinName(int(i))));
    }
}

void FrmAddinMngr::Command1_Click() {
    platform::Prompts& p = c_.services.prompts;
    const auto name = p.input("Please enter a name for the addin.");
    if (!name) return;
    const auto id = p.input("Please enter CLASSID or PROGID HERE!");
    // A cancelled box adds nothing rather than an empty add-in.
    if (!id) return;
    LstAddins->addItem(qstr(*name));
    AddinIds.push_back(*id);
}

void FrmAddinMngr::Command2_Click() {
    const int row = LstAddins->currentRow();
    // The current row must also be selected; a current but deselected row does nothing.
    if (row < 0 || !LstAddins->item(row)->isSelected()) return;
    if (!c_.services.prompts.question("Are you sure you want to remove addin?")) return;
    // takeItem detaches the row from the widget, so it is deleted here. Its id is then erased at
    // the same index.
    delete LstAddins->takeItem(row);
    AddinIds.erase(AddinIds.begin() + row);
}

void FrmAddinMngr::Command6_Click() {
    const int row = LstAddins->currentRow();
    if (row < 0 || !LstAddins->item(row)->isSelected()) return;
    c_.services.prompts.message(
        "Name: " + LstAddins->item(row)->text().toStdString() + "\nClsID:" + AddinIds[size_t(row)],
        Buttons::Ok, Icon::None, kAppTitle);
}

void FrmAddinMngr::Command3_Click() {
    const int rows = LstAddins->count();
    // The && chain stops calling set after the first failure. TOT is written last, and the
    // lambda's result tells edit whether the writes succeeded.
    auto written = c_.services.settings.edit([&](IniDocument& doc) {
        bool ok = true;
        for (int i = 1; i <= rows; ++i) {
            ok = ok && doc.set(kSection, "NAME" + std::to_string(i),
                               LstAddins->item(i - 1)->text().toStdString());
            ok = ok && doc.set(kSection, "CLSID" + std::to_string(i), AddinIds[size_t(i - 1)]);
        }
        return ok && doc.set(kSection, "TOT", std::to_string(rows));
    });
    // On a failed write the error is shown and the dialog stays open with its edits.
    if (!written)
        return ShowError(c_.services.prompts, "", platform::kErrFileAccess, written.error().text);
    // A reload failure is shown but does not undo the save, and the dialog still closes.
    try {
        if (c_.reloadAutoHost) c_.reloadAutoHost();
    } catch (const std::exception& e) {
        ShowError(c_.services.prompts, "", e);
    }
    accept();
}

void FrmAddinMngr::Command4_Click() {
    const auto file = c_.services.prompts.openFile("Select file", {},
                                                   {{"Add-in files", "*.so"}, {"All files", "*"}});
    // A cancelled dialog or a path that no longer exists registers nothing.
    if (!file || !FileExists(*file)) return;
    registerFile(*file);
}

bool FrmAddinMngr::registering() const { return registrar_ && registrar_->busy(); }

void FrmAddinMngr::registerFile(const std::string& file) {
    // While a registration is running, further requests are ignored.
    if (registering()) return;
    // Each registration gets a fresh registrar, which replaces the finished one from the previous
    // run.
    registrar_ = std::make_unique<hosting::AddinRegistrar>(c_.helper, c_.manifestFolder,
                                                           c_.registrationTimeoutMs);
    // The window stays alive while the helper runs; only this button waits.
    Command4->setEnabled(false);
    // The callback re-enables the button, reports the outcome, and emits the same result through
    // registrationDone.
    registrar_->RegSvr32(file, false, [this](const hosting::AddinRegistrar::Outcome& r) {
        Command4->setEnabled(true);
        c_.services.prompts.message(r ? "OK" : "Can't register", Buttons::Ok, Icon::None,
                                    kAppTitle);
        emit registrationDone(r.ok());
    });
}

}  // namespace questral
