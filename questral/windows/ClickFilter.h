#pragma once
// A click on a widget that has no click signal of its own (a picture label).

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace questral {

class ClickFilter : public QObject {
public:
    ClickFilter(QWidget* target, std::function<void()> onClick)
        : QObject(target), onClick_(std::move(onClick)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        onClick_();
        return true;
    }

private:
    std::function<void()> onClick_;
};

// Runs `onClick` whenever `target` is clicked; the filter lives as long as the widget.
inline void OnClick(QWidget* target, std::function<void()> onClick) {
    new ClickFilter(target, std::move(onClick));
}

}  // namespace questral
