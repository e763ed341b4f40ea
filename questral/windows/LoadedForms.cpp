/*
 * Keeps the collection by filtering every event of the application. Each Show of a top-level
 * window first places the window over its owner, then adds it if it has a form name. QPointer
 * entries become null when their window is deleted, and forms() skips those, so indexOf counts
 * only living windows.
 */
#include "LoadedForms.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <algorithm>

namespace questral {

LoadedForms::LoadedForms(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

void LoadedForms::add(QWidget* window) {
    if (!window || window->objectName().isEmpty()) return;
    // A window shown again after being hidden is not added twice, so it keeps the position of its
    // first show.
    for (const auto& f : forms_)
        if (f == window) return;
    forms_.push_back(window);
}

QList<QWidget*> LoadedForms::forms() const {
    QList<QWidget*> out;
    for (const auto& f : forms_)
        if (f) out.push_back(f);
    return out;
}

int LoadedForms::indexOf(const QString& name) const {
    const auto all = forms();
    for (int i = 0; i < all.size(); ++i)
        if (all[i]->objectName().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool LoadedForms::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow()) {
            placeOverOwner(w);
            add(w);
        }
    }
    // Returns false so the shown window still receives its event.
    return false;
}

void LoadedForms::placeOverOwner(QWidget* window) {
    // Once, and only for a window nobody placed (dialogs with an owner Qt centres already).
    if (window->property("qarnPlaced").toBool() || window->testAttribute(Qt::WA_Moved) ||
        (window->parentWidget() && qobject_cast<QDialog*>(window)))
        return;
    window->setProperty("qarnPlaced", true);
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner) owner = QApplication::activeWindow();
    // With no parent and no active window, the owner is the most recently added visible window.
    for (auto it = forms_.crbegin(); !owner && it != forms_.crend(); ++it)
        if (*it && *it != window && (*it)->isVisible()) owner = *it;
    if (!owner || owner == window || !owner->isVisible()) return;
    QRect place(QPoint(), window->frameGeometry().size());
    place.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        // For example, a 300-wide window centred so its left is 1800, on a screen whose room ends
        // at right 1919, moves left to min(1800, 1919 - 300) = 1619. It then stays on screen.
        place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width())));
        place.moveTop(std::max(room.top(), std::min(place.top(), room.bottom() - place.height())));
    }
    window->move(place.topLeft());
}

}  // namespace questral
