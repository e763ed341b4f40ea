#pragma once
// What every launcher window needs to lay out its controls as the forms were designed: places in
// twips, and controls named as the style scripts know them.

#include <QRect>

#include "questral/windows/Named.h"

namespace questral {

// A place given in twips, 15 to a pixel at 96 dots per inch.
inline QRect twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

}  // namespace questral
