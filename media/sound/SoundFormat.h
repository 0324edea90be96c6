#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::sound {

// Sound format codes: bits 4-15 of a format flags word.
enum SoundFormatCode : uint32_t {
    kFormatPcmNative = 0,
    kFormatAdpcm = 1,
    kFormatMp3 = 2,
    kFormatPcmLittle = 3,
    kFormatNelly16k = 4,
    kFormatNelly8k = 5,
    kFormatNelly = 6,
    kFormatAlaw = 7,
    kFormatMulaw = 8,
    kFormatSpeex = 11,
    kFormatGenerated = 16,
};

// The bits of a format flags word below the format code.
constexpr uint32_t kFlagStereo = 1;
constexpr uint32_t kFlag16Bit = 2;

constexpr uint32_t formatCodeOf(uint32_t flags) { return (flags >> 4) & 0xFFF; }
constexpr int rateCodeOf(uint32_t flags) { return (flags >> 2) & 3; }
constexpr bool isStereo(uint32_t flags) { return flags & kFlagStereo; }
constexpr bool is16Bit(uint32_t flags) { return flags & kFlag16Bit; }
// A count of 44.1 kHz samples shifted right by this gives samples at the flags' rate.
constexpr int rateShiftOf(uint32_t flags) { return 3 - rateCodeOf(flags); }
constexpr int sampleRateOfCode(int rateCode)
{
    constexpr int rates[4] = { 5512, 11025, 22050, 44100 };
    return rates[rateCode & 3];
}
constexpr int sampleRateOf(uint32_t flags) { return sampleRateOfCode(rateCodeOf(flags)); }
constexpr int bytesPerFrameOf(uint32_t flags) { return (is16Bit(flags) ? 2 : 1) * (isStereo(flags) ? 2 : 1); }
constexpr uint8_t silenceByteOf(uint32_t flags) { return is16Bit(flags) ? 0 : 0x80; }
constexpr uint32_t makeFormatFlags(uint32_t code, int rateCode, bool sixteenBit, bool stereo)
{
    return code << 4 | uint32_t(rateCode & 3) << 2 | (sixteenBit ? kFlag16Bit : 0) | (stereo ? kFlagStereo : 0);
}

// The formats the movie's sound characters may carry: codes 0-8, 10 and 11.
bool isSupportedSoundFormat(uint32_t flags);

// The shared description of a sound's data: a movie's sound character, a script Sound, a
// timeline stream's current block. The mixer and the decoders read it; whoever owns the data
// changes the data pointer and length together, under the sound lock when a channel may read it.
struct SoundDescriptor {
    uint32_t formatFlags { 0 };
    // Compared by SoundMix::stopSoundsOfOwner.
    const void* owner { nullptr };
    // Samples per block for streams, the whole length for event sounds.
    int32_t sampleCount { 0 };
    const uint8_t* samples { nullptr };
    uint32_t dataLength { 0 };
    // Samples to skip at the start (the MP3 encoder's latency).
    int32_t seekSamples { 0 };
    uint8_t dataComplete { 1 };
    // Set by the mixer when the data ran out before it was complete.
    uint8_t buffering { 0 };
    // Samples per timeline frame; 0 for sounds that are not timeline streams.
    int32_t samplesPerFrame { 0 };
    // Handed to the decoder's start by streaming channels.
    int32_t countFrames { 0 };
    double computedSampleCount { 0 };
    // The data may be reallocated while a decoder reads it (a growing load buffer).
    uint8_t movableData { 0 };

    uint32_t formatCode() const { return formatCodeOf(formatFlags); }

    void setSampleData(const uint8_t* data) { samples = data; }
    // Lowers the declared sample count (rounded to nearest) to what the data really holds.
    // Codes above 6 keep their count.
    void clampSampleCount();
};

} // namespace glimt::sound
