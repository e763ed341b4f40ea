// Tintora, the fog colour picker. Its command line is only --help and --version; it keeps no
// settings.
#include <QApplication>
#include <QScreen>

#include "platform/ProgramInfo.h"
#include "tintora/ColourDialog.h"
#include "tintora/Frmmain.h"

int main(int argc, char** argv) {
    const platform::ProgramInfo info{
        "tintora", "Tintora, the QARN fog colour picker", QARN_VERSION,
        "Usage: tintora\n\n"
        "Pick a fog colour: it shows as #RRGGBB and as the red, green and blue\n"
        "numbers the mission editor asks for.\n"};
    // When answerInfoOption yields a status, for --help or --version, the program exits with it
    // before any QApplication or window exists.
    if (auto status = platform::answerInfoOption(argc, argv, info)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintora"));
    QApplication::setDesktopFileName(QStringLiteral("tintora"));
    // Declared before the window, which holds a reference to it, so the dialog outlives the
    // window.
    tintora::QtColourDialog dialog;
    tintora::Frmmain window(dialog);
    // Centres the window on its screen's available area, and is skipped when no screen is known.
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
