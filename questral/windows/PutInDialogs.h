#pragma once
// The two windows of the put-in road: the overwrite question and the zip chooser, and the
// PutInWindows that shows them modally.

#include <QDialog>
#include <QPointer>

#include "questral/core/PutIn.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace questral {
namespace style {
class StyleSession;
}
namespace ui {
class McListBox;
class McImageList;
}  // namespace ui

// A small picture for map rows and window decoration, drawn here so no file is needed.
QImage MapIconImage();

class FrmOverWrite : public QDialog {
    Q_OBJECT
public:
    explicit FrmOverWrite(style::StyleSession* style, QWidget* parent = nullptr);
    // Fills the texts; `dontShowTicked` is ChShow's state at load.
    void prepare(const std::string& warning, const std::string& archiveName,
                 const std::string& slot, bool dontShowTicked);
    PutInWindows::OverwriteAnswer answer() const { return answer_; }

    QLabel* lblWarn;
    QLabel* LblPFF;
    QLabel* LblBMS;
    QCheckBox* ChShow;
    QPushButton* CmdOK;
    QPushButton* CmdCancel;

private:
    PutInWindows::OverwriteAnswer answer_;
};

class FrmZip : public QDialog {
    Q_OBJECT
public:
    FrmZip(platform::Prompts& prompts, style::StyleSession* style, QWidget* parent = nullptr);
    void setRows(const std::vector<PutInWindows::ZipRow>& rows);
    int32_t ZipChoiceIndex() const { return zipChoiceIndex_; }

    QLabel* Label1;
    ui::McListBox* LstZip;
    ui::McImageList* ImageList1;
    QPushButton* Command1;
    QPushButton* Command2;

private:
    void Command1_Click();
    platform::Prompts& prompts_;
    int32_t zipChoiceIndex_ = -1;
};

class QtPutInWindows final : public PutInWindows {
public:
    // The dialogs are styled by `style`, when given, and stand over `parent` while it is open:
    // the roads of other windows go on after it has closed, and ask over no window then.
    explicit QtPutInWindows(platform::Prompts& prompts, style::StyleSession* style = nullptr,
                            QWidget* parent = nullptr)
        : prompts_(prompts), style_(style), parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    OverwriteAnswer askOverwrite(const std::string& warning, const std::string& archiveName,
                                 const std::string& slot, bool dontShowTicked) override;
    int32_t chooseZipEntry(const std::vector<ZipRow>& rows) override;

private:
    platform::Prompts& prompts_;
    style::StyleSession* style_;
    QPointer<QWidget> parent_;
};

}  // namespace questral
