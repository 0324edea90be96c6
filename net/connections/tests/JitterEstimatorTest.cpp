#include "net/connections/rtmp/JitterEstimator.h"

#include <gtest/gtest.h>

#include <vector>

namespace netconn {
namespace {

// A sample arriving delay ms after its timestamp.
struct Arrival {
    uint32_t timestamp;
    uint32_t delay;
    int32_t amount;
};

// Feeds arrivals, each at its timestamp plus its delay.
void feedWindow(JitterEstimator& estimator, const std::vector<Arrival>& arrivals)
{
    for (const Arrival& a : arrivals)
        estimator.sample(a.timestamp, a.amount, a.timestamp + a.delay);
}

TEST(JitterEstimator, EstimatesFromTheSpreadOfDelays)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Arrival>> windows;
        uint32_t estimate;
    };
    const Case cases[] = {
        { "no samples", {}, 120 },
        { "equal delays", { { { 0, 50, 5000 }, { 40, 50, 5000 }, { 80, 50, 1 } } }, 120 },
        { "a spread of 5000 in the newest closed window", { { { 0, 0, 5000 }, { 40, 5000, 5001 } } }, 1985 },
        { "a spread of 1000 in the newest closed window", { { { 0, 0, 5000 }, { 40, 1000, 5001 } } },
            (987 * 1000 + 1595 * 120) / 2582 },
        { "a timestamp ahead of the clock", { { { 100, 0, 5000 }, { 140, uint32_t(-40), 5001 } } }, 120 },
        { "spreads above 3000 everywhere",
            std::vector<std::vector<Arrival>>(16, std::vector<Arrival> { { 0, 0, 5000 }, { 40, 9000, 5001 } }), 3000 },
    };
    for (const Case& c : cases) {
        JitterEstimator estimator;
        for (const auto& window : c.windows)
            feedWindow(estimator, window);
        EXPECT_EQ(estimator.estimate(), c.estimate) << c.name;
    }
}

TEST(JitterEstimator, PausesKeepTheSpreadOfEarlierRuns)
{
    JitterEstimator estimator;
    estimator.pause();
    EXPECT_EQ(estimator.estimate(), 120u) << "a pause without samples changes nothing";

    // Two runs of 600 ms spread each in one window: 1200 once the window closes.
    estimator.sample(0, 100, 0);
    estimator.sample(40, 100, 640);
    estimator.pause();
    estimator.sample(5000, 100, 9000);
    estimator.sample(5040, 100, 9640);
    estimator.sample(5080, 10000, 9080);
    EXPECT_EQ(estimator.estimate(), (987 * 1200 + 1595 * 120) / 2582);

    estimator.reset();
    EXPECT_EQ(estimator.estimate(), 120u);
}

} // namespace
} // namespace netconn
