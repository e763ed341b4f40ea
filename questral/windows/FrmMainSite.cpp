// The main window's banner strip, its update notice and the commands that talk to the web site.
// Everything here starts a download and returns; the window stays responsive and shows what
// arrives when it arrives.
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <random>

#include "questral/core/Programs.h"
#include "questral/exchange/SiteChecks.h"
#include "questral/ui/AnimatedGIF.h"
#include "questral/windows/FormLayout.h"
#include "questral/windows/FrmMain.h"

namespace questral {
namespace {

// Window heights in twips: with the banner row and without it.
constexpr int kHeightWithBanner = 8700;
// The two heights differ by 1350 twips, 90 pixels at 15 twips a pixel, which is the banner row
// that setWindowHeight adds or drops.
constexpr int kHeightWithoutBanner = 7350;

}  // namespace

// Defined here, where exchange::SiteChecks is a complete type, because the unique_ptr member site_
// needs that to destroy it.
FrmMain::~FrmMain() = default;

// Builds the banner strip and a hidden update notice. The banner's click handler dereferences
// site_, which only loadBanner creates.
void FrmMain::buildBanner() {
    AnimGIF1 = new ui::AnimatedGIF(this);
    // The strip between the map list's row and the update notice.
    AnimGIF1->move(twips(120, 7080, 0, 0).topLeft());
    // The height is 8010 - 7080 = 930 twips, so the strip ends exactly where PctUpdate begins at
    // 8010.
    AnimGIF1->setBox(twips(120, 7080, 8235, 8010 - 7080).size());
    AnimGIF1->setCursor(Qt::PointingHandCursor);
    AnimGIF1->setToolTip("Click to visit the site");
    PctUpdate = new QWidget(this);
    PctUpdate->setObjectName("PctUpdate");
    PctUpdate->setGeometry(twips(120, 8010, 8235, 390));
    lblupdate = new QLabel(
        "There is an update available for this program click here to download it.", PctUpdate);
    lblupdate->setObjectName("lblupdate");
    // The text stops 20 pixels short of the right edge, leaving room for the 16-pixel close label
    // placed there.
    lblupdate->setGeometry(0, 0, PctUpdate->width() - 20, PctUpdate->height());
    lblupdate->setCursor(Qt::PointingHandCursor);
    lblCloseUpdate = new QLabel("X", PctUpdate);
    lblCloseUpdate->setObjectName("lblCloseUpdate");
    lblCloseUpdate->setToolTip("Close");
    lblCloseUpdate->setGeometry(PctUpdate->width() - 16, 0, 16, PctUpdate->height());
    lblCloseUpdate->setCursor(Qt::PointingHandCursor);
    PctUpdate->hide();
    // Clicks on both labels reach this window's eventFilter.
    lblupdate->installEventFilter(this);
    lblCloseUpdate->installEventFilter(this);
    connect(AnimGIF1, &ui::AnimatedGIF::Click, this,
            [this] { site_->BannerClick(AnimGIF1->Url().toStdString()); });
}

void FrmMain::loadBanner() {
    Services& s = context_.services;
    // The generator is shared so that the lambda handed to SiteChecks keeps it alive. It is seeded
    // once, and each call of the lambda draws from [0, 1).
    auto generator = std::make_shared<std::mt19937>(std::random_device{}());
    exchange::SiteCheckView view;
    view.showUpdateNotice = [this] {
        // This only grows the window. For example, a window at 7350 twips is 490 pixels plus the
        // menu, below 580 plus the menu, so it grows to the banner height.
        if (height() < kHeightWithBanner / 15 + menuHeight_) setWindowHeight(kHeightWithBanner);
        PctUpdate->show();
    };
    view.setBannerLink = [this](const std::string& link) {
        AnimGIF1->setUrl(QString::fromStdString(link));
    };
    view.showBanner = [this](const std::filesystem::path& picture) {
        AnimGIF1->LoadNewPicture(QString::fromStdString(picture.string()), 1);
    };
    view.tell = [this](const platform::Error& note) {
        platform::show(context_.services.prompts, note);
    };
    site_ = std::make_unique<exchange::SiteChecks>(
        s, exchange::SiteAddresses::builtIn(), exchange::OwnVersionNumber(),
        s.paths.tempFolder / "site",
        [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); },
        std::move(view));
    // The banner shows only when the setting allows it and the network is connected.
    const bool banner = s.settings.getShowBanners() && IsConnected(s.net);
    AnimGIF1->setVisible(banner);
    setWindowHeight(banner ? kHeightWithBanner : kHeightWithoutBanner);
    // The download starts once the window is up: the network stack it loads is not needed to
    // show the window.
    if (banner)
        QTimer::singleShot(0, this, [this] { GetNewBanner(site_->addresses().mapList, false); });
}

void FrmMain::setWindowHeight(int twipsHigh) {
    // The width is fixed at 8475 / 15 = 565 pixels. The status bar is then pinned to the new
    // bottom edge, so Picture2 and txtstatusbar must already exist.
    setFixedSize(8475 / 15, twipsHigh / 15 + menuHeight_);
    Picture2->setGeometry(0, height() - 18, width(), 18);
    txtstatusbar->setGeometry(0, 0, width(), 18);
}

void FrmMain::GetNewBanner(const std::string& ListUrl, bool ClearCache) {
    site_->GetNewBanner(ListUrl, ClearCache);
}

void FrmMain::mnu_refreshbanner_Click() {
    Settings& settings = context_.services.settings;
    // The list is fetched again with its cache cleared, whatever the banner setting is.
    GetNewBanner(site_->addresses().mapList, true);
    if (!settings.getShowBanners() &&
        context_.services.prompts.question("You disabled the banner do you want to enable it?",
                                           kAppTitle))
        settings.setShowBanners(true);
    // The banner is shown now even when the user declines to enable it; only the saved setting
    // stays off.
    if (height() < kHeightWithBanner / 15 + menuHeight_) setWindowHeight(kHeightWithBanner);
    AnimGIF1->show();
}

void FrmMain::mnu_checkforupdate_Click() { windows_.show("FrmUpdate", context_.services.prompts); }

// These forward to site_, so they need loadBanner to have run first.
void FrmMain::mnu_checkformaps_Click() { site_->CheckForNewMaps(); }
void FrmMain::qarndemolobby_Click() { site_->OpenDemoLobby(); }
void FrmMain::qarnfullversionlobby_Click() { site_->OpenFullLobby(); }

}  // namespace questral
