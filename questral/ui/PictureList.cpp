/*
 * Holds the list's pictures and a current index. The setters clamp that index, except
 * restoreCurrentImage, and AddNewImage, RemoveImage and CyclePic move it.
 */
#include "questral/ui/PictureList.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace questral::ui {

const QImage& PictureList::ListImages(int index) const {
    const QImage* p = icon(index);
    if (!p) throw std::out_of_range("ListImages: no such picture");
    return *p;
}

void PictureList::setListImages(int index, QImage picture) {
    // Going through ListImages makes a bad index throw instead of writing.
    const_cast<QImage&>(ListImages(index)) = std::move(picture);
}

const QImage* PictureList::icon(int index) const {
    if (index < 0 || index >= ImageCount()) return nullptr;
    return &pictures_[static_cast<std::size_t>(index)];
}

void PictureList::setCurrentImage(int index) {
    // On an empty list this gives -1: max(5, 0) is 5, then min(5, -1) is -1.
    current_ = std::min(std::max(index, 0), ImageCount() - 1);
}

QImage PictureList::Image() const {
    const QImage* p = icon(current_);
    return p ? *p : QImage();
}

void PictureList::setImage(QImage picture) { setListImages(current_, std::move(picture)); }

void PictureList::AddNewImage(QImage picture) {
    pictures_.push_back(std::move(picture));
    current_ = ImageCount() - 1;
}

void PictureList::RemoveImage(int value) {
    // A value of 0 does nothing; any other value removes the current picture. The index then falls
    // back to the new last one, or to -1 once the list is empty.
    if (value == 0 || pictures_.empty()) return;
    if (icon(current_)) pictures_.erase(pictures_.begin() + current_);
    if (current_ > ImageCount() - 1) current_ = ImageCount() - 1;
}

void PictureList::MoveImageTo(int index) {
    // Swaps rather than shifts; an index past the end means the last picture.
    index = std::min(index, ImageCount() - 1);
    if (index < 0 || !icon(current_)) throw std::out_of_range("MoveImageTo: no such picture");
    std::swap(pictures_[static_cast<std::size_t>(index)],
              pictures_[static_cast<std::size_t>(current_)]);
}

QImage PictureList::CyclePic(bool blnUp) {
    const int last = ImageCount() - 1;
    if (blnUp)
        setCurrentImage(current_ == last ? 0 : current_ + 1);
    else
        setCurrentImage(current_ == 0 ? last : current_ - 1);
    const QImage* p = icon(current_);
    if (!p) throw std::out_of_range("CyclePic: the list is empty");
    return *p;
}

}  // namespace questral::ui
