#include "FrmMain.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>

#include "questral/exchange/SiteChecks.h"
#include "questral/ui/McImageList.h"
#include "questral/ui/McListBox.h"
#include "questral/windows/PutInDialogs.h"

namespace questral {
namespace {

// Positions are kept in the window's design units: twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

template <typename W>
W* named(W* widget, const char* name, const QString& tip = {}) {
    widget->setObjectName(name);
    if (!tip.isEmpty()) widget->setToolTip(tip);
    return widget;
}

}  // namespace

QImage GetIcon(const std::string& extension, int flags) {
    const QSize size = flags == 1 ? QSize(16, 16) : QSize(32, 32);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString("x." + extension),
                                                           QMimeDatabase::MatchExtension);
    const QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (!icon.isNull()) return icon.pixmap(size).toImage();
    // No icon theme: a drawn archive, a box with a zipper.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const int w = size.width();
    p.setPen(QColor(90, 80, 40));
    p.setBrush(QColor(230, 200, 90));
    p.drawRect(w / 8, 0, w * 3 / 4 - 1, w - 1);
    p.setPen(QColor(60, 60, 60));
    for (int y = 1; y < w / 2; y += 2) p.drawLine(w / 2 - 1, y, w / 2 + (y % 4 ? 1 : -1), y);
    p.fillRect(w / 2 - 2, w / 2, 4, w / 4, QColor(60, 60, 60));
    return img;
}

FrmMain::FrmMain(PutInContext& context, WindowRegistry& windows, bool safeMode, QWidget* parent)
    : QWidget(parent), context_(context), windows_(windows), logic_(context, safeMode) {
    setObjectName("frmain");
    setWindowTitle("Kolvane");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    Form_Load();
}

