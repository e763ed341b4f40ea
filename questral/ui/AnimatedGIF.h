#pragma once
// The banner control: shows a picture file and, for a GIF, plays its frames, each for its own
// delay. A picture comes from the web at every start, so it is read within the bounds of
// PictureBounds.h, and its frames are decoded one at a time, as they are shown, on a worker
// thread: the window never waits for a picture, and an animation costs the memory of one or two
// frames. A click is reported to the host, which decides what to open.

#include <QFutureWatcher>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace questral::ui {

class AnimatedGIF : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedGIF(QWidget* parent = nullptr);
    ~AnimatedGIF() override;

    // PicType 1 loads the file as an animated GIF; any other value as a still picture. The
    // head is checked at once: false (with `error()` telling why) when the file holds no
    // picture or one beyond the bounds. The first frame replaces the old picture when it has
    // been decoded; a picture whose frames cannot be decoded leaves the old one in place (and
    // says why in `error()`).
    bool LoadNewPicture(const QString& FileName, int PicType);
    // The same from the bytes of a picture file.
    bool loadPicture(const QByteArray& bytes, int PicType);
    // A loaded picture is still being decoded before it is shown.
    bool loading() const { return incoming_ != nullptr; }
    QString error() const { return error_; }

    QString Url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    bool Stretch() const { return stretch_; }
    void setStretch(bool stretch);
    // The largest the picture is shown (when not stretched): a larger one is scaled down into
    // it, keeping its proportions, so a banner never covers its neighbours.
    void setBox(QSize box);

    int frameCount() const { return static_cast<int>(delays_.size()); }
    int currentFrame() const { return current_; }
    int frameDelay(int frame) const { return delays_.at(static_cast<size_t>(frame)); }
    bool animating() const { return timer_.isActive(); }
    const QImage& currentImage() const { return image_; }
    // One timer step: the next frame (shown as soon as it is decoded), or the first after the
    // last. A frame whose delay is 0 stops the animation on it.
    void advance();

    QSize sizeHint() const override;

signals:
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

public:
    struct Decoder;  // the frames of one picture, read in order on a worker thread

private:
    struct Frame {
        QImage image;
        int delay = -1;  // from the decoder, where the file's own blocks could not be walked
    };
    void showFrame(int frame, const Frame& decoded);
    QSize shownSize() const;
    void decodeNext();
    void decoded();

    std::shared_ptr<Decoder> shown_;     // the picture on screen
    std::shared_ptr<Decoder> incoming_;  // a picture whose first frame is still being decoded
    std::vector<int> delays_{0};         // of the picture on screen, milliseconds
    std::vector<int> incomingDelays_;
    QImage image_;
    int current_ = 0;
    // The next frame of the picture on screen, decoded ahead; `due_`: its time has come.
    Frame next_;
    int nextIndex_ = -1;
    bool due_ = false;
    QFutureWatcher<Frame> job_;
    std::shared_ptr<Decoder> jobDecoder_;  // whose frame the job decodes
    int jobIndex_ = -1;
    QTimer timer_;
    QString url_;
    QString error_;
    bool stretch_ = false;
    QSize box_;
};

// A picture from the bytes of a picture file (any kind Qt reads), within the bounds of
// PictureBounds.h; a null image when they hold none.
QImage PictureFromBits(const QByteArray& bytes);

}  // namespace questral::ui
