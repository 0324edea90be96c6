#include "media/sound/SampleRateConverter.h"

#include "media/sound/internal/KaiserWindow.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace glimt::sound {

namespace {

constexpr double kBeta = 9.5;
// The pass band ends a little below the lower Nyquist rate so that the window's transition band
// stays mostly below it.
constexpr double kPassBand = 0.95;
constexpr int32_t kMaxRate = 384000;
// History kept before its consumed head is cut away.
constexpr int64_t kCompactAfter = 4096;
constexpr int32_t kLanes = 8;

// One output sample: the taps over the history from the filter's first frame. The lanes are
// summed apart and added at the end, so that the compiler may run them side by side.
float filterAt(const float* coefficients, const float* history, int32_t taps)
{
    float sums[kLanes] = {};
    for (int32_t i = 0; i < taps; i += kLanes) {
        for (int k = 0; k < kLanes; ++k)
            sums[k] += coefficients[i + k] * history[i + k];
    }
    float sum = 0;
    for (float lane : sums)
        sum += lane;
    return sum;
}

// Rounded half away from zero by hand: the library's rounding is a call on the baseline
// instruction set.
int16_t saturatedSample(float value)
{
    float clamped = std::clamp(value, -32768.0f, 32767.0f);
    return int16_t(clamped < 0 ? clamped - 0.5f : clamped + 0.5f);
}

} // namespace

SampleRateConverter::SampleRateConverter(int32_t channels, int32_t inputRate, int32_t outputRate)
    : m_channels(std::clamp(channels, 1, 2))
    , m_inputRate(std::clamp(inputRate, 1, kMaxRate))
    , m_outputRate(std::clamp(outputRate, 1, kMaxRate))
{
    // The cut-off as a fraction of the input's Nyquist rate; the sinc's zero crossings spread out
    // by its inverse, and so does the window.
    double band = std::clamp(double(m_outputRate) / double(m_inputRate), 1.0 / kMaxDecimation, 1.0);
    double cutoff = kPassBand * band;
    m_halfWidth = int32_t(std::ceil(kZeroCrossings / cutoff));
    m_taps = (2 * m_halfWidth + kLanes - 1) / kLanes * kLanes;
    m_divisor = std::gcd(m_inputRate, m_outputRate);
    int64_t positions = m_outputRate / m_divisor;
    m_exactPhases = positions <= kMaxExactPhases;
    m_stepWhole = m_inputRate / m_outputRate;
    m_stepFraction = m_inputRate % m_outputRate;
    m_phasesPerRemainder = double(kPhases) / double(m_outputRate);
    m_rows = positions;
    m_rowStep = m_stepFraction / m_divisor;
    int64_t rows = m_exactPhases ? positions : kPhases + 1;
    m_table.assign(size_t(rows) * size_t(m_taps), 0.0f);
    for (int64_t r = 0; r < rows; ++r) {
        double fraction = m_exactPhases ? double(r) / double(positions) : double(r) / kPhases;
        fillRow(m_table.data() + size_t(r) * size_t(m_taps), fraction, cutoff);
    }
    m_coefficients.assign(size_t(m_taps), 0.0f);
    reset();
}

// The filter for an output frame lying fraction of the way from the input frame under it to the
// next; each row passes a constant unchanged.
void SampleRateConverter::fillRow(float* row, double fraction, double cutoff) const
{
    std::vector<double> taps(size_t(2 * m_halfWidth));
    double sum = 0;
    for (int32_t i = 0; i < 2 * m_halfWidth; ++i) {
        double offset = i - m_halfWidth + 1 - fraction;
        double x = M_PI * cutoff * offset;
        double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
        taps[size_t(i)] = std::fabs(offset) >= m_halfWidth ? 0.0 : sinc * kaiserWindow(offset, m_halfWidth, kBeta);
        sum += taps[size_t(i)];
    }
    for (int32_t i = 0; i < 2 * m_halfWidth; ++i)
        row[i] = float(taps[size_t(i)] / sum);
}

