#pragma once
// The banner control: shows a picture file and, for a GIF, plays its frames, each for its own
// delay. The frames are decoded once, when the picture is loaded; a frame change only swaps
// the image shown. A click is reported to the host, which decides what to open.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace questral::ui {

class AnimatedGIF : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedGIF(QWidget* parent = nullptr);

    // PicType 1 loads the file as an animated GIF; any other value as a still picture. False
    // (with `error()` telling why) when the file holds no picture; the old picture stays then.
    bool LoadNewPicture(const QString& FileName, int PicType);
    // The same from the bytes of a picture file.
    bool loadPicture(const QByteArray& bytes, int PicType);
    QString error() const { return error_; }

    QString Url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    bool Stretch() const { return stretch_; }
    void setStretch(bool stretch);

    int frameCount() const { return static_cast<int>(frames_.size()); }
    int currentFrame() const { return current_; }
    int frameDelay(int frame) const { return frames_.at(static_cast<size_t>(frame)).delay; }
    bool animating() const { return timer_.isActive(); }
    const QImage& currentImage() const;
    // One timer step: the next frame, or the first after the last. A frame whose delay is 0
    // stops the animation on it.
    void advance();

    QSize sizeHint() const override;

signals:
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Frame {
        QImage image;
        int delay = 0;  // milliseconds
    };
    void showFrame(int frame);

    std::vector<Frame> frames_;
    int current_ = 0;
    QTimer timer_;
    QString url_;
    QString error_;
    bool stretch_ = false;
};

// A picture from the bytes of a picture file (any kind Qt reads); a null image when they hold
// none.
QImage PictureFromBits(const QByteArray& bytes);

}  // namespace questral::ui
