/*
 * Turns MP3 data into 16-bit PCM at the rate and channel count a sound descriptor asks for. The
 * header parser finds and measures frames without decoding them, which serves sample counting and
 * long skips. Mp3Decoder wraps libmad and keeps the bytes of a frame cut off at the end of a
 * block. Mp3SoundDecoder feeds it the descriptor's data, collects the PCM in a buffer and draws
 * from there through a converter. Since libmad keeps pointers into the bytes it was given, a block
 * must stay in place until it is read, rebased or its rest copied by keepUnreadInput.
 */
#include "media/sound/Mp3.h"

#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::sound {

namespace {

// Bits per second / 1000 by row: MPEG-1 layers I, II, III; MPEG-2/2.5 layer I; layers II and III.
const int16_t kBitrates[5][16] = {
    { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
    { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
};

// The MPEG-1 rates; the version index is used as a right shift, so 44100 becomes 22050 for MPEG-2
// and 11025 for MPEG-2.5.
const int32_t kRates[3] = { 44100, 48000, 32000 };

// libmad wants this many bytes after the last frame before it decodes it.
constexpr size_t kGuardBytes = MAD_BUFFER_GUARD;

// Source samples decoded again before a skip's landing point, to refill the decoder's state.
constexpr int32_t kSkipPreroll = 10368;

} // namespace

// Needs four readable bytes. Example: FF FB 90 00 is MPEG-1 layer III at 128 kbit/s and 44100 Hz,
// so the frame takes 144 * 128000 / 44100 = 417 bytes and holds 1152 samples in two channels. On
// failure the header is left at its defaults.
bool parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameHeader* header)
{
    *header = {};
    if (bytes[0] != 0xFF || bytes[1] < 0xE0)
        return false;
    int versionBits = (bytes[1] >> 3) & 3;
    int layerBits = (bytes[1] >> 1) & 3;
    int bitrateIndex = bytes[2] >> 4;
    int rateIndex = (bytes[2] >> 2) & 3;
    // Refuses the reserved version, layer and rate, and the bitrate indices 0 and 15, for which
    // the table has no usable rate. A rate of zero would give a frame size that cannot be stepped
    // over.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    int layer = 4 - layerBits;
    // Testing bit 0x08 alone is enough for MPEG-1, as the reserved version that also sets it was
    // refused above.
    int version = (bytes[1] & 0x08) ? 0 : (bytes[1] & 0x10) ? 1 : 2;
    int row = version == 0 ? layer - 1 : (layer == 1 ? 3 : 4);
    int32_t bitrate = kBitrates[row][bitrateIndex] * 1000;
    int32_t rate = kRates[rateIndex] >> version;
    int padding = (bytes[2] >> 1) & 1;
    if (layer == 1) {
        header->frameBits = (12 * bitrate / rate + padding) * 32;
        header->samplesPerFrame = 384;
    } else {
        int coefficient = (layer == 3 && version != 0) ? 72 : 144;
        header->frameBits = (coefficient * bitrate / rate + padding) * 8;
        header->samplesPerFrame = (layer == 3 && version != 0) ? 576 : 1152;
    }
    header->versionIndex = version;
    header->sampleRateIndex = rateIndex;
    header->sampleRate = rate;
    // The top two bits both set mean a single channel.
    header->channels = bytes[3] >= 192 ? 1 : 2;
    header->durationMillis = static_cast<float>(header->samplesPerFrame * 1000.0 / rate);
    return true;
}

// Sums the frames' lengths converted to targetRate: a frame of 576 samples at 22050 Hz counts as
// 1152 at 44100. Bytes that start no frame are passed one at a time. A last frame counts once its
// header is there, even if its body is cut short.
double countMp3Samples(const uint8_t* data, uint32_t length, int targetRate)
{
    double total = 0;
    uint32_t position = 0;
    Mp3FrameHeader header;
    // The length is checked first because length - 4 is unsigned and would wrap.
    while (data && length >= 4 && position <= length - 4) {
        if (!parseMp3FrameHeader(data + position, &header) || header.frameBytes() <= 0) {
            ++position;
            continue;
        }
        total += double(header.samplesPerFrame) * targetRate / header.sampleRate;
        position += uint32_t(header.frameBytes());
    }
    return total;
}

// The libmad wrapper.

struct Mp3Decoder::State {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
};

Mp3Decoder::Mp3Decoder()
    : m_state(std::make_unique<State>())
{
    reset();
}

Mp3Decoder::~Mp3Decoder()
{
    if (m_initialised) {
        mad_synth_finish(&m_state->synth);
        mad_frame_finish(&m_state->frame);
        mad_stream_finish(&m_state->stream);
    }
}

// Forgets the bitstream and the kept tail. The libmad structures are finished before being set up
// again, as they may own memory. This is also what allows finishInput to work once more.
void Mp3Decoder::reset()
{
    if (m_initialised) {
        mad_synth_finish(&m_state->synth);
        mad_frame_finish(&m_state->frame);
        mad_stream_finish(&m_state->stream);
    }
    mad_stream_init(&m_state->stream);
    mad_frame_init(&m_state->frame);
    mad_synth_init(&m_state->synth);
    // 0 means libmad has no input, 1 that it holds a buffer; decode fails on other values.
    m_inputState = 0;
    m_tailUsed = 0;
    m_tailLength = 0;
    m_finished = false;
    m_initialised = true;
}

// Decodes at most one frame. The room and *bytesOut are in bytes. Rate and channels are set as
// soon as a header is read, so they can be valid although no samples follow.
int Mp3Decoder::decode(int16_t* destination, int32_t room, int32_t* bytesOut, int32_t* rateOut, int32_t* channelsOut)
{
    *bytesOut = 0;
    *rateOut = 0;
    *channelsOut = 0;
    if (m_inputState == 0)
        return NeedsInput;
    if (m_inputState != 1)
        return Failed;
    mad_stream& stream = m_state->stream;
    mad_frame& frame = m_state->frame;
    if (mad_header_decode(&frame.header, &stream) == -1) {
        if (stream.error == MAD_ERROR_LOSTSYNC)
            return LostSync;
        if (stream.error == MAD_ERROR_BUFLEN) {
            // Keep the incomplete frame for the next feed.
            keepUnreadInput();
            return NeedsInput;
        }
        if (stream.error == MAD_ERROR_BUFPTR) {
            m_inputState = 0;
            return NeedsInput;
        }
        return Failed;
    }
    *rateOut = int32_t(frame.header.samplerate);
    *channelsOut = frame.header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
    int decoded = mad_frame_decode(&frame, &stream);
    // The frame is replaced by silence but *bytesOut stays 0, which decodeCore takes as the signal
    // to stop. After a recoverable error the frame is synthesised as it stands.
    if (decoded == -1 && !MAD_RECOVERABLE(stream.error)) {
        std::memset(destination, 0, size_t(std::max(room, 0)));
        return Decoded;
    }
    mad_synth_frame(&m_state->synth, &frame);
    const mad_pcm& pcm = m_state->synth.pcm;
    if (pcm.length == 0)
        return EmptyFrame;
    int channels = pcm.channels;
    // Samples that do not fit are lost, so callers leave room for a full frame.
    int32_t frames = std::min<int32_t>(pcm.length, room / (2 * channels));
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Rounded in 64 bits: a corrupt frame can synthesise samples near the fixed-point
            // type's own limits, far past full scale, where adding the half step would overflow.
            int64_t sample = int64_t(pcm.samples[c][i]) + (1 << 12);
            // libmad's full scale is 1 << 28, so dropping 13 bits leaves 16: one half, 1 << 27,
            // becomes 16384. The upper limit gives 32767 and the lower one -32768.
            sample = std::clamp<int64_t>(sample, -((1 << 28) - 1), (1 << 28) - 1);
            *destination++ = static_cast<int16_t>(sample >> 13);
        }
    }
    *channelsOut = channels;
    *bytesOut = frames * 2 * channels;
    return Decoded;
}

