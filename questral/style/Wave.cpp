#include "questral/style/Wave.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>

namespace questral::style {

int WaveSound::durationMs() const {
    const int bytesPerSecond = sampleRate * channels * (bitsPerSample / 8);
    return bytesPerSecond > 0
               ? static_cast<int>(static_cast<qint64>(pcm.size()) * 1000 / bytesPerSecond)
               : 0;
}

std::optional<WaveSound> ParseWave(const QByteArray& b) {
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return std::nullopt;
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    WaveSound s;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= b.size()) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = u32(at + 4);
        const qsizetype body = at + 8;
        if (size > static_cast<quint32>(b.size() - body)) return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || u16(body) != 1) return std::nullopt;  // PCM only
            s.channels = u16(body + 2);
            s.sampleRate = static_cast<int>(u32(body + 4));
            s.bitsPerSample = u16(body + 14);
            if (s.channels < 1 || s.channels > 2 || s.sampleRate < 1000 || s.sampleRate > 192000 ||
                (s.bitsPerSample != 8 && s.bitsPerSample != 16))
                return std::nullopt;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return std::nullopt;
            s.pcm = b.mid(body, size);
            return s;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

namespace {

QAudioFormat formatOf(const WaveSound& sound) {
    QAudioFormat format;
    format.setChannelCount(sound.channels);
    format.setSampleRate(sound.sampleRate);
    format.setSampleFormat(sound.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

}  // namespace

void PlayWave(const WaveSound& sound, int limitMs) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || limitMs <= 0) return;
    const QAudioFormat format = formatOf(sound);
    if (!device.isFormatSupported(format)) return;
    QByteArray pcm = sound.pcm;
    QBuffer buffer(&pcm);
    buffer.open(QIODevice::ReadOnly);
    QAudioSink sink(device, format);
    QEventLoop loop;
    QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    sink.start(&buffer);
    if (sink.state() == QAudio::ActiveState) loop.exec(QEventLoop::ExcludeUserInputEvents);
    sink.stop();
}

WavePlayer::WavePlayer(QObject* parent) : QObject(parent) {}

WavePlayer::~WavePlayer() { stop(); }

bool WavePlayer::play(const WaveSound& sound) {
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
    return sink_->state() == QAudio::ActiveState || sink_->state() == QAudio::IdleState;
}

void WavePlayer::stop() {
    if (sink_) {
        sink_->disconnect(this);
        sink_->stop();
    }
    sink_.reset();
    buffer_.reset();
    pcm_.clear();
}

bool WavePlayer::playing() const { return sink_ != nullptr; }

}  // namespace questral::style
