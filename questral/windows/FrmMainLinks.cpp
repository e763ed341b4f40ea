// The main window's quick links and its tutorial: the panel unrolls on a timer at the pace the
// old window had, and the tutorial's arrow flashes on a timer too, so the window never stops
// answering while either runs.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "questral/ui/McListBox.h"
#include "questral/ui/QuickLink.h"
#include "questral/windows/FormLayout.h"
#include "questral/windows/FrmMain.h"

namespace questral {
namespace {

// The panel grows 40 twips a step, a step about every 16 ms as the old timer really ticked.
constexpr int kUnrollTwips = 40;
constexpr int kUnrollStepMs = 16;
constexpr int kArrowTwips = 495;
// Eleven changes of visibility from hidden: the arrow shows six times.
constexpr int kArrowFlashes = 11;

QPixmap arrowPicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 0, 0));
    const double w = size;
    const QPointF points[] = {{w * 0.35, 0},       {w * 0.65, 0},    {w * 0.65, w * 0.5},
                              {w * 0.95, w * 0.5}, {w * 0.5, w - 1}, {w * 0.05, w * 0.5},
                              {w * 0.35, w * 0.5}};
    p.drawPolygon(points, 7);
    return pm;
}

}  // namespace

void FrmMain::buildQuickLinks() {
    QuickLinks = new ui::QuickLink(this);
    QuickLinks->setGeometry(twips(240, 960, 3135, 0));
    QuickLinks->hide();
    QuickLinks->setHelpOpener([this] { present(OpenHelpIndex(launch_)); });
    connect(QuickLinks, &ui::QuickLink::LinkClick, this,
            [this](const QString& key, int) { QuickLinks_LinkClick(key.toStdString()); });
    connect(QuickLinks, &ui::QuickLink::LblCloseClick, this, [this] { QuickLinks->hide(); });
    // The box says "Show at startup": ticked shows the panel at the next start. The setting keeps
    // its meaning (1 = hidden at start), so settings files stay as they were.
    connect(QuickLinks, &ui::QuickLink::ChStartupClick, this, [this] {
        context_.services.settings.setHideQuickLinks(QuickLinks->ChShow->isChecked() ? 0 : 1);
    });
    QuickLinks->installEventFilter(this);
    TmrQuickLinks = new QTimer(this);
    TmrQuickLinks->setObjectName("TmrQuickLinks");
    TmrQuickLinks->setInterval(kUnrollStepMs);
    connect(TmrQuickLinks, &QTimer::timeout, this, [this] {
        quickLinksTwips_ += kUnrollTwips;
        QuickLinks->resize(QuickLinks->width(), quickLinksTwips_ / 15);
        if (QuickLinks->MaxHeight()) TmrQuickLinks->stop();
    });

    PctArrow = new QLabel(this);
    PctArrow->setObjectName("PctArrow");
    PctArrow->resize(kArrowTwips / 15, kArrowTwips / 15);
    PctArrow->setPixmap(arrowPicture(kArrowTwips / 15));
    PctArrow->hide();
    arrowTimer_ = new QTimer(this);
    connect(arrowTimer_, &QTimer::timeout, this, [this] { arrowStep(); });
}

// The panel unrolls where the map list begins. While it shows, the lists start below it, so the
// maps stay in sight and can be chosen (the tutorial asks for that); they get their place back
// when it goes.
void FrmMain::fitListsToQuickLinks() {
    const bool shown = QuickLinks->isVisible() && QuickLinks->height() > 0;
    if (shown && !listsBelowLinks_) {
        listBoxPlace_ = ListBox->geometry();
        fileMapsPlace_ = FileMaps->geometry();
        listsBelowLinks_ = true;
    } else if (!shown && listsBelowLinks_) {
        ListBox->setGeometry(listBoxPlace_);
        FileMaps->setGeometry(fileMapsPlace_);
        listsBelowLinks_ = false;
    }
    if (!shown) return;
    const int below = QuickLinks->geometry().bottom() + 1;
    for (auto [list, place] : {std::pair{static_cast<QWidget*>(ListBox), listBoxPlace_},
                               std::pair{static_cast<QWidget*>(FileMaps), fileMapsPlace_}}) {
        QRect r = place;
        if (QuickLinks->geometry().intersects(place)) r.setTop(std::min(below, place.bottom()));
        list->setGeometry(r);
    }
}

