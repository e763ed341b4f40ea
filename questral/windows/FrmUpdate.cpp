/*
 * Builds the self-update window and the help-download window, which are wired the same way.
 * viewFor turns a check's progress, close and notes into calls on the window's bar, a deferred
 * close and the prompts. oneShot starts the check once after a delay. Each check object is built
 * in the initializer list, before the constructor body makes the bar it reports to. ShowBytes fits
 * 64-bit byte counts onto the bar's int range.
 */
#include "FrmUpdate.h"

#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <climits>

#include "questral/style/ModStyle.h"
#include "questral/ui/ProgressBar.h"

namespace questral {
namespace {

// The progress lambda holds the address of the window's bar pointer, not its value. The bar is
// made only after the check is built, so reading *bar at each report picks it up once it exists.
exchange::CheckView viewFor(QWidget* window, ui::ProgressBar** bar, platform::Prompts& prompts) {
    exchange::CheckView view;
    view.progress = [bar](long long cur, long long max) { ShowBytes(*bar, cur, max); };
    // The close goes through a zero-delay timer, so the window closes from the event loop rather
    // than inside the check's own call. With the window as the context object, the close is
    // dropped if the window is destroyed first.
    view.close = [window] { QTimer::singleShot(0, window, [window] { window->close(); }); };
    view.tell = [&prompts](const platform::Error& note) { platform::show(prompts, note); };
    return view;
}

QTimer* oneShot(QWidget* window, const char* name, int ms, std::function<void()> run) {
    auto* timer = new QTimer(window);
    timer->setObjectName(name);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, window, std::move(run));
    timer->start();
    return timer;
}

std::filesystem::path dataFolder(const Services& s) { return s.paths.settingsFolder; }

}  // namespace

QLabel* NewDownloaderIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setObjectName("Downloader");
    icon->setFixedSize(32, 32);
    const QIcon themed = QIcon::fromTheme("folder-download", QIcon::fromTheme("go-down"));
    if (!themed.isNull()) icon->setPixmap(themed.pixmap(32, 32));
    return icon;
}

void ShowBytes(ui::ProgressBar* bar, long long cur, long long max) {
    // A total not told (a compressed reply): busy, with what has come so far.
    if (max <= 0) return bar->showBusy(QStringLiteral(" %1 KB ").arg(cur / 1024));
    // Large files are shown in kilobytes so the numbers fit the bar's.
    const long long unit = max > INT_MAX ? 1024 : 1;
    bar->setMax(static_cast<int>(max / unit));
    bar->setValue(static_cast<int>(std::min(cur, max) / unit));
}

FrmUpdate::FrmUpdate(Services& services,
                     std::function<void(const std::filesystem::path&)> installAfterQuit,
                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      check_(services, exchange::SiteAddresses::builtIn(), exchange::OwnVersionNumber(),
             dataFolder(services), [&] {
                 auto view = viewFor(this, &ProgressBar1, services.prompts);
                 view.installAfterQuit = std::move(installAfterQuit);
                 return view;
             }()) {
    setObjectName("FrmUpdate");
    setWindowTitle("Updating...");
    setFixedSize(4800 / 15, 1200 / 15);
    Downloader = NewDownloaderIcon(this);
    Downloader->move(8, 20);
    ProgressBar1 = new ui::ProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(48, 28, width() - 56, 18);
    // The update check starts one second after the window is made, from the event loop, so the
    // window can appear before the check runs.
    Timer = oneShot(this, "Timer", 1000, [this] { check_.Run(); });
    style::ApplyStyle(services.style, this);
}

FrmDwnlHelp::FrmDwnlHelp(Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      check_(services, exchange::SiteAddresses::builtIn(), dataFolder(services), [&] {
          auto view = viewFor(this, &ProgressBar1, services.prompts);
          // The log appends to txtprogress, which the body makes later. The check only runs from
          // Timer1, which fires after the body is done.
          view.log = [this](const std::string& line) {
              txtprogress->appendPlainText(QString::fromStdString(line));
          };
          return view;
      }()) {
    setObjectName("frmdwnlhelp");
    setWindowTitle("Download Help Document");
    setFixedSize(5400 / 15, 3600 / 15);
    Label1 = new QLabel("Progress:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 200, 18);
    Label2 = new QLabel("Downloading help from internet please wait ...", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(48, 150, width() - 56, 18);
    txtprogress = new QPlainTextEdit("Please wait ...", this);
    txtprogress->setObjectName("txtprogress");
    txtprogress->setReadOnly(true);
    txtprogress->setGeometry(8, 30, width() - 16, 112);
    Downloader = NewDownloaderIcon(this);
    Downloader->move(8, 176);
    ProgressBar1 = new ui::ProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(48, 184, width() - 56, 18);
    Timer1 = oneShot(this, "Timer1", 3000, [this] { check_.CheckHelpDocument(); });
    style::ApplyStyle(services.style, this);
}

}  // namespace questral
