#pragma once

// Filters that shorten blocks of 16-bit sound so that a sound output holding more than it
// should (its buffered time above its target) catches up without a gap. The caller picks one
// filter for a stream and a step per block: one frame in `step` goes, so a larger step catches up
// more gently; step 0 means caught up.
//
// - `AudioSampleDropper` removes the frames whose index in the block is a multiple of the step
//   (frames 0, step, 2 x step ...), in place: cheap, and for stereo the pairs stay together.
// - `AudioTimeCompressor` resamples the block by step / (step - 1) through the sound path's
//   sample-rate converter: mono directly, stereo as its mid and side channels, so that a stereo
//   picture stays where it was. The converter keeps a few frames back for its filter; they come
//   out with the next block (or through `readPending`). Step 0 after catching up keeps the
//   converter, run at ratio 1, so no frame held is lost.

#include "media/sound/SampleRateConverter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::sound {

class AudioCatchUpFilter {
public:
    virtual ~AudioCatchUpFilter() = default;
    // Shortens the interleaved block (channels 1 or 2) in place and returns the frames it now
    // holds; block keeps its capacity. 0 for a block the filter cannot take.
    virtual int32_t filter(std::vector<int16_t>& block, int32_t channels, int32_t step) = 0;
    // Frames still held inside the filter, up to count, copied out; their number.
    virtual int32_t readPending(std::vector<int16_t>& destination, int32_t count) = 0;
};

class AudioSampleDropper final : public AudioCatchUpFilter {
public:
    int32_t filter(std::vector<int16_t>& block, int32_t channels, int32_t step) override;
    int32_t readPending(std::vector<int16_t>&, int32_t) override { return 0; }
};

class AudioTimeCompressor final : public AudioCatchUpFilter {
public:
    // The most frames one block may hold.
    static constexpr int32_t kMaxFrames = 4096;

    int32_t filter(std::vector<int16_t>& block, int32_t channels, int32_t step) override;
    int32_t readPending(std::vector<int16_t>& destination, int32_t count) override;
    // The ratio the converters run at (input frames for each output frame); 0 before the first.
    double ratio() const { return m_ratio; }
    int32_t converterCount() const { return (m_mid ? 1 : 0) + (m_side ? 1 : 0); }

private:
    void prepare(int32_t channels, int32_t step);
    // Left = mid + side and right = mid - side for the first frames converted, clamped.
    int32_t joinMidAndSide(int32_t frames, std::vector<int16_t>& stereo) const;

    // Mono, or the mid channel; the side channel of stereo.
    std::unique_ptr<SampleRateConverter> m_mid;
    std::unique_ptr<SampleRateConverter> m_side;
    double m_ratio { 0 };
    std::vector<int16_t> m_input;
    std::vector<int16_t> m_midOutput;
    std::vector<int16_t> m_sideOutput;
};

} // namespace glimt::sound
