#pragma once
// Wave sounds from a style archive: the RIFF header read with every size checked, and played
// from memory through Qt Multimedia.

#include <QByteArray>
#include <optional>

namespace questral::style {

struct WaveSound {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;  // 8 or 16
    QByteArray pcm;
    int durationMs() const;
};

// Plain PCM wave data; nullopt for anything else or a damaged file.
std::optional<WaveSound> ParseWave(const QByteArray& bytes);

// Plays the sound on the default output and returns when it ends, or after `limitMs`.
// Without an audio output it returns at once.
void PlayWave(const WaveSound& sound, int limitMs);

}  // namespace questral::style
