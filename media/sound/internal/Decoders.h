#pragma once

#include "media/sound/G711.h"
#include "media/sound/SoundDecoder.h"

#include <vector>

namespace glimt::sound {

// Uncompressed samples, copied as they are (codes 0 and 3).
class PcmSoundDecoder final : public SoundDecoder {
public:
    int32_t decode(void* destination, int32_t frames) override;
    void reset(SoundDescriptor*, bool) override;

private:
    int32_t m_frameBytes { 1 };
    int64_t m_position { 0 };
    int64_t m_total { 0 };
};

// The movie format's ADPCM: 2 to 5 bits a code, a block header every 4096 frames.
class AdpcmSoundDecoder final : public SoundDecoder {
public:
    int32_t decode(void* destination, int32_t frames) override;
    void reset(SoundDescriptor*, bool) override;

private:
    // MSB first; a read that cannot be satisfied answers 0 and leaves the reader exhausted.
    int32_t readBits(int count);
    bool hasBits(int count) const { return m_bitCount + (m_end - m_cursor) * 8 >= count; }
    int32_t decodeFrames(int16_t* destination, int32_t frames);
    void skipBits(int64_t bits);

    bool m_stereo { false };
    int m_codeBits { 0 };
    int64_t m_sampleCounter { 0 };
    uint32_t m_bits { 0 };
    int m_bitCount { 0 };
    const uint8_t* m_cursor { nullptr };
    const uint8_t* m_end { nullptr };
    int32_t m_predictor[2] { 0, 0 };
    int32_t m_index[2] { 0, 0 };
};

// G.711 A-law (7) and mu-law (8) with loss concealment.
class G711SoundDecoder final : public SoundDecoder {
public:
    int32_t decode(void* destination, int32_t frames) override;
    int32_t conceal(int16_t* destination, int32_t frames) override;
    void reset(SoundDescriptor*, bool) override { m_inputTaken = false; }

private:
    static constexpr int kRingBytes = 1280;
    uint8_t m_ring[kRingBytes] {};
    int32_t m_readIndex { 0 };
    int32_t m_fillMark { -1 };
    bool m_inputTaken { true };
    G711Concealment m_concealment;
};

// Speex wideband (16 kHz, 320-sample frames) with perceptual enhancement.
class SpeexSoundDecoder final : public SoundDecoder {
public:
    SpeexSoundDecoder();
    ~SpeexSoundDecoder() override;
    int32_t decode(void* destination, int32_t frames) override;
    int32_t conceal(int16_t* destination, int32_t frames) override;
    int activity() override;

private:
    static constexpr int kFrameSamples = 320;
    void* m_state { nullptr };
    struct Bits;
    std::unique_ptr<Bits> m_bits;
    int16_t m_frame[kFrameSamples] {};
    int m_readIndex { kFrameSamples };
    const uint8_t* m_lastFed { nullptr };
};

} // namespace glimt::sound
