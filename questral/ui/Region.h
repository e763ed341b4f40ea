#pragma once
// Shaped controls: a widget cut to the pixels of its own image that differ from one
// transparent colour, built from horizontal runs, one rectangle per run per row.

#include <QImage>
#include <QRect>
#include <vector>

class QWidget;

namespace questral::ui {

// The runs of pixels that differ from the key, row by row from the top, each left to right.
// A negative `transColor` takes the top-left pixel's colour as the key; otherwise it is a
// colour in the 0x00BBGGRR form.
std::vector<QRect> runsFromImage(const QImage& image, long long transColor);

// The picture with its pixels of the key colour made see-through (the key as runsFromImage takes
// it, from this picture).
QImage WithoutColour(const QImage& image, long long transColor);

// Cuts the widget to its non-transparent pixels as it draws itself now; when every pixel is
// transparent the widget becomes rectangular again.
void ShapeControlByColor(QWidget* control, long long transColor);

}  // namespace questral::ui
