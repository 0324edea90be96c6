/*
 * Drives touch, proximity and gesture records through a TouchDispatcher and compares the event log
 * with exact strings. Apart from the settings test, the tests build a TouchFixture, whose scene
 * answers hit tests and whose listener logs events as type@target, with <related after it where
 * there is a related node. take() returns the log and starts it afresh, so an expectation covers
 * just the events since the previous take(). Touch state lives in the dispatcher between sends,
 * which makes the order of the sends part of what is tested.
 */
#include "player/input/TouchDispatcher.h"

#include "InputTestTree.h"

#include <gtest/gtest.h>

using namespace inputtest;

namespace {

// stage > R > { A, B }.
struct TouchFixture {
    // A spans x 0 to 1000 and B spans x 2000 to 3000, with a gap between them where R alone is
    // hit. As siblings they share R as their nearest common ancestor, which the roll-over
    // expectations depend on.
    TouchFixture()
    {
        auto r = scene.add("R", nullptr, box(0, 0, 4000, 4000));
        scene.add("A", r, box(0, 0, 1000, 1000));
        scene.add("B", r, box(2000, 0, 3000, 1000));
    }
    // A record for a point over a node ('A', 'B', 'R' or '-' for the bare stage).
    static TouchEventData record(int32_t id, uint8_t phase, char node, bool primary = false)
    {
        TouchEventData data;
        data.touchPointID = id;
        data.phase = phase;
        data.isPrimaryTouchPoint = primary;
        // Gives A (500, 500), B (2500, 500), R (3500, 3500) and the bare stage (9000, 9000). R's
        // point lies clear of both children, and the stage's point lies outside R's 4000 by 4000
        // box.
        data.x = node == 'A' ? 500.f : node == 'B' ? 2500.f : node == 'R' ? 3500.f : 9000.f;
        data.y = node == 'R' ? 3500.f : node == '-' ? 9000.f : 500.f;
        return data;
    }
    bool send(int32_t id, uint8_t phase, char node, bool primary = false)
    {
        // Kept in a named variable because dispatching can change the record: its samples are
        // moved out into the event.
        TouchEventData data = record(id, phase, node, primary);
        return touch.dispatchTouchEvent(scene, data);
    }

    TreeScene scene;
    TestHost host;
    RecordingListener listener;
    // Members are constructed in declaration order, so host and listener must stay above mouse,
    // and mouse above touch, which takes all three.
    MouseDispatcher mouse { host, listener };
    TouchDispatcher touch { host, listener, mouse };
};

} // namespace

TEST(InputTouch, PhaseCombinations)
{
    struct Step {
        int32_t id;
        uint8_t phase;
        char node;
    };
    // An initializer_list does not own its elements. Initialising the cases in place below keeps
    // the step arrays alive as long as the array of cases itself.
    struct Case {
        const char* name;
        std::initializer_list<Step> steps;
        const char* expected;
    };
    // Phases are bit sets: 0x01 is a move, 0x02 a begin and 0x04 an end, so 0x03 begins and moves
    // in one record and 0x06 begins and ends. Roll-overs run from the hit node outwards. Between
    // siblings R gets neither a roll-out nor a roll-over, since the touch never leaves it.
    const Case cases[] = {
        { "begin and end in one record", { { 1, 0x06, 'A' } }, "touchBegin@A touchEnd@A touchTap@A" },
        { "begin and move: no touchMove, over/out runs", { { 1, 0x03, 'A' } },
            "touchBegin@A touchRollOver@A touchRollOver@R touchOver@A" },
        { "a begin alone rolls nothing; the first move does", { { 1, 0x02, 'A' }, { 1, 0x01, 'A' } },
            "touchBegin@A touchMove@A touchRollOver@A touchRollOver@R touchOver@A" },
        { "lifted over another node: no tap", { { 1, 0x02, 'A' }, { 1, 0x04, 'B' } }, "touchBegin@A touchEnd@B" },
        { "the end rolls out the whole chain", { { 1, 0x03, 'A' }, { 1, 0x04, 'A' } },
            "touchBegin@A touchRollOver@A touchRollOver@R touchOver@A touchEnd@A touchTap@A touchOut@A "
            "touchRollOut@A<A touchRollOut@R<A touchRollOut@stage<A" },
        { "moving between siblings", { { 1, 0x03, 'A' }, { 1, 0x01, 'B' } },
            "touchBegin@A touchRollOver@A touchRollOver@R touchOver@A touchMove@B touchOut@A<B touchRollOut@A<B "
            "touchRollOver@B<A touchOver@B<A" },
    };
    // A fresh fixture for each case keeps touch id 1 from carrying its begin or over target into
    // the next case.
    for (const Case& c : cases) {
        TouchFixture f;
        for (const Step& step : c.steps)
            f.send(step.id, step.phase, step.node);
        EXPECT_EQ(f.listener.take(), c.expected) << c.name;
    }
}

