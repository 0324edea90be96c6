// Each channel's part of an output buffer: pulling from the decoder (streaming, script and
// event channels), converting to the output format, the envelope, the transform and the peaks.
#include "media/sound/internal/ChannelPipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace glimt::sound {

namespace {

// Writes silence in the sample format that flags describe. A null out or a count of zero or less
// does nothing, so the pull loops can call it unconditionally, even when they run without a
// buffer.
void fillSilence(uint8_t* out, int32_t frames, uint32_t flags)
{
    if (out && frames > 0)
        std::memset(out, silenceByteOf(flags), size_t(frames) * size_t(bytesPerFrameOf(flags)));
}

template<typename Sample> int32_t average(Sample a, Sample b);
// Signed halving divides instead of shifting, so it rounds towards zero: -3 and 0 give -1, where a
// shift would give -2. Both versions add in 32 bits, so two full-scale samples do not overflow.
template<> int32_t average<int16_t>(int16_t a, int16_t b) { return (int32_t(a) + b) / 2; }
template<> int32_t average<uint8_t>(uint8_t a, uint8_t b) { return (int32_t(a) + b) >> 1; }

// Halves the rate in place. Stereo averages each pair of frames, while mono keeps the first of
// each pair. Writing forwards works because frame k is written at or before the place it is read
// from. An odd last frame is dropped: 5 frames become 2.
template<typename Sample> int32_t halveRate(Sample* samples, int32_t frames, int channels)
{
    int32_t half = frames / 2;
    for (int32_t k = 0; k < half; ++k) {
        if (channels == 2) {
            for (int c = 0; c < 2; ++c)
                samples[2 * k + c] = Sample(average(samples[4 * k + c], samples[4 * k + 2 + c]));
        } else {
            samples[k] = samples[2 * k];
        }
    }
    return half;
}

// Each new frame between two frames is their average; the one before the first averages the
// first with the previous buffer's last frame, so that the line continues across buffers.
template<typename Sample> int32_t doubleRate(Sample* samples, int32_t frames, int channels, const Sample* previous)
{
    // Runs from the last frame down, because frame k lands on 2k and 2k + 1 and a forward pass
    // would overwrite frames not yet read. With a previous frame of 0, the mono samples 10, 20
    // become 5, 10, 15, 20. The buffer must have room for twice the frames.
    for (int32_t k = frames - 1; k >= 0; --k) {
        for (int c = 0; c < channels; ++c) {
            Sample current = samples[k * channels + c];
            Sample before = k > 0 ? samples[(k - 1) * channels + c] : previous[c];
            samples[(2 * k + 1) * channels + c] = current;
            samples[2 * k * channels + c] = Sample(average(before, current));
        }
    }
    return frames * 2;
}

} // namespace

