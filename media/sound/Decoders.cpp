// The uncompressed, ADPCM, G.711 and Speex decoders, the factory and the per-stream cache.
#include "media/sound/Mp3.h"
#include "media/sound/Nellymoser.h"
#include "media/sound/internal/Decoders.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::sound {

// Looks only at the low 16 bits. Values from 192 up, meaning codes of 12 or more, are refused
// first; the constant then serves as a bit mask with one bit per code, in which only bit 9 of bits
// 0 to 11 is clear.
bool isSupportedSoundFormat(uint32_t flags)
{
    uint32_t value = flags & 0xFFFF;
    if ((value & ~0x3Fu) >= 192)
        return false;
    return (3583u >> formatCodeOf(value)) & 1;
}

// Lowers the declared sample count to what the data can hold, and never raises it. Codes above 6
// and descriptors without data are left unchanged. The length found is kept in computedSampleCount
// even when the declared count stands.
void SoundDescriptor::clampSampleCount()
{
    uint32_t code = formatCode();
    if (code > 6 || !samples)
        return;
    double held = 0;
    if (code == kFormatPcmNative || code == kFormatPcmLittle) {
        held = double(dataLength) / bytesPerFrameOf(formatFlags);
    } else if (code == kFormatAdpcm) {
        if (dataLength == 0)
            return;
        // The top two bits of the first byte give the code width minus 2. 1000 bytes of 4-bit
        // stereo make 8000 / 4 / 2 = 1000 frames. Block headers are not subtracted, so the result
        // is slightly high, never too low.
        int bits = (samples[0] >> 6) + 2;
        held = double(dataLength) * 8 / bits / (isStereo(formatFlags) ? 2 : 1);
    } else if (code == kFormatMp3) {
        held = countMp3Samples(samples, dataLength, sampleRateOf(formatFlags));
    } else {
        held = double(dataLength) * 4;
    }
    computedSampleCount = held;
    if (held < sampleCount)
        sampleCount = static_cast<int32_t>(std::lround(held));
}

// The descriptor and its data are set before reset runs, so an override can rely on both. A null
// descriptor is accepted; the decoders here then return 0 from decode.
void SoundDecoder::start(SoundDescriptor* descriptor, bool resetFlag, bool)
{
    m_descriptor = descriptor;
    m_data = descriptor ? descriptor->samples : nullptr;
    reset(descriptor, resetFlag);
}

// Uncompressed.

void PcmSoundDecoder::reset(SoundDescriptor* descriptor, bool)
{
    m_frameBytes = descriptor ? bytesPerFrameOf(descriptor->formatFlags) : 1;
    m_position = 0;
    // A total of 0, from a missing or negative sample count, means no limit: decode then answers
    // every frame asked, with silence past the data.
    m_total = descriptor ? std::max(descriptor->sampleCount, 0) : 0;
}

int32_t PcmSoundDecoder::decode(void* destination, int32_t frames)
{
    if (!m_descriptor)
        return 0;
    int64_t n = std::max(frames, 0);
    if (m_total != 0)
        n = std::max<int64_t>(0, std::min<int64_t>(n, m_total - m_position));
    const uint8_t* data = m_descriptor->samples;
    if (destination) {
        // Frames the data does not hold (a stream block shorter than its head declares) are
        // silence.
        int64_t offset = m_position * m_frameBytes;
        // Past the end of the data the room is negative and the clamp turns it into 0 bytes to
        // copy. With 100 bytes of data, 4-byte frames and 30 frames asked, 100 bytes are copied
        // and 20 are filled with silence. The 64-bit products keep large positions from
        // overflowing.
        int64_t room = data ? int64_t(m_descriptor->dataLength) - offset : 0;
        int64_t bytes = std::clamp<int64_t>(room, 0, n * m_frameBytes);
        if (bytes > 0)
            std::memcpy(destination, data + offset, size_t(bytes));
        std::memset(static_cast<uint8_t*>(destination) + bytes, silenceByteOf(m_descriptor->formatFlags), size_t(n * m_frameBytes - bytes));
    }
    // The position moves even without a destination, which is how a caller skips frames.
    m_position += n;
    return static_cast<int32_t>(n);
}

