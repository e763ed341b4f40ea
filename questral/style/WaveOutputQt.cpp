// The audio output through Qt Multimedia, built as the library WaveOutput.h describes.
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <memory>

#include "questral/style/WaveOutput.h"

namespace questral::style {
namespace {

// Only 8-bit (unsigned) and 16-bit (signed) samples reach here, because ParseWave refuses every
// other width.
QAudioFormat formatOf(const WaveSound& sound) {
    QAudioFormat format;
    format.setChannelCount(sound.channels);
    format.setSampleRate(sound.sampleRate);
    format.setSampleFormat(sound.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

class QtWaveOutput final : public QObject, public WaveOutput {
public:
    ~QtWaveOutput() override { stop(); }

    void playAndWait(const WaveSound& sound, int limitMs) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || limitMs <= 0) return;
        const QAudioFormat format = formatOf(sound);
        if (!device.isFormatSupported(format)) return;
        QByteArray pcm = sound.pcm;
        QBuffer buffer(&pcm);
        buffer.open(QIODevice::ReadOnly);
        QAudioSink sink(device, format);
        QEventLoop loop;
        // The local loop ends on Idle, when every byte has been played, or on Stopped, or at the
        // limit timer, whichever comes first.
        QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State state) {
            if (state == QAudio::IdleState || state == QAudio::StoppedState) loop.quit();
        });
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        sink.start(&buffer);
        // A sink that failed to start is not Active, so the call returns at once instead of
        // waiting out the whole limit. User input is held back while the loop runs.
        if (sink.state() == QAudio::ActiveState) loop.exec(QEventLoop::ExcludeUserInputEvents);
        sink.stop();
    }

    bool start(const WaveSound& sound) override {
        // Dropping the previous sink, buffer and bytes first keeps to one sound at a time.
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        const QAudioFormat format = formatOf(sound);
        if (device.isNull() || !device.isFormatSupported(format)) return false;
        pcm_ = sound.pcm;
        buffer_ = std::make_unique<QBuffer>(&pcm_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, format);
        // At the end the bytes are let go; not from inside the sink's own signal.
        connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::IdleState)
                QMetaObject::invokeMethod(
                    this, [this] { stop(); }, Qt::QueuedConnection);
        });
        sink_->start(buffer_.get());
        // Idle also counts as started, since a very short sound may already have drained.
        return sink_->state() == QAudio::ActiveState || sink_->state() == QAudio::IdleState;
    }

    void stop() override {
        if (sink_) {
            // Disconnecting first keeps the stopping sink's own state change from queuing yet
            // another stop.
            sink_->disconnect(this);
            sink_->stop();
        }
        // The sink goes before the buffer it reads, and the buffer before the bytes it wraps.
        sink_.reset();
        buffer_.reset();
        pcm_.clear();
    }

    // This stays true after the sound ends until the queued stop has run on the event loop.
    bool playing() const override { return sink_ != nullptr; }

private:
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QBuffer> buffer_;
    QByteArray pcm_;
};

}  // namespace
}  // namespace questral::style

// The library's exported entry, found by name. The returned output is owned by the caller, which
// Wave.cpp wraps in a unique_ptr.
extern "C" __attribute__((visibility("default"))) questral::style::WaveOutput*
qarn_make_wave_output() {
    return new questral::style::QtWaveOutput;
}
