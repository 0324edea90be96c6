#include "platform/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// What the code writes on the error output (descriptor 2, where ALSA writes) while it runs.
template<typename Body> std::string errorOutputOf(Body body)
{
    std::fflush(stderr);
    char path[] = "/tmp/glimt-audio-stderr-XXXXXX";
    int file = ::mkstemp(path);
    EXPECT_GE(file, 0);
    int saved = ::dup(2);
    ::dup2(file, 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buffer[4096];
    ::lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(file);
    ::unlink(path);
    return text;
}

// A sound device ALSA cannot open (a name no configuration holds) fails with SDL's message
// for the caller, and nothing of ALSA's own reaches the error output: a run without a sound
// card stays quiet there.
TEST(AudioDevice, AnUnopenableAlsaDeviceFailsWithoutAlsaMessages)
{
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::setenv("AUDIODEV", "glimt_no_such_device", 1);
    using Direction = platform::audio::AudioDevice::Direction;
    for (Direction direction : { Direction::Playback, Direction::Capture }) {
        std::string error;
        std::unique_ptr<platform::audio::AudioDevice> device;
        std::string written = errorOutputOf([&] {
            device = platform::audio::AudioDevice::open(direction, 44100, 2, 1024, [](int16_t*, size_t) { }, error);
        });
        EXPECT_EQ(device, nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
    }
    ::unsetenv("AUDIODEV");
    ::unsetenv("SDL_AUDIODRIVER");
}

} // namespace