// ADPCM.

namespace {

const int16_t kImaStepTable[89] = { 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50,
    55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
    544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
    20350, 22385, 24623, 27086, 29794, 32767 };

// Each table is indexed by the code without its sign bit. Small magnitudes lower the step index
// and large ones raise it, so the step follows the loudness of the signal. There is one table for
// each code width from 2 to 5 bits.
const int8_t kIndexTable2[2] = { -1, 2 };
const int8_t kIndexTable3[4] = { -1, -1, 2, 4 };
const int8_t kIndexTable4[8] = { -1, -1, -1, -1, 2, 4, 6, 8 };
const int8_t kIndexTable5[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16 };
const int8_t* const kIndexTables[4] = { kIndexTable2, kIndexTable3, kIndexTable4, kIndexTable5 };

constexpr int kAdpcmBlock = 4096;

} // namespace

// A code width of 0 marks that the stream's leading two bits have not been read yet; decode reads
// them on its first call.
void AdpcmSoundDecoder::reset(SoundDescriptor* descriptor, bool)
{
    m_stereo = descriptor && isStereo(descriptor->formatFlags);
    m_sampleCounter = 0;
    m_codeBits = 0;
    m_bits = 0;
    m_bitCount = 0;
    m_cursor = descriptor ? descriptor->samples : nullptr;
    m_end = m_cursor ? m_cursor + descriptor->dataLength : nullptr;
    m_predictor[0] = m_predictor[1] = 0;
    m_index[0] = m_index[1] = 0;
}

// The next bits sit at the top of m_bits. Refilling by whole bytes up to 25 or more bits means
// count may be 1 to 25; a count of 0 would shift by 32, which is undefined. When too few bits
// remain they are dropped and the cursor goes to the end, so each later read returns 0 as well.
int32_t AdpcmSoundDecoder::readBits(int count)
{
    while (m_bitCount <= 24 && m_cursor < m_end) {
        m_bits |= uint32_t(*m_cursor++) << (24 - m_bitCount);
        m_bitCount += 8;
    }
    if (m_bitCount < count) {
        m_bitCount = 0;
        m_bits = 0;
        m_cursor = m_end;
        return 0;
    }
    uint32_t value = m_bits >> (32 - count);
    m_bits <<= count;
    m_bitCount -= count;
    return static_cast<int32_t>(value);
}

// Uses up the buffered bits first, then moves the cursor by whole bytes and reads the remainder.
// With 12 bits buffered, skipping 45 leaves 33: 4 bytes and 1 bit. Skipping beyond the data stops
// at its end.
void AdpcmSoundDecoder::skipBits(int64_t bits)
{
    if (bits <= m_bitCount) {
        // Shifting a 32-bit value by 32 is undefined, so emptying a full buffer is handled
        // separately.
        m_bits = bits == 32 ? 0 : m_bits << bits;
        m_bitCount -= int(bits);
        return;
    }
    bits -= m_bitCount;
    m_bits = 0;
    m_bitCount = 0;
    int64_t bytes = bits / 8;
    if (bytes >= m_end - m_cursor) {
        m_cursor = m_end;
        return;
    }
    m_cursor += bytes;
    if (bits % 8)
        readBits(int(bits % 8));
}