// Converts in place from soundFlags to outputFlags: first the rate, then the sample width, then
// the channel count, each step working on the layout the one before left. The buffer must hold the
// largest of these stages, not just the input. The result is the frame count at the output rate.
int32_t convertSoundFormat(uint8_t* buffer, int32_t frames, uint32_t soundFlags, uint32_t outputFlags, uint8_t* edge,
    bool edgeSaved)
{
    int frameBytes = bytesPerFrameOf(soundFlags);
    if (frames <= 0)
        return 0;
    uint8_t previous[4];
    // The old edge has to be copied out before the next line replaces it, and both copies must
    // precede any conversion because the edge is kept in the source format. Without a saved edge
    // the first frame stands in for its own predecessor, so its average is itself and the sound
    // starts without a ramp from zero.
    std::memcpy(previous, edgeSaved ? edge : buffer, size_t(frameBytes));
    std::memcpy(edge, buffer + size_t(frames - 1) * size_t(frameBytes), size_t(frameBytes));
    // Equal low four bits mean that rate, width and channels already match. The test comes after
    // the edge is saved, so the edge stays current even when nothing is converted.
    if (((soundFlags ^ outputFlags) & 0xF) == 0)
        return frames;
    int channels = isStereo(soundFlags) ? 2 : 1;
    bool sixteen = is16Bit(soundFlags);
    int rate = rateCodeOf(soundFlags);
    int outputRate = rateCodeOf(outputFlags);
    int16_t* wide = reinterpret_cast<int16_t*>(buffer);
    for (; rate > outputRate; --rate)
        frames = sixteen ? halveRate(wide, frames, channels) : halveRate(buffer, frames, channels);
    // One previous frame serves every doubling: a doubled buffer still ends with its original last
    // frame, so that frame remains the right neighbour at the higher rate too.
    for (; rate < outputRate; ++rate) {
        frames = sixteen ? doubleRate(wide, frames, channels, reinterpret_cast<const int16_t*>(previous))
                         : doubleRate(buffer, frames, channels, previous);
    }
    int32_t samples = frames * channels;
    if (!sixteen && is16Bit(outputFlags)) {
        // Widening goes backwards, since sample i fills bytes 2i and 2i + 1, which still hold
        // later 8-bit samples in a forward pass. The XOR moves the unsigned midpoint to zero: 0x80
        // becomes 0, 0xFF becomes 0x7F00 and 0 becomes -32768.
        for (int32_t i = samples - 1; i >= 0; --i)
            wide[i] = int16_t((buffer[i] << 8) ^ 0x8000);
        sixteen = true;
    } else if (sixteen && !is16Bit(outputFlags)) {
        // Narrowing keeps the high byte and flips its sign bit, so 0 gives 0x80 and -32768 gives
        // 0. Going forwards, each byte written lies at or before the sample being read.
        for (int32_t i = 0; i < samples; ++i)
            buffer[i] = uint8_t(((uint16_t(wide[i]) >> 8) & 0xFF) ^ 0x80);
        sixteen = false;
    }
    if (channels == 1 && isStereo(outputFlags)) {
        // Spreading mono over two channels also goes backwards, to keep the samples still unread;
        // the stereo-to-mono loop below shrinks the data and can go forwards.
        for (int32_t i = frames - 1; i >= 0; --i) {
            if (sixteen) {
                wide[2 * i + 1] = wide[2 * i] = wide[i];
            } else {
                buffer[2 * i + 1] = buffer[2 * i] = buffer[i];
            }
        }
    } else if (channels == 2 && !isStereo(outputFlags)) {
        for (int32_t i = 0; i < frames; ++i) {
            if (sixteen)
                wide[i] = int16_t(average(wide[2 * i], wide[2 * i + 1]));
            else
                buffer[i] = uint8_t(average(buffer[2 * i], buffer[2 * i + 1]));
        }
    }
    return frames;
}

// Multiplies every stride-th sample by a level that changes by slope after each one, so the other
// channel of a stereo buffer is left alone. Levels have 15 extra fraction bits: 32768 << 15 is
// full volume and 16384 << 15 is half. The fraction stays in level between samples, which lets a
// slope smaller than one whole unit still add up over time.
void scaleSamples16(int16_t* samples, int32_t count, int stride, int64_t level, int64_t slope)
{
    if (level == 0 && slope == 0) {
        for (int32_t i = 0; i < count; ++i)
            samples[i * stride] = 0;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        samples[i * stride] = int16_t((int64_t(samples[i * stride]) * (level >> 15)) >> 15);
        level += slope;
    }
}

void scaleSamples8(uint8_t* samples, int32_t count, int stride, int64_t level, int64_t slope)
{
    if (level == 0 && slope == 0) {
        for (int32_t i = 0; i < count; ++i)
            samples[i * stride] = 0x80;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Unsigned samples swing around 128, so they are centred before scaling and moved back
        // afterwards. At half volume 228 becomes 100, then 50, then 178.
        int64_t centred = int64_t(samples[i * stride]) - 128;
        samples[i * stride] = uint8_t(std::clamp<int64_t>(((centred * (level >> 15)) >> 15) + 128, 0, 255));
        level += slope;
    }
}

