#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace hostios {

// The voice path's acoustic echo canceller, on speexdsp: what the voice unit plays is the far
// end, what its microphone records the near end. An adaptive filter as long as the echo's tail
// learns how the played sound comes back and takes it out of the recording; the preprocessor
// then suppresses what the filter left. Mono 16-bit samples in frames of a fixed size; either
// side hands over any number of samples, and whole frames are processed.
//
// Each recorded frame is matched with the oldest played frame not yet matched. At most a few
// played frames wait: an echo can only be taken out when its sound was handed over before it,
// so a far end that runs ahead (its device started first) drops its oldest frames.
class EchoCanceller {
public:
    // Played frames kept waiting for the recording beyond the one being matched.
    static constexpr size_t kWaitingFrames = 2;

    EchoCanceller(int sampleRate, int frameSize, int tailSamples);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // The playback thread: samples just handed to the device.
    void played(const int16_t* samples, size_t count);
    // The capture thread: samples just recorded; the cleaned whole frames are appended to out.
    void captured(const int16_t* samples, size_t count, std::vector<int16_t>& out);
    // Forgets what the filter learnt and every waiting sample.
    void reset();

    int frameSize() const { return m_frameSize; }
    int sampleRate() const { return m_sampleRate; }

private:
    void destroyStates();
    void createStates();

    int m_sampleRate;
    int m_frameSize;
    int m_tailSamples;
    std::mutex m_lock;
    SpeexEchoState_* m_echo { nullptr };
    SpeexPreprocessState_* m_preprocess { nullptr };
    std::deque<int16_t> m_far;
    std::vector<int16_t> m_near;
    std::vector<int16_t> m_farFrame;
};

} // namespace hostios