// Copies what libmad has not read into m_tail and takes the buffer away from it, after which the
// caller's block is no longer referred to. With 1000 bytes fed and frames of 417, two frames are
// decoded and 166 bytes are kept.
void Mp3Decoder::keepUnreadInput()
{
    // With no buffer in use, a tail kept earlier may still be waiting and must not be overwritten.
    if (m_inputState != 1)
        return;
    mad_stream& stream = m_state->stream;
    // libmad resumes at next_frame, whatever stopped it: a frame that lacks bytes, lost sync
    // or the end of a decoded frame.
    const uint8_t* start = stream.next_frame ? stream.next_frame : stream.buffer;
    size_t left = start && stream.bufend > start ? size_t(stream.bufend - start) : 0;
    if (left > 0) {
        // When the unread bytes already lie in m_tail they are no more than its size, so this
        // resize cannot move them away from start. The copy may overlap in that case, hence
        // memmove.
        if (m_tail.size() < left)
            m_tail.resize(left);
        std::memmove(m_tail.data(), start, left);
    }
    m_tailLength = left;
    m_tailUsed = left;
    mad_stream_buffer(&stream, nullptr, 0);
    m_inputState = 0;
}

// Takes all the bytes at once. With a tail waiting they are appended to it, so that the split
// frame is contiguous; otherwise libmad reads straight from the caller's memory, which must stay
// valid.
int32_t Mp3Decoder::feed(int32_t count, const uint8_t* bytes)
{
    if (count <= 0) {
        m_tailLength = 0;
        return 0;
    }
    if (m_tailLength > 0) {
        m_tail.resize(std::max(m_tail.size(), m_tailUsed + size_t(count)));
        std::memcpy(m_tail.data() + m_tailUsed, bytes, size_t(count));
        m_tailUsed += size_t(count);
        mad_stream_buffer(&m_state->stream, m_tail.data(), m_tailUsed);
    } else {
        m_tailUsed = 0;
        mad_stream_buffer(&m_state->stream, bytes, size_t(count));
    }
    m_inputState = 1;
    // The tail is now part of the live buffer and no longer waiting; what is left of it is
    // measured anew by keepUnreadInput.
    m_tailLength = 0;
    return count;
}

