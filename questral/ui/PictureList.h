#pragma once
// The pictures of a picture list and its current-picture arithmetic, without the widget.

#include <QImage>
#include <vector>

namespace questral::ui {

class PictureList {
public:
    int ImageCount() const { return static_cast<int>(pictures_.size()); }
    // The picture at `index`; std::out_of_range for any other number.
    const QImage& ListImages(int index) const;
    void setListImages(int index, QImage picture);
    // The picture at `index`, or null when there is none: what the list control draws.
    const QImage* icon(int index) const;

    int CurrentImage() const { return current_; }
    void setCurrentImage(int index);
    // Taken as stored, without clamping.
    void restoreCurrentImage(int index) { current_ = index; }
    QImage Image() const;  // a null picture when there is none at CurrentImage
    void setImage(QImage picture);

    void AddNewImage(QImage picture);
    void RemoveImage(int value);
    void MoveImageTo(int index);
    QImage CyclePic(bool blnUp);

private:
    std::vector<QImage> pictures_;
    int current_ = 0;
};

}  // namespace questral::ui
