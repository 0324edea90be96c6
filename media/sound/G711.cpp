/*
 * Converts 16-bit samples to and from the two G.711 byte codes, and fills in lost frames by
 * repeating the last pitch period heard. The concealment object is one running stream: each frame,
 * received or lost, goes through addGoodFrame or concealFrame in playing order, and both end in
 * saveAndDelay, which updates the history and hands out older samples. The first loss after good
 * sound copies the history into a pitch buffer, and later losses read on from it at a shared
 * offset. The next good frame is blended with that continuing synthetic signal, which ends the
 * loss.
 */
#include "media/sound/G711.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace glimt::sound {

namespace {

// Gives the index of the first end that is not below value, or 8 when value lies past the last
// end. The ends must be ascending.
int segmentOf(int value, const int* ends)
{
    for (int i = 0; i < 8; ++i) {
        if (value <= ends[i])
            return i;
    }
    return 8;
}

// Saturates before the cast, since converting an out-of-range double to int16_t is undefined.
// Fractions are cut toward zero.
int16_t clamp16(double value)
{
    if (value > 32767)
        return 32767;
    if (value < -32768)
        return -32768;
    return static_cast<int16_t>(value);
}

} // namespace

// Example: 1000 becomes (1000 + 4) >> 3 = 125, which falls in segment 2. Its four step bits are
// (125 >> 2) & 0xF = 15, so the code is 0x2F, and XOR with 0xD5 gives 0xFA. alawDecode turns 0xFA
// back into 1008.
uint8_t alawEncode(int16_t sample)
{
    static const int ends[8] = { 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF };
    // The sample is rounded to the 13 bits the law works on.
    int value = std::min((sample + 4) >> 3, 4095);
    uint8_t mask;
    if (value >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Maps -1 to 0 and -4096 to 4095, so the negative side fills the same eight segments as
        // the positive one.
        value = -value - 1;
    }
    int segment = segmentOf(value, ends);
    if (segment >= 8)
        return 0x7F ^ mask;
    int code = segment << 4;
    // Segments 0 and 1 share one step size, hence the same shift by 1; from segment 2 on the step
    // doubles with each segment.
    code |= segment < 2 ? (value >> 1) & 0xF : (value >> segment) & 0xF;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t alawDecode(uint8_t code)
{
    code ^= 0x55;
    int value = (code & 0xF) << 4;
    int segment = (code & 0x70) >> 4;
    // Segment 0 adds only half a step. The others also restore the leading bit that the code
    // leaves out, then scale by the segment.
    if (segment == 0)
        value += 8;
    else
        value = (value + 0x108) << (segment - 1);
    return static_cast<int16_t>((code & 0x80) ? value : -value);
}

// Example: 1000 becomes 250, then 283 with the bias, which falls in segment 3 with step bits (283
// >> 4) & 0xF = 1. Code 0x31 inverted is 0xCE, and mulawDecode gives 988 for it.
uint8_t mulawEncode(int16_t sample)
{
    static const int ends[8] = { 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF };
    // The sample is rounded to the 14 bits the law works on.
    int value = std::min((sample + 2) >> 2, 8191);
    uint8_t mask;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    // The bias puts the leading bit of even the smallest value at bit 5, so segment + 1 is the
    // right shift everywhere. A clipped value becomes 8159 + 33 = 8192, one past the last segment
    // end, and takes the largest code through the branch below.
    value = std::min(value, 8159) + 33;
    int segment = segmentOf(value, ends);
    if (segment >= 8)
        return 0x7F ^ mask;
    int code = (segment << 4) | ((value >> (segment + 1)) & 0xF);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t mulawDecode(uint8_t code)
{
    // After the inversion a set top bit means negative. 0x84 is the encoder's bias of 33 at 16-bit
    // scale (33 * 4), added before the shift and taken off after it.
    code = ~code;
    int value = (((code & 0xF) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<int16_t>((code & 0x80) ? 0x84 - value : value - 0x84);
}

void G711Concealment::reset(int16_t frameSize)
{
    m_erasedCount = m_overlap = m_offset = m_pitch = m_periodLength = 0;
    std::fill(std::begin(m_pitchBuffer), std::end(m_pitchBuffer), 0.0f);
    std::fill(std::begin(m_lastQuarter), std::end(m_lastQuarter), 0.0f);
    std::fill(std::begin(m_history), std::end(m_history), 0.0f);
    m_frameSize = frameSize;
    // The constructor resets with a frame size of 0, which must not be divided by.
    m_attenuationStep = frameSize > 0 ? 0.2 / (2.0 * frameSize) : 0;
}

void G711Concealment::addGoodFrame(int16_t* samples)
{
    if (m_erasedCount > 0) {
        // The longer the loss, the longer the blend: with an overlap of 15 and three lost frames
        // it is 2 * 16 + 15 = 47 samples, and never more than the frame.
        int length = std::min<int>(m_frameSize, (m_erasedCount - 1) * kEndOverlapIncrement + m_overlap);
        if (length > 0) {
            int16_t synthetic[kHistoryLength];
            // Continues from the m_offset the last concealed frame left, so the synthetic side of
            // the blend joins on without a jump.
            readPeriod(synthetic, length);
            // Follows the fading of the loss: 1.0 after one lost frame, 0.6 after three and 0
            // after six or more, where the output was already silent.
            double gain = std::max(0.0, 1.0 - (m_erasedCount - 1) * 0.2);
            double step = 1.0 / length;
            for (int i = 0; i < length; ++i) {
                double weight = step * (i + 1);
                samples[i] = clamp16((1.0 - weight) * gain * synthetic[i] + weight * samples[i]);
            }
        }
        m_erasedCount = 0;
    }
    saveAndDelay(samples);
}

void G711Concealment::concealFrame(int16_t* samples)
{
    // m_erasedCount still excludes the frame being made here, so 0 means the first loss after good
    // sound.
    if (m_erasedCount == 0) {
        std::memcpy(m_pitchBuffer, m_history, sizeof m_history);
        findPitch();
        m_overlap = m_pitch / 4;
        // The untouched end of the signal is saved first, because crossFadeIntoPeriod overwrites
        // that stretch of the buffer and needs the original again each time the period grows.
        std::memcpy(m_lastQuarter, m_pitchBuffer + kHistoryLength - m_overlap, m_overlap * sizeof(float));
        m_offset = 0;
        m_periodLength = m_pitch;
        crossFadeIntoPeriod();
        // The altered tail goes back into the history. It is at most 15 samples long and the last
        // kDelay samples have not been given out yet, so the listener hears the faded version.
        std::memcpy(m_history + kHistoryLength - m_overlap, m_pitchBuffer + kHistoryLength - m_overlap,
            m_overlap * sizeof(float));
        readPeriod(samples, m_frameSize);
    } else if (m_erasedCount < 3) {
        // The second and third lost frames each lengthen the repeated stretch by one pitch period,
        // which makes the repetition less of a buzz. The scratch samples continue the old stretch
        // and are faded into the new one.
        int16_t scratch[kMaxPitch / 4 + 1];
        int16_t saved = m_offset;
        readPeriod(scratch, m_overlap);
        m_offset = saved;
        // Moving back by whole pitch periods keeps the phase of the waveform although the stretch
        // now starts earlier in the buffer.
        while (m_offset > m_pitch)
            m_offset -= m_pitch;
        m_periodLength += m_pitch;
        crossFadeIntoPeriod();
        readPeriod(samples, m_frameSize);
        for (int i = 0; i < m_overlap; ++i) {
            double weight = double(i + 1) / m_overlap;
            samples[i] = clamp16(scratch[i] * (1.0 - weight) + samples[i] * weight);
        }
        attenuate(samples);
    } else if (m_erasedCount < 6) {
        readPeriod(samples, m_frameSize);
        attenuate(samples);
    } else {
        std::fill(samples, samples + m_frameSize, int16_t(0));
    }
    // Stops at 6, the value from which frames are silence, so a long loss cannot overflow the
    // counter.
    m_erasedCount = std::min<int16_t>(m_erasedCount + 1, 6);
    saveAndDelay(samples);
}

void G711Concealment::takeDelayed(int16_t* samples) const
{
    for (int i = 0; i < kDelay; ++i)
        samples[i] = clamp16(m_history[kHistoryLength - kDelay + i]);
}

// Searches lags from kMaxPitch (offset 0) down to 20 samples (offset 40), first at every second
// offset and sample, then at full resolution around the winner. Silence scores 0 everywhere: the
// coarse pass keeps the last offset, 40, the fine pass the first it tries, 39, and the pitch is
// 21.
void G711Concealment::findPitch()
{
    // The last kCorrelationLength samples against the same length starting at each offset of
    // the last kCorrelationBuffer samples: the offset that matches best is the period's start.
    const float* end = m_pitchBuffer + kHistoryLength;
    const float* recent = end - kCorrelationLength;
    const float* window = end - kCorrelationBuffer;
    auto score = [&](int offset, int stride) {
        double correlation = 0;
        double energy = 0;
        for (int k = 0; k < kCorrelationLength; k += stride) {
            double candidate = window[offset + k];
            correlation += recent[k] * candidate;
            energy += candidate * candidate;
        }
        // The floor on the energy avoids a division by zero and keeps near-silent stretches from
        // scoring high.
        return correlation * correlation / std::max(energy, 250.0);
    };
    int coarse = 0;
    double best = -1;
    for (int offset = 0; offset <= kPitchSearchRange; offset += 2) {
        double value = score(offset, 2);
        if (value >= best) {
            best = value;
            coarse = offset;
        }
    }
    int fine = std::max(coarse - 1, 0);
    best = -1;
    for (int offset = std::max(coarse - 1, 0); offset <= std::min(kPitchSearchRange, coarse + 1); ++offset) {
        double value = score(offset, 1);
        if (value > best) {
            best = value;
            fine = offset;
        }
    }
    m_pitch = static_cast<int16_t>(kMaxPitch - fine);
}

void G711Concealment::crossFadeIntoPeriod()
{
    // The end of the buffer, which the period wraps onto, fades from the saved last quarter
    // into the samples just before the period's start.
    float* end = m_pitchBuffer + kHistoryLength;
    const float* beforeStart = end - m_periodLength - m_overlap;
    float* tail = end - m_overlap;
    for (int i = 0; i < m_overlap; ++i) {
        // The weight reaches 1 on the last sample, which then equals the one just before the
        // period's start, so wrapping round is seamless.
        double weight = double(i + 1) / m_overlap;
        tail[i] = static_cast<float>(m_lastQuarter[i] * (1.0 - weight) + beforeStart[i] * weight);
    }
}

// Reads the period as a ring and leaves m_offset where the next read goes on. With a period of 50,
// an offset of 40 and a count of 80 the runs are 10, 50 and 20, and the offset ends at 20. A
// period of 0 yields zeros.
void G711Concealment::readPeriod(int16_t* out, int count)
{
    const float* start = m_pitchBuffer + kHistoryLength - m_periodLength;
    while (count > 0 && m_periodLength > 0) {
        int run = std::min(m_periodLength - m_offset, count);
        for (int i = 0; i < run; ++i)
            out[i] = clamp16(start[m_offset + i]);
        out += run;
        count -= run;
        m_offset = static_cast<int16_t>(m_offset + run);
        if (m_offset >= m_periodLength)
            m_offset = 0;
    }
    std::fill(out, out + std::max(count, 0), int16_t(0));
}

void G711Concealment::attenuate(int16_t* samples)
{
    // The second lost frame starts at full gain, the third at 0.8 and the sixth at 0.2.
    double gain = 1.0 - (m_erasedCount - 1) * 0.2;
    for (int i = 0; i < m_frameSize; ++i) {
        samples[i] = static_cast<int16_t>(samples[i] * gain);
        gain -= m_attenuationStep;
    }
}

void G711Concealment::saveAndDelay(int16_t* samples)
{
    // The output is the stream of frames delayed by kDelay samples: the end of the history
    // that was, then the start of this frame.
    int size = m_frameSize;
    // Built before anything is overwritten, as it needs both the old history and the incoming
    // samples. With 160 samples, the output is the last 30 of the old history and then samples 0
    // to 129.
    float delayed[kHistoryLength];
    for (int i = 0; i < size; ++i) {
        int source = i - kDelay;
        delayed[i] = source < 0 ? m_history[kHistoryLength + source] : samples[source];
    }
    if (size >= kHistoryLength) {
        for (int i = 0; i < kHistoryLength; ++i)
            m_history[i] = samples[size - kHistoryLength + i];
    } else {
        std::memmove(m_history, m_history + size, (kHistoryLength - size) * sizeof(float));
        for (int i = 0; i < size; ++i)
            m_history[kHistoryLength - size + i] = samples[i];
    }
    for (int i = 0; i < size; ++i)
        samples[i] = clamp16(delayed[i]);
}

} // namespace glimt::sound
