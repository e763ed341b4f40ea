/*
 * Decodes picture bytes or files only after checking the canvas their header announces.
 * ReadBoundedPictureFile checks the file size before reading. ReadBoundedPicture gets the canvas
 * from PictureCanvas without decoding, tests it with PictureRefusal, decodes under Qt's allocation
 * limit and tests the decoded size again. GIFs are sized by walking their blocks in ReadGifLayout.
 */
#include "PictureBounds.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtDebug>

namespace questral::ui {
namespace {

// Bytes of a file worth reading: a picture's compressed file is never larger than this when
// its decoded size is within the bounds (a BMP is the decoded size plus its head).
constexpr qint64 kMaxPictureFile = kMaxPictureBytes + (1 << 20);

// Logs the reason, fills `error` when one is given, and returns a null image for callers to return
// directly.
QImage refuse(const QString& why, QString* error) {
    qWarning().noquote() << "Picture refused:" << why;
    if (error) *error = why;
    return {};
}

}  // namespace

GifLayout ReadGifLayout(const QByteArray& b) {
    GifLayout out;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    const auto word = [&](qsizetype i) { return byte(i + 1) << 8 | byte(i); };
    if (b.size() < 13 || !b.startsWith("GIF")) return out;
    int width = word(6), height = word(8);
    std::vector<int> delays;
    qsizetype at = 13;
    // A global colour table of 2 << n three-byte entries follows when bit 0x80 is set, n being the
    // low three bits: n = 7 skips 768 bytes.
    if (byte(10) & 0x80) at += 3 * (qsizetype(2) << (byte(10) & 7));
    const auto skipSubBlocks = [&] {
        while (at < b.size() && byte(at) != 0) at += byte(at) + 1;
        ++at;
    };
    int pending = 0;
    while (at < b.size()) {
        const unsigned char kind = byte(at++);
        if (kind == 0x3B) {
            // Delays are handed over only at the trailer, so a walk cut short by an unknown block
            // or the end of the bytes leaves them empty.
            out.delays = std::move(delays);
            break;
        }
        if (kind == 0x21 && at < b.size()) {
            // The graphic control delay is in hundredths of a second, so times 10 gives
            // milliseconds: 5 becomes 50.
            if (byte(at) == 0xF9 && at + 5 < b.size())
                pending = (byte(at + 4) << 8 | byte(at + 3)) * 10;
            ++at;
            skipSubBlocks();
        } else if (kind == 0x2C && at + 9 <= b.size()) {
            // A frame at left 90 that is 20 wide grows a 100-wide screen to 110.
            width = std::max(width, word(at) + word(at + 4));
            height = std::max(height, word(at + 2) + word(at + 6));
            const unsigned char flags = byte(at + 8);
            at += 9;
            if (flags & 0x80) at += 3 * (qsizetype(2) << (flags & 7));
            ++at;  // code size
            skipSubBlocks();
            // A frame with no control block before it gets 0; resetting pending keeps one delay
            // from carrying onto the next frame.
            delays.push_back(pending);
            pending = 0;
        } else {
            break;
        }
    }
    out.canvas = QSize(width, height);
    return out;
}

QSize PictureCanvas(const QByteArray& bytes) {
    // Qt reports a GIF's first frame, not the canvas every frame is decoded to.
    if (bytes.startsWith("GIF")) return ReadGifLayout(bytes).canvas;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

QString PictureRefusal(QSize size, qint64 frames) {
    // 4096 x 4096 at 4 bytes is exactly 64 MB and passes; 4096 x 4097 is refused.
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        qint64(size.width()) * size.height() * 4 > kMaxPictureBytes)
        return QString(
                   "a canvas of %1 x %2 pixels is larger than the launcher shows (at most "
                   "%3 pixels a side and %4 MB)")
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxPictureSide)
            .arg(kMaxPictureBytes >> 20);
    // Frames below 1 count as one. 64 frames of 1024 x 1024 fill 256 MB and pass; 65 frames do
    // not.
    if (qint64(size.width()) * size.height() * 4 * std::max<qint64>(frames, 1) > kMaxAnimationBytes)
        return QString(
                   "%1 frames of %2 x %3 pixels are more than the launcher decodes (at most "
                   "%4 MB)")
            .arg(frames)
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxAnimationBytes >> 20);
    return {};
}

QImage ReadBoundedPicture(const QByteArray& bytes, QString* error) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt's own limit, for a reader that cannot tell the size before decoding.
    reader.setAllocationLimit(static_cast<int>(kMaxPictureBytes >> 20) + 1);
    // PictureCanvas reads its own buffer, so the reader still starts at the first byte.
    const QSize size = PictureCanvas(bytes);
    // An unknown canvas skips this check, leaving the allocation limit and the check after
    // decoding.
    if (size.isValid()) {
        if (const QString why = PictureRefusal(size); !why.isEmpty()) return refuse(why, error);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (error) *error = reader.errorString();
        return {};
    }
    if (const QString why = PictureRefusal(image.size()); !why.isEmpty()) return refuse(why, error);
    return image;
}

QImage ReadBoundedPictureFile(const QString& file, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return {};
    }
    // Files up to 65 MB are read; the size is checked before readAll, so a larger file is never
    // loaded.
    if (f.size() > kMaxPictureFile)
        return refuse(QString("%1 is larger than any picture the launcher shows").arg(file), error);
    return ReadBoundedPicture(f.readAll(), error);
}

}  // namespace questral::ui
