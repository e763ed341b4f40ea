/*
 * Builds the frameless start-up window with its title, version label and a small "X" mark.
 * Clicking the mark ends the program through the application's event loop.
 */
#include "FrmSplash.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace questral {

FrmSplash::FrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmsplash");
    setFixedSize(400, 220);
    setStyleSheet("#frmsplash { background: #2d3b24; } QLabel { color: #e8dcb0; }");
    auto* title = new QLabel("Kolvane", this);
    title->setObjectName("lbltitle");
    title->setStyleSheet("font-size: 28pt; font-weight: bold;");
    title->setGeometry(24, 60, 352, 60);
    lblversion = new QLabel(this);
    lblversion->setObjectName("lblversion");
    lblversion->setGeometry(24, 180, 200, 20);
    Label2 = new QLabel("X", this);
    Label2->setObjectName("Label2");
    Label2->setToolTip("Close");
    Label2->setGeometry(380, 4, 14, 16);
    // A QLabel has no click signal of its own, so the mark's mouse events are routed through
    // eventFilter below.
    Label2->installEventFilter(this);
}

bool FrmSplash::eventFilter(QObject* watched, QEvent* event) {
    // Ends the program at once, without the windows' unload steps.
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease) QCoreApplication::exit(0);
    // Every other event, including the mark's other events, goes on to the default handling.
    return QWidget::eventFilter(watched, event);
}

}  // namespace questral
