// Tintora, the fog colour picker. It reads no command line and keeps no settings.
#include <QApplication>
#include <QScreen>

#include "tintora/ColourDialog.h"
#include "tintora/Frmmain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintora"));
    QApplication::setDesktopFileName(QStringLiteral("tintora"));
    tintora::QtColourDialog dialog;
    tintora::Frmmain window(dialog);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