// Decodes up to the given number of frames and returns how many were complete; a null destination
// decodes without writing. The code width must already be known, since it selects the index table.
// In stereo the two channels alternate, first with their headers and then with their codes.
int32_t AdpcmSoundDecoder::decodeFrames(int16_t* destination, int32_t frames)
{
    int channels = m_stereo ? 2 : 1;
    const int8_t* indexTable = kIndexTables[m_codeBits - 2];
    int32_t signBit = 1 << (m_codeBits - 1);
    for (int32_t frame = 0; frame < frames; ++frame) {
        // Every 4096th frame is a header of 22 bits per channel: a 16-bit sample that is output as
        // it stands and a 6-bit step index. This restarts the prediction, so earlier errors do not
        // carry past it.
        if (m_sampleCounter % kAdpcmBlock == 0) {
            for (int c = 0; c < channels; ++c) {
                if (!hasBits(22))
                    return frame;
                m_predictor[c] = int16_t(readBits(16));
                m_index[c] = readBits(6);
            }
        } else {
            for (int c = 0; c < channels; ++c) {
                if (!hasBits(m_codeBits))
                    return frame;
                int32_t code = readBits(m_codeBits);
                int32_t index = std::clamp(m_index[c], 0, 88);
                int32_t step = kImaStepTable[index];
                int32_t magnitude = code & (signBit - 1);
                // Starts from a fraction of the step, so that even a zero magnitude moves the
                // predictor when the step is large enough. For 4-bit code 5 at step 16 the
                // difference is 2 + 16 + 4 = 22 and the index rises by 4; code 13 has the sign bit
                // set and subtracts the same 22.
                int32_t difference = step >> (m_codeBits - 1);
                for (int k = 0; k < m_codeBits - 1; ++k) {
                    if (magnitude & (signBit >> (k + 1)))
                        difference += step >> k;
                }
                int32_t predictor = (code & signBit) ? m_predictor[c] - difference : m_predictor[c] + difference;
                m_predictor[c] = std::clamp(predictor, -32768, 32767);
                m_index[c] = std::clamp(index + indexTable[magnitude], 0, 88);
            }
        }
        if (destination) {
            for (int c = 0; c < channels; ++c)
                *destination++ = static_cast<int16_t>(m_predictor[c]);
        }
        ++m_sampleCounter;
    }
    return frames;
}

int32_t AdpcmSoundDecoder::decode(void* destination, int32_t frames)
{
    if (!m_descriptor || !is16Bit(m_descriptor->formatFlags) || !m_cursor)
        return 0;
    if (m_codeBits == 0) {
        if (!hasBits(2))
            return 0;
        m_codeBits = readBits(2) + 2;
    }
    // Returning 0 here tells the caller that the sound has ended. As long as one code remains, the
    // full count is answered, padded with silence if needed.
    if (!hasBits(m_codeBits))
        return 0;
    int32_t n = std::max(frames, 0);
    if (destination) {
        // The call answers every frame asked; those past the end of the data are silence.
        int32_t decoded = decodeFrames(static_cast<int16_t*>(destination), n);
        int channels = m_stereo ? 2 : 1;
        std::fill_n(static_cast<int16_t*>(destination) + size_t(decoded) * channels, size_t(n - decoded) * channels, int16_t(0));
        return n;
    }
    // Any 4096 consecutive frames hold one block header and 4095 codes per channel, so whole
    // blocks are skipped by arithmetic from any position.
    int channels = m_stereo ? 2 : 1;
    int64_t blocks = n / kAdpcmBlock;
    // A mono block of 4-bit codes takes 22 + 4095 x 4 = 16402 bits. Skipping 10000 frames jumps
    // two blocks and decodes the other 1808 in pieces of 1024 and 784. m_sampleCounter needs no
    // change for the jump, since only its remainder by 4096 matters.
    skipBits(blocks * channels * (22 + int64_t(kAdpcmBlock - 1) * m_codeBits));
    int32_t rest = n % kAdpcmBlock;
    int16_t scratch[1024];
    int32_t piece = m_stereo ? 512 : 1024;
    while (rest > 0) {
        int32_t count = std::min(rest, piece);
        if (decodeFrames(scratch, count) < count)
            break;
        rest -= count;
    }
    return n;
}

// G.711.

