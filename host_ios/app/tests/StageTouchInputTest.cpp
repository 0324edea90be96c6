/*
 * Feeds hand-made finger samples and window events to the touch input and the router, and compares
 * what comes out with expected lines of text. Recorder puts mouse, touch, gesture and key
 * callbacks into one list, so a test checks their order across streams as well as their content.
 * ManualTimers is the clock: a test moves it forward itself, so hover and tap delays pass without
 * waiting. TouchHarness joins these and halves positions, so a finger at 20,40 shows up as 10,20,
 * while swipe and pan distances stay in the finger's own points.
 */
#include "host_ios/app/StageInputRouter.h"
#include "host_ios/app/StageTouchInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace hostios;

namespace {

// Time stands still until advance() is called. Ids count up from 0 and are not reused, so 0 is a
// valid timer and a late cancel cannot hit a newer one.
struct ManualTimers : InputTimers {
    double now { 0 };
    int next { 0 };
    std::map<int, std::pair<double, std::function<void()>>> pending;
    int schedule(double seconds, std::function<void()> f) override
    {
        // Stored as an absolute time, so several advance() calls add up: 0.5 and then 0.25 reach a
        // timer set for 0.75.
        pending[next] = { now + seconds, std::move(f) };
        return next++;
    }
    void cancel(int timer) override { pending.erase(timer); }
    void advance(double seconds)
    {
        // The clock moves first, so a callback that reads it sees the end of the step, not its own
        // due time. Due timers run in id order, the order in which they were scheduled.
        now += seconds;
        for (auto it = pending.begin(); it != pending.end();) {
            // The slack absorbs rounding: a timer due at 0.1 + 0.2, held as 0.30000000000000004,
            // still fires when the clock reads 0.3.
            if (it->second.first <= now + 1e-9) {
                // Taken out and erased before the call, so a callback may schedule again, and
                // cancelling its own id finds nothing.
                auto f = std::move(it->second.second);
                it = pending.erase(it);
                f();
            } else {
                ++it;
            }
        }
    }
};

// Records the streams as short lines: "down 10,20", "touch 0 3", "gestureSwipe 8 1,0".
struct Recorder : StageInputSink {
    std::vector<std::string> events;
    // Kept whole, because the text lines hold just the type and phase; offsets, velocity and
    // position are checked here.
    std::vector<GestureEvent> gestures;
    // The answer given for each finger asked about. With false the press goes out at once; with
    // true it waits for the hover decision.
    bool mayHover { false };
    // The cast cuts fractions off, so 10.9 prints as 10.
    static std::string at(ViewPoint p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
    void mouse(MouseKind kind, ViewPoint p) override
    {
        events.push_back(std::string(kind == MouseDown ? "down " : kind == MouseUp ? "up " : "move ") + at(p));
    }
    void doubleClick(ViewPoint p) override { events.push_back("double " + at(p)); }
    void touch(const TouchEventData& t) override
    {
        events.push_back("touch " + std::to_string(t.id) + " " + std::to_string(t.stage) + (t.primaryPoint ? " primary" : ""));
    }
    void gesture(const GestureEvent& g) override
    {
        gestures.push_back(g);
        events.push_back(g.type + " " + std::to_string(g.phase));
    }
    bool touchMayHover(int64_t) override { return mayHover; }
    void key(bool down, int code, bool shift, bool, bool) override
    {
        events.push_back(std::string(down ? "key down " : "key up ") + char(code) + (shift ? " shift" : ""));
    }
    void text(const std::string& t) override { events.push_back("text " + t); }
    void composition(const std::string& t, int cursor, int length) override
    {
        events.push_back("composition " + t + " " + std::to_string(cursor) + "+" + std::to_string(length));
    }
    void touchDidHover(int64_t key) override { events.push_back("hover " + std::to_string(key)); }
    // Matches the start of a line and keeps the order: "gesture" picks up each gesture type, while
    // "down" does not match "key down q".
    std::vector<std::string> named(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.starts_with(prefix))
                out.push_back(e);
        }
        return out;
    }
};

// The sink and the timers must stay above the input: members are built in order of declaration,
// and the input is handed both.
struct TouchHarness {
    Recorder sink;
    ManualTimers timers;
    StageTouchInput input { sink, timers, [](ViewPoint p) { return ViewPoint { p.x / 2, p.y / 2 }; },
        [] { return uint64_t(1000); }, 480 };
    // Stamped with the clock as it stands at the call, so advance the timers before building the
    // sample.
    TouchSample at(int64_t key, double x, double y) { return { key, { x, y }, timers.now, 1 }; }
};

} // namespace

