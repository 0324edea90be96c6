/*
 * Turns recorded samples into echo-free frames by pairing them with the samples that were played.
 * played() queues the far end in m_far, and captured() collects the near end in m_near, takes one
 * far frame for each whole near frame and runs both through the speex states. One mutex guards the
 * queues and the states, since playback, capture and reset may come from different threads.
 */
#include "host_ios/audio/EchoCanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>

namespace hostios {

EchoCanceller::EchoCanceller(int sampleRate, int frameSize, int tailSamples)
    : m_sampleRate(sampleRate)
    , m_frameSize(std::max(frameSize, 1))
    , m_tailSamples(std::max(tailSamples, frameSize))
    , m_farFrame(static_cast<size_t>(m_frameSize))
{
    createStates();
}

EchoCanceller::~EchoCanceller() { destroyStates(); }

void EchoCanceller::createStates()
{
    m_echo = speex_echo_state_init(m_frameSize, m_tailSamples);
    // The init call takes no rate, so the echo state is told it separately.
    int rate = m_sampleRate;
    speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    m_preprocess = speex_preprocess_state_init(m_frameSize, m_sampleRate);
    // Only the residual echo is suppressed: noise suppression would also thin the voice.
    int off = 0;
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DENOISE, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, m_echo);
}

void EchoCanceller::destroyStates()
{
    // The preprocessor holds a pointer to the echo state, so it goes first.
    if (m_preprocess)
        speex_preprocess_state_destroy(m_preprocess);
    if (m_echo)
        speex_echo_state_destroy(m_echo);
    m_preprocess = nullptr;
    m_echo = nullptr;
}

void EchoCanceller::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    destroyStates();
    createStates();
    m_far.clear();
    m_near.clear();
}

void EchoCanceller::played(const int16_t* samples, size_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_far.insert(m_far.end(), samples, samples + count);
    // With frames of 256 the limit is 768 samples: 700 waiting plus 256 new make 956, and the
    // oldest 188 are dropped.
    size_t limit = (kWaitingFrames + 1) * static_cast<size_t>(m_frameSize);
    if (m_far.size() > limit)
        m_far.erase(m_far.begin(), m_far.begin() + static_cast<std::ptrdiff_t>(m_far.size() - limit));
}

void EchoCanceller::captured(const int16_t* samples, size_t count, std::vector<int16_t>& out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto frame = static_cast<size_t>(m_frameSize);
    m_near.insert(m_near.end(), samples, samples + count);
    size_t done = 0;
    // Leftovers wait for the next call: 600 samples with frames of 256 give two cleaned frames and
    // leave 88 in m_near.
    while (m_near.size() - done >= frame) {
        // Nothing played yet for this frame is silence played.
        size_t available = std::min(frame, m_far.size());
        std::copy_n(m_far.begin(), available, m_farFrame.begin());
        std::fill(m_farFrame.begin() + static_cast<std::ptrdiff_t>(available), m_farFrame.end(), int16_t(0));
        m_far.erase(m_far.begin(), m_far.begin() + static_cast<std::ptrdiff_t>(available));
        size_t at = out.size();
        out.resize(at + frame);
        speex_echo_cancellation(m_echo, m_near.data() + done, m_farFrame.data(), out.data() + at);
        // Runs after the cancellation of the same frame, because it reads the residual echo from
        // the echo state.
        speex_preprocess_run(m_preprocess, out.data() + at);
        done += frame;
    }
    m_near.erase(m_near.begin(), m_near.begin() + static_cast<std::ptrdiff_t>(done));
}

} // namespace hostios