TEST(InputTouch, UnknownPointsTrackAsMenuAndTwoTouches)
{
    TouchFixture f;
    // Id 7 has no begin behind it, so the move, the end and the proximity move are accepted
    // without creating a point or logging an event.
    EXPECT_TRUE(f.send(7, kTouchMove, 'A')); // never began: no event, but true
    EXPECT_TRUE(f.send(7, kTouchEnd, 'A'));
    EXPECT_TRUE(f.send(7, kProximityMove, 'A'));
    EXPECT_EQ(f.listener.take(), "");

    // Lifting over a different node normally gives no tap. With the menu flag on B, a touch begun
    // on A and lifted on B still taps B.
    f.scene.find("B")->menu = true;
    f.send(1, kTouchBegin, 'A');
    f.send(1, kTouchEnd, 'B');
    EXPECT_EQ(f.listener.take(), "touchBegin@A touchEnd@B touchTap@B");

    // Each touch has its own over target; ending one leaves the other's alone.
    f.send(1, 0x03, 'A');
    f.send(2, 0x03, 'B');
    f.listener.take();
    f.send(1, kTouchEnd, 'A');
    EXPECT_EQ(
        f.listener.take(), "touchEnd@A touchTap@A touchOut@A touchRollOut@A<A touchRollOut@R<A touchRollOut@stage<A");
    // The ended touch is forgotten, while touch 2 keeps its point and its over target B.
    EXPECT_EQ(f.touch.touchPoint(1), nullptr);
    ASSERT_NE(f.touch.touchPoint(2), nullptr);
    EXPECT_EQ(nameOf(f.touch.touchPoint(2)->overTarget.lock()), "B");

    // Paused: nothing, no state change.
    f.host.isPaused = true;
    // A paused host makes the dispatch return false, unlike an unknown point, which returns true.
    EXPECT_FALSE(f.send(3, kTouchBegin, 'A'));
    EXPECT_EQ(f.touch.touchPoint(3), nullptr);
}

TEST(InputTouch, ProximityRollsOutBeforeTheTouch)
{
    TouchFixture f;
    f.send(9, kProximityBegin | kProximityMove, 'A');
    EXPECT_EQ(
        f.listener.take(), "proximityBegin@A proximityMove@A proximityRollOver@A proximityRollOver@R proximityOver@A");
    // The touch has its own id and is marked primary; the proximity point 9 still has A as its
    // over target at this stage.
    f.send(1, 0x03, 'A', true);
    f.listener.take();
    // At each step of leaving A the proximity event comes just before the matching touch event,
    // and both name B as the related node.
    f.send(1, kTouchMove, 'B', true);
    EXPECT_EQ(f.listener.take(),
        "touchMove@B proximityOut@A<B touchOut@A<B proximityRollOut@A<B touchRollOut@A<B touchRollOver@B<A "
        "touchOver@B<A");
    f.send(9, kProximityEnd, 'B');
    EXPECT_EQ(f.listener.take(), "proximityEnd@B"); // its over target was cleared by the touch
    EXPECT_FALSE(f.touch.hasProximityPoint());
}

TEST(InputTouch, RecordFieldsAndSamples)
{
    TouchFixture f;
    TouchEventData data = TouchFixture::record(4, kTouchBegin, 'A', true);
    data.samples = { 1, 2, 3 };
    // The two intent bits together are expected to give the "pen" intent and a cancelled touch
    // point.
    data.intent = 0x01 | 0x04;
    // This is 2 to the power 32 plus 5. The event keeps the low 32 bits, so 5 is expected below.
    data.timestamp = 0x100000005ull;
    data.pressure = 0.5f;
    f.touch.dispatchTouchEvent(f.scene, data);
    EXPECT_TRUE(data.samples.empty()); // taken over by the event
    ASSERT_EQ(f.listener.records.size(), 1u);
    const PointerEventRecord& event = f.listener.records[0];
    EXPECT_EQ(event.samples.size(), 3u);
    EXPECT_STREQ(event.touchIntent, "pen");
    EXPECT_TRUE(event.isTouchPointCanceled);
    EXPECT_EQ(event.timestamp, 5u);
    EXPECT_TRUE(event.isPrimaryTouchPoint);
    // There are 20 twips to a pixel, so 500 becomes 25. A starts at x 0, which makes its local x
    // equal to the stage x.
    EXPECT_DOUBLE_EQ(event.localX, 25); // 500 twips in A's space
}

