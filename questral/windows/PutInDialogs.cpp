/*
 * Builds the two put-in dialogs and QtPutInWindows, which shows each one modally on the caller's
 * stack and returns what was picked. FrmOverWrite records an OverwriteAnswer from the button
 * pressed. FrmZip fills its list from ZipRows and keeps the chosen row's item data as the zip
 * index. Its index starts at -1 and stays so when the window closes without OK.
 */
#include "PutInDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "questral/style/ModStyle.h"
#include "questral/ui/McImageList.h"
#include "questral/ui/McListBox.h"

namespace questral {

// Drawn on a transparent 16 x 16 image: a framed rectangle with a two-segment line across it.
// FrmZip uses it as the list's row icon, and FrmOverWrite scales it to 32 x 32.
QImage MapIconImage() {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(40, 70, 30));
    p.setBrush(QColor(190, 170, 110));
    p.drawRect(1, 2, 13, 11);
    p.setPen(QPen(QColor(60, 120, 50), 2));
    p.drawLine(3, 11, 7, 6);
    p.drawLine(7, 6, 12, 9);
    return img;
}

FrmOverWrite::FrmOverWrite(style::StyleSession* style, QWidget* parent) : QDialog(parent) {
    setObjectName("FrmOverWrite");
    setWindowTitle("File Exists");
    setFixedSize(420, 200);
    // Three copies of the icon are stacked down the left side, 44 pixels apart, at y 12, 56 and
    // 100.
    for (int i = 1; i <= 3; ++i) {
        auto* image = new QLabel(this);
        image->setObjectName(QString("Image%1").arg(i));
        image->setPixmap(QPixmap::fromImage(MapIconImage()).scaled(32, 32));
        image->setGeometry(12, 12 + 44 * (i - 1), 32, 32);
    }
    lblWarn = new QLabel(
        "Warning the file \"%1\" already exists in the \"%2\" file. Do you want to overwrite the "
        "file? If you "
        "overwrite the file you'll lose the default reg prison map!",
        this);
    lblWarn->setObjectName("lblWarn");
    lblWarn->setWordWrap(true);
    lblWarn->setGeometry(56, 10, 352, 70);
    LblPFF = new QLabel("PFF", this);
    LblPFF->setObjectName("LblPFF");
    LblPFF->setGeometry(56, 86, 170, 20);
    LblBMS = new QLabel("BMS", this);
    LblBMS->setObjectName("LblBMS");
    LblBMS->setGeometry(236, 86, 170, 20);
    ChShow = new QCheckBox("Don't show this message again.", this);
    ChShow->setObjectName("ChShow");
    ChShow->setGeometry(56, 116, 352, 22);
    CmdOK = new QPushButton("OK", this);
    CmdOK->setObjectName("CmdOK");
    CmdOK->setGeometry(226, 156, 86, 28);
    CmdCancel = new QPushButton("Cancel", this);
    CmdCancel->setObjectName("CmdCancel");
    CmdCancel->setGeometry(322, 156, 86, 28);
    connect(CmdOK, &QPushButton::clicked, this, [this] {
        // OK also records the checkbox, while Cancel always records it as unticked. So "don't show
        // again" only counts together with an overwrite.
        answer_ = {true, ChShow->isChecked()};
        accept();
    });
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        answer_ = {false, false};
        reject();
    });
    style::ApplyStyle(style, this);
}

void FrmOverWrite::prepare(const std::string& warning, const std::string& archiveName,
                           const std::string& slot, bool dontShowTicked) {
    lblWarn->setText(QString::fromStdString(warning));
    LblPFF->setText(QString::fromStdString(archiveName));
    LblBMS->setText(QString::fromStdString(slot));
    ChShow->setChecked(dontShowTicked);
    // Cleared so the window cannot return the answer of an earlier question.
    answer_ = {};
}

FrmZip::FrmZip(platform::Prompts& prompts, style::StyleSession* style, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setObjectName("frmzip");
    setWindowTitle("Zip File Found");
    setFixedSize(330, 300);
    Label1 = new QLabel(
        "Kolvane detected a zip file. Click the BMS in the zip file you want to load.", this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setGeometry(10, 8, 310, 36);
    ImageList1 = new ui::McImageList(this);
    ImageList1->setObjectName("ImageList1");
    ImageList1->AddNewImage(MapIconImage());
    LstZip = new ui::McListBox(this);
    LstZip->setObjectName("LstZip");
    LstZip->setGeometry(10, 50, 310, 200);
    LstZip->setImageList(ImageList1);
    LstZip->setShowIcon(true);
    LstZip->setBackColor(ui::systemColor(ui::kColorWindow));  // the desktop's list colours
    LstZip->setForeColor(ui::systemColor(ui::kColorWindowText));
    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(138, 262, 86, 28);
    Command2 = new QPushButton("Cancel", this);
    Command2->setObjectName("Command2");
    Command2->setGeometry(234, 262, 86, 28);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // A double click takes the same path as OK, including its selection check.
    connect(LstZip, &ui::McListBox::DbClick, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] {
        zipChoiceIndex_ = -1;
        reject();
    });
    style::ApplyStyle(style, this);
}

void FrmZip::setRows(const std::vector<PutInWindows::ZipRow>& rows) {
    LstZip->Clear();
    for (const auto& r : rows)
        LstZip->AddItem(QString::fromStdString(r.text), -1, 0, false, r.itemData);
    LstZip->Refresh();
}

void FrmZip::Command1_Click() {
    // The list keeps a current row even when none is selected: only a selected row counts.
    if (LstZip->ListIndex() == -1 || LstZip->SelCount() == 0) {
        prompts_.message("Select map!", platform::Buttons::Ok, platform::Icon::None, kAppTitle);
        return;
    }
    // For example, with rows whose itemData are 4 and 7, choosing the second row returns 7.
    zipChoiceIndex_ = LstZip->ItemData(LstZip->ListIndex()).toInt();
    accept();
}

PutInWindows::OverwriteAnswer QtPutInWindows::askOverwrite(const std::string& warning,
                                                           const std::string& archiveName,
                                                           const std::string& slot,
                                                           bool dontShowTicked) {
    // The window lives for one question. exec blocks until it closes, and the answer is read
    // before the window is destroyed.
    FrmOverWrite window(style_, parent_);
    window.prepare(warning, archiveName, slot, dontShowTicked);
    window.exec();
    return window.answer();
}

// Returns -1 when the window is cancelled or closed without a selected row.
int32_t QtPutInWindows::chooseZipEntry(const std::vector<ZipRow>& rows) {
    FrmZip window(prompts_, style_, parent_);
    window.setRows(rows);
    window.exec();
    return window.ZipChoiceIndex();
}

}  // namespace questral