int32_t G711SoundDecoder::decode(void* destination, int32_t frames)
{
    if (!m_descriptor)
        return 0;
    // The data is taken once, up to kRingBytes, and then read straight through. A fill mark of -1
    // means there is nothing to read, so an empty block ends up in the same state as one fully
    // read.
    if (m_fillMark < 0 && !m_inputTaken && m_descriptor->samples) {
        m_fillMark = static_cast<int32_t>(std::min<uint32_t>(m_descriptor->dataLength, kRingBytes));
        std::memcpy(m_ring, m_descriptor->samples, size_t(m_fillMark));
        m_readIndex = 0;
        m_inputTaken = true;
        if (m_fillMark == 0)
            m_fillMark = -1;
    }
    if (m_fillMark < 0)
        return 0;
    int32_t count = std::min(std::max(frames, 0), m_fillMark - m_readIndex);
    if (count <= 0)
        return 0;
    bool alaw = m_descriptor->formatCode() == kFormatAlaw;
    int16_t* out = static_cast<int16_t*>(destination);
    if (out) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = alaw ? alawDecode(m_ring[m_readIndex + i]) : mulawDecode(m_ring[m_readIndex + i]);
    }
    m_readIndex += count;
    if (m_readIndex >= m_fillMark)
        m_fillMark = -1;
    // The concealment works with frames of one size, so a change in the number of samples per call
    // resets it before the new frame is added to its history.
    if (count != m_concealment.frameSize())
        m_concealment.reset(static_cast<int16_t>(count));
    if (count > G711Concealment::kHistoryLength)
        return 0;
    if (out)
        m_concealment.addGoodFrame(out);
    return count;
}

// Real data is preferred: only when decode gives nothing is a replacement frame made, as long as
// the last good one. If that size is unset, longer than the history or larger than the room in
// destination, nothing is written and the result is 0.
int32_t G711SoundDecoder::conceal(int16_t* destination, int32_t frames)
{
    int32_t decoded = decode(destination, frames);
    if (decoded > 0 || !destination)
        return decoded;
    int32_t size = m_concealment.frameSize();
    if (size <= 0 || size > G711Concealment::kHistoryLength || size > frames)
        return 0;
    m_concealment.concealFrame(destination);
    return size;
}

// Speex.

struct SpeexSoundDecoder::Bits {
    SpeexBits bits;
};

// Sets up a wideband decoder with the perceptual enhancer on. The state may be null if the library
// cannot create it, and the methods test for that; the bit buffer is set up regardless, so the
// destructor can release it unconditionally.
SpeexSoundDecoder::SpeexSoundDecoder()
    : m_bits(std::make_unique<Bits>())
{
    m_state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int enhance = 1;
    if (m_state)
        speex_decoder_ctl(m_state, SPEEX_SET_ENH, &enhance);
    speex_bits_init(&m_bits->bits);
}

SpeexSoundDecoder::~SpeexSoundDecoder()
{
    speex_bits_destroy(&m_bits->bits);
    if (m_state)
        speex_decoder_destroy(m_state);
}

