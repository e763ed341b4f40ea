#pragma once
// The style's standard pictures for menus and buttons, looked up in the icon theme only when one
// is first drawn, and then once for the run. A theme lookup searches every icon folder for every
// name the picture may have; done for a few dozen menu items it used to be a good part of the
// start-up, though nobody sees a menu picture before the menu opens.

#include <QIcon>
#include <QStyle>
#include <span>

class QObject;

namespace questral::ui {

QIcon StandardIcon(QStyle::StandardPixmap which);

// How many standard pictures have been looked up in this run (for tests).
int StandardIconLookups();

// A menu item, by its object name, and the standard picture it shows.
struct MenuPicture {
    const char* item;
    QStyle::StandardPixmap picture;
};
// Gives each item of `window` named in `pictures` its picture; names the window does not have
// are passed over. By name, so items added or removed never shift a picture onto another.
void SetMenuPictures(const QObject& window, std::span<const MenuPicture> pictures);

}  // namespace questral::ui
