#pragma once
// Pictures from outside (the network, a style, a map folder) are read within bounds: a canvas
// no larger than a big screen and a decoded size that fits comfortably in memory, all frames of
// an animation together. The size is read from the file's head before anything is decoded, so
// a few hundred bytes that announce a giant canvas cost nothing. A refusal is logged.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace questral::ui {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr qint64 kMaxPictureBytes = 64LL << 20;     // one decoded frame, 4 bytes a pixel
inline constexpr qint64 kMaxAnimationBytes = 256LL << 20;  // every frame of an animation

// Why a picture of `size` with `frames` frames is refused; "" when it is within the bounds.
QString PictureRefusal(QSize size, qint64 frames = 1);

// What a GIF's blocks say, without decoding anything: the canvas its frames are drawn on (the
// logical screen, grown to every frame that reaches beyond it, as decoders do) and each
// frame's delay in milliseconds. `delays` is empty when the blocks cannot be walked to the end.
struct GifLayout {
    QSize canvas;
    std::vector<int> delays;
};
GifLayout ReadGifLayout(const QByteArray& bytes);

// The canvas a picture file's frames are decoded to, from its head; invalid when unknown.
QSize PictureCanvas(const QByteArray& bytes);

// A still picture (the first frame) from the bytes of a picture file; a null image, with the
// reason in `error`, when they hold no picture or one beyond the bounds.
QImage ReadBoundedPicture(const QByteArray& bytes, QString* error = nullptr);
// The same from a file; a file larger than any picture within the bounds is not read.
QImage ReadBoundedPictureFile(const QString& file, QString* error = nullptr);

}  // namespace questral::ui
