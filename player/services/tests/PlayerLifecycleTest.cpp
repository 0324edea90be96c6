/*
 * Drives PlayerLifecycle through pausing, throttling and media activity, and compares the exact
 * sequence of host calls it causes. The fake host turns callbacks and log lines into one list of
 * events, so their relative order is checked too. State carries over within a test, so the steps
 * can't be reordered freely. The last test covers the stack of finished sounds and the parsing of
 * boolean text, which need no host events.
 */
#include "player/services/PlayerLifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace player::services;

namespace {

class RecordingLifecycleHost : public LifecycleHost {
public:
    void broadcastThrottle(const char* state, double frameRate) override
    {
        // The rate is cut to a whole number, so 30.0 logs as 30 and not as 30.000000.
        log(std::string(state) + "@" + std::to_string(static_cast<int>(frameRate)));
    }
    void stopFrameTimer() override { log("stop"); }
    // The second argument isn't logged, so no expectation here depends on it.
    void startFrameTimer(int period, int) override { log("start" + std::to_string(period)); }
    void resetFrameClock() override { log("clock"); }
    void log(const std::string& line) override { events.push_back(line); }
    std::string rootURL() const override { return "http://host/dir/movie.swz"; }
    double rootFrameRate() const override { return 30; }
    int32_t rootMillisecondsPerFrame() const override { return msPerFrame; }
    // Joins the events with commas and forgets them. Log lines keep their own line ending, which
    // is why a comma follows \r\n in the expected texts.
    std::string take()
    {
        std::string text;
        for (const std::string& e : events)
            text += (text.empty() ? "" : ",") + e;
        events.clear();
        return text;
    }

    std::vector<std::string> events;
    int32_t msPerFrame { 33 };
};

} // namespace

TEST(ServicesLifecycle, PauseResumeAndThrottle)
{
    RecordingLifecycleHost host;
    PlayerLifecycle life(host, 33);
    life.resumeFromBackground(); // nothing to resume
    EXPECT_EQ(host.take(), "");
    life.setTimerRunning(true);
    // The second pause broadcasts and logs again, but the timer is stopped only by the first.
    life.pauseForBackground();
    life.pauseForBackground();
    EXPECT_EQ(host.take(), "pause@0,stop,Player paused [movie.swz]\r\n,pause@0,Player paused [movie.swz]\r\n");
    life.resumeFromBackground(); // one resume undoes any number of pauses
    EXPECT_FALSE(life.paused());
    EXPECT_EQ(host.take(), "clock,Player resumed [movie.swz]\r\n,resume@30");

    // Entering twice causes one set of events. The timer period matches the throttled rate: 1000
    // ms / 4 frames = 250 ms. Leaving goes back to the 33 ms given to the constructor and to the
    // root's rate of 30.
    life.enterThrottle();
    life.enterThrottle();
    EXPECT_EQ(host.take(), "throttle@4,stop,start250");
    life.leaveThrottle();
    EXPECT_EQ(host.take(), "stop,start33,resume@30");
}

TEST(ServicesLifecycle, ActivityCounting)
{
    RecordingLifecycleHost host;
    PlayerLifecycle life(host, 33);
    life.setVideoActive(false);
    EXPECT_EQ(life.videoActivity(), 0); // never below 0
    life.setVideoActive(true);
    EXPECT_EQ(host.take(), "stop,clock"); // 33 ms per frame: the clock restarts for video
    life.setVideoActive(false);
    EXPECT_EQ(host.take(), "stop,clock");
    // With 16 ms per frame, video starting and stopping leaves the timer and clock alone. The two
    // values tried, 33 and 16, don't tell where the boundary lies.
    host.msPerFrame = 16;
    life.setVideoActive(true);
    life.setVideoActive(false);
    EXPECT_EQ(host.take(), "");

    // The last audio stopping while off screen throttles; audio starting again leaves the throttle.
    life.setOffscreen(true);
    // The count goes 1, 0, 1. Only the fall to 0 throttles, and the last start ends the throttle.
    life.setAudioActive(true);
    life.setAudioActive(false);
    EXPECT_TRUE(life.throttled());
    life.setAudioActive(true);
    EXPECT_FALSE(life.throttled());
    EXPECT_EQ(life.audioActivity(), 1);
}

TEST(ServicesLifecycle, FinishedSoundsAndBooleanText)
{
    RecordingLifecycleHost host;
    PlayerLifecycle life(host, 33);
    // The same addresses come back, last in first out, and null once the stack is empty.
    FinishedSound a, b;
    life.pushFinishedSound(&a);
    life.pushFinishedSound(&b);
    EXPECT_EQ(life.popFinishedSound(), &b);
    EXPECT_EQ(life.popFinishedSound(), &a);
    EXPECT_EQ(life.popFinishedSound(), nullptr);

    // Numbers are true when not zero, so 0.5 is true. Words may have capitals but must match
    // whole: truex is false.
    const std::pair<const char*, bool> texts[] = { { "1", true }, { "0", false }, { "0.5", true }, { "TRUE", true },
        { "Yes", true }, { "no", false }, { "", false }, { "truex", false } };
    for (const auto& t : texts)
        EXPECT_EQ(parseBooleanText(t.first), t.second) << t.first;
}
