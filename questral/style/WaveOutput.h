#pragma once
// The audio output behind PlayWave and WavePlayer. It lives in a library of its own, loaded when
// the first sound plays: Qt Multimedia and the sound system's libraries it brings in (about
// twenty) would otherwise be loaded, and slow down, every start of the launcher.

#include "questral/style/Wave.h"

namespace questral::style {

class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    // Plays on the default output and returns when the sound ends, or after `limitMs`.
    virtual void playAndWait(const WaveSound& sound, int limitMs) = 0;
    // Starts the sound and returns; a sound playing is stopped first. False when no output can
    // play it.
    virtual bool start(const WaveSound& sound) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
};

// The library's one entry point, looked up by this name.
using MakeWaveOutput = WaveOutput* (*)();
inline constexpr const char* kMakeWaveOutput = "qarn_make_wave_output";
// The library's file name; it lies beside the program, or in the helpers' folder once installed.
inline constexpr const char* kWaveOutputLibrary = "libquestral-sound.so";

}  // namespace questral::style
