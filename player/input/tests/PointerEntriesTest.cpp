#include "player/input/PointerEntries.h"

#include "InputTestTree.h"

#include <gtest/gtest.h>

using namespace inputtest;
using foundation::SRECT;

namespace {

class TestViewHost : public ViewHost {
public:
    SRECT clientRect() const override { return { 0, 4000, 0, 4000 }; }
    SRECT movieDeviceRect() const override { return { 0, 5000, 0, 4000 }; }
    bool mouseLocked() const override { return locked; }
    bool paused() const override { return isPaused; }
    void panTo(const SRECT& rect) override { pans.push_back(rect); }
    bool locked { false };
    bool isPaused { false };
    std::vector<SRECT> pans;
};

struct EntriesFixture {
    EntriesFixture()
    {
        auto r = scene.add("R", nullptr, box(0, 0, 1000, 1000));
        scene.add("A", r, box(100, 100, 300, 300));
    }
    TreeScene scene;
    TestHost host;
    RecordingListener listener;
    MouseDispatcher mouse { host, listener };
    TouchDispatcher touchInput { host, listener, mouse };
    TestViewHost view;
    PointerEntries entries { view, scene, mouse, touchInput };
};

} // namespace

TEST(InputPointerEntries, MovesPressesAndReleases)
{
    EntriesFixture f;
    f.entries.mouseMove(200, 200, false, false);
    f.listener.take();
    f.entries.mouseMove(200, 200, false, false); // the same position: ignored
    EXPECT_EQ(f.listener.take(), "");
    f.entries.mouseMove(200, 200, true, false); // unless forced
    EXPECT_EQ(f.listener.take(), "mouseMove@A");

    EXPECT_FALSE(f.entries.mouseUp(200, 200, 1)); // no press pending
    EXPECT_EQ(f.listener.take(), "");
    f.entries.mouseDown(200, 200, 1);
    EXPECT_TRUE(f.entries.pointerDown());
    f.entries.mouseUp(200, 200, 1);
    EXPECT_FALSE(f.entries.pointerDown());
    EXPECT_EQ(f.listener.take(), "mouseDown@A#1 mouseUp@A#1 click@A");

    // Under mouse lock a press reports (0, 0), which lies on R, not on A.
    f.view.locked = true;
    f.entries.mouseDown(200, 200, 1);
    EXPECT_EQ(f.listener.take(), "mouseDown@R#1");
    f.view.locked = false;
    f.entries.mouseUp(200, 200, 1);
    f.listener.take();

    f.view.isPaused = true;
    EXPECT_FALSE(f.entries.mouseMove(250, 250, true, false));
    EXPECT_FALSE(f.entries.mouseDown(250, 250, 1));
    EXPECT_EQ(f.listener.take(), "");
}

TEST(InputPointerEntries, PanningOverEmptyStage)
{
    EntriesFixture f;
    f.entries.setPanRect({ 0, 4000, 0, 4000 });
    f.entries.mouseDown(3000, 3000, 1); // nothing interactive there
    EXPECT_TRUE(f.entries.panning());
    f.entries.mouseMove(2950, 3000, false, false); // 50 left: the view shifts right
    f.entries.mouseMove(1000, 3000, false, false); // far left: held at the movie's remaining width
    ASSERT_EQ(f.view.pans.size(), 2u);
    EXPECT_EQ(f.view.pans[0], (SRECT { 50, 4050, 0, 4000 }));
    EXPECT_EQ(f.view.pans[1], (SRECT { 1000, 5000, 0, 4000 }));
    f.entries.mouseUp(1000, 3000, 1);
    EXPECT_FALSE(f.entries.panning());
}

TEST(InputPointerEntries, TouchesWithoutListenersDoNothing)
{
    EntriesFixture f;
    struct NoTouchView : TestViewHost {
        bool hasTouchListeners() const override { return false; }
    } view;
    PointerEntries entries(view, f.scene, f.mouse, f.touchInput);
    TouchEventData data;
    data.phase = kTouchBegin;
    data.x = 200;
    data.y = 200;
    EXPECT_FALSE(entries.touch(data));
    EXPECT_EQ(f.touchInput.touchPointCount(), 0u);
    data.phase = 0; // no phase bits
    EXPECT_FALSE(f.entries.touch(data));
    data.phase = kTouchBegin;
    f.entries.touch(data);
    EXPECT_EQ(f.listener.take(), "touchBegin@A");
}

TEST(InputPointerEntries, CursorKindAndMouseLock)
{
    struct CursorView : TestViewHost {
        int forcedCursor() const override { return forced; }
        bool buttonLikeUnderPointer() const override { return button; }
        bool useHandCursor() const override { return hand; }
        int focusOrigin() const override { return origin; }
        bool clientFullScreen() const override { return fullScreen; }
        bool mouseLockAllowed() const override { return true; }
        int forced { 0 };
        bool button { false };
        bool hand { true };
        int origin { 0 };
        bool fullScreen { true };
    } view;
    EntriesFixture f;
    PointerEntries entries(view, f.scene, f.mouse, f.touchInput);
    struct Case {
        int forced;
        bool button;
        bool hand;
        int origin;
        bool locked;
        int32_t cursor;
    };
    const Case cases[] = {
        { 0, false, true, 0, false, 1 }, { 0, true, true, 0, false, 2 },
        { 0, true, false, 0, false, 1 }, // useHandCursor false: arrow
        { 0, false, true, 2, false, 4 }, // selectable text: ibeam
        { 0, false, true, 1, false, 2 }, // a hyperlink
        { 3, false, true, 0, false, 3 }, { 3, false, true, 0, true, 0 }, // locked: no cursor
    };
    for (const Case& c : cases) {
        view.forced = c.forced;
        view.button = c.button;
        view.hand = c.hand;
        view.origin = c.origin;
        view.locked = c.locked;
        EXPECT_EQ(entries.cursorKind(), c.cursor) << c.forced << c.button << c.hand << c.origin << c.locked;
    }

    EXPECT_FALSE(entries.isMouseLocked());
    entries.requestMouseLock(true);
    EXPECT_TRUE(entries.isMouseLocked());
    view.fullScreen = false; // leaving full screen drops the request
    EXPECT_FALSE(entries.isMouseLocked());
    view.fullScreen = true;
    EXPECT_FALSE(entries.isMouseLocked());
}
