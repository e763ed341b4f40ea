// The sound library as the launcher loads it: by file name, with every symbol it needs resolved
// at once, and its one entry point found by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "questral/style/WaveOutput.h"

using namespace questral::style;

TEST(WaveOutput, TheSoundLibraryLoadsAndPlaysOrSaysItCannot) {
    void* library = ::dlopen(QARN_SOUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto make = reinterpret_cast<MakeWaveOutput>(::dlsym(library, kMakeWaveOutput));
    ASSERT_NE(make, nullptr) << "the entry point is not exported";
    std::unique_ptr<WaveOutput> output(make());
    ASSERT_NE(output, nullptr);
    // A tenth of a second of 8-bit silence; a machine without sound says it cannot play it.
    WaveSound sound;
    sound.channels = 1;
    sound.sampleRate = 8000;
    sound.bitsPerSample = 8;
    sound.pcm = QByteArray(800, '\x80');
    const bool started = output->start(sound);
    EXPECT_EQ(output->playing(), started);
    output->stop();
    EXPECT_FALSE(output->playing());
    output->playAndWait(sound, 300);
    output.reset();
}