TEST(StageTouchInput, MouseFingerWithAndWithoutHover)
{
    TouchHarness plain;
    plain.input.touchesBegan({ plain.at(1, 20, 40) });
    plain.input.touchesEnded({ plain.at(1, 20, 40) });
    EXPECT_EQ(plain.sink.events, (std::vector<std::string> { "down 10,20", "touch 0 3 primary", "up 10,20", "touch 0 4 primary" }));

    // A tap lifted before the hover decision sends press and release at lift time.
    TouchHarness early;
    early.sink.mayHover = true;
    early.input.touchesBegan({ early.at(1, 20, 40) });
    // The press is held back while the finger may still hover, but the touch begin is not, which
    // is why the touch line leads the list below.
    EXPECT_EQ(early.sink.named("down").size(), 0u);
    early.timers.advance(0.5);
    early.input.touchesEnded({ early.at(1, 20, 40) });
    EXPECT_EQ(early.sink.events, (std::vector<std::string> { "touch 0 3 primary", "down 10,20", "up 10,20", "touch 0 4 primary" }));

    // The hover timer fires: no press follows, the lift still releases.
    TouchHarness hover;
    hover.sink.mayHover = true;
    hover.input.touchesBegan({ hover.at(7, 20, 40) });
    hover.timers.advance(0.75);
    hover.input.touchesEnded({ hover.at(7, 20, 40) });
    // No press was sent, so no mouse release shows up either. The hover line carries the finger's
    // key, 7, while the touch lines carry the id 0.
    EXPECT_EQ(hover.sink.events, (std::vector<std::string> { "touch 0 3 primary", "hover 7", "touch 0 4 primary" }));

    TouchHarness twice;
    twice.input.touchesBegan({ twice.at(1, 20, 40) });
    TouchSample second = twice.at(1, 20, 40);
    // The double click comes from the tap count on the lifting sample; one press and lift is
    // enough here.
    second.tapCount = 2;
    twice.input.touchesEnded({ second });
    EXPECT_EQ(twice.sink.named("double"), std::vector<std::string> { "double 10,20" });
}

TEST(StageTouchInput, TwoFingerTapWindows)
{
    struct Case {
        double secondFingerAfter; // seconds after the first finger
        double secondLiftAfter;   // seconds after the first lift
        int taps;
    };
    const Case cases[] = {
        { 0.1, 0.2, 1 },
        { 0.1, 0.6, 0 }, // the lifts are too far apart
        { 0.1, 0.0, 1 }, // both lift together
    };
    for (const Case& c : cases) {
        TouchHarness h;
        h.input.touchesBegan({ h.at(1, 100, 100) });
        h.timers.advance(c.secondFingerAfter);
        h.input.touchesBegan({ h.at(2, 200, 300) });
        // Zero means one call carrying both fingers, not two calls at the same moment.
        if (c.secondLiftAfter == 0) {
            h.input.touchesEnded({ h.at(1, 100, 100), h.at(2, 200, 300) });
        } else {
            h.input.touchesEnded({ h.at(1, 100, 100) });
            h.timers.advance(c.secondLiftAfter);
            h.input.touchesEnded({ h.at(2, 200, 300) });
        }
        std::vector<std::string> taps = h.sink.named("gestureTwoFingerTap");
        // Stops the test on a wrong count, so the reads of the last gesture below have one to look
        // at.
        ASSERT_EQ(taps.size(), size_t(c.taps)) << c.secondFingerAfter << " " << c.secondLiftAfter;
        if (c.taps) {
            EXPECT_EQ(h.sink.events.back(), "gestureTwoFingerTap 8") << "after both touch ends";
            EXPECT_EQ(h.sink.gestures.back().x, 75); // midpoint 150,200 in movie pixels
            EXPECT_EQ(h.sink.gestures.back().y, 100);
            EXPECT_EQ(h.sink.gestures.back().transform, 0);
        }
    }
    // A single finger lifted inside the window is no tap.
    TouchHarness single;
    single.input.touchesBegan({ single.at(1, 100, 100) });
    single.input.touchesEnded({ single.at(1, 100, 100) });
    EXPECT_TRUE(single.sink.named("gesture").empty());
}

