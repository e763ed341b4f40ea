#include "AnimatedGIF.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include "PictureBounds.h"

namespace questral::ui {
namespace {

// A reader over `buffer` that refuses, inside Qt too, any frame beyond the bounds.
std::unique_ptr<QImageReader> boundedReader(QBuffer& buffer) {
    buffer.seek(0);
    auto reader = std::make_unique<QImageReader>(&buffer);
    reader->setAllocationLimit(static_cast<int>(kMaxPictureBytes >> 20) + 1);
    return reader;
}

}  // namespace

// The frames of one picture, read in order. Only one job at a time uses it; a job may outlive
// the control, so the decoder is shared with it.
struct AnimatedGIF::Decoder {
    explicit Decoder(const QByteArray& bytes) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader = boundedReader(buffer);
    }
    // Frame `index`, counted from the first; after the last, a null image.
    Frame read(int index) {
        if (index < next) {
            reader = boundedReader(buffer);
            next = 0;
        }
        for (; next < index; ++next)
            if (reader->read().isNull()) return {};
        ++next;
        Frame frame;
        frame.delay = reader->nextImageDelay();
        frame.image = reader->read();
        // A frame larger than the canvas its head announced is not shown either.
        if (frame.image.isNull() || !PictureRefusal(frame.image.size()).isEmpty()) return {};
        frame.image = frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return frame;
    }

    QBuffer buffer;
    std::unique_ptr<QImageReader> reader;
    int next = 0;
};

AnimatedGIF::AnimatedGIF(QWidget* parent) : QWidget(parent) {
    setObjectName("AnimGIF1");
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
    connect(&job_, &QFutureWatcher<Frame>::finished, this, [this] { decoded(); });
    // The placeholder until a picture arrives: an empty strip of the banner's size.
    image_ = QImage(200, 40, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
}

AnimatedGIF::~AnimatedGIF() { job_.disconnect(this); }

bool AnimatedGIF::LoadNewPicture(const QString& FileName, int PicType) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = "Error Loading GIF file: Invalid file name " + FileName;
        return false;
    }
    // No picture within the bounds has a larger file.
    if (file.size() > kMaxAnimationBytes) {
        error_ = "Error loading picture: " + FileName + " is too large";
        qWarning().noquote() << "Picture refused:" << error_;
        return false;
    }
    return loadPicture(file.readAll(), PicType);
}

bool AnimatedGIF::loadPicture(const QByteArray& bytes, int PicType) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto reader = boundedReader(buffer);
    if (!reader->canRead()) {
        error_ = "Error loading picture: " + reader->errorString();
        return false;
    }
    std::vector<int> delays{0};
    if (PicType == 1) {
        delays = ReadGifLayout(bytes).delays;
        // Blocks that cannot be walked: the decoder's own count and delays stand.
        if (delays.empty()) delays.assign(std::max(reader->imageCount(), 1), -1);
    }
    const QString refused =
        PictureRefusal(PictureCanvas(bytes), static_cast<qint64>(delays.size()));
    if (!refused.isEmpty()) {
        error_ = "Error loading picture: " + refused;
        qWarning().noquote() << "Picture refused:" << refused;
        return false;
    }
    error_.clear();
    incoming_ = std::make_shared<Decoder>(bytes);
    incomingDelays_ = std::move(delays);
    decodeNext();
    return true;
}

void AnimatedGIF::decodeNext() {
    if (job_.isRunning()) return;  // the next job starts when this one ends
    std::shared_ptr<Decoder> decoder;
    int index = 0;
    if (incoming_) {
        decoder = incoming_;
    } else if (shown_ && frameCount() > 1 && nextIndex_ < 0) {
        decoder = shown_;
        index = current_ + 1 < frameCount() ? current_ + 1 : 0;
    } else {
        return;
    }
    jobDecoder_ = decoder;
    jobIndex_ = index;
    job_.setFuture(QtConcurrent::run([decoder, index] { return decoder->read(index); }));
}

void AnimatedGIF::decoded() {
    Frame frame = job_.result();
    const std::shared_ptr<Decoder> decoder = std::move(jobDecoder_);
    const int index = jobIndex_;
    if (decoder == incoming_) {
        incoming_.reset();
        if (frame.image.isNull()) {
            error_ = "Error loading picture: the frames cannot be decoded";
        } else {
            timer_.stop();
            shown_ = decoder;
            delays_ = std::move(incomingDelays_);
            nextIndex_ = -1;
            due_ = false;
            showFrame(0, frame);
            if (!stretch_) setFixedSize(shownSize());
        }
    } else if (decoder == shown_) {
        if (frame.image.isNull()) {
            // Fewer frames than counted, or a broken one: the animation goes on from the start.
            if (index == 0) return timer_.stop();
            delays_.resize(static_cast<size_t>(index));
        } else {
            next_ = std::move(frame);
            nextIndex_ = index;
            if (due_) advance();
        }
    }
    decodeNext();
}

void AnimatedGIF::setStretch(bool stretch) {
    stretch_ = stretch;
    if (stretch_) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(shownSize());
    }
    update();
}

void AnimatedGIF::setBox(QSize box) {
    box_ = box;
    if (!stretch_) setFixedSize(shownSize());
    update();
}

QSize AnimatedGIF::shownSize() const {
    const QSize size = image_.size();
    if (!box_.isValid() || (size.width() <= box_.width() && size.height() <= box_.height()))
        return size;
    return size.scaled(box_, Qt::KeepAspectRatio);
}

void AnimatedGIF::showFrame(int frame, const Frame& decoded) {
    current_ = frame;
    image_ = decoded.image;
    int& delay = delays_[static_cast<size_t>(frame)];
    if (delay < 0) delay = std::max(decoded.delay, 0);
    update();
    if (frameCount() > 1 && delay > 0)
        timer_.start(delay);
    else
        timer_.stop();
    decodeNext();
}

void AnimatedGIF::advance() {
    if (frameCount() < 2) return;
    const int next = current_ + 1 < frameCount() ? current_ + 1 : 0;
    if (nextIndex_ != next) {
        due_ = true;  // shown as soon as it is decoded
        decodeNext();
        return;
    }
    due_ = false;
    nextIndex_ = -1;
    const Frame frame = std::move(next_);
    next_ = {};
    showFrame(next, frame);
}

QSize AnimatedGIF::sizeHint() const { return shownSize(); }

void AnimatedGIF::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(stretch_ ? rect() : QRect(QPoint(0, 0), shownSize()), image_);
}

void AnimatedGIF::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

void AnimatedGIF::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

QImage PictureFromBits(const QByteArray& bytes) { return ReadBoundedPicture(bytes); }

}  // namespace questral::ui
