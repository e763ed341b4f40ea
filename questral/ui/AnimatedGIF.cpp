#include "AnimatedGIF.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace questral::ui {
namespace {

// The delays of a GIF's frames, in milliseconds, read from their graphic control extensions
// (Qt's reader turns a delay of 0 into a default, and 0 means "stay on this frame" here).
// Empty when the blocks cannot be walked to the end.
std::vector<int> gifDelays(const QByteArray& b) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    std::vector<int> delays;
    if (b.size() < 13 || !b.startsWith("GIF")) return {};
    qsizetype at = 13;
    if (byte(10) & 0x80) at += 3 * (qsizetype(2) << (byte(10) & 7));
    const auto skipSubBlocks = [&] {
        while (at < b.size() && byte(at) != 0) at += byte(at) + 1;
        ++at;
    };
    int pending = 0;
    while (at < b.size()) {
        const unsigned char kind = byte(at++);
        if (kind == 0x3B) return delays;
        if (kind == 0x21 && at < b.size()) {
            if (byte(at) == 0xF9 && at + 5 < b.size())
                pending = (byte(at + 4) << 8 | byte(at + 3)) * 10;
            ++at;
            skipSubBlocks();
        } else if (kind == 0x2C && at + 9 <= b.size()) {
            const unsigned char flags = byte(at + 8);
            at += 9;
            if (flags & 0x80) at += 3 * (qsizetype(2) << (flags & 7));
            ++at;  // code size
            skipSubBlocks();
            delays.push_back(pending);
            pending = 0;
        } else {
            return {};
        }
    }
    return {};
}

}  // namespace

AnimatedGIF::AnimatedGIF(QWidget* parent) : QWidget(parent) {
    setObjectName("AnimGIF1");
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
    // The placeholder until a picture arrives: an empty strip of the banner's size.
    QImage placeholder(200, 40, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::transparent);
    frames_.push_back({placeholder, 0});
}

const QImage& AnimatedGIF::currentImage() const {
    return frames_.at(static_cast<size_t>(current_)).image;
}

bool AnimatedGIF::LoadNewPicture(const QString& FileName, int PicType) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = "Error Loading GIF file: Invalid file name " + FileName;
        return false;
    }
    return loadPicture(file.readAll(), PicType);
}

bool AnimatedGIF::loadPicture(const QByteArray& bytes, int PicType) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    std::vector<Frame> frames;
    if (PicType == 1) {
        for (;;) {
            QImage image = reader.read();
            if (image.isNull()) break;
            frames.push_back({image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              reader.nextImageDelay()});
            if (!reader.canRead()) break;
        }
        const std::vector<int> delays = gifDelays(bytes);
        if (delays.size() == frames.size())
            for (size_t i = 0; i < frames.size(); ++i) frames[i].delay = delays[i];
    } else {
        QImage image = reader.read();
        if (!image.isNull()) frames.push_back({image, 0});
    }
    if (frames.empty()) {
        error_ = "Error loading picture: " + reader.errorString();
        return false;
    }
    error_.clear();
    timer_.stop();
    frames_ = std::move(frames);
    if (!stretch_) setFixedSize(frames_.front().image.size());
    showFrame(0);
    return true;
}

void AnimatedGIF::setStretch(bool stretch) {
    stretch_ = stretch;
    if (stretch_) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(frames_.front().image.size());
    }
    update();
}

void AnimatedGIF::showFrame(int frame) {
    current_ = frame;
    update();
    const int delay = frames_[static_cast<size_t>(frame)].delay;
    if (frames_.size() > 1 && delay > 0)
        timer_.start(delay);
    else
        timer_.stop();
}

void AnimatedGIF::advance() {
    if (frames_.size() < 2) return;
    showFrame(current_ + 1 < frameCount() ? current_ + 1 : 0);
}

QSize AnimatedGIF::sizeHint() const { return frames_.front().image.size(); }

void AnimatedGIF::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage& image = currentImage();
    if (stretch_)
        p.drawImage(rect(), image);
    else
        p.drawImage(0, 0, image);
}

void AnimatedGIF::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

void AnimatedGIF::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

QImage PictureFromBits(const QByteArray& bytes) { return QImage::fromData(bytes); }

}  // namespace questral::ui
