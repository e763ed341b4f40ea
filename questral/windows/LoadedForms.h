#pragma once
// The launcher's loaded windows in the order they were first shown, as add-ins see them
// through GetForm and GetFormIndex. Every window with a form name counts; a closed window that
// is deleted leaves the collection. A window shown for the first time without a place of its
// own opens over the window it came from, not wherever the desktop puts new windows.
//
// One run of the launcher owns one collection and hands it to the windows that ask it; it
// watches the application's windows from its making to its end, so make it before the first
// window shows.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace questral {

class LoadedForms : public QObject {
public:
    // Needs the application object.
    explicit LoadedForms(QObject* parent = nullptr);

    void add(QWidget* window);
    QList<QWidget*> forms() const;
    // Position of the first window whose name equals `name` without regard to case; -1 if none.
    int indexOf(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverOwner(QWidget* window);
    QList<QPointer<QWidget>> forms_;
};

}  // namespace questral
