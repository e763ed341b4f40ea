#pragma once
// The picture list: holds the icons that a list control draws. It shows nothing at run time.

#include <QImage>
#include <QWidget>

#include "questral/ui/PictureList.h"

namespace questral::ui {

class McImageList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ImageCount READ ImageCount)
    Q_PROPERTY(QImage Image READ Image WRITE setImage)
    Q_PROPERTY(int CurrentImage READ CurrentImage WRITE setCurrentImage)
    Q_PROPERTY(QImage AddNewImage READ noImage WRITE AddNewImage)
    Q_PROPERTY(int RemoveImage READ zero WRITE RemoveImage)
    Q_PROPERTY(int MoveImageTo READ minusOne WRITE MoveImageTo)

public:
    explicit McImageList(QWidget* parent = nullptr);

    // The picture at `Index`; std::out_of_range for a number that is not a picture.
    Q_INVOKABLE QImage ListImages(int Index) const { return pictures_.ListImages(Index); }
    void setListImages(int Index, const QImage& picture);
    int ImageCount() const { return pictures_.ImageCount(); }
    QImage Image() const { return pictures_.Image(); }
    void setImage(const QImage& picture);
    int CurrentImage() const { return pictures_.CurrentImage(); }
    void setCurrentImage(int index);
    // Appends a picture; its index is the former picture count.
    void AddNewImage(const QImage& picture) { pictures_.AddNewImage(picture); }
    void RemoveImage(int value) { pictures_.RemoveImage(value); }
    void MoveImageTo(int index) { pictures_.MoveImageTo(index); }
    Q_INVOKABLE QImage CyclePic(bool blnUp);

    const PictureList& pictures() const { return pictures_; }

signals:
    void PropertyChanged(const QString& name);

private:
    static QImage noImage() { return {}; }
    static int zero() { return 0; }
    static int minusOne() { return -1; }

    PictureList pictures_;
};

}  // namespace questral::ui
