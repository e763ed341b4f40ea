#pragma once
// Wave sounds from a style archive: the RIFF header read with every size checked, and played
// from memory through Qt Multimedia (in a library loaded with the first sound, WaveOutput.h).

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

namespace questral::style {

class WaveOutput;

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
// Without an audio output (or the library that plays sounds) it returns at once.
void PlayWave(const WaveSound& sound, int limitMs);

// Plays one sound at a time without waiting for it: a new sound stops the one playing. The
// sound's bytes are held until it has finished or the next one starts.
class WavePlayer : public QObject {
public:
    explicit WavePlayer(QObject* parent = nullptr);
    ~WavePlayer() override;
    // False when there is no audio output that can play the sound.
    bool play(const WaveSound& sound);
    void stop();
    bool playing() const;

private:
    std::unique_ptr<WaveOutput> output_;
};

}  // namespace questral::style
