#pragma once

// A microphone without a device: a steady sine tone of kToneHz at kToneAmplitude, produced in
// real time at the rate the core asks for, so that tests (and machines without a microphone) hear
// a known signal. Sample n since the input opened is round(kToneAmplitude * sin(2 pi kToneHz n /
// rate)).

#include "media/capture/CoreMicrophone.h"

#include <chrono>
#include <cstdint>

namespace media {

class SyntheticMicrophone final : public PlatformMicrophoneInput {
public:
    static constexpr int32_t kToneHz = 1000;
    static constexpr int32_t kToneAmplitude = 8192;
    static constexpr const char* kDefaultName = "Synthetic microphone";

    bool open(int32_t sampleRate, int32_t blockSamples) override;
    void close() override;
    bool read(int16_t* destination) override;

    // Sample n of the tone at the rate.
    static int16_t toneSample(int64_t n, int32_t sampleRate);

private:
    int32_t m_rate { 0 };
    int32_t m_blockSamples { 0 };
    int64_t m_produced { 0 };
    bool m_open { false };
    std::chrono::steady_clock::time_point m_started;
};

} // namespace media
