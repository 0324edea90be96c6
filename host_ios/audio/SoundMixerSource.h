#pragma once

#include <cstddef>
#include <cstdint>

namespace hostios {

// What the sound output pulls from the process sound mixer: interleaved signed 16-bit stereo
// frames at 44 100 Hz, rendered on demand (on the output's thread, under the globals lock).
// A source with nothing to play writes silence; it never writes fewer frames than asked.
class SoundMixerSource {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr size_t kBytesPerFrame = kChannels * sizeof(int16_t);

    virtual ~SoundMixerSource() = default;
    virtual void render(int16_t* interleaved, size_t frames) = 0;
};

} // namespace hostios
