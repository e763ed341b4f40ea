#pragma once
// The desktop's colour scheme behind the controls' system colours.

class QPalette;

namespace questral::ui {

// From now on system colours (window, window text, button face...) stand for the palette's
// colours, so that lists and bars that use them follow a dark or light desktop scheme.
void FollowPalette(const QPalette& palette);

}  // namespace questral::ui