const float* SampleRateConverter::coefficientsAt()
{
    if (m_exactPhases)
        return m_table.data() + size_t(m_row) * size_t(m_taps);
    double scaled = double(m_remainder) * m_phasesPerRemainder;
    int64_t phase = std::min(int64_t(scaled), int64_t(kPhases - 1));
    float weight = float(scaled - double(phase));
    const float* lower = m_table.data() + size_t(phase) * size_t(m_taps);
    const float* upper = lower + m_taps;
    for (int32_t i = 0; i < m_taps; ++i)
        m_coefficients[size_t(i)] = lower[i] + weight * (upper[i] - lower[i]);
    return m_coefficients.data();
}

void SampleRateConverter::reset()
{
    for (int c = 0; c < 2; ++c)
        m_history[c].assign(c < m_channels ? size_t(m_halfWidth - 1) : 0, 0.0f);
    m_position = 0;
    m_remainder = 0;
    m_row = 0;
    m_inputFrames = 0;
    m_outputFrames = 0;
}

void SampleRateConverter::convert(const int16_t* input, int32_t frames, std::vector<int16_t>& output)
{
    if (frames <= 0)
        return;
    for (int c = 0; c < m_channels; ++c) {
        std::vector<float>& history = m_history[c];
        size_t start = history.size();
        history.resize(start + size_t(frames));
        for (int32_t i = 0; i < frames; ++i)
            history[start + size_t(i)] = float(input[size_t(i) * size_t(m_channels) + size_t(c)]);
    }
    m_inputFrames += frames;
    produce(output, false);
}

void SampleRateConverter::finish(std::vector<int16_t>& output)
{
    // Silence after the last frame fills the look-ahead of the last output frames (halfWidth
    // frames, and the padding taps read, with weight 0, past them).
    for (int c = 0; c < m_channels; ++c)
        m_history[c].resize(m_history[c].size() + size_t(m_taps - m_halfWidth), 0.0f);
    produce(output, true);
    reset();
}

void SampleRateConverter::produce(std::vector<int16_t>& output, bool ending)
{
    const int64_t available = int64_t(m_history[0].size()) - m_taps;
    if (m_position > available)
        return compact();
    // Room for every frame the history allows, trimmed to what was made at the end.
    int64_t most = ((available - m_position + 1) * m_outputRate) / m_inputRate + 1;
    size_t at = output.size();
    output.resize(at + size_t(most) * size_t(m_channels));
    int16_t* out = output.data() + at;
    const float* left = m_history[0].data();
    const float* right = m_channels == 2 ? m_history[1].data() : nullptr;
    while (m_position <= available) {
        // At the end only the frames that stand for a time inside the input are made.
        if (ending && m_outputFrames * m_inputRate >= m_inputFrames * m_outputRate)
            break;
        if (out == output.data() + output.size())
            break;
        const float* coefficients = coefficientsAt();
        out[0] = saturatedSample(filterAt(coefficients, left + m_position, m_taps));
        if (right)
            out[1] = saturatedSample(filterAt(coefficients, right + m_position, m_taps));
        out += m_channels;
        ++m_outputFrames;
        // Stepped without dividing: a division per frame costs more than the filter.
        m_position += m_stepWhole;
        m_remainder += m_stepFraction;
        m_row += m_rowStep;
        if (m_remainder >= m_outputRate) {
            m_remainder -= m_outputRate;
            m_row -= m_rows;
            ++m_position;
        }
    }
    output.resize(size_t(out - output.data()));
    compact();
}

void SampleRateConverter::compact()
{
    int64_t consumed = std::min(m_position, int64_t(m_history[0].size()));
    if (consumed < kCompactAfter)
        return;
    for (int c = 0; c < m_channels; ++c)
        m_history[c].erase(m_history[c].begin(), m_history[c].begin() + consumed);
    m_position -= consumed;
}

} // namespace glimt::sound
