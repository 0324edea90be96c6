/*
 * Checks the colour transforms and the tween that drives animated values. The tween reaches the
 * outside through four hooks: it writes values, reports events, reads a clock and attaches to or
 * detaches from the ticks. The tests replace these with a recorder and call onTick by hand, so
 * each frame and each moment is chosen exactly. Tweens run either by counting ticks or by the
 * clock, and the two end differently.
 */
#include "app/Interface/model/Motion.h"

#include <gtest/gtest.h>

#include <vector>

namespace lab {
namespace {

TEST(Tint, TintBrightnessAndInterpolation)
{
    Tint tint;
    // Half the tint leaves half the original colour and adds half of each channel: 255 * 0.5 =
    // 127.5, rounded to 128.
    tint.setTint(0xFF8000, 0.5);
    EXPECT_EQ(tint.values.redMultiplier, 0.5);
    EXPECT_EQ(tint.values.redOffset, 128);
    EXPECT_EQ(tint.values.greenOffset, 64);
    EXPECT_EQ(tint.values.blueOffset, 0);
    // An amount of 0 must also clear the offsets left by the tint before.
    tint.setTint(0x123456, 0);
    EXPECT_EQ(tint.values.redMultiplier, 1);
    EXPECT_EQ(tint.values.blueOffset, 0);

    Tint bright;
    bright.setBrightness(2);
    EXPECT_EQ(bright.values.redMultiplier, 0);
    EXPECT_EQ(bright.values.redOffset, 255);
    bright.setBrightness(-0.25);
    EXPECT_EQ(bright.values.greenMultiplier, 0.75);
    EXPECT_EQ(bright.values.greenOffset, 0);
    EXPECT_EQ(bright.brightness(), -0.25);
    bright.setBrightness(0.5);
    EXPECT_EQ(bright.brightness(), 0.5);

    // Either order of the two tint setters gives the full blue tint.
    Tint a, b;
    // Each setter has to recompute from the value the other one stored, or the first call would be
    // lost.
    a.setTintMultiplier(1);
    a.setTintColor(255);
    b.setTintColor(255);
    b.setTintMultiplier(1);
    EXPECT_EQ(a.values.blueOffset, 255);
    EXPECT_EQ(b.values.blueOffset, 255);
    EXPECT_EQ(a.values.redMultiplier, 0);

    // Each byte is mixed by itself, alpha included, and 127.5 is cut to 0x7F, not rounded up as in
    // setTint.
    EXPECT_EQ(Tint::interpolateColor(0xFF000000, 0x00FFFFFF, 0.5), 0x7F7F7F7Fu);
    ColorValues mixed = Tint::interpolateTransform(ColorValues {}, ColorValues { 0, 0, 0, 0, 100, 100, 100, 100 }, 0.25);
    EXPECT_EQ(mixed.redMultiplier, 0.75);
    EXPECT_EQ(mixed.alphaOffset, 25);
    EXPECT_EQ(toUint32(-1), 4294967295u);
    EXPECT_EQ(toUint32(NAN), 0u);
}

// The hooks capture this object's address, so it must outlive its tween and stay in place.
struct Recorded {
    std::vector<double> writes;
    std::vector<std::string> events;
    double clock = 0;
    bool attached = false;

    TweenMotion::Hooks hooks()
    {
        // Indexed by the event's number, so the order must match the enumerators of
        // TweenMotion::Event.
        static const char* names[] = { "start", "stop", "finish", "change", "resume", "loop" };
        return { [this](double v) { writes.push_back(v); },
            [this](TweenMotion::Event e, double, double) { events.push_back(names[int(e)]); },
            [this] { return clock; }, [this](bool on) { attached = on; } };
    }
};

TEST(TweenMotion, TickModeRunsItsFramesThenStopsAndFinishes)
{
    Recorded r;
    TweenMotion tween(r.hooks(), true, Easing::none, 0, 10, 2, false);
    // Construction already writes the begin value twice, hence the clearing before the ticks are
    // counted.
    EXPECT_EQ(r.writes, (std::vector<double> { 0, 0 }));
    EXPECT_TRUE(r.attached);
    r.writes.clear();
    r.events.clear();
    tween.onTick();
    tween.onTick();
    EXPECT_EQ(r.writes, (std::vector<double> { 5, 10 }));
    // In tick mode the end value comes on the second tick, and it takes one more, with no change
    // event, to stop and finish.
    tween.onTick();
    EXPECT_EQ(r.events, (std::vector<std::string> { "change", "change", "stop", "finish" }));
    EXPECT_FALSE(tween.isPlaying);
    EXPECT_FALSE(r.attached);

    // Back to the old begin over the time the run reached.
    tween.yoyo();
    tween.onTick();
    EXPECT_EQ(r.writes.back(), 5);
    EXPECT_EQ(tween.duration(), 2);
}

TEST(TweenMotion, SecondsModeOnAFakeClock)
{
    Recorded r;
    r.clock = 1000;
    TweenMotion tween(r.hooks(), true, Easing::regularOut, 0, 100, 0.5, true);
    r.writes.clear();
    r.events.clear();
    // The clock is in milliseconds and the duration in seconds: 250 of 500 is half way, and 1 -
    // 0.5 * 0.5 gives 75.
    r.clock = 1250;
    tween.onTick();
    EXPECT_DOUBLE_EQ(r.writes.back(), 75); // half way, easing out
    r.clock = 1700;
    tween.onTick();
    // The first tick past the end writes the end value, then stops and finishes.
    EXPECT_EQ(r.writes.back(), 100);
    EXPECT_EQ(r.events, (std::vector<std::string> { "change", "change", "stop", "finish" }));
    tween.prevFrame(); // no effect in seconds mode
    EXPECT_EQ(tween.time(), 0.5);
}

TEST(TweenMotion, EdgesOfTheStepping)
{
    Recorded r;
    // Built with false as the second argument, the tween writes nothing, neither now nor on a
    // tick.
    TweenMotion empty(r.hooks(), false, Easing::none, 0, 10, 4, false);
    empty.onTick();
    EXPECT_TRUE(r.writes.empty());
    EXPECT_TRUE(std::isnan(empty.position()) == false);

    Recorded s;
    TweenMotion tween(s.hooks(), true, Easing::none, 0, 10, 4, false);
    s.writes.clear();
    tween.setTime(-5);
    EXPECT_EQ(s.writes, (std::vector<double> { 0, 0 }));
    // Jumping to the end writes 10 but does not stop the tween.
    tween.fforward();
    EXPECT_EQ(s.writes.back(), 10);
    EXPECT_TRUE(tween.isPlaying);

    Recorded l;
    TweenMotion loop(l.hooks(), true, Easing::none, 0, 10, 2, false);
    loop.looping = true;
    loop.onTick();
    loop.onTick();
    l.events.clear();
    // The third tick would reach time 3; looping takes off the duration of 2, leaving 1, with no
    // stop or finish.
    loop.onTick();
    EXPECT_EQ(l.events, (std::vector<std::string> { "change", "change", "loop" }));
    EXPECT_EQ(loop.time(), 1);

    // With duration 0 the tween never ends and holds its begin value.
    TweenMotion never(l.hooks(), true, Easing::none, 3, 10, 0, false);
    for (int i = 0; i < 5; ++i)
        never.onTick();
    EXPECT_TRUE(never.isPlaying);
    EXPECT_EQ(never.position(), 3);

    EXPECT_EQ(Easing::regularInOut(1, 0, 10, 2), 5);
    EXPECT_EQ(Easing::regularIn(1, 0, 10, 2), 2.5);
}

} // namespace
} // namespace lab