int32_t SpeexSoundDecoder::decode(void* destination, int32_t frames)
{
    if (!m_state || !m_descriptor)
        return 0;
    // A packet is taken once: the same descriptor pulled again goes on in its bits.
    const uint8_t* data = m_descriptor->samples;
    // New data is recognised by its pointer. Reading it in replaces any bits left over, and
    // setting the read index to the frame's end drops the rest of the last decoded frame.
    if (data && m_descriptor->dataLength > 0 && data != m_lastFed) {
        speex_bits_read_from(&m_bits->bits, reinterpret_cast<const char*>(data), int(m_descriptor->dataLength));
        m_lastFed = data;
        m_readIndex = kFrameSamples;
    }
    int16_t* out = static_cast<int16_t*>(destination);
    int32_t produced = 0;
    while (produced < frames) {
        if (m_readIndex >= kFrameSamples) {
            // Fewer than 20 bits cannot hold another frame worth decoding, so they are treated as
            // the end of the packet.
            if (speex_bits_remaining(&m_bits->bits) < 20)
                break;
            std::fill(std::begin(m_frame), std::end(m_frame), int16_t(0));
            if (speex_decode_int(m_state, &m_bits->bits, m_frame) < 0)
                break;
            m_readIndex = 0;
        }
        // Requests need not match the codec's frame size: what a call leaves in m_frame is handed
        // out first by the next one.
        int32_t count = std::min(frames - produced, kFrameSamples - m_readIndex);
        if (out)
            std::memcpy(out + produced, m_frame + m_readIndex, size_t(count) * 2);
        m_readIndex += count;
        produced += count;
    }
    if (speex_bits_remaining(&m_bits->bits) > 10000)
        speex_bits_reset(&m_bits->bits);
    return produced;
}

int32_t SpeexSoundDecoder::conceal(int16_t* destination, int32_t frames)
{
    if (!m_state || !destination)
        return 0;
    // Passing no bits asks the library to make up a frame for a lost packet from its own state. At
    // most one frame is returned.
    speex_decode_int(m_state, nullptr, m_frame);
    int32_t count = std::min(std::max(frames, 0), kFrameSamples);
    std::memcpy(destination, m_frame, size_t(count) * 2);
    return count;
}

int SpeexSoundDecoder::activity()
{
    int value = 0;
    if (m_state)
        speex_decoder_ctl(m_state, SPEEX_GET_ACTIVITY, &value);
    return value;
}

// The factory and the cache.

std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t flagsValue)
{
    // The value must be a bare format code shifted left by four. If any rate, width or channel bit
    // is set, no decoder is made, just as for an unknown code.
    if (flagsValue & 0xF)
        return nullptr;
    switch (flagsValue >> 4) {
    case kFormatPcmNative:
    case kFormatPcmLittle:
        return std::make_unique<PcmSoundDecoder>();
    case kFormatAdpcm:
        return std::make_unique<AdpcmSoundDecoder>();
    case kFormatMp3:
        return std::make_unique<Mp3SoundDecoder>();
    case kFormatNelly16k:
    case kFormatNelly8k:
    case kFormatNelly:
        return createNellymoserSoundDecoder();
    case kFormatAlaw:
    case kFormatMulaw:
        return std::make_unique<G711SoundDecoder>();
    case kFormatSpeex:
        return std::make_unique<SpeexSoundDecoder>();
    default:
        return nullptr;
    }
}

// Maps related formats to one slot, so both PCM kinds, the three Nellymoser kinds and the two
// G.711 laws each share a decoder. An unknown code gives -1.
int SoundDecoderCache::slotOf(uint32_t flagsValue)
{
    switch (flagsValue >> 4) {
    case kFormatPcmNative:
    case kFormatPcmLittle:
        return 0;
    case kFormatAdpcm:
        return 1;
    case kFormatMp3:
        return 2;
    case kFormatNelly16k:
    case kFormatNelly8k:
    case kFormatNelly:
        return 3;
    case kFormatSpeex:
        return 4;
    case kFormatAlaw:
    case kFormatMulaw:
        return 5;
    default:
        return -1;
    }
}

// Returns the stream's decoder for a format, making it on first use if create is set. The cache
// keeps ownership. Formats in one slot get the same object with whatever state it holds, so it
// needs start before another sound. A factory that returns null leaves the slot empty, and the
// next call with create set tries again.
SoundDecoder* SoundDecoderCache::get(uint32_t flagsValue, bool create)
{
    int slot = (flagsValue & 0xF) ? -1 : slotOf(flagsValue);
    if (slot < 0)
        return nullptr;
    if (!m_slots[slot] && create)
        m_slots[slot] = m_factory(flagsValue);
    return m_slots[slot].get();
}

} // namespace glimt::sound