// Scales a buffer along the line joining the envelope points. The position and the points count 44
// kHz samples, while the loop counts frames at the buffer's own rate, hence the shifts. Each pass
// handles one stretch between two neighbouring points. Before the first point and from the last
// one on, the level is held; without points the sound is left unchanged.
void applySoundEnvelope(uint32_t formatFlags, void* samples, int32_t samplesPer44Buffer, int32_t position,
    int32_t pointCount, const SoundEnvelopePoint* points)
{
    if (pointCount <= 0)
        return;
    int shift = rateShiftOf(formatFlags);
    int32_t frames = samplesPer44Buffer >> shift;
    bool stereo = isStereo(formatFlags);
    bool sixteen = is16Bit(formatFlags);
    int channels = stereo ? 2 : 1;
    int64_t current = position;
    int32_t done = 0;
    auto scale = [&](int32_t from, int32_t count, int64_t leftLevel, int64_t leftSlope, int64_t rightLevel,
                     int64_t rightSlope) {
        // Mono has a single channel to scale, so it takes the mean of the left and right levels,
        // and of their slopes.
        if (!stereo) {
            leftLevel = (leftLevel + rightLevel) / 2;
            leftSlope = (leftSlope + rightSlope) / 2;
        }
        for (int c = 0; c < channels; ++c) {
            int64_t level = c == 0 ? leftLevel : rightLevel;
            int64_t slope = c == 0 ? leftSlope : rightSlope;
            if (sixteen)
                scaleSamples16(static_cast<int16_t*>(samples) + from * channels + c, count, channels, level, slope);
            else
                scaleSamples8(static_cast<uint8_t*>(samples) + from * channels + c, count, channels, level, slope);
        }
    };
    while (done < frames) {
        int32_t next = 0;
        // Finds the first point strictly after the current position. Of several points at one
        // position, the last therefore becomes the start of the next stretch, which gives a jump
        // in level.
        while (next < pointCount && int64_t(points[next].position) <= current)
            ++next;
        const SoundEnvelopePoint& last = points[pointCount - 1];
        if (next == 0 || next == pointCount) {
            const SoundEnvelopePoint& held = next == 0 ? points[0] : last;
            scale(done, frames - done, int64_t(held.left) << 15, 0, int64_t(held.right) << 15, 0);
            return;
        }
        const SoundEnvelopePoint& p = points[next - 1];
        const SoundEnvelopePoint& q = points[next];
        // The length is taken in frames of this buffer. With shift 1, points at 1000 and 3000 are
        // 1000 frames apart, and a rise from 0 to 32768 adds 1073741 to the level per frame. Two
        // points that fall in the same frame give a span of 0, so the slopes are set to 0 instead
        // of dividing by it.
        int64_t span = (int64_t(q.position) >> shift) - (int64_t(p.position) >> shift);
        int64_t leftSlope = span ? ((int64_t(q.left) - p.left) << 15) / span : 0;
        int64_t rightSlope = span ? ((int64_t(q.right) - p.right) << 15) / span : 0;
        // A buffer can begin in the middle of a stretch, so the starting level is worked out from
        // the frames already passed since p.
        int64_t into = (current >> shift) - (int64_t(p.position) >> shift);
        int64_t leftLevel = (int64_t(p.left) << 15) + leftSlope * into;
        int64_t rightLevel = (int64_t(p.right) << 15) + rightSlope * into;
        int64_t run = std::min<int64_t>(frames - done, (int64_t(q.position) >> shift) - (current >> shift));
        // At a reduced rate the current position and the next point can share a frame. With shift
        // 2, 101 and 103 both give frame 25, so the run is 0. Moving to the point itself lets the
        // next search pass it; otherwise the loop would never advance.
        if (run <= 0) {
            current = q.position;
            continue;
        }
        scale(done, int32_t(run), leftLevel, leftSlope, rightLevel, rightSlope);
        done += int32_t(run);
        current += run << shift;
    }
}