void FrmMain::showQuickLinks() {
    if (QuickLinks->LinkCount() == 0) {
        const std::pair<const char*, const char*> links[] = {
            {"pack1", "Play a new map"},          {"pack2", "Change map when hosting"},
            {"autohost", "Auto change the maps"}, {"download", "Download a map"},
            {"editor", "Make a new map"},         {"upload", "Upload maps to vorazuvi"},
        };
        for (const auto& [key, text] : links) QuickLinks->AddLink(key, text);
    }
    QuickLinks->ChShow->setChecked(context_.services.settings.getHideQuickLinks() != 1);
    quickLinksTwips_ = 0;
    QuickLinks->resize(QuickLinks->width(), 0);
    QuickLinks->show();
    QuickLinks->raise();
    TmrQuickLinks->start();
}

void FrmMain::mnu_showtips_Click() {
    if (!QuickLinks->isVisible()) showQuickLinks();
}

void FrmMain::QuickLinks_LinkClick(const std::string& key) {
    Services& s = context_.services;
    if (key == "pack1") {
        PlayPack1();
    } else if (key == "pack2") {
        PlayPack2();
    } else if (key == "autohost") {
        s.prompts.message("This will open the auto host window", platform::Buttons::Ok,
                          platform::Icon::None, kAppTitle);
        windows_.show("frmputlist", s.prompts);
    } else if (key == "download") {
        runMenu("mnu_loadmapfromhd");
    } else if (key == "editor") {
        Command4_Click();
    } else if (key == "upload") {
        windows_.show("frmcenter", s.prompts);
    }
}

void FrmMain::PlayPack1() {
    auto& prompts = context_.services.prompts;
    prompts.message("First select a map from the list.", platform::Buttons::Ok,
                    platform::Icon::None, kAppTitle);
    SetFlashingArrow(ListBox->isVisible() ? static_cast<QWidget*>(ListBox) : FileMaps,
                     [this, &prompts] {
                         prompts.message(
                             "Then click the 'Put Map in QARN' button and select 'YES' in the "
                             "message.",
                             platform::Buttons::Ok, platform::Icon::None, kAppTitle);
                         SetFlashingArrow(Command2);
                     });
}

void FrmMain::PlayPack2() {
    auto& prompts = context_.services.prompts;
    prompts.message("To change the map when game is open first click a new map in the listbox.",
                    platform::Buttons::Ok, platform::Icon::None, kAppTitle);
    SetFlashingArrow(ListBox->isVisible() ? static_cast<QWidget*>(ListBox) : FileMaps,
                     [this, &prompts] {
                         prompts.message("Then click the 'I'm already playing' button.",
                                         platform::Buttons::Ok, platform::Icon::None, kAppTitle);
                         SetFlashingArrow(Command7);
                     });
}

void FrmMain::SetFlashingArrow(QWidget* target, std::function<void()> then) {
    PctArrow->move(target->x() + target->width() / 2 - PctArrow->width() / 2,
                   target->y() - PctArrow->height());
    PctArrow->hide();
    PctArrow->raise();
    afterArrow_ = std::move(then);
    arrowSteps_ = 0;
    arrowStep();
    arrowTimer_->start(arrowStepMs);
}

void FrmMain::arrowStep() {
    if (arrowSteps_ < kArrowFlashes) {
        PctArrow->setVisible(!PctArrow->isVisible());
        ++arrowSteps_;
        return;
    }
    arrowTimer_->stop();
    PctArrow->hide();
    if (auto then = std::exchange(afterArrow_, {})) then();
}

}  // namespace questral