// Releases the last frame by putting zero guard bytes behind the tail. It works once per reset, so
// a tail that still does not decode cannot keep the caller looping.
bool Mp3Decoder::finishInput()
{
    if (m_finished || m_tailLength == 0)
        return false;
    m_finished = true;
    m_tail.resize(std::max(m_tail.size(), m_tailUsed + kGuardBytes));
    std::memset(m_tail.data() + m_tailUsed, 0, kGuardBytes);
    m_tailUsed += kGuardBytes;
    mad_stream_buffer(&m_state->stream, m_tail.data(), m_tailUsed);
    m_inputState = 1;
    m_tailLength = 0;
    return true;
}

// Shifts libmad's pointers after the caller's block has moved. Nothing is done when the buffer
// lies outside the old block, as it does while libmad is reading from m_tail.
void Mp3Decoder::rebase(const uint8_t* old, size_t length, const uint8_t* newData)
{
    mad_stream& stream = m_state->stream;
    if (!old || !stream.buffer || stream.buffer < old || stream.buffer > old + length)
        return;
    ptrdiff_t shift = newData - old;
    auto move = [&](const unsigned char*& pointer) {
        if (pointer)
            pointer += shift;
    };
    move(stream.buffer);
    move(stream.bufend);
    move(stream.this_frame);
    move(stream.next_frame);
    stream.ptr.byte += shift;
    stream.anc_ptr.byte = stream.anc_ptr.byte ? stream.anc_ptr.byte + shift : nullptr;
}

// True while libmad's whole buffer lies inside the given range, meaning that memory is still being
// read from.
bool Mp3Decoder::usesInput(const void* address, size_t length) const
{
    const mad_stream& stream = m_state->stream;
    const uint8_t* start = static_cast<const uint8_t*>(address);
    return stream.buffer && stream.buffer >= start && start + length >= stream.bufend;
}

// The sound decoder.

Mp3SoundDecoder::Mp3SoundDecoder()
    : m_decoder(std::make_unique<Mp3Decoder>())
{
}

