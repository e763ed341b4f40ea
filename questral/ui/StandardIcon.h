#pragma once
// The style's standard pictures for menus and buttons, looked up in the icon theme only when one
// is first drawn, and then once for the run. A theme lookup searches every icon folder for every
// name the picture may have; done for a few dozen menu items it used to be a good part of the
// start-up, though nobody sees a menu picture before the menu opens.

#include <QIcon>
#include <QStyle>

namespace questral::ui {

QIcon StandardIcon(QStyle::StandardPixmap which);

// How many standard pictures have been looked up in this run (for tests).
int StandardIconLookups();

}  // namespace questral::ui
