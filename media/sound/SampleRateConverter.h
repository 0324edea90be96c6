#pragma once

#include <cstdint>
#include <vector>

namespace glimt::sound {

// Converts interleaved 16-bit audio (one or two channels) from one sample rate to another as it
// streams in, through a windowed-sinc filter (Kaiser window, beta 9.5, 24 zero crossings a
// side) cut off at 95 % of the lower of the two Nyquist rates. When the two rates share a large
// divisor (44.1 kHz from 48, 32, 16 or 8 kHz: at most kMaxExactPhases distinct positions of an
// output frame between two input frames) the filter is tabulated at exactly those positions;
// otherwise in kPhases phases read with linear interpolation between neighbours, so any pair of
// rates works.
//
// Output frame k stands for input time k x inputRate / outputRate exactly: the filter's centre
// lies on it, so there is no delay to make up. The frames whose filter reaches past the input
// received so far wait for more input or `finish`; the position is kept as a whole number of
// input frames and a remainder in output-rate units, so a long stream does not drift.
class SampleRateConverter {
public:
    static constexpr int kZeroCrossings = 24;
    static constexpr int kPhases = 512;
    static constexpr int32_t kMaxExactPhases = 2048;

    // channels 1 or 2; rates from 1 Hz to 384 kHz (others are clamped into that range). The
    // filter is cut off at 1/kMaxDecimation of the input's band at the lowest, so that its
    // length stays bounded: an input rate more than kMaxDecimation times the output rate keeps
    // some aliasing.
    static constexpr int32_t kMaxDecimation = 16;
    SampleRateConverter(int32_t channels, int32_t inputRate, int32_t outputRate);

    int32_t channels() const { return m_channels; }
    int32_t inputRate() const { return m_inputRate; }
    int32_t outputRate() const { return m_outputRate; }
    // Input frames on each side of an output frame that the filter reads.
    int32_t halfWidth() const { return m_halfWidth; }

    // Takes `frames` interleaved frames and appends the output frames they complete.
    void convert(const int16_t* input, int32_t frames, std::vector<int16_t>& output);
    // The input ended: appends the remaining output frames, the last ones filtered against
    // silence, so that the output lasts as long as the input (rounded up to a whole frame).
    void finish(std::vector<int16_t>& output);
    // Forgets all input, as after a seek.
    void reset();

private:
    void fillRow(float* row, double offset, double cutoff) const;
    // The filter for the output frame at the current remainder.
    const float* coefficientsAt();
    void produce(std::vector<int16_t>& output, bool ending);
    void compact();

    int32_t m_channels;
    int32_t m_inputRate;
    int32_t m_outputRate;
    int32_t m_halfWidth { 0 };
    // 2 x halfWidth taps, padded with zeros to a whole number of lanes.
    int32_t m_taps { 0 };
    // The rates' greatest common divisor: remainders are multiples of it.
    int64_t m_divisor { 1 };
    bool m_exactPhases { false };
    // One output frame's step through the input: whole frames and a remainder.
    int64_t m_stepWhole { 0 };
    int64_t m_stepFraction { 0 };
    double m_phasesPerRemainder { 0 };
    // The exact table's row for the remainder (remainder / divisor), stepped along with it.
    int64_t m_row { 0 };
    int64_t m_rows { 1 };
    int64_t m_rowStep { 0 };
    // Rows of m_taps coefficients. Exact: row r holds the filter at offsets (i - halfWidth + 1 -
    // r x divisor / outputRate) for tap i, one row per remainder. Otherwise kPhases + 1 rows at
    // fractions p / kPhases.
    std::vector<float> m_table;
    // Planar history of each channel; entry j holds input frame j - (halfWidth - 1) counted from
    // the frame the history was last cut at (frames before the first are silence).
    std::vector<float> m_history[2];
    std::vector<float> m_coefficients;
    // Input frame under the next output frame (as an index into the history) and the fraction
    // past it, in units of 1 / outputRate.
    int64_t m_position { 0 };
    int64_t m_remainder { 0 };
    // Frames taken in and given out since the start or the last reset.
    int64_t m_inputFrames { 0 };
    int64_t m_outputFrames { 0 };
};

} // namespace glimt::sound
