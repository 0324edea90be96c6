#include "net/connections/rtmp/JitterEstimator.h"

#include <algorithm>
#include <limits>

namespace netconn {

namespace {

constexpr double kNoDelay = std::numeric_limits<double>::infinity();
// Fibonacci weights, oldest closed window first: the newest counts most.
constexpr double kWeights[JitterEstimator::kWindowCount - 1]
    = { 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987 };
constexpr double kWeightSum = 2582;

} // namespace

void JitterEstimator::clear(Window& window)
{
    window.first = kNoDelay;
    window.last = 0;
    window.accumulated = 0;
}

void JitterEstimator::reset()
{
    m_current = 0;
    m_amount = 0;
    for (Window& window : m_windows)
        clear(window);
    m_resetMinimum = m_minimum;
}

void JitterEstimator::restartWindow()
{
    m_amount = 0;
    clear(m_windows[m_current]);
}

void JitterEstimator::pause()
{
    Window& window = m_windows[m_current];
    if (window.first != kNoDelay)
        window.accumulated += window.last - window.first;
    window.last = 0;
    window.first = kNoDelay;
}

void JitterEstimator::sample(uint32_t timestamp, int32_t amount, uint32_t now)
{
    // Only differences of delays count; the constant keeps every delay positive.
    double delay = double(int64_t(now) - int64_t(timestamp)) + 4294967295.0;
    Window& window = m_windows[m_current];
    if (window.first == kNoDelay) {
        window.first = delay;
        window.last = delay;
    } else {
        window.last = std::max(window.last, delay);
        if (window.last - window.first + window.accumulated > 2147483647.0)
            restartWindow();
    }
    m_amount += amount;
    if (m_amount > m_windowAmount) {
        m_current = (m_current + 1) % kWindowCount;
        restartWindow();
    }
}

uint32_t JitterEstimator::estimate() const
{
    double sum = 0;
    for (int i = 1; i < kWindowCount; ++i) {
        const Window& window = m_windows[(m_current + i) % kWindowCount];
        double spread = window.first == kNoDelay
            ? m_minimum
            : std::max(window.last - window.first + window.accumulated, double(m_minimum));
        sum += kWeights[i - 1] * spread;
    }
    // Bounded before the conversion: spreads kept over many pauses may pass what 32 bits hold.
    double target = std::clamp(sum / kWeightSum, double(m_minimum), double(m_maximum));
    return uint32_t(target);
}

} // namespace netconn
