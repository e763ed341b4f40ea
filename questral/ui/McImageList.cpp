/*
 * Passes each picture-list call through to the PictureList it owns. The Image, CurrentImage and
 * CyclePic changes emit PropertyChanged with the stored setting's name. Replacing a picture by
 * index emits nothing.
 */
#include "questral/ui/McImageList.h"

namespace questral::ui {

McImageList::McImageList(QWidget* parent) : QWidget(parent) {}

void McImageList::setListImages(int Index, const QImage& picture) {
    pictures_.setListImages(Index, picture);
}

void McImageList::setImage(const QImage& picture) {
    pictures_.setImage(picture);
    emit PropertyChanged(QStringLiteral("Image"));
}

void McImageList::setCurrentImage(int index) {
    pictures_.setCurrentImage(index);
    emit PropertyChanged(QStringLiteral("CurrentImage"));
}

// Emits CurrentImage whether or not the cycle moved the current picture.
QImage McImageList::CyclePic(bool blnUp) {
    QImage p = pictures_.CyclePic(blnUp);
    emit PropertyChanged(QStringLiteral("CurrentImage"));
    return p;
}

}  // namespace questral::ui
