/*
 * Builds the fixed-size Program Manager dialog over a ProgramManager working copy. Add, Remove and
 * Properties change or read manager_, and fill redraws the list from manager_.list() after each
 * change. Save writes the copy, runs the saved callback so the caller can rebuild its menu, and
 * closes with accept. Cancel rejects without writing.
 */
#include "FrmAddProgram.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "questral/core/Texts.h"

namespace questral {

FrmAddProgram::FrmAddProgram(Services& services, std::function<void()> saved, QWidget* parent)
    : QDialog(parent), s_(services), manager_(services), saved_(std::move(saved)) {
    setObjectName("frmaddprogram");
    setWindowTitle("Program Manager");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(360, 260);
    Frame1 = new QGroupBox("Programs:", this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(8, 8, 240, 244);
    Lstprograms = new QListWidget(Frame1);
    Lstprograms->setObjectName("Lstprograms");
    Lstprograms->setGeometry(8, 22, 224, 214);
    struct {
        QPushButton** field;
        const char* name;
        const char* caption;
    } buttons[] = {{&Command1, "Command1", "Add"},
                   {&Command2, "Command2", "Remove"},
                   {&Command5, "Command5", "Properties"},
                   {&Command3, "Command3", "Save"},
                   {&Command4, "Command4", "Cancel"}};
    int y = 16;
    for (const auto& b : buttons) {
        *b.field = new QPushButton(b.caption, this);
        (*b.field)->setObjectName(b.name);
        (*b.field)->setGeometry(256, y, 96, 28);
        // Buttons step down by 36 pixels, with a wider gap after Properties: 16, 52, 88, then Save
        // at 164 and Cancel at 200.
        y += b.field == &Command5 ? 76 : 36;
    }
    connect(Command1, &QPushButton::clicked, this, [this] {
        const auto name = s_.prompts.input(
            "Enter a name for the program. This name will be in the actions menu.", kAppTitle, "");
        // A cancelled or empty name stops before the file dialog opens.
        if (!name || name->empty()) return;
        const auto path =
            s_.prompts.openFile("Select program on HD ...", "", ParseFilter(kProgramFilter));
        // The list is redrawn only when a file was chosen and the manager accepted the entry.
        if (path && manager_.add({*name, *path})) fill();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no row is current. manager_.remove judges the row and returns an
        // error, which is then shown.
        const auto removed = manager_.remove(Lstprograms->currentRow());
        if (!removed) return platform::show(s_.prompts, removed.error());
        fill();
    });
    connect(Command5, &QPushButton::clicked, this, [this] {
        if (const auto said = manager_.properties(Lstprograms->currentRow()))
            platform::show(s_.prompts, *said);
    });
    connect(Command3, &QPushButton::clicked, this, [this] {
        if (const auto saved = manager_.save(); !saved)
            return platform::show(s_.prompts, saved.error());
        // saved_ may be empty, so it is called only when set. accept follows only a successful
        // save.
        if (saved_) saved_();
        accept();
    });
    connect(Command4, &QPushButton::clicked, this, &QDialog::reject);
    // The list is filled before styling, so the style engine sees the populated control.
    fill();
    ApplyStyle();
}

void FrmAddProgram::fill() {
    Lstprograms->clear();
    for (const auto& p : manager_.list()) Lstprograms->addItem(QString::fromStdString(p.name));
}

}  // namespace questral