Mp3SoundDecoder::~Mp3SoundDecoder() = default;

// With reset the bitstream, the PCM and the converter's history start empty; without it they carry
// over to the new block. countFrames makes it walk all the headers and store the sample count in
// the descriptor.
void Mp3SoundDecoder::start(SoundDescriptor* descriptor, bool reset, bool countFrames)
{
    m_descriptor = descriptor;
    m_data = descriptor ? descriptor->samples : nullptr;
    m_pendingSkip = descriptor ? descriptor->seekSamples : 0;
    // A stream's next block continues the same bitstream: what the wrapper has not read of the
    // previous block is kept ahead of the new bytes, and the old block may be reused.
    if (m_decoder && !reset)
        m_decoder->keepUnreadInput();
    if (m_decoder) {
        m_lastData = m_data;
        m_lastLength = descriptor ? descriptor->dataLength : 0;
        m_bytePosition = 0;
        if (reset) {
            m_decoder->reset();
            m_pcmBytes = 0;
        }
    }
    if (descriptor && descriptor->samples && descriptor->dataLength > 4) {
        // A descriptor that states its samples per frame is believed about rate and channels;
        // otherwise the first frame header found decides.
        if (descriptor->samplesPerFrame != 0) {
            m_sourceRate = sampleRateOf(descriptor->formatFlags);
            m_sourceChannels = isStereo(descriptor->formatFlags) ? 2 : 1;
        } else {
            double samples = 0;
            int32_t firstRate = 0;
            uint32_t position = 0;
            Mp3FrameHeader header;
            while (position <= descriptor->dataLength - 4) {
                if (!parseMp3FrameHeader(descriptor->samples + position, &header) || header.frameBytes() <= 0) {
                    ++position;
                    continue;
                }
                if (firstRate == 0) {
                    firstRate = header.sampleRate;
                    m_sourceRate = header.sampleRate;
                    m_sourceChannels = header.channels;
                } else if (header.sampleRate != firstRate) {
                    break;
                }
                samples += header.samplesPerFrame;
                if (!countFrames)
                    break;
                position += uint32_t(header.frameBytes());
            }
            // 57600 samples at 22050 Hz are stored as 115200 when the descriptor says 44100.
            if (countFrames && m_sourceRate > 0)
                descriptor->sampleCount
                    = static_cast<int32_t>(std::lrint(samples * sampleRateOf(descriptor->formatFlags) / m_sourceRate));
        }
    }
    if (reset) {
        std::memset(m_history, 0, sizeof m_history);
        m_historyWrites = 0;
    }
    m_status = 0;
}

bool Mp3SoundDecoder::usesInput(const void* address, size_t length) const
{
    return m_decoder && m_decoder->usesInput(address, length);
}

int32_t Mp3SoundDecoder::decode(void* destination, int32_t frames)
{
    if (!m_descriptor)
        return 0;
    frames = std::max(frames, 0);
    // A null destination only records the skip. The next real request carries it out first, so
    // several skips in a row cost one walk.
    if (!destination) {
        m_pendingSkip += frames;
        return frames;
    }
    if (m_pendingSkip > 0) {
        int32_t skip = m_pendingSkip;
        if (decodeCore(nullptr, skip) < skip)
            return 0;
    }
    m_pendingSkip = 0;
    return decodeCore(static_cast<uint8_t*>(destination), frames);
}

