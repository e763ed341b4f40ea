#pragma once
// The two small windows that fetch from the site on their own: the self-update window and the
// help-document window. Each runs its check once, shortly after it loads, and shows progress
// while the download runs in the background.

#include <QWidget>
#include <filesystem>
#include <functional>

#include "questral/exchange/SelfUpdate.h"

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace questral {
namespace ui {
class ProgressBar;
}

// The download control's face: a 32 x 32 icon that keeps its size whatever the host gives it.
QLabel* NewDownloaderIcon(QWidget* parent);

class FrmUpdate : public QWidget {
    Q_OBJECT
public:
    // `installAfterQuit` quits the launcher normally and then hands the installer to the desktop.
    FrmUpdate(Services& services,
              std::function<void(const std::filesystem::path&)> installAfterQuit,
              QWidget* parent = nullptr);

    QLabel* Downloader;
    ui::ProgressBar* ProgressBar1;
    QTimer* Timer;
    exchange::UpdateCheck& check() { return check_; }

private:
    exchange::UpdateCheck check_;
};

class FrmDwnlHelp : public QWidget {
    Q_OBJECT
public:
    explicit FrmDwnlHelp(Services& services, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPlainTextEdit* txtprogress;
    ui::ProgressBar* ProgressBar1;
    QLabel* Downloader;
    QTimer* Timer1;
    exchange::HelpCheck& check() { return check_; }

private:
    exchange::HelpCheck check_;
};

// Shows `cur` of `max` bytes on a bar whose numbers are 32-bit; with `max` 0 (not known) the bar
// is busy and says how much has come.
void ShowBytes(ui::ProgressBar* bar, long long cur, long long max);

}  // namespace questral
