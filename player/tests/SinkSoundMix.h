#pragma once

#include "media/sound/SoundMix.h"

#include <functional>
#include <mutex>
#include <vector>

namespace player::testing {

// A mixer whose output appends every buffer to a sink: the test plays buffers by hand, each
// one due at once. Its clock is the platform's unless the test gives one (the player's, when
// the test moves the player's time).
class SinkSoundMix final : public glimt::sound::SoundMix {
public:
    explicit SinkSoundMix(std::recursive_mutex& lock, std::function<int32_t()> clock = {})
        : SoundMix(lock)
        , m_clock(std::move(clock))
    {
        init();
    }
    bool openOutput(uint32_t) override
    {
        m_open = true;
        return true;
    }
    void closeOutput() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int32_t nowMillis() const override { return m_clock ? m_clock() : SoundMix::nowMillis(); }
    void submitBuffer(glimt::sound::SoundMixBuffer& buffer) override
    {
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data);
        sink.insert(sink.end(), samples, samples + buffer.length / 2);
    }
    void pump(int buffers = 1)
    {
        for (int i = 0; i < buffers; ++i) {
            std::lock_guard<std::recursive_mutex> guard(lock());
            fillBuffer(0, false);
            bufferQueued(0, 0);
        }
    }
    // Stereo frames played so far.
    size_t frames() const { return sink.size() / 2; }
    std::vector<int16_t> sink;

private:
    std::function<int32_t()> m_clock;
    bool m_open { false };
};

} // namespace player::testing