TEST(StageTouchInput, SwipeThresholds)
{
    struct Case {
        double dx, dy;
        float offsetX, offsetY;
        bool swipe;
    };
    // The rows sit on both edges: 64 along an axis with 32 across it is a swipe, 63.9 along or 33
    // across is not. The offset is a direction of length one, not a distance.
    const Case cases[] = {
        { 64, 32, 1, 0, true },
        { -64, 10, -1, 0, true },
        { 64, 33, 0, 0, false },
        { 63.9, 0, 0, 0, false },
        { 5, -80, 0, -1, true },
        { 40, 70, 0, 0, false }, // diagonal
    };
    for (const Case& c : cases) {
        TouchHarness h;
        h.input.touchesBegan({ h.at(1, 100, 100) });
        // Gives the swipe a duration to divide by: 64 points in 0.2 seconds is a velocity of 320.
        h.timers.advance(0.2);
        h.input.touchesMoved({ h.at(1, 100 + c.dx, 100 + c.dy) });
        std::vector<std::string> swipes = h.sink.named("gestureSwipe");
        ASSERT_EQ(swipes.size(), c.swipe ? 1u : 0u) << c.dx << "," << c.dy;
        if (!c.swipe)
            continue;
        const GestureEvent& g = h.sink.gestures.back();
        EXPECT_EQ(g.offsetX, c.offsetX);
        EXPECT_EQ(g.offsetY, c.offsetY);
        EXPECT_EQ(g.phase, kGestureAll);
        // The longer side alone counts and the sign is dropped: the row 5,-80 gives 80 / 0.2 =
        // 400.
        EXPECT_NEAR(g.velocity, std::max(std::fabs(c.dx), std::fabs(c.dy)) / 0.2, 1e-6);
        // Half of 100, where the finger landed. The point it moved to would give 82 in the first
        // row.
        EXPECT_EQ(g.x, 50);
        // One swipe per finger: moving on sends none.
        h.input.touchesMoved({ h.at(1, 100 + 2 * c.dx, 100 + 2 * c.dy) });
        EXPECT_EQ(h.sink.named("gestureSwipe").size(), 1u);
    }
}

TEST(StageTouchInput, TransformGestureThresholds)
{
    // Each row moves two fingers from their start points, then lifts them.
    struct Case {
        const char* name;
        ViewPoint a0, b0, a, b;
        const char* expected; // the gesture types begun, in order
    };
    // A turn about the midpoint of fingers 400 points apart moves each by more than 20.
    auto turned = [](double degrees, double sign) { return 200 + sign * 200 * std::tan(degrees * M_PI / 180); };
    const ViewPoint near0 { 100, 200 }, near1 { 300, 200 }, far0 { 0, 200 }, far1 { 400, 200 };
    // Pan is what remains when a finger has passed 20 points but neither other limit is reached.
    // In the 16-point row the fingers go from 200 to 216 apart and the midpoint moves 13, yet the
    // first finger moved 21, so it pans; 79 and 321 are 242 apart and zoom.
    const Case cases[] = {
        { "still within 20", near0, near1, { 120, 200 }, { 320, 200 }, "" },
        { "pan", near0, near1, { 120.5, 200 }, { 320.5, 200 }, "gesturePan" },
        { "zoom of 16 pans", near0, near1, { 79, 200 }, { 295, 200 }, "gesturePan" },
        { "zoom", near0, near1, { 79, 200 }, { 321, 200 }, "gestureZoom" },
        { "rotation below 6 degrees pans", far0, far1, { 0, turned(5.99, -1) }, { 400, turned(5.99, 1) }, "gesturePan" },
        { "rotation", far0, far1, { 0, turned(6.01, -1) }, { 400, turned(6.01, 1) }, "gestureRotate" },
    };
    for (const Case& c : cases) {
        TouchHarness h;
        h.input.touchesBegan({ h.at(1, c.a0.x, c.a0.y), h.at(2, c.b0.x, c.b0.y) });
        h.input.touchesMoved({ h.at(1, c.a.x, c.a.y), h.at(2, c.b.x, c.b.y) });
        std::string begun;
        for (const GestureEvent& g : h.sink.gestures) {
            // Counting begins alone shows which gestures started; a second type starting in the
            // same row would lengthen the string and fail it.
            if (g.phase == kGestureBegin)
                begun += (begun.empty() ? "" : " ") + g.type;
        }
        EXPECT_EQ(begun, c.expected) << c.name;
        h.input.touchesEnded({ h.at(1, c.a.x, c.a.y), h.at(2, c.b.x, c.b.y) });
        if (*c.expected) {
            EXPECT_EQ(h.sink.gestures.back().phase, kGestureEnd) << c.name;
        }
    }

    // Once pan runs, zoom and rotation never join it.
    TouchHarness pan;
    pan.input.touchesBegan({ pan.at(1, 100, 200), pan.at(2, 300, 200) });
    pan.input.touchesMoved({ pan.at(1, 130, 200), pan.at(2, 330, 200) });
    // From the start the fingers are now about 357 points apart instead of 200 and turned by about
    // 18 degrees, enough for zoom or rotation had the pan not started first.
    pan.input.touchesMoved({ pan.at(1, 60, 150), pan.at(2, 400, 260) });
    EXPECT_TRUE(pan.sink.named("gestureZoom").empty());
    EXPECT_TRUE(pan.sink.named("gestureRotate").empty());
    EXPECT_EQ(pan.sink.named("gesturePan").size(), 2u);
    // The full 30 points of the move, with the 20 points of slack not taken off and no halving.
    EXPECT_EQ(pan.sink.gestures[0].offsetX, 30.0f);
    EXPECT_EQ(pan.sink.gestures[1].phase, kGestureUpdate);
}