// Fills need frames from a source that delivers blocks, alternating between decoding what is
// available and pulling more. With a null out the sound is consumed and counted but not written.
// m_counts[index] collects the frames delivered before the source ended, in 44 kHz units.
void ChannelPipeline::pullStreaming(SoundMix& mixer, CSoundChannel& channel, int index, uint8_t* out, int32_t need)
{
    SoundDescriptor& descriptor = *channel.m_descriptor;
    uint32_t flags = descriptor.formatFlags;
    int shift = rateShiftOf(flags);
    int frameBytes = bytesPerFrameOf(flags);
    SoundDecoder* decoder = channel.m_decoder.get();
    channel.m_counts[index] = 0;
    // Limits how many pulls in a row may yield no sound, so that a decoder that keeps returning
    // nothing cannot hold the loop forever. The allowance grows with the samples to be skipped
    // after a seek: 2304 samples in frames of 1152 allow 2 + 8 = 10 pulls. Once frames come out it
    // is set to 32.
    int32_t patience = descriptor.samplesPerFrame ? descriptor.seekSamples / descriptor.samplesPerFrame + 8
                                                  : descriptor.seekSamples + 1;
    while (need > 0) {
        int32_t wanted = std::min(need, channel.availableSamples);
        if (wanted > 0) {
            int32_t decoded;
            if (!channel.m_silentRun && decoder) {
                decoded = std::clamp(decoder->decode(out, wanted), 0, wanted);
                if (decoded == 0 && (channel.m_sourceEnded || patience == 0)) {
                    fillSilence(out, need, flags);
                    break;
                }
                if (decoded > 0 && decoded < wanted && descriptor.samplesPerFrame == 0 && !channel.m_sourceEnded)
                    decoder->restart(&descriptor);
            } else {
                fillSilence(out, wanted, flags);
                decoded = wanted;
            }
            // Silence added after the source has ended is not counted as played, but silence run
            // while it is still delivering is.
            if (!channel.m_sourceEnded)
                channel.m_counts[index] += decoded << shift;
            channel.availableSamples -= decoded;
            need -= decoded;
            if (out)
                out += size_t(decoded) * size_t(frameBytes);
            if (decoded > 0) {
                patience = 32;
                continue;
            }
        }
        if (!channel.m_source->pull(channel)) {
            channel.m_sourceEnded = true;
        } else {
            channel.m_drained = false;
            --patience;
        }
        // The pull brought nothing to decode, so a length of silence is chosen instead: a negative
        // pending gap first (-500 gives 500 frames), then the descriptor's sample count. If both
        // are missing, the rest of the buffer is silenced and the loop ends. The gap is cleared
        // once used, so it is inserted only once.
        if (channel.availableSamples <= 0) {
            if (channel.gapPending) {
                channel.gapPending = false;
                if (channel.pendingGap < 0)
                    channel.availableSamples = -channel.pendingGap;
                channel.pendingGap = 0;
            }
            if (channel.availableSamples <= 0)
                channel.availableSamples = descriptor.sampleCount;
            if (channel.availableSamples <= 0) {
                fillSilence(out, need, flags);
                break;
            }
            channel.m_silentRun = true;
        } else {
            channel.m_silentRun = false;
            // The position moves by the whole block as it is pulled, not as its frames are
            // decoded, and only for blocks with sound in them.
            channel.m_positionSink.fetch_add(descriptor.sampleCount << shift, std::memory_order_relaxed);
        }
    }
}

// Fills need frames of a script sound that may still be loading and may repeat. m_position and
// m_endPosition are in the sound's own frames, while m_inPoint and m_counts are in 44 kHz samples.
// The decoder must exist, which mixChannel ensures.
void ChannelPipeline::pullScript(SoundMix& mixer, CSoundChannel& channel, int index, uint8_t* out, int32_t need)
{
    SoundDescriptor& descriptor = *channel.m_descriptor;
    uint32_t flags = descriptor.formatFlags;
    int shift = rateShiftOf(flags);
    int frameBytes = bytesPerFrameOf(flags);
    SoundDecoder* decoder = channel.m_decoder.get();
    channel.m_counts[index] = 0;
    while (need > 0) {
        int32_t wanted = std::min(need, channel.m_endPosition - channel.m_position);
        if (wanted < 0)
            break;
        int32_t decoded = 0;
        // While the sound is marked as buffering and its data is incomplete, the decoder is left
        // alone and the pass is treated as having decoded nothing.
        if (wanted > 0 && !(descriptor.buffering && !descriptor.dataComplete))
            decoded = std::clamp(decoder->decode(out, wanted), 0, wanted);
        channel.m_counts[index] += decoded << shift;
        channel.m_position += decoded;
        need -= decoded;
        if (out)
            out += size_t(decoded) * size_t(frameBytes);
        if (wanted > 0 && decoded == wanted)
            continue;
        // With all data present, a short or empty read means the pass is over, whether the end
        // position was reached or the decoder ran out before it.
        if (descriptor.dataComplete) {
            // A pass ended.
            if (--channel.m_loops >= 1) {
                // From content version 10 the played counts start again with each repeat; for
                // older content they go on adding up across repeats.
                if (channel.m_contentVersion >= 10) {
                    std::fill(std::begin(channel.m_counts), std::end(channel.m_counts), 0);
                    channel.m_playedTotal.store(0, std::memory_order_relaxed);
                    channel.m_lastCount = 0;
                }
                channel.m_position = channel.m_inPoint >> shift;
                // A repeat restarts the decoder at the beginning of the data and then decodes
                // without a destination up to the in point. An in point of 44100 with shift 1
                // skips 22050 frames.
                decoder->start(&descriptor, true, false);
                if (channel.m_position > 0)
                    decoder->decode(nullptr, channel.m_position);
                continue;
            }
            fillSilence(out, need, flags);
            // A sound generated by script may deliver more later, so the channel stays alive with
            // silence until its source reports the end. Other sounds are completed here, and the
            // mixer is told that a stop is pending.
            bool generating = descriptor.formatCode() == kFormatGenerated && channel.m_script
                && !channel.m_script->generatedSourceEnded();
            if (!generating) {
                channel.m_completed = true;
                channel.m_stopRequested = true;
                mixer.m_stopPending = true;
            }
            break;
        }
        // Still loading: silence for what is missing, and the position waits for the data.
        descriptor.buffering = 1;
        int32_t missing = wanted - decoded;
        fillSilence(out, missing, flags);
        need -= missing;
        if (out)
            out += size_t(missing) * size_t(frameBytes);
        if (decoded == 0 && (decoder->status() == 3 || decoder->status() == 4)) {
            fillSilence(out, need, flags);
            break;
        }
    }
}

