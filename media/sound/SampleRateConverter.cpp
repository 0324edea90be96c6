#include "media/sound/SampleRateConverter.h"

#include "media/sound/internal/KaiserWindow.h"

#include <algorithm>
#include <cmath>

namespace glimt::sound {

namespace {

constexpr double kBeta = 9.5;
// The pass band ends a little below the lower Nyquist rate so that the window's transition band
// stays mostly below it.
constexpr double kPassBand = 0.95;
constexpr int32_t kMaxRate = 384000;
// History kept before its consumed head is cut away.
constexpr int64_t kCompactAfter = 4096;

int16_t saturatedSample(float value)
{
    float rounded = std::nearbyint(value);
    return int16_t(std::clamp(rounded, -32768.0f, 32767.0f));
}

} // namespace

SampleRateConverter::SampleRateConverter(int32_t channels, int32_t inputRate, int32_t outputRate)
    : m_channels(std::clamp(channels, 1, 2))
    , m_inputRate(std::clamp(inputRate, 1, kMaxRate))
    , m_outputRate(std::clamp(outputRate, 1, kMaxRate))
{
    // The cut-off as a fraction of the input's Nyquist rate; the sinc's zero crossings spread out
    // by its inverse, and so does the window.
    double cutoff = kPassBand * std::min(1.0, double(m_outputRate) / double(m_inputRate));
    m_halfWidth = int32_t(std::ceil(kZeroCrossings / cutoff));
    m_taps = 2 * m_halfWidth;
    m_table.resize(size_t(kPhases + 1) * size_t(m_taps));
    std::vector<double> row(static_cast<size_t>(m_taps));
    for (int p = 0; p <= kPhases; ++p) {
        double sum = 0;
        for (int32_t i = 0; i < m_taps; ++i) {
            double offset = i - m_halfWidth + 1 - double(p) / kPhases;
            double x = M_PI * cutoff * offset;
            double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
            row[size_t(i)] = std::fabs(offset) >= m_halfWidth ? 0.0 : sinc * kaiserWindow(offset, m_halfWidth, kBeta);
            sum += row[size_t(i)];
        }
        // Each phase passes a constant unchanged.
        for (int32_t i = 0; i < m_taps; ++i)
            m_table[size_t(p) * size_t(m_taps) + size_t(i)] = float(row[size_t(i)] / sum);
    }
    m_coefficients.resize(size_t(m_taps));
    reset();
}

void SampleRateConverter::reset()
{
    for (int c = 0; c < 2; ++c)
        m_history[c].assign(c < m_channels ? size_t(m_halfWidth - 1) : 0, 0.0f);
    m_position = 0;
    m_remainder = 0;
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
    // Silence after the last frame fills the look-ahead of the last output frames.
    for (int c = 0; c < m_channels; ++c)
        m_history[c].resize(m_history[c].size() + size_t(m_halfWidth), 0.0f);
    produce(output, true);
    reset();
}

void SampleRateConverter::produce(std::vector<int16_t>& output, bool ending)
{
    const size_t available = m_history[0].size();
    const float* left = m_history[0].data();
    const float* right = m_channels == 2 ? m_history[1].data() : nullptr;
    float* coefficients = m_coefficients.data();
    while (m_position + m_taps <= int64_t(available)) {
        // At the end only the frames that stand for a time inside the input are made.
        if (ending && m_outputFrames * m_inputRate >= m_inputFrames * m_outputRate)
            break;
        int64_t scaled = m_remainder * kPhases;
        int64_t phase = scaled / m_outputRate;
        float weight = float(scaled - phase * m_outputRate) / float(m_outputRate);
        const float* lower = m_table.data() + size_t(phase) * size_t(m_taps);
        const float* upper = lower + m_taps;
        for (int32_t i = 0; i < m_taps; ++i)
            coefficients[i] = lower[i] + weight * (upper[i] - lower[i]);
        const float* l = left + m_position;
        if (right) {
            const float* r = right + m_position;
            float sumLeft = 0;
            float sumRight = 0;
            for (int32_t i = 0; i < m_taps; ++i) {
                sumLeft += coefficients[i] * l[i];
                sumRight += coefficients[i] * r[i];
            }
            output.push_back(saturatedSample(sumLeft));
            output.push_back(saturatedSample(sumRight));
        } else {
            float sum = 0;
            for (int32_t i = 0; i < m_taps; ++i)
                sum += coefficients[i] * l[i];
            output.push_back(saturatedSample(sum));
        }
        ++m_outputFrames;
        m_remainder += m_inputRate;
        m_position += m_remainder / m_outputRate;
        m_remainder %= m_outputRate;
    }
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