TEST(InputTouch, GestureTargetSticksForTheWholeGesture)
{
    TouchFixture f;
    // Sends one pan record over A or B. The continuing flag, not the phase, tells the dispatcher
    // whether to keep the earlier target.
    auto gesture = [&](char node, uint8_t phase, bool continuing) {
        GestureEventData data;
        data.type = "gesturePan";
        data.phase = phase;
        data.isTransform = true;
        data.position = node == 'A' ? foundation::SPOINT { 500, 500 } : foundation::SPOINT { 2500, 500 };
        data.continuing = continuing;
        f.touch.dispatchGestureEvent(f.scene, data);
    };
    gesture('A', kGestureBegin, false);
    gesture('B', kGestureUpdate, true); // the centre left A: still A
    // Two phase bits in one record give two events, begin first. A begin bit does not pick a new
    // target while continuing is true.
    gesture('B', kGestureBegin | kGestureEnd, true);
    EXPECT_EQ(f.listener.take(), "gesturePan@A:begin gesturePan@A:update gesturePan@A:begin gesturePan@A:end");
    // No detailed records are left after take(), so the count checked further down is that of the
    // press-and-tap alone.
    EXPECT_EQ(f.listener.records.size(), 0u);
    gesture('B', 0, false); // a new gesture picks its target again; no phase bits: one event
    EXPECT_EQ(f.listener.take(), "gesturePan@B");
    // The target went away: a continuing record finds a new one.
    f.scene.remove("B");
    // B was the current target and is gone, so the point over A decides even though the record is
    // marked as continuing.
    gesture('A', kGestureUpdate, true);
    EXPECT_EQ(f.listener.take(), "gesturePan@A:update");

    GestureEventData tap;
    tap.type = "gesturePressAndTap";
    tap.phase = kGestureAll;
    tap.offsetX = 7;
    tap.position = { 500, 500 };
    f.touch.dispatchGestureEvent(f.scene, tap);
    ASSERT_EQ(f.listener.records.size(), 1u);
    EXPECT_EQ(f.listener.records[0].gestureClass, PointerEventRecord::GestureClass::PressAndTap);
    EXPECT_EQ(f.listener.records[0].tapLocalX, 7);
}

TEST(InputTouch, MultitouchSettings)
{
    MultitouchSettings ios(MultitouchSettings::Player::IOS, false, false);
    EXPECT_EQ(ios.supportedInputModes(), 3);
    EXPECT_TRUE(ios.setInputMode(2));
    // A refused mode returns false and leaves the mode set before it, here 2.
    EXPECT_FALSE(ios.setInputMode(4));
    EXPECT_EQ(ios.inputMode(), 2);
    std::vector<std::string> gestures = ios.supportedGestures();
    EXPECT_EQ(gestures.size(), 5u);
    gestures.clear();
    EXPECT_EQ(ios.supportedGestures().size(), 5u); // a copy each time
    EXPECT_EQ(ios.maxTouchPoints(), 5);
    EXPECT_EQ(MultitouchSettings(MultitouchSettings::Player::IOS, false, true).maxTouchPoints(), 11);

    // The Base player accepts mode 0 alone and starts with no gestures and no touch points, until
    // a gesture list is set on it.
    MultitouchSettings bare(MultitouchSettings::Player::Base, false, false);
    EXPECT_FALSE(bare.setInputMode(1));
    EXPECT_TRUE(bare.setInputMode(0));
    EXPECT_TRUE(bare.supportedGestures().empty());
    EXPECT_EQ(bare.maxTouchPoints(), 0);
    const std::vector<std::string> mine { "gestureZoom" };
    bare.setSupportedGestures(&mine);
    EXPECT_EQ(bare.supportedGestures(), mine);
    EXPECT_EQ(bare.processFlags() & 2u, 2u);
}

TEST(InputTouch, TouchDragMovesWithItsOwnState)
{
    TouchFixture f;
    // The begin at (500, 500) becomes the anchor from which the drag distance is measured.
    f.send(1, kTouchBegin, 'A');
    auto b = f.scene.find("B");
    f.touch.startTouchDrag(1, b, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f.mouse.drag().node, nullptr); // the pointer's own drag is untouched
    // The move from x 500 to 700 shifts B by 200, from a tx of 0 to 200. Touch 2 never began, so
    // its drag move reports false.
    foundation::SPOINT p { 700, 500 }; // 200 twips right of the touch's anchor
    EXPECT_TRUE(f.touch.touchDragMove(1, &p));
    EXPECT_EQ(b->matrixValue.tx, 200);
    EXPECT_FALSE(f.touch.touchDragMove(2, &p));
    f.touch.stopTouchDrag(1);
    // Stopping the drag clears its node but leaves the touch itself alive, since no end was sent.
    EXPECT_EQ(f.touch.touchPoint(1)->drag.node, nullptr);
}
