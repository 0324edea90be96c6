#pragma once

// How irregularly timestamped media messages arrive, as a buffering target in milliseconds: the
// spread of arrival delays over each window of 10000 units of media, weighted towards the newest
// of the last fifteen windows and bounded to 120..3000 ms. The live media receive path feeds it
// one sample per message and pauses it while the flow stops.

#include <cstdint>

namespace netconn {

class JitterEstimator {
public:
    static constexpr int kWindowCount = 16;

    JitterEstimator() { reset(); }

    void reset();
    // Empties the window being filled.
    void restartWindow();
    // Keeps the current run's spread and starts a new run in the same window.
    void pause();
    // One message: its timestamp and the media it carries, at the player time now.
    void sample(uint32_t timestamp, int32_t amount, uint32_t now);
    uint32_t estimate() const;

private:
    struct Window {
        double first;
        double last;
        double accumulated;
    };

    static void clear(Window&);

    int32_t m_current { 0 };
    int32_t m_amount { 0 };
    int32_t m_windowAmount { 10000 };
    int32_t m_resetMinimum { 0 };
    int32_t m_minimum { 120 };
    int32_t m_maximum { 3000 };
    Window m_windows[kWindowCount] {};
};

} // namespace netconn
