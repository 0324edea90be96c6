#pragma once

#include <cstdint>

namespace glimt::sound {

// G.711 companding of signed 16-bit samples: A-law on the sample rounded to 13 bits (alternate
// bits inverted with 0x55), mu-law on the sample rounded to 14 bits (bias 33, clipped at 8159,
// bits inverted).
uint8_t alawEncode(int16_t sample);
int16_t alawDecode(uint8_t code);
uint8_t mulawEncode(int16_t sample);
int16_t mulawDecode(uint8_t code);

// Pitch-repeating concealment of lost G.711 frames. Frames go in whole (frame size samples);
// what comes out is the history delayed by kDelay samples, so that a loss can be cross-faded
// into speech that has not been played yet.
class G711Concealment {
public:
    static constexpr int kHistoryLength = 990;
    static constexpr int kDelay = 30;
    static constexpr int kCorrelationLength = 640;
    static constexpr int kCorrelationBuffer = 700;
    static constexpr int kPitchSearchRange = 40;
    static constexpr int kMaxPitch = 60;
    static constexpr int kEndOverlapIncrement = 16;

    G711Concealment() { reset(0); }
    // Frames above kHistoryLength samples are never concealed (their decoder refuses them).
    void reset(int16_t frameSize);
    int16_t frameSize() const { return m_frameSize; }
    int16_t erasedFrames() const { return m_erasedCount; }
    // A received frame; replaced in place by the output.
    void addGoodFrame(int16_t* samples);
    // One frame for a lost packet.
    void concealFrame(int16_t* samples);
    // The kDelay samples held back, at the end of the sound: what the next frame would have
    // started with.
    void takeDelayed(int16_t* samples) const;

private:
    void findPitch();
    void readPeriod(int16_t* out, int count);
    void crossFadeIntoPeriod();
    void attenuate(int16_t* samples);
    void saveAndDelay(int16_t* samples);

    int16_t m_erasedCount { 0 };
    int16_t m_overlap { 0 };
    int16_t m_offset { 0 };
    int16_t m_pitch { 0 };
    int16_t m_periodLength { 0 };
    int16_t m_frameSize { 0 };
    double m_attenuationStep { 0 };
    float m_pitchBuffer[kHistoryLength] {};
    float m_lastQuarter[kMaxPitch / 4 + 1] {};
    float m_history[kHistoryLength] {};
};

} // namespace glimt::sound
