#pragma once

#include "media/sound/SoundDecoder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace glimt::sound {

// The decoder of a generated sound: a ring of 16-bit stereo frames that the main thread fills
// with what a script's "sampleData" listeners wrote, and that the mixer reads on the audio
// thread. The ring holds one second at most; how much of it is used grows with the largest
// event seen and the mixer's buffering, so that a listener always has room for its next event.
class SampleDataSource final : public SoundDecoder {
public:
    static constexpr int32_t kRingFrames = 44100;
    // A listener that writes fewer frames than this in one event ends the sound.
    static constexpr int32_t kFramesToContinue = 2048;
    // The most bytes one event may leave in the byte array.
    static constexpr uint32_t kMaxEventBytes = 65536;

    SampleDataSource();

    // SoundDecoder: start stores the descriptor and resets.
    int32_t decode(void* destination, int32_t frames) override;
    int32_t available() override;
    void reset(SoundDescriptor* descriptor, bool) override;

    // The position reported in "sampleData" events: frames handed to the mixer, plus those
    // buffered, less those written since the last reset that the mixer has not reached.
    int64_t position();
    // Converts frames pairs of 32-bit floats (left, right; bytes in big- or little-endian
    // order) into the ring at the write index.
    void appendSamples(const uint8_t* floats, int32_t frames, bool bigEndian, int32_t mixerFrames);

    // No further events are sent: the mixer ends the sound once the ring has drained.
    void setEnded() { m_ended.store(true, std::memory_order_relaxed); }
    bool ended() const { return m_ended.load(std::memory_order_relaxed); }
    // The ring frames in use, and the most frames one event supplied (main thread).
    int32_t capacity() const { return m_capacity; }
    int32_t largestEvent() const { return m_largestEvent; }

private:
    int32_t availableLocked() const;

    std::mutex m_lock;
    std::array<int16_t, size_t(kRingFrames) * 2> m_ring {};
    int64_t m_backlog { 0 };
    int64_t m_consumed { 0 };
    std::atomic<bool> m_ended { false };
    int32_t m_write { 0 };
    int32_t m_read { 0 };
    // Twice the ring until the first event sizes it.
    int32_t m_capacity { 2 * kRingFrames };
    int32_t m_largestEvent { 0 };
};

} // namespace glimt::sound