TEST(StageTouchInput, CancelledTouchesEndLikeEndedOnes)
{
    TouchHarness h;
    h.input.touchesBegan({ h.at(1, 20, 40) });
    h.input.touchesCancelled({ h.at(1, 20, 40) });
    EXPECT_EQ(h.sink.events.back(), "touch 0 4 primary");
    EXPECT_EQ(h.input.trackedFingers(), 0u);
    h.input.touchesEnded({ h.at(1, 20, 40) }); // nothing counted: only bookkeeping
    // Press, touch begin, release and touch end from the first two calls; the late end for the
    // same finger adds no fifth line.
    EXPECT_EQ(h.sink.events.size(), 4u);
}

TEST(StageInputRouter, PointerTouchKeysAndCompositionsReachTheirStreams)
{
    TouchHarness h;
    StageInputRouter router(h.sink, h.input, [](ViewPoint p) { return ViewPoint { p.x / 2, p.y / 2 }; });
    using Kind = platform::window::InputEvent::Kind;
    auto event = [](Kind kind, double x, double y) {
        platform::window::InputEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        // Button 1 on every event by default; the test sets 3 where it wants another button.
        e.button = 1;
        return e;
    };
    router.route(event(Kind::PointerDown, 20, 40));
    router.route(event(Kind::PointerMove, 30, 40));
    platform::window::InputEvent up = event(Kind::PointerUp, 30, 40);
    // The click count sits on the release, so the double click follows the "up" line.
    up.clicks = 2;
    router.route(up);
    platform::window::InputEvent right = event(Kind::PointerDown, 1, 1);
    right.button = 3;
    // Button 3 leaves no line in the expected list.
    router.route(right);
    // Reported at 50,50, not 25,25: although the router and the touch input each hold a halving
    // function, a finger's position is halved once.
    router.route(event(Kind::TouchDown, 100, 100));
    router.route(event(Kind::TouchUp, 100, 100));
    platform::window::InputEvent key = event(Kind::KeyDown, 0, 0);
    key.keyCode = 'q';
    key.shift = true;
    router.route(key);
    platform::window::InputEvent text = event(Kind::Text, 0, 0);
    text.text = "Q";
    router.route(text);
    platform::window::InputEvent composition = event(Kind::Composition, 0, 0);
    composition.text = "日本";
    composition.element = 1;
    composition.value = 1;
    router.route(composition);
    // A negative start or length must not reach the stage: -3 arrives as 0, the second number in
    // "1+0".
    composition.value = -3;
    router.route(composition);
    EXPECT_FALSE(router.route(event(Kind::Quit, 0, 0)));
    EXPECT_EQ(h.sink.events, (std::vector<std::string> { "down 10,20", "move 15,20", "up 15,20", "double 15,20",
                                 "down 50,50", "touch 0 3 primary", "up 50,50", "touch 0 4 primary", "key down q shift", "text Q",
                                 "composition 日本 1+1", "composition 日本 1+0" }));
}
