/*
 * Reads plain PCM wave data out of a RIFF byte block by walking its chunks, checking each declared
 * size against the bytes left. It plays a parsed sound through a WaveOutput made by a library
 * looked up at run time. PlayWave makes a fresh output for each call and waits for it to finish.
 * WavePlayer keeps one output, made on its first play, and does not wait.
 */
#include "questral/style/Wave.h"

#include <QtEndian>

#include "platform/HelperLibrary.h"
#include "questral/style/WaveOutput.h"

namespace questral::style {

int WaveSound::durationMs() const {
    // For example, 22050 Hz stereo at 16 bits is 88200 bytes a second, so 176400 bytes of pcm last
    // 2000 ms. A default sound with zero rate or channels gives 0 instead of dividing by zero.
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
        // A chunk that claims more bytes than remain makes the whole file refused, never cut
        // short.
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
            // A data chunk that comes before any fmt chunk has no format to be played by.
            if (!haveFormat) return std::nullopt;
            s.pcm = b.mid(body, size);
            return s;
        }
        // Chunk bodies are padded to an even length, so a 5-byte body moves the walk 14 bytes on
        // from its header.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

namespace {

std::unique_ptr<WaveOutput> newOutput() {
    // The lookup runs once. If the library or entry is missing, every later output is null and
    // playback silently does nothing.
    static const auto make = reinterpret_cast<MakeWaveOutput>(
        platform::HelperLibraryEntry(kWaveOutputLibrary, kMakeWaveOutput));
    return std::unique_ptr<WaveOutput>(make ? make() : nullptr);
}

}  // namespace

void PlayWave(const WaveSound& sound, int limitMs) {
    if (limitMs <= 0) return;
    if (auto output = newOutput()) output->playAndWait(sound, limitMs);
}

WavePlayer::WavePlayer(QObject* parent) : QObject(parent) {}

WavePlayer::~WavePlayer() { stop(); }

bool WavePlayer::play(const WaveSound& sound) {
    if (!output_) output_ = newOutput();
    return output_ && output_->start(sound);
}

void WavePlayer::stop() {
    if (output_) output_->stop();
}

bool WavePlayer::playing() const { return output_ && output_->playing(); }

}  // namespace questral::style
