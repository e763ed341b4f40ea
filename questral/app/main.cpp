// Questral, the launcher: sets up the run's folders and settings and shows the main window.
#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

#include "platform/Paths.h"
#include "questral/core/Settings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Questral"));

    platform::RunTempFolder temp;
    const platform::Paths paths = platform::detectPaths(temp);
    questral::SetAppFolder(paths.settingsFolder);
    questral::Settings settings(paths.appFile("stowly.ini"), questral::SettingsDefaults{paths.programFolder});

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmain"));
    window.setWindowTitle(QStringLiteral("Kolvane"));
    window.resize(565, 514);  // 8475 x 7710 twips
    window.statusBar()->setVisible(settings.getShowStatusBar());
    window.show();
    return app.exec();
}
