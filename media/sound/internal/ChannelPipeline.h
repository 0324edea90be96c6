#pragma once

#include "media/sound/SoundMix.h"

#include <cstdint>

namespace glimt::sound {

// Applies an envelope to one buffer of samples in the given format, from position (44.1 kHz
// samples since the channel's start).
void applySoundEnvelope(uint32_t formatFlags, void* samples, int32_t samplesPer44Buffer, int32_t position,
    int32_t pointCount, const SoundEnvelopePoint* points);

// Scales count samples a stride apart from a level in Q30 (Q15 << 15) growing by slope after
// each sample.
void scaleSamples16(int16_t* samples, int32_t count, int stride, int64_t level, int64_t slope);
void scaleSamples8(uint8_t* samples, int32_t count, int stride, int64_t level, int64_t slope);

// Converts frames of a sound's own format, in place, to the output's rate, width and channels.
// edge is the previous buffer's last frame in the sound's format (updated to this buffer's);
// the buffer holds room for the widest result. Returns the frames now in the buffer.
int32_t convertSoundFormat(uint8_t* buffer, int32_t frames, uint32_t soundFlags, uint32_t outputFlags, uint8_t* edge,
    bool edgeSaved);

// Each playing channel's part of one output buffer: pull, convert, shape, transform, meter.
class ChannelPipeline {
public:
    static void mixChannel(SoundMix& mixer, CSoundChannel& channel, int index, int16_t* work);

private:
    static void pullStreaming(SoundMix&, CSoundChannel&, int index, uint8_t* out, int32_t need);
    static void pullScript(SoundMix&, CSoundChannel&, int index, uint8_t* out, int32_t need);
    static void pullEvent(SoundMix&, CSoundChannel&, int index, uint8_t* out, int32_t need);
    static SoundXform transformOf(const CSoundChannel&, bool* any);
};

} // namespace glimt::sound