// Fills need frames of an event sound, repeating from the in point while loops remain. Unlike a
// script sound it does not wait for data: the position moves by the frames asked for even when the
// decoder gives fewer, so timing holds and the shortfall is silence.
void ChannelPipeline::pullEvent(SoundMix& mixer, CSoundChannel& channel, int index, uint8_t* out, int32_t need)
{
    SoundDescriptor& descriptor = *channel.m_descriptor;
    uint32_t flags = descriptor.formatFlags;
    int shift = rateShiftOf(flags);
    int frameBytes = bytesPerFrameOf(flags);
    SoundDecoder* decoder = channel.m_decoder.get();
    channel.m_counts[index] = 0;
    while (need > 0) {
        int32_t wanted = std::min(need, channel.m_endPosition - channel.m_position);
        if (wanted < 0)
            break;
        if (wanted == 0) {
            if (--channel.m_loops >= 1) {
                channel.m_position = channel.m_inPoint >> shift;
                decoder->start(&descriptor, true, false);
                if (channel.m_position > 0)
                    decoder->decode(nullptr, channel.m_position);
                continue;
            }
            if (channel.m_reportsCompletion)
                channel.m_completed = true;
            fillSilence(out, need, flags);
            channel.m_stopRequested = true;
            mixer.m_stopPending = true;
            break;
        }
        int32_t decoded = std::clamp(decoder->decode(out, wanted), 0, wanted);
        // A decoder that runs dry early leaves silence, not stale samples.
        if (out)
            fillSilence(out + size_t(decoded) * size_t(frameBytes), wanted - decoded, flags);
        channel.m_position += wanted;
        channel.m_counts[index] += wanted << shift;
        need -= wanted;
        if (out)
            out += size_t(wanted) * size_t(frameBytes);
        // Stores the absolute position, so it falls back to the in point on a repeat, where the
        // streaming path adds up blocks instead.
        channel.m_positionSink.store(channel.m_position << shift, std::memory_order_relaxed);
    }
}

// Combines the player's global transform with a more specific one. The channel's own transform
// takes precedence and the timeline's is asked for only without it; the argument order of concat
// differs between the two cases. *any becomes false only when there is neither a player nor a
// specific transform, and the caller then skips the work.
SoundXform ChannelPipeline::transformOf(const CSoundChannel& channel, bool* any)
{
    *any = true;
    SoundPlayer* player = channel.m_player;
    SoundXform global = player ? player->globalTransform() : SoundXform {};
    if (channel.m_transform)
        return SoundXform::concat(global, *channel.m_transform);
    SoundXform timeline;
    if (channel.m_transformSource && channel.m_transformSource->timelineTransform(&timeline))
        return SoundXform::concat(timeline, global);
    *any = player != nullptr;
    return global;
}

