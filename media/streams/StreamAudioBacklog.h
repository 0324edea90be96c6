#pragma once

// How much of a stream's sound may wait to be heard, and what the stream does when more waits:
// the target the arrival jitter of its messages calls for (`netconn::JitterEstimator`, 120 to
// 3000 ms), a ceiling of 10 s past which arriving sound is dropped until (ceiling - target) ms of
// it went, and above 1.2 x the target a catch-up step for the blocks it decodes
// (`glimt::sound::AudioCatchUpFilter`: one frame in `step` goes): 128 while under twice the
// target, 64 under three times, 32 beyond, kept at 128 until the wait is back at the target, then
// 0. Speech is always taken: its packets are small and a lost one is heard as a gap.
//
// Times are the connection's clock in ms (the caller's, so tests drive it); the waiting sound is
// measured by the caller, from the time of the sound heard to the message arriving.

#include "net/connections/rtmp/JitterEstimator.h"

#include <cstdint>

namespace media {

class StreamAudioBacklog {
public:
    static constexpr uint32_t kCeilingMs = 10000;
    static constexpr int32_t kGentleStep = 128;
    static constexpr int32_t kMiddleStep = 64;
    static constexpr int32_t kSteepStep = 32;

    // The speech formats taken at any wait: G.711 (A-law, mu-law) and Speex.
    static bool isSpeech(uint8_t soundFormat);

    // leadMs: sound the stream hands its output ahead of time on purpose (the engine's lead);
    // the target is the estimator's plus that much.
    explicit StreamAudioBacklog(uint32_t leadMs = 0)
        : m_leadMs(leadMs)
    {
    }

    enum class Admission { Take, Drop };
    // A sound message of durationMs stamped timestamp arrives at now, with bufferedMs of sound
    // waiting to be heard before it. Dropped while a skip is under way, and when it would wait
    // at the ceiling or beyond (which starts a skip); a message taken feeds the estimator.
    Admission admit(uint32_t timestamp, uint32_t durationMs, uint32_t bufferedMs, uint32_t now, bool speech);
    // The catch-up step for the blocks decoded while bufferedMs waits.
    int32_t catchUpStep(uint32_t bufferedMs);
    uint32_t targetMs() const { return m_estimator.estimate() + m_leadMs; }
    // Sound still to be dropped before the next message is taken, in ms.
    int64_t skipRemainingMs() const { return m_skipMs; }
    // The sound ended or changed its format: the estimator's sample starts again and the
    // catching up stops.
    void restart();
    void reset();

private:
    netconn::JitterEstimator m_estimator;
    uint32_t m_leadMs;
    int64_t m_skipMs { 0 };
    bool m_catchingUp { false };
};

} // namespace media