void FrmMain::buildControls() {
    setFixedSize(8475 / 15, 7710 / 15);
    Label1 = named(new QLabel("FOLDER:", this), "Label1");
    Label1->setGeometry(twips(120, 150, 900, 285));
    Text1 = named(new QLineEdit(this), "Text1", "Type the path name where your maps are stored.");
    Text1->setGeometry(twips(1000, 120, 6300, 315));
    Command1 = named(new QPushButton("...", this), "Command1", "Browse");
    Command1->setGeometry(twips(7400, 105, 900, 345));

    Frame3 = named(new QGroupBox("Maps in folder:", this), "Frame3");
    Frame3->setGeometry(twips(120, 600, 3375, 5880));
    ImageList = named(new ui::McImageList(this), "ImageList");
    ImageList->AddNewImage(MapIconImage());
    ListBox = named(new ui::McListBox(this), "ListBox",
                    "Select a map and click 'put map in qarn' to play the map");
    ListBox->setGeometry(twips(240, 960, 3135, 5295));
    ListBox->setShowIcon(true);
    ListBox->setStrechIcon(true);
    FileMaps = named(new QListWidget(this), "FileMaps", "All the maps in the selected folder.");
    FileMaps->setGeometry(twips(240, 960, 3135, 5295));
    FileMaps->hide();

    Frame2 = named(new QGroupBox("Preview:", this), "Frame2");
    Frame2->setGeometry(twips(3600, 600, 2535, 2775));
    ImgPreview = named(new QLabel(this), "ImgPreview", "Click to load a screen shot");
    ImgPreview->setGeometry(twips(3720, 960, 2295, 2295));
    ImgPreview->setScaledContents(true);
    ImgPreview->setCursor(Qt::PointingHandCursor);

    Frame1 = named(new QGroupBox("Map options", this), "Frame1");
    Frame1->setGeometry(twips(3600, 3480, 4755, 1800));
    opcapflag = named(new QRadioButton("Capture the flag     (Desert prison)", this), "opcapflag",
                      "selec this if you want to play capture the flag");
    opcapflag->setGeometry(twips(3720, 3780, 4500, 300));
    opcapflag->setChecked(true);
    opdeath = named(new QRadioButton("Deathmatch     (Death Valley)", this), "opdeath",
                    "Select this if you want to play deathmatch (D08M04.BMS).");
    opdeath->setGeometry(twips(3720, 4140, 4500, 300));
    oprename =
        named(new QRadioButton("Rename:", this), "oprename",
              "Select this if you want  to rename the map to another name (normaly not necessary)");
    oprename->setGeometry(twips(3720, 4560, 1300, 300));
    txtoutput = named(new QLineEdit(this), "txtoutput");
    txtoutput->setGeometry(twips(5040, 4530, 3150, 345));

    struct Button {
        QPushButton** field;
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {&Command2, "Command2", "Put &map in QARN", "Put the selected map in QARN."},
        {&Command7, "Command7", "I'm already &playing",
         "Click this button when you are playing KV and wants to put new map."},
        {&Command3, "Command3", "&Launch QARN", "Play QARN"},
        {&Command4, "Command4", "Launch &Editor", "Open the editor and create your own maps"},
        {&Command5, "Command5", "&Options", "Options dialog"},
        {&Command6, "Command6", "&Refresh list", "Refresh the map list."},
        {&Command8, "Command8", "&Auto Messenger",
         "This program sends messages & commands (netdelay, etc) to your server."},
    };
    int row = 0;
    for (const auto& b : buttons) {
        *b.field = named(new QPushButton(b.caption, this), b.name, b.tip);
        (*b.field)->setGeometry(twips(row % 2 ? 6000 : 3600, 5400 + 420 * (row / 2), 2355, 375));
        ++row;
    }

    Picture2 = named(new QWidget(this), "Picture2");
    txtstatusbar = named(new QLineEdit(Picture2), "txtstatusbar");
    txtstatusbar->setReadOnly(true);
    txtstatusbar->setFrame(false);

    buildBanner();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { ListBox->Refresh(); });

    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(ListBox, &ui::McListBox::MouseClick, this, [this] {
        FileMaps->setCurrentRow(ListBox->ListIndex());
        FileMaps_Click();
    });
    connect(ListBox, &ui::McListBox::DbClick, this, [this] { Command2_Click(); });
    connect(FileMaps, &QListWidget::itemClicked, this, [this] { FileMaps_Click(); });
    connect(FileMaps, &QListWidget::itemDoubleClicked, this, [this] { Command2_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { notBuilt("Starting the game"); });
    connect(Command4, &QPushButton::clicked, this, [this] { notBuilt("Starting the editor"); });
    connect(Command5, &QPushButton::clicked, this,
            [this] { windows_.show("frmoptions", context_.services.prompts); });
    connect(Command8, &QPushButton::clicked, this,
            [this] { windows_.show("frmchat", context_.services.prompts); });

    for (QWidget* w : std::initializer_list<QWidget*>{
             Command1, Command2, Command3, Command4, Command5, Command6, Command7, Command8,
             ListBox, FileMaps, Text1, ImgPreview, opcapflag, opdeath, oprename}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void FrmMain::Form_Load() {
    Settings& settings = context_.services.settings;
    if (logic_.safeMode()) {
        // Nothing is read or written: the plain file list shows the current folder.
        FileMaps->setGeometry(ListBox->geometry().adjusted(0, 0, 0, 100 / 15));
        FileMaps->show();
        ListBox->hide();
        std::error_code ec;
        logic_.listFolder(std::filesystem::current_path(ec).string());
        Picture2->setGeometry(0, height() - 18, width(), 18);
        txtstatusbar->setGeometry(0, 0, width(), 18);
        fillLists();
        return;
    }
    setWindowHeight(7350);
    loadBanner();
    settings.setApp("questral");
    std::string slotText;
    const std::string folder = logic_.loadFolder(slotText);
    txtoutput->setText(QString::fromStdString(slotText));
    Text1->setText(QString::fromStdString(folder));
    const bool status = settings.getShowStatusBar();
    txtstatusbar->setVisible(status);
    Picture2->setVisible(status);
    ImageList->AddNewImage(GetIcon("zip", 0));
    ListBox->setImageList(ImageList);
}

void FrmMain::closeEvent(QCloseEvent* event) {
    context_.services.settings.setShowStatusBar(txtstatusbar->isVisible());
    event->accept();
}

void FrmMain::Text1_Change() {
    logic_.folderTextChanged(Text1->text().toStdString());
    fillLists();
    Timer1->start();
}

void FrmMain::fillLists() {
    ListBox->Clear();
    FileMaps->clear();
    for (const auto& row : logic_.rows()) {
        const QString name = QString::fromStdString(row.name);
        ListBox->AddItem(name, -1, row.icon);
        FileMaps->addItem(name);
    }
    ImgPreview->clear();
}

void FrmMain::Command6_Click() {
    logic_.refresh();
    fillLists();
    ListBox->Refresh();
}

void FrmMain::Command1_Click() {
    const std::string f = BrowseForFolder(
        context_.services.prompts, "Select the folder where you want to load maps from.", 17, "");
    if (f.empty()) return;
    Text1->setText(QString::fromStdString(f.size() > 1 ? f.substr(0, f.size() - 1) : f));
}

void FrmMain::FileMaps_Click() {
    logic_.select(FileMaps->currentRow());
    const std::string picture = logic_.preview();
    if (picture.empty()) {
        ImgPreview->clear();
    } else {
        ImgPreview->setPixmap(QPixmap(QString::fromStdString(picture)));
    }
}

MainWindowLogic::SlotOption FrmMain::slotOption() const {
    if (opcapflag->isChecked()) return MainWindowLogic::SlotOption::CaptureTheFlag;
    if (opdeath->isChecked()) return MainWindowLogic::SlotOption::Deathmatch;
    return MainWindowLogic::SlotOption::Rename;
}

void FrmMain::putIn(int mode) {
    std::string slotText = txtoutput->text().toStdString();
    logic_.putIn(slotOption(), slotText, mode);
    txtoutput->setText(QString::fromStdString(slotText));
}

void FrmMain::Command2_Click() { putIn(kPutIntoArchive); }

void FrmMain::Command7_Click() { putIn(kPutLooseOnly); }

void FrmMain::mnu_status_Click() {
    const bool show = !txtstatusbar->isVisible();
    txtstatusbar->setVisible(show);
    Picture2->setVisible(show);
}

void FrmMain::notBuilt(const std::string& what) {
    context_.services.prompts.message(what + " is not part of this version of Kolvane yet.",
                                      platform::Buttons::Ok, platform::Icon::Information,
                                      kAppTitle);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (qobject_cast<QPushButton*>(w)) {
            txtstatusbar->setText(w->toolTip());
        } else if (w) {
            const std::string hint = MainWindowLogic::hintFor(w->objectName().toStdString());
            if (!hint.empty()) txtstatusbar->setText(QString::fromStdString(hint));
        }
    }
    if (watched == lblupdate && event->type() == QEvent::MouseButtonRelease)
        mnu_checkforupdate_Click();
    if (watched == lblCloseUpdate && event->type() == QEvent::MouseButtonRelease) PctUpdate->hide();
    if (watched == ImgPreview && event->type() == QEvent::MouseButtonRelease)
        windows_.show("frmpicture", context_.services.prompts, logic_.selectedPath());
    return QWidget::eventFilter(watched, event);
}

}  // namespace questral