// Produces one channel's buffer in the output format: pull, convert, envelope, transform, then
// peaks. A null work pointer still moves the sound on, but returns before the conversion, leaving
// the edge and the envelope position as they were.
void ChannelPipeline::mixChannel(SoundMix& mixer, CSoundChannel& channel, int index, int16_t* work)
{
    SoundDescriptor& descriptor = *channel.m_descriptor;
    uint32_t flags = descriptor.formatFlags;
    uint32_t outputFlags = mixer.m_formatFlags;
    int32_t samples44 = mixer.m_samplesPerBuffer44;
    int32_t need = samples44 >> rateShiftOf(flags);
    uint8_t* out = reinterpret_cast<uint8_t*>(work);
    // Past this test a channel without a source is sure to have a decoder, which pullScript and
    // pullEvent use without checking. The silence is written in the output format because the
    // return skips the conversion.
    if (!channel.m_decoder && !channel.m_source) {
        // Nothing can be decoded: the channel ends, and meanwhile adds silence.
        channel.m_stopRequested = true;
        mixer.m_stopPending = true;
        fillSilence(out, samples44 >> rateShiftOf(outputFlags), outputFlags);
        return;
    }
    if (channel.m_source) {
        pullStreaming(mixer, channel, index, out, need);
        // Muting happens after the pull, so the stream keeps decoding and its position keeps
        // moving while it cannot be heard.
        bool muted = channel.m_player && channel.m_player->isSoundMuted();
        if (muted)
            fillSilence(out, need, flags);
        if (channel.resynchronise) {
            channel.resynchronise = false;
            // After a resynchronisation the sound fades in from zero over 11025 samples at 44 kHz,
            // a quarter of a second, or over the whole buffer if that is shorter, so that full
            // volume is reached within this buffer.
            SoundEnvelopePoint fade[2] = { { 0, 0, 0 }, { uint32_t(std::min(samples44, 11025)), 32768, 32768 } };
            if (out)
                applySoundEnvelope(flags, out, samples44, 0, 2, fade);
        }
        if (channel.m_source->mustStop()) {
            channel.m_completed = true;
            channel.m_stopRequested = true;
            mixer.m_stopPending = true;
        }
    } else if (channel.m_script) {
        pullScript(mixer, channel, index, out, need);
    } else {
        pullEvent(mixer, channel, index, out, need);
        if (channel.m_player && channel.m_player->isSoundMuted())
            fillSilence(out, need, flags);
    }
    if (!out)
        return;
    int32_t frames = convertSoundFormat(out, need, flags, outputFlags, channel.m_edge, channel.m_edgeSaved);
    channel.m_edgeSaved = true;
    if (channel.m_envelopeCount > 0)
        applySoundEnvelope(outputFlags, out, samples44, channel.m_envelopePosition, channel.m_envelopeCount,
            channel.m_envelope);
    // Past the last envelope point the position only has to stay past it: a sound that plays on
    // for half a day stops counting instead of wrapping.
    channel.m_envelopePosition = int32_t(std::min<int64_t>(int64_t(channel.m_envelopePosition) + samples44, INT32_MAX));
    // The transform and the peak measurement work on 16-bit samples, so 8-bit output ends here.
    if (!is16Bit(outputFlags))
        return;
    bool stereo = isStereo(outputFlags);
    bool any = false;
    SoundXform transform = transformOf(channel, &any);
    if (any)
        transform.apply(work, frames, stereo);
    if (channel.m_metering.load(std::memory_order_relaxed)) {
        // The bounds start reversed so that the first sample sets both. The peak stored is the
        // distance from lowest to highest: samples of -100 and 300 give 400. An empty buffer gives
        // 0, and mono reports the same value on both sides.
        int32_t minimum[2] = { 32767, 32767 };
        int32_t maximum[2] = { -32768, -32768 };
        int channels = stereo ? 2 : 1;
        for (int32_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                int32_t sample = work[i * channels + c];
                minimum[c] = std::min(minimum[c], sample);
                maximum[c] = std::max(maximum[c], sample);
            }
        }
        if (!stereo) {
            minimum[1] = minimum[0];
            maximum[1] = maximum[0];
        }
        channel.m_leftPeak.store(frames ? maximum[0] - minimum[0] : 0, std::memory_order_relaxed);
        channel.m_rightPeak.store(frames ? maximum[1] - minimum[1] : 0, std::memory_order_relaxed);
    }
}

} // namespace glimt::sound