// Passes whole frames by their headers alone and returns how many output frames that covers; the
// caller decodes and discards the rest. Skipping 44100 frames at equal rates of 44100, with no
// seekSamples, gives a target of 44100 - 10368 = 33732. It passes 29 frames, or 33408 samples, and
// leaves 10692 to decode.
int32_t Mp3SoundDecoder::fastSkip(int32_t frames)
{
    SoundDescriptor& descriptor = *m_descriptor;
    const uint8_t* data = descriptor.samples;
    int32_t length = int32_t(std::min<uint32_t>(descriptor.dataLength, INT32_MAX));
    double descriptorRate = sampleRateOf(descriptor.formatFlags);
    int64_t target = std::lrint(m_sourceRate * frames / descriptorRate) - kSkipPreroll;
    int64_t walked = 0;
    int32_t skipped = 0;
    Mp3FrameHeader header;
    while (length - m_bytePosition > 3) {
        if (!parseMp3FrameHeader(data + m_bytePosition, &header) || header.frameBytes() <= 0) {
            ++m_bytePosition;
            continue;
        }
        // Stops ahead of the target, and also at a frame whose end is not in the data yet.
        if (descriptor.seekSamples + header.samplesPerFrame >= target - walked
            || m_bytePosition + header.frameBytes() > length)
            break;
        walked += header.samplesPerFrame;
        skipped += static_cast<int32_t>(header.samplesPerFrame * descriptorRate / header.sampleRate);
        m_bytePosition += header.frameBytes();
    }
    // PCM and decoder state from before the jump do not belong to the new place. Layer III frames
    // can draw on bytes of earlier ones, which is why the preroll is decoded.
    if (skipped > 0) {
        m_pcmBytes = 0;
        m_decoder->reset();
    }
    return std::min(skipped, frames);
}

// Moves PCM to the destination, converting rate and channels, and returns the bytes written. With
// a null destination it consumes the same amount and writes nothing.
int32_t Mp3SoundDecoder::takeFromPcm(uint8_t* destination, int32_t room)
{
    SoundDescriptor& descriptor = *m_descriptor;
    int descriptorChannels = isStereo(descriptor.formatFlags) ? 2 : 1;
    double descriptorRate = sampleRateOf(descriptor.formatFlags);
    int frameBytes = 2 * descriptorChannels;
    if (m_sourceRate == descriptorRate && m_sourceChannels == descriptorChannels) {
        // Whole output frames only; what does not fit stays at the front of m_pcm.
        int32_t bytes = std::min(m_pcmBytes, room - room % frameBytes);
        if (destination)
            std::memcpy(destination, m_pcm, size_t(bytes));
        std::memmove(m_pcm, reinterpret_cast<uint8_t*>(m_pcm) + bytes, size_t(m_pcmBytes - bytes));
        m_pcmBytes -= bytes;
        return bytes;
    }
    int sourceFrameBytes = 2 * m_sourceChannels;
    int32_t sourceFrames = m_pcmBytes / sourceFrameBytes;
    int32_t taken = 0;
    int32_t written = 0;
    int16_t* out = reinterpret_cast<int16_t*>(destination);
    // m_phase decides when a new source frame is due: each output frame adds the source rate and
    // each source frame taken subtracts the descriptor's. From 0, going from 22050 to 44100, one
    // frame is taken for every two written. No interpolation is done.
    while (written + frameBytes <= room) {
        bool starved = false;
        while (m_phase >= 0) {
            if (taken >= sourceFrames) {
                starved = true;
                break;
            }
            const int16_t* frame = m_pcm + taken * m_sourceChannels;
            float* slot = m_history[m_historyWrites % kHistory];
            slot[0] = frame[0];
            // Mono fills both channels. In the other direction a mono output uses only the first
            // channel.
            slot[1] = m_sourceChannels == 2 ? frame[1] : frame[0];
            ++m_historyWrites;
            ++taken;
            m_phase -= descriptorRate;
        }
        // The phase is still due for a frame here, so the next call goes on exactly where the
        // input ran out.
        if (starved)
            break;
        // When only the channels differ, the newest frame is used. When the rates differ, it is
        // the oldest in the ring, so the output runs kHistory - 1 source frames behind.
        const float* source = m_sourceRate == descriptorRate ? m_history[(m_historyWrites + kHistory - 1) % kHistory]
                                                             : m_history[m_historyWrites % kHistory];
        if (out) {
            for (int c = 0; c < descriptorChannels; ++c)
                *out++ = static_cast<int16_t>(std::clamp(std::lrint(source[c]), -32768L, 32767L));
        }
        written += frameBytes;
        m_phase += m_sourceRate;
    }
    int32_t usedBytes = taken * sourceFrameBytes;
    std::memmove(m_pcm, reinterpret_cast<uint8_t*>(m_pcm) + usedBytes, size_t(m_pcmBytes - usedBytes));
    m_pcmBytes -= usedBytes;
    return written;
}

