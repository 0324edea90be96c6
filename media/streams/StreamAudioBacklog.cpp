/*
 * Decides whether an arriving sound message is taken and how hard decoding catches up, both
 * against `targetMs`. Only messages taken feed the estimator. A skip under way survives `restart`;
 * `reset` clears it.
 */
#include "media/streams/StreamAudioBacklog.h"

#include "media/sound/SoundFormat.h"

namespace media {

bool StreamAudioBacklog::isSpeech(uint8_t soundFormat)
{
    using namespace glimt::sound;
    return soundFormat == kFormatAlaw || soundFormat == kFormatMulaw || soundFormat == kFormatSpeex;
}

StreamAudioBacklog::Admission StreamAudioBacklog::admit(
    uint32_t timestamp, uint32_t durationMs, uint32_t bufferedMs, uint32_t now, bool speech)
{
    if (m_skipMs > 0) {
        m_skipMs -= durationMs;
        return Admission::Drop;
    }
    // With a 500 ms target, a 100 ms message refused here leaves 9400 ms still to skip.
    if (!speech && bufferedMs >= kCeilingMs) {
        // Enough goes that the wait comes back to the target, this message included.
        m_skipMs = int64_t(kCeilingMs) - int64_t(targetMs()) - int64_t(durationMs);
        return Admission::Drop;
    }
    m_estimator.sample(timestamp, int32_t(durationMs), now);
    return Admission::Take;
}

int32_t StreamAudioBacklog::catchUpStep(uint32_t bufferedMs)
{
    uint64_t target = targetMs();
    uint64_t buffered = bufferedMs;
    // At a 500 ms target, 601 ms gives step 128, 1001 gives 64 and 1501 gives 32.
    if (buffered * 10 > target * 12) {
        m_catchingUp = true;
        if (buffered > 3 * target)
            return kSteepStep;
        return buffered > 2 * target ? kMiddleStep : kGentleStep;
    }
    // Between the target and 1.2 times it, only a catch-up already begun goes on, so the step does
    // not flicker.
    if (m_catchingUp && buffered > target)
        return kGentleStep;
    m_catchingUp = false;
    return 0;
}

void StreamAudioBacklog::restart()
{
    m_estimator.restartWindow();
    m_catchingUp = false;
}

void StreamAudioBacklog::reset()
{
    m_estimator.reset();
    m_skipMs = 0;
    m_catchingUp = false;
}

} // namespace media
