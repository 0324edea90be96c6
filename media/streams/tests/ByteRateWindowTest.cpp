#include "media/streams/ByteRateWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace media {
namespace {

// Bytes added at given times (or the sender's pause, 31, and resume, 32), then the rate and
// peak read at a time.
TEST(ByteRateWindow, RatesAreThoseOfWindowsOfASecondOrMore)
{
    struct Step {
        uint64_t bytes;
        uint32_t atMs;
        int mark { 0 };
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint32_t readAtMs;
        double rate;
        double peak;
        uint64_t total;
    };
    const Case cases[] = {
        { "nothing yet", {}, 5000, 0, 0, 0 },
        { "a window still short", { { 500, 100 }, { 500, 600 } }, 900, 0, 0, 1000 },
        { "a window of a second, read at its end", { { 500, 100 }, { 500, 600 } }, 1100, 1000, 1000, 1000 },
        { "a window of two seconds", { { 4000, 0 } }, 2000, 2000, 2000, 4000 },
        // The first window (3000 bytes over 1.5 s) closes at 1500 ms; the second is short.
        { "a closed window and a short one", { { 3000, 0 }, { 100, 1500 } }, 1600, 2000, 2000, 3100 },
        // A quiet second window: its rate falls, the peak stays.
        { "a quiet window after a busy one", { { 3000, 0 }, { 100, 1000 } }, 3000, 50, 3000, 3100 },
        { "a clock that wraps", { { 1000, 0xffffff00u }, { 0, 0x2e8 } }, 0x2e8, 1000, 1000, 1000 },
        // 1000 bytes over a second of sending around three paused seconds.
        { "a pause left out", { { 500, 0 }, { 0, 500, 31 }, { 0, 3500, 32 }, { 500, 3900 } }, 4000, 1000, 1000, 1000 },
        { "a second pause and a lone resume change nothing",
            { { 0, 200, 32 }, { 500, 0 }, { 0, 500, 31 }, { 0, 1500, 31 }, { 0, 3500, 32 }, { 0, 3600, 32 }, { 500, 3900 } }, 4000, 1000,
            1000, 1000 },
        { "a pause before the first bytes", { { 0, 0, 31 }, { 0, 5000, 32 }, { 1000, 5000 } }, 6000, 1000, 1000, 1000 },
        // 1500 bytes over the second of sending from 0 to 500 and from 3000 to 3500.
        { "bytes that arrive during a pause", { { 1000, 0 }, { 0, 500, 31 }, { 500, 2000 }, { 0, 3000, 32 }, { 0, 3500 } }, 3600, 1500,
            1500, 1500 },
    };
    for (const Case& c : cases) {
        ByteRateWindow window;
        for (const Step& step : c.steps) {
            if (step.mark == 31)
                window.pause(step.atMs);
            else if (step.mark == 32)
                window.resume(step.atMs);
            else
                window.add(step.bytes, step.atMs);
        }
        EXPECT_DOUBLE_EQ(window.bytesPerSecond(c.readAtMs), c.rate) << c.what;
        EXPECT_DOUBLE_EQ(window.peakBytesPerSecond(c.readAtMs), c.peak) << c.what;
        EXPECT_EQ(window.total(), c.total) << c.what;
    }
}

} // namespace
} // namespace media
