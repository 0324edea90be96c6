#include "media/sound/AudioCatchUp.h"

#include <algorithm>

namespace glimt::sound {

namespace {

int16_t clampCatchUpSample(int32_t value)
{
    return int16_t(std::clamp(value, -32767, 32767));
}

} // namespace

int32_t AudioSampleDropper::filter(std::vector<int16_t>& block, int32_t channels, int32_t step)
{
    if (channels < 1 || channels > 2)
        return 0;
    int32_t frames = int32_t(block.size()) / channels;
    if (step <= 0)
        return frames;
    int32_t kept = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (frame % step == 0)
            continue;
        for (int32_t c = 0; c < channels; ++c)
            block[size_t(kept * channels + c)] = block[size_t(frame * channels + c)];
        ++kept;
    }
    block.resize(size_t(kept * channels));
    return kept;
}

// The converters are made for the ratio the step asks; they cannot change it while running, so
// a new step makes new ones (the few frames the old ones held back are let go: well under a
// millisecond at the stream rates).
void AudioTimeCompressor::prepare(int32_t channels, int32_t step)
{
    double ratio = step >= 2 ? double(step) / double(step - 1) : 1.0;
    bool layoutChanged = (channels == 2) != (m_side != nullptr);
    if (m_mid && !layoutChanged && ratio == m_ratio)
        return;
    int32_t inputRate = step >= 2 ? step : 1;
    int32_t outputRate = step >= 2 ? step - 1 : 1;
    m_mid = std::make_unique<SampleRateConverter>(1, inputRate, outputRate);
    m_side = channels == 2 ? std::make_unique<SampleRateConverter>(1, inputRate, outputRate) : nullptr;
    m_ratio = ratio;
}

int32_t AudioTimeCompressor::filter(std::vector<int16_t>& block, int32_t channels, int32_t step)
{
    if (channels < 1 || channels > 2)
        return 0;
    int32_t frames = int32_t(block.size()) / channels;
    if (frames > kMaxFrames)
        return 0;
    // Caught up before any catching up: nothing to run.
    if (step <= 0 && !m_mid)
        return frames;
    prepare(channels, step);
    if (channels == 1) {
        m_midOutput.clear();
        m_mid->convert(block.data(), frames, m_midOutput);
        block.assign(m_midOutput.begin(), m_midOutput.end());
        return int32_t(block.size());
    }
    // Mid and side go through converters of the same ratio, so both give the same frames.
    m_input.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i)
        m_input[size_t(i)] = int16_t((int32_t(block[size_t(2 * i)]) + block[size_t(2 * i + 1)]) / 2);
    m_midOutput.clear();
    m_mid->convert(m_input.data(), frames, m_midOutput);
    for (int32_t i = 0; i < frames; ++i)
        m_input[size_t(i)] = int16_t((int32_t(block[size_t(2 * i)]) - block[size_t(2 * i + 1)]) / 2);
    m_sideOutput.clear();
    m_side->convert(m_input.data(), frames, m_sideOutput);
    return joinMidAndSide(int32_t(m_midOutput.size()), block);
}

int32_t AudioTimeCompressor::joinMidAndSide(int32_t frames, std::vector<int16_t>& stereo) const
{
    stereo.resize(size_t(frames * 2));
    for (int32_t i = 0; i < frames; ++i) {
        int32_t mid = m_midOutput[size_t(i)];
        int32_t side = i < int32_t(m_sideOutput.size()) ? m_sideOutput[size_t(i)] : 0;
        stereo[size_t(2 * i)] = clampCatchUpSample(mid + side);
        stereo[size_t(2 * i + 1)] = clampCatchUpSample(mid - side);
    }
    return frames;
}

int32_t AudioTimeCompressor::readPending(std::vector<int16_t>& destination, int32_t count)
{
    destination.clear();
    if (!m_mid || count <= 0)
        return 0;
    m_midOutput.clear();
    m_mid->finish(m_midOutput);
    int32_t produced = std::min(int32_t(m_midOutput.size()), count);
    if (!m_side) {
        destination.assign(m_midOutput.begin(), m_midOutput.begin() + produced);
    } else {
        m_sideOutput.clear();
        m_side->finish(m_sideOutput);
        joinMidAndSide(produced, destination);
    }
    // The converters ended with their input: the next block starts new ones.
    m_mid.reset();
    m_side.reset();
    m_ratio = 0;
    return produced;
}

} // namespace glimt::sound
