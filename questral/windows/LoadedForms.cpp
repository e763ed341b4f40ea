#include "LoadedForms.h"

#include <QCoreApplication>
#include <QEvent>

namespace questral {

namespace {
QPointer<LoadedForms> current;

void watchApplication() { LoadedForms::instance(); }
}  // namespace

// Made with the application, so the windows shown before the first add-in asks are counted.
Q_COREAPP_STARTUP_FUNCTION(watchApplication)

LoadedForms::LoadedForms(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

LoadedForms& LoadedForms::instance() {
    if (!current) current = new LoadedForms(QCoreApplication::instance());
    return *current;
}

void LoadedForms::add(QWidget* window) {
    if (!window || window->objectName().isEmpty()) return;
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
        if (w->isWindow()) add(w);
    }
    return false;
}

}  // namespace questral
