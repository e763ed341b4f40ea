// The style editor's "Select File" dialog: the entry to delete.

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "questral/windows/FrmEdit.h"
#include "questral/windows/Named.h"

namespace questral {

// Lists each archive entry of the editor's open project that is neither marked deleted nor
// nameless, and stores the entry's archive index in the row's user role, so deleteEntry gets the
// archive index rather than the list row; with no open project the list stays empty.
FrmEditSelectFile::FrmEditSelectFile(FrmEdit& editor) : QDialog(&editor), editor_(editor) {
    setObjectName("FrmEditSelectFile");
    setWindowTitle("Select File");
    auto* box = new QVBoxLayout(this);
    List1 = named(new QListWidget(this), "List1");
    box->addWidget(List1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = named(buttons->addButton("OK", QDialogButtonBox::AcceptRole), "CmdOK");
    QPushButton* cancel =
        named(buttons->addButton("Cancel", QDialogButtonBox::RejectRole), "CmdCancel");
    box->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (style::StyleProject* p = editor.project()) {
        for (int32_t i = 0; i < p->PFF.PFFTotalFiles(); ++i) {
            const auto deleted = p->PFF.FileDeleted(i);
            const auto name = p->PFF.FileName(i);
            // An entry whose deleted flag or name can't be read is skipped, just like one already
            // deleted.
            if (!deleted || *deleted || !name) continue;
            auto* row = new QListWidgetItem(qstr(*name), List1);
            row->setData(Qt::UserRole, i);
        }
    }
}

// Deletes only when a row is both current and selected; the editor's list is refreshed and the
// dialog accepted either way, so OK with nothing chosen just closes.
void FrmEditSelectFile::ok() {
    if (QListWidgetItem* row = List1->currentItem(); row && row->isSelected())
        editor_.deleteEntry(row->data(Qt::UserRole).toInt());
    editor_.RefreshList();
    accept();
}

}  // namespace questral