// Serves leftover PCM first, then decodes and converts until the request is met or the input runs
// out. The result is in frames at the descriptor's rate and may be short. A null destination makes
// it a skip.
int32_t Mp3SoundDecoder::decodeCore(uint8_t* destination, int32_t frames)
{
    if (frames <= 0 || !m_decoder) {
        m_status = Mp3Decoder::Failed;
        if (destination && frames > 0)
            std::memset(destination, 0, size_t(frames) * size_t(bytesPerFrameOf(m_descriptor->formatFlags)));
        return 0;
    }
    SoundDescriptor& descriptor = *m_descriptor;
    // Movable data may have been relocated since the last call, so libmad's pointers are corrected
    // before anything reads through them.
    if (descriptor.movableData && descriptor.samples != m_lastData) {
        m_decoder->rebase(m_lastData, m_lastLength, descriptor.samples);
        m_lastData = descriptor.samples;
    }
    m_lastLength = descriptor.dataLength;
    if (!descriptor.samples)
        return 0;
    int32_t length = int32_t(std::min<uint32_t>(descriptor.dataLength, INT32_MAX));
    m_bytePosition = std::min(m_bytePosition, length);
    int frameBytes = bytesPerFrameOf(descriptor.formatFlags | kFlag16Bit);
    int32_t skippedFrames = 0;
    // feed takes the rest of the block in one go, so frames can be passed by their headers only
    // before that, or after the data has grown.
    if (!destination && length - m_bytePosition > 3)
        skippedFrames = fastSkip(frames);
    int32_t wanted = (frames - skippedFrames) * frameBytes;
    int32_t produced = takeFromPcm(destination, wanted);
    while (produced < wanted && m_decoder) {
        int32_t room = kPcmBytes - m_pcmBytes;
        // The largest frame is 1152 samples in two channels of 16 bits, 4608 bytes; without that
        // much room decode would cut it.
        if (room < 1152 * 4)
            break;
        int32_t bytes = 0;
        int32_t rate = 0;
        int32_t channels = 0;
        int status = m_decoder->decode(m_pcm + m_pcmBytes / 2, room, &bytes, &rate, &channels);
        // Both stay 0 when no header was read, and the values known so far are kept.
        if (rate)
            m_sourceRate = rate;
        if (channels)
            m_sourceChannels = channels;
        m_status = status;
        if (status == Mp3Decoder::Decoded) {
            if (bytes <= 0)
                break;
            m_pcmBytes += bytes;
            produced += takeFromPcm(destination ? destination + produced : nullptr, wanted - produced);
            continue;
        }
        if (status == Mp3Decoder::NeedsInput) {
            // At the end of the data the wrapper's pending tail holds the last frame, which
            // decodes only with the next frame's bytes or, at the end of complete data, guard
            // bytes after it. Until then the tail waits for more data (a growing load, a
            // stream's next block).
            if (length - m_bytePosition <= 0) {
                if (descriptor.dataComplete && m_decoder->finishInput())
                    continue;
                break;
            }
            int32_t consumed = m_decoder->feed(length - m_bytePosition, descriptor.samples + m_bytePosition);
            m_bytePosition += consumed;
            if (consumed > 0)
                continue;
            break;
        }
        // Returns what there is so far; the next call lets libmad search on from where it stopped.
        if (status == Mp3Decoder::LostSync)
            break;
        if (status == Mp3Decoder::EmptyFrame) {
            if (destination)
                std::memset(destination + produced, 0, size_t(wanted - produced));
            // The rest of the request counts as delivered, as silence.
            produced = wanted;
            break;
        }
        // Final for this object, since only the constructor creates a decoder. The rest of this
        // request is reported as produced silence, and later calls return 0.
        m_decoder.reset();
        m_status = Mp3Decoder::Failed;
    }
    if (!m_decoder && destination && produced < wanted) {
        std::memset(destination + produced, 0, size_t(wanted - produced));
        produced = wanted;
    }
    return skippedFrames + produced / frameBytes;
}

} // namespace glimt::sound
