/*
 * Exercises View on a player from createCTPlayer, with a fake client, display, display list and
 * GPU interface around it. A test sets switches on the client or the display list, calls the view
 * or the player, and then reads what the fakes recorded. The view asks the client for a display,
 * and every display the client makes writes to the same DisplayLog, so the evidence outlives
 * displays that the view deletes. Most switches take effect only when the view next asks, so tests
 * that need a fresh display release the old one first. The fixture builds player, view and client
 * in that order and takes the view down before the player.
 */
#include "player/view/View.h"
#include "bitmap/BitmapCache.h"
#include "movie/NetStreamVisitor.h"
#include "player/core/PlayerStreamMemory.h"
#include "player/tests/PlayerTestSupport.h"
#include "render/gpu/GPUSurfaceDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// Shared by reference between the client, its displays and the fake GPU, so one vector can show
// the order of steps taken by different objects. It has to outlive them all, because a display
// still writes here from its destructor.
struct DisplayLog {
    struct Request {
        bool hardware;
        uint32_t mode;
        int32_t width;
        int32_t height;
        int32_t pixelWidth;
        int32_t pixelHeight;
    };
    // Holds every display asked for, including those the client then failed to make, so a hardware
    // attempt followed by a software one leaves two entries.
    std::vector<Request> requests;
    int displaysDeleted { 0 };
    int paints { 0 };
    int presents { 0 };
    int clientPaints { 0 };
    std::vector<foundation::SRECT> invalidated;
    // The areas painted, and the steps a GPU display heard, in order.
    std::vector<foundation::SRECT> painted;
    // Receives "synchronize" from the GPU interface and "deleted" from a display that has one; a
    // display without a GPU interface leaves this list alone.
    std::vector<std::string> gpuSteps;
    // What each frame step saw of the display's GPU lock ("present 4", "end 20" ...), and the
    // player's off-screen render depth at each presentation by the client.
    std::vector<std::string> lockPurposes;
    std::vector<uint32_t> presentDepths;
    // Null until SetUp has made the player, and present() records no depth while it is null. A
    // test that replaces the player must set this again.
    CorePlayer* player { nullptr };
};

// The GPU side of a display: records each synchronisation.
class FakeGpu : public IGPURenderInterface {
public:
    explicit FakeGpu(DisplayLog& log)
        : m_log(log)
    {
    }
    void synchronizeContext() override { m_log.gpuSteps.push_back("synchronize"); }
    glimt::platform::PlatformGLContext* sharedGLContext() override { return nullptr; }
    uint64_t shareGroup() const override { return 0; }

private:
    DisplayLog& m_log;
};

// Stands in for a display of either kind: a non-null GPU interface makes it a GPU display, null a
// software one. It keeps its own size and vsync state, while everything a test checks after its
// deletion goes to the log.
class FakeDisplay : public DisplayContext {
public:
    FakeDisplay(DisplayLog& log, int32_t width, int32_t height, bool vsync, bool refusesVsync, IGPURenderInterface* gpu)
        : m_log(log)
        , m_width(width)
        , m_height(height)
        , m_vsync(vsync)
        , m_refusesVsync(refusesVsync)
        , m_gpu(gpu)
    {
    }
    ~FakeDisplay() override
    {
        ++m_log.displaysDeleted;
        // The pointer is only tested here, not followed; the entry lets a test see that
        // synchronisation came before deletion.
        if (m_gpu)
            m_log.gpuSteps.push_back("deleted");
    }
    IGPURenderInterface* gpuRenderInterface() override { return m_gpu; }
    bool isTargetValid() const override { return true; }
    bool vsyncEnabled() const override { return m_vsync; }
    bool setVsyncEnabled(bool enabled) override
    {
        // A refusal leaves m_vsync as it was, so vsyncEnabled() goes on reporting the state the
        // display was made with.
        if (m_refusesVsync)
            return false;
        m_vsync = enabled;
        return true;
    }
    bool needsResize(int32_t width, int32_t height, int32_t, int32_t) const override
    {
        // Only the stage size counts. A change in pixel size alone does not ask for a resize.
        return width != m_width || height != m_height;
    }
    bool resize(int32_t width, int32_t height, int32_t, int32_t) override
    {
        // Taking the new size here makes needsResize() false for the same size next time, so a
        // resize is not repeated on each update.
        m_width = width;
        m_height = height;
        return true;
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    void paint(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        ++m_log.paints;
        // An SRECT is written left, right, top, bottom, while paint() receives an origin and a
        // size. paint(0, 0, 120, 60) is therefore logged as { 0, 120, 0, 60 }.
        m_log.painted.push_back({ x, x + width, y, y + height });
    }
    void presentFrame() override
    {
        ++m_log.presents;
        // The purpose is read during the call, because the lock may be given back as soon as the
        // call returns.
        m_log.lockPurposes.push_back("present " + std::to_string(gpuLock().purpose()));
    }
    void endFrame() override { m_log.lockPurposes.push_back("end " + std::to_string(gpuLock().purpose())); }

private:
    DisplayLog& m_log;
    int32_t m_width;
    int32_t m_height;
    bool m_vsync;
    bool m_refusesVsync;
    IGPURenderInterface* m_gpu;
};

// Answers the view from public fields that a test may change at any time. The vsync, refusal and
// GPU fields are copied into a display when it is made, so changing them does not affect a display
// that already exists.
class FakeClient : public ViewClient {
public:
    explicit FakeClient(DisplayLog& log)
        : m_log(log)
    {
    }
    foundation::SRECT displayRect() override { return rect; }
    DisplayContext* createDisplayContext(
        bool hardware, uint32_t mode, int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight) override
    {
        // Logged before the failure check, so that a refused hardware request is still seen.
        m_log.requests.push_back({ hardware, mode, width, height, pixelWidth, pixelHeight });
        // Only hardware requests can fail; a software request gets a display whatever failHardware
        // says, which gives the view something to fall back on.
        if (hardware && failHardware)
            return nullptr;
        // The caller takes over the new display. The client keeps no pointer to it, and its
        // deletion shows up in displaysDeleted.
        return new FakeDisplay(m_log, width, height, displayVsync, refusesVsync, gpu);
    }
    bool canPresent() override { return presentable; }
    bool present() override
    {
        // Sampled while the view is presenting, since the view puts the depth back before
        // updateDisplay() returns.
        if (m_log.player)
            m_log.presentDepths.push_back(m_log.player->offscreenRenderDepth());
        return true;
    }
    bool isFullScreen() override { return fullScreen; }
    foundation::SRECT fullScreenRect() override { return screen; }
    // The client's own address serves as a recognisable handle that a test can compare with its
    // client pointer.
    void* nativeSurface() override { return this; }
    // 750 x 1334 differs from both the 320 x 240 client rectangle and the 1024 x 768 screen, so a
    // size taken from the wrong source fails the comparison.
    foundation::SRECT surfacePixelRect() override { return { 0, 750, 0, 1334 }; }
    void paintRenderSurface() override { ++m_log.clientPaints; }
    void invalidateRect(const foundation::SRECT& rect) override { m_log.invalidated.push_back(rect); }

    foundation::SRECT rect { 0, 320, 0, 240 };
    bool failHardware { false };
    bool displayVsync { true };
    bool refusesVsync { false };
    bool presentable { true };
    bool fullScreen { false };
    foundation::SRECT screen { 0, 1024, 0, 768 };
    // Borrowed: a test that points this at a local object must release the display before that
    // object goes out of scope.
    IGPURenderInterface* gpu { nullptr };

private:
    DisplayLog& m_log;
};

// Supplies the repaint rectangles and the two answers that steer the view, hasGpuRenderer() and
// fullScreenScalingMode(), and remembers the display it was last told to draw to.
class FakeDisplayList : public ViewDisplayList {
public:
    // Moves the rectangles out, so a second call finds none. Tests fill rects again before every
    // render or invalidate that should have work to do.
    std::vector<foundation::SRECT> takeRepaintRects() override { return std::move(rects); }
    void invalidateAll() override { ++invalidations; }
    void setTargetDisplay(DisplayContext* display) override { target = display; }
    void updateStageTransform() override { ++transforms; }
    bool hasGpuRenderer() const override { return gpuRenderer; }
    int32_t fullScreenScalingMode() const override { return scalingMode; }

    std::vector<foundation::SRECT> rects;
    bool gpuRenderer { false };
    int32_t scalingMode { 0 };
    // Not owned. The view has to set it back to null when it deletes the display, or the list
    // would keep a dangling pointer.
    DisplayContext* target { nullptr };
    int invalidations { 0 };
    int transforms { 0 };
};

// Gives each test a player with one view attached. The log and the display list are declared
// before the view and are therefore destroyed after it, which keeps the references held by the
// view and its displays valid.
class PlayerView : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        view = std::make_unique<View>(*player, &displayList);
        auto made = std::make_unique<FakeClient>(log);
        // The raw pointer is taken before ownership moves to the view. It stays good only as long
        // as the view keeps this client.
        client = made.get();
        view->setViewClient(std::move(made));
        // Once added, the view is reached by changes made on the player, which is how
        // setRenderMode() can release its display.
        player->addView(view.get());
        log.player = player;
    }
    void TearDown() override
    {
        // The view leaves the player's list while both still exist, and is destroyed before the
        // player it refers to.
        player->removeView(view.get());
        view.reset();
        destroyCTPlayer(player);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    DisplayLog log;
    FakeDisplayList displayList;
    std::unique_ptr<View> view;
    FakeClient* client { nullptr };
};

TEST_F(PlayerView, AnEmptyClientRectangleMakesNoDisplayAndTheClientPaints)
{
    // Left and right are both 0, so the width is 0 while the height is 240; one empty side is
    // enough to prevent a display.
    client->rect = foundation::SRECT { 0, 0, 0, 240 };
    EXPECT_FALSE(view->updateDisplay(true));
    EXPECT_EQ(view->displayContext(), nullptr);
    // Painting still reports success without a display, because the client's paintRenderSurface()
    // has done the work.
    EXPECT_TRUE(view->paintRect(nullptr, false));
    EXPECT_EQ(log.clientPaints, 1);
    EXPECT_TRUE(log.requests.empty());
}

TEST_F(PlayerView, DisplayCandidatesFollowTheRenderMode)
{
    struct Case {
        const char* what;
        uint32_t mode;
        bool failHardware;
        // The expected requests in order, each a pair of the hardware flag and the mode passed
        // with it.
        std::vector<std::pair<bool, uint32_t>> requests;
        const char* name;
    };
    // In the last row the software request still carries RenderDirect, and the mode name stays
    // "direct": falling back changes the kind of display, not the mode.
    const Case cases[] = {
        { "auto: software only", RenderAuto, false, { { false, RenderAuto } }, "auto" },
        { "cpu: software only", RenderCpu, false, { { false, RenderCpu } }, "cpu" },
        { "gpu is asked for as direct", RenderGpu, false, { { true, RenderDirect } }, "direct" },
        { "hardware fails: software next", RenderDirect, true, { { true, RenderDirect }, { false, RenderDirect } },
            "direct" },
    };
    for (const Case& c : cases) {
        log.requests.clear();
        player->setRenderMode(c.mode);
        client->failHardware = c.failHardware;
        // Without this a display left from the previous case could be kept, and updateDisplay()
        // would then ask the client for nothing.
        view->releaseDisplay();
        EXPECT_TRUE(view->updateDisplay(false)) << c.what;
        // Stops the test on a wrong count, since the loop below indexes log.requests by the
        // expected size.
        ASSERT_EQ(log.requests.size(), c.requests.size()) << c.what;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(log.requests[i].hardware, c.requests[i].first) << c.what;
            EXPECT_EQ(log.requests[i].mode, c.requests[i].second) << c.what;
            EXPECT_EQ(log.requests[i].width, 320) << c.what;
            EXPECT_EQ(log.requests[i].height, 240) << c.what;
        }
        EXPECT_STREQ(view->lastDisplayModeName(), c.name) << c.what;
        EXPECT_EQ(displayList.target, view->displayContext()) << c.what;
    }
}

TEST_F(PlayerView, DisabledHardwareAccelerationAsksOnlyForSoftware)
{
    destroyCTPlayer(player);
    // Written after the first player is gone and before the second is made, so the setting is in
    // place for the whole life of the player under test.
    sandbox.write("pps.cfg", "DisableHardwareAcceleration=1\n");
    player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    log.player = player;
    View other(*player, &displayList);
    other.setViewClient(std::make_unique<FakeClient>(log));
    player->setRenderMode(RenderDirect);
    // This view is not passed to addView(), so it is given the mode directly. With RenderDirect a
    // hardware request would otherwise be expected, as the candidates test shows.
    other.storeRenderMode(RenderDirect);
    EXPECT_TRUE(other.updateDisplay(false));
    // One request means hardware was not even tried. The client logs before it fails, so a failed
    // attempt would have made the count two.
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_FALSE(log.requests[0].hardware);
    view.reset();
}

TEST_F(PlayerView, RefusedVsyncReleasesTheDisplayOnceAndTheNewOneKeepsItsState)
{
    client->displayVsync = true;
    client->refusesVsync = true;
    ASSERT_TRUE(view->updateDisplay(false));
    // Only the wish is stored as far as the log can tell; the display refuses it during the next
    // updateDisplay().
    view->setVsyncEnabled(false);
    // Refused: the display goes and a new one is made at once, with the vsync it has.
    EXPECT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(log.displaysDeleted, 1);
    EXPECT_TRUE(view->vsyncChangeFailed());
    // The second update finds wish and display in agreement: the failure flag clears, no further
    // display is deleted, and the view reports the display's vsync of true instead of the false
    // that was asked for. Without this settling, every update would release a display.
    EXPECT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(log.displaysDeleted, 1);
    EXPECT_FALSE(view->vsyncChangeFailed());
    EXPECT_TRUE(view->vsyncEnabled());
}

TEST_F(PlayerView, ARenderModeChangeReleasesOnlyViewsOfAnotherMode)
{
    ASSERT_TRUE(view->updateDisplay(false));
    // Counts as no change for this view, so its display survives.
    player->setRenderMode(RenderAuto);
    EXPECT_EQ(log.displaysDeleted, 0);
    // The display goes within this call, with no updateDisplay() needed. No new one is made yet,
    // which is why both the view's display and the list's target are null afterwards.
    player->setRenderMode(RenderCpu);
    EXPECT_EQ(log.displaysDeleted, 1);
    EXPECT_EQ(view->renderMode(), uint32_t(RenderCpu));
    EXPECT_EQ(view->displayContext(), nullptr);
    EXPECT_EQ(displayList.target, nullptr);
}

// The media side hears of a new render mode (each net stream of the player's table resets its
// video output first, in the order the streams were made) and of each new display likewise; an
// unchanged mode tells nobody. An entry without a stream is passed over, and one that goes while
// an earlier stream is told is never reached.
TEST_F(PlayerView, TheMediaHearOfRenderModesAndDisplays)
{
    // Writes to the same journal as the streams, so that the order between stream resets and
    // manager notices can be checked.
    struct Media final : MediaComponentManager {
        void renderModeChanged() override { journal.push_back("mode"); }
        void displayChanged() override { journal.push_back("display"); }
        std::vector<std::string>& journal;
        explicit Media(std::vector<std::string>& journal)
            : journal(journal)
        {
        }
    };
    struct Stream final : movie::NetStream {
        void resumeForPlayer() override { }
        void pauseForPlayer(int) override { }
        void resetVideoOutput() override
        {
            journal.push_back("reset " + name);
            // Runs after the reset is recorded and while the player is still walking its table,
            // which lets a test change the table in mid-walk.
            if (onReset)
                onReset();
        }
        void suspendPlayback() override { }
        void restorePlayback() override { }
        void* getScriptObject() override { return nullptr; }
        std::vector<std::string>& journal;
        std::string name;
        std::function<void()> onReset;
        Stream(std::vector<std::string>& journal, std::string name)
            : journal(journal)
            , name(std::move(name))
        {
        }
    };
    std::vector<std::string> journal;
    Media media(journal);
    Stream a(journal, "a");
    Stream b(journal, "b");
    Stream c(journal, "c");
    // The order of these four lines is the order of the walk. The entry named silent gets no
    // stream, and the shares are declared after the streams so that they are destroyed first.
    StreamMemoryShare first(player->streamMemory());
    StreamMemoryShare silent(player->streamMemory());
    StreamMemoryShare second(player->streamMemory());
    // Held by pointer so that it can be destroyed during a walk, before the end of the test.
    auto third = std::make_unique<StreamMemoryShare>(player->streamMemory());
    first.setStream(&a);
    second.setStream(&b);
    third->setStream(&c);
    player->setMediaComponentManager(&media);
    player->setRenderMode(player->getRenderMode());
    EXPECT_TRUE(journal.empty());
    player->setRenderMode(RenderCpu);
    EXPECT_EQ(journal, (std::vector<std::string> { "reset a", "reset b", "reset c", "mode" }));
    journal.clear();
    // Destroys c's entry while b is being told. The walk must read the table as it goes: one
    // working from a list copied beforehand would still reach c and journal "reset c".
    b.onReset = [&] { third.reset(); };
    ASSERT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(journal, (std::vector<std::string> { "reset a", "reset b", "display" }));
    journal.clear();
    // Here b's callback runs a second time; resetting the already empty pointer does nothing, so
    // it can stay installed.
    player->resetNetStreamVideo();
    EXPECT_EQ(journal, (std::vector<std::string> { "reset a", "reset b" }));
    // The manager is a local object and the player lives on until TearDown, so the player must let
    // go of it here.
    player->setMediaComponentManager(nullptr);
}

TEST_F(PlayerView, RenderPaintsTheRepaintRectanglesClippedToTheDisplay)
{
    displayList.rects = { foundation::SRECT { 0, 100, 0, 100 }, foundation::SRECT { 400, 500, 0, 10 } };
    // No updateDisplay() comes first: render() itself obtains the display, takes the rectangles
    // and presents.
    view->render();
    // The second rectangle lies outside the 320 x 240 display.
    EXPECT_EQ(log.paints, 1);
    EXPECT_EQ(log.presents, 1);
}

TEST_F(PlayerView, APausedPlayerPassesOnlyTheFirstRectangleAfterTheOneShotFlag)
{
    player->setPaused(true);
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 20, 30, 0, 10 } };
    view->invalidate();
    EXPECT_TRUE(log.invalidated.empty());
    // Filled again because the earlier invalidate may have taken the rectangles.
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 20, 30, 0, 10 } };
    view->setRepaintOnce();
    view->invalidate();
    ASSERT_EQ(log.invalidated.size(), 1u);
    // The second rectangle is dropped and not merged; a union of the two would have been { 0, 30,
    // 0, 10 }.
    EXPECT_EQ(log.invalidated[0], (foundation::SRECT { 0, 10, 0, 10 }));
}

// A display that presents through GL has its context synchronised before every update of the
// display and before its release (then deleted), and a display list drawn by the GPU paints the
// union of its repaint rectangles once.
TEST_F(PlayerView, AGpuDisplayIsSynchronisedAndPaintsOneUnionOfItsRectangles)
{
    FakeGpu gpu(log);
    client->gpu = &gpu;
    ASSERT_TRUE(view->updateDisplay(false));
    EXPECT_TRUE(log.gpuSteps.empty()) << "nothing to synchronise before the display exists";
    ASSERT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(log.gpuSteps, std::vector<std::string> { "synchronize" });

    log.gpuSteps.clear();
    displayList.gpuRenderer = true;
    // The union takes the smallest left and top and the largest right and bottom: 0 and 0, 120 and
    // 60. The single paint thus also covers the gap between the two rectangles.
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 100, 120, 50, 60 } };
    view->render();
    ASSERT_EQ(log.painted.size(), 1u);
    EXPECT_EQ(log.painted[0], (foundation::SRECT { 0, 120, 0, 60 }));
    EXPECT_EQ(log.presents, 1);
    // The client still hands out the same GPU interface; only the list's answer changes. So it is
    // hasGpuRenderer(), not the kind of display, that chooses between one union and separate
    // rectangles.
    displayList.gpuRenderer = false;
    log.painted.clear();
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 100, 120, 50, 60 } };
    view->render();
    EXPECT_EQ(log.painted.size(), 2u) << "software displays paint each rectangle";

    log.gpuSteps.clear();
    // Released here and not left to TearDown, because the release synchronises through gpu, which
    // is a local of this test.
    view->releaseDisplay();
    EXPECT_EQ(log.gpuSteps, (std::vector<std::string> { "synchronize", "deleted" }));
}

// The display's surface counts once in the player's bitmap cache under the display category; a
// resize makes the surface anew and its record with it, and the record leaves with the display.
TEST_F(PlayerView, TheDisplaySurfaceCountsInTheBitmapCacheWhileItLives)
{
    constexpr int32_t kDisplayCategory = 11;
    glimt::bitmap::BitmapCache& cache = player->bitmapCache();
    // Category 0 is read as the total over the cache. Taken before the display exists, it lets
    // each step check that the total moves by exactly the display's bytes.
    uint32_t before = cache.totalBytes(0);
    struct Step {
        const char* what;
        foundation::SRECT rect;
        bool release;
        uint32_t bytes;
        uint32_t count;
    };
    // Four bytes a pixel give 307200, 307200, 80000, 0 and 8192 bytes. The steps run on one view
    // and build on each other: the second shows that presenting again adds no second record, the
    // third that a resize replaces the old one.
    const Step steps[] = {
        { "first presentation", { 0, 320, 0, 240 }, false, 320 * 240 * 4, 1 },
        { "presented again", { 0, 320, 0, 240 }, false, 320 * 240 * 4, 1 },
        { "resized", { 0, 200, 0, 100 }, false, 200 * 100 * 4, 1 },
        { "released", { 0, 200, 0, 100 }, true, 0, 0 },
        { "made again", { 0, 64, 0, 32 }, false, 64 * 32 * 4, 1 },
    };
    for (const Step& step : steps) {
        client->rect = step.rect;
        if (step.release)
            view->releaseDisplay();
        else
            ASSERT_TRUE(view->updateDisplay(true)) << step.what;
        EXPECT_EQ(cache.totalBytes(kDisplayCategory), step.bytes) << step.what;
        EXPECT_EQ(cache.itemCount(kDisplayCategory), step.count) << step.what;
        EXPECT_EQ(cache.totalBytes(0), before + step.bytes) << step.what;
        EXPECT_EQ(player->bitmapMemory()[kDisplayCategory], step.bytes) << step.what;
    }
    view->releaseDisplay();
    EXPECT_EQ(cache.itemCount(kDisplayCategory), 0u);
}

// A view drawn without a GPU renderer presents as an off-screen rendering: the depth is raised
// to one unless a rendering is under way, and taken back on every way out.
TEST_F(PlayerView, ASoftwareViewPresentsAtOffScreenDepthOne)
{
    struct Case {
        const char* what;
        bool gpuRenderer;
        bool presentable;
        uint32_t depthBefore;
        // Depths seen by the client's present(), one for each call; empty means that it was not
        // called.
        std::vector<uint32_t> seen;
    };
    // The depth is raised to at least one, not by one: 0 becomes 1, but 1 stays 1 and 2 stays 2.
    // The last row also covers the way out on which the client cannot present and updateDisplay()
    // returns false.
    const Case cases[] = {
        { "software view", false, true, 0, { 1 } },
        { "software view inside a bitmap drawing", false, true, 1, { 1 } },
        { "software view inside two nested drawings", false, true, 2, { 2 } },
        { "GPU view", true, true, 0, { 0 } },
        { "software view the client cannot present", false, false, 0, {} },
    };
    for (const Case& c : cases) {
        displayList.gpuRenderer = c.gpuRenderer;
        client->presentable = c.presentable;
        log.presentDepths.clear();
        // Passing false enters a rendering and true leaves one, so the loop at the end of the case
        // undoes this one and the next case starts from 0.
        for (uint32_t i = 0; i < c.depthBefore; ++i)
            player->adjustOffscreenRenderDepth(false);
        EXPECT_EQ(view->updateDisplay(true), c.presentable) << c.what;
        EXPECT_EQ(log.presentDepths, c.seen) << c.what;
        EXPECT_EQ(player->offscreenRenderDepth(), c.depthBefore) << c.what;
        for (uint32_t i = 0; i < c.depthBefore; ++i)
            player->adjustOffscreenRenderDepth(true);
    }
    // Leaving more often than entering cannot wrap the count.
    player->adjustOffscreenRenderDepth(true);
    EXPECT_EQ(player->offscreenRenderDepth(), 0u);
}

// The render frame updates the stage video under the display's GPU lock held for the render
// frame (20), and a presentation presents under it held for presenting (4); the end of a
// presentation's frame comes after the lock is given back.
TEST_F(PlayerView, FrameStepsHoldTheGpuLockForTheirPurpose)
{
    ASSERT_TRUE(view->updateDisplay(false));
    // Drops anything logged while the display was made, leaving only the steps of the one render
    // below.
    log.lockPurposes.clear();
    displayList.rects = { foundation::SRECT { 0, 100, 0, 100 } };
    view->render();
    // endFrame() is heard twice in a single render: once closing the render frame, with the lock
    // still held, and once after the presentation, with the lock already idle.
    EXPECT_EQ(log.lockPurposes, (std::vector<std::string> { "end 20", "present 4", "end 0" }));
    EXPECT_EQ(view->displayContext()->gpuLock().purpose(), GPULockIdle);
    EXPECT_EQ(&view->displayContext()->gpuLock().owner(), view->displayContext());

    // A holder nested inside another gets the outer purpose back when it ends.
    DisplayGPULock& lock = view->displayContext()->gpuLock();
    {
        // A scope remembers the purpose it found and puts it back, so the lock goes from idle to
        // render frame, to present, to render frame and to idle. Setting idle on exit would strip
        // the outer holder of its lock.
        DisplayGPULock::Scope outer(lock, GPULockRenderFrame);
        {
            DisplayGPULock::Scope inner(lock, GPULockPresent);
            EXPECT_EQ(lock.purpose(), GPULockPresent);
        }
        EXPECT_EQ(lock.purpose(), GPULockRenderFrame);
    }
    EXPECT_EQ(lock.purpose(), GPULockIdle);
}

// In full screen the stage view is the screen: every display is asked for with the screen's
// pixel size, and a display list drawn by the GPU gets a display of the whole screen, which it
// letterboxes itself. The player keeps the pixel size of the last display made.
TEST_F(PlayerView, FullScreenDisplaysAreAskedForWithTheScreensPixelSize)
{
    struct Case {
        const char* what;
        bool fullScreen;
        bool gpuRenderer;
        foundation::SRECT screen;
        int32_t width, height, pixelWidth, pixelHeight;
    };
    // In software full screen the two sizes part: a 320 x 240 display is asked for with 1024 x 768
    // pixels. An empty screen rectangle falls back to the client's 320 x 240 for both.
    const Case cases[] = {
        { "windowed", false, false, { 0, 1024, 0, 768 }, 320, 240, 320, 240 },
        { "windowed, GPU", false, true, { 0, 1024, 0, 768 }, 320, 240, 320, 240 },
        { "full screen, software", true, false, { 0, 1024, 0, 768 }, 320, 240, 1024, 768 },
        { "full screen, GPU", true, true, { 0, 1024, 0, 768 }, 1024, 768, 1024, 768 },
        { "full screen of unknown size, GPU", true, true, { 0, 0, 0, 0 }, 320, 240, 320, 240 },
    };
    for (const Case& c : cases) {
        // Each case needs a display of its own, as the sizes are observed in the request to the
        // client.
        view->releaseDisplay();
        log.requests.clear();
        client->fullScreen = c.fullScreen;
        client->screen = c.screen;
        displayList.gpuRenderer = c.gpuRenderer;
        ASSERT_TRUE(view->updateDisplay(false)) << c.what;
        ASSERT_EQ(log.requests.size(), 1u) << c.what;
        EXPECT_EQ(log.requests[0].width, c.width) << c.what;
        EXPECT_EQ(log.requests[0].height, c.height) << c.what;
        EXPECT_EQ(log.requests[0].pixelWidth, c.pixelWidth) << c.what;
        EXPECT_EQ(log.requests[0].pixelHeight, c.pixelHeight) << c.what;
        EXPECT_EQ(player->lastDisplayPixelWidth(), c.pixelWidth) << c.what;
        EXPECT_EQ(player->lastDisplayPixelHeight(), c.pixelHeight) << c.what;
    }
}

// The GPU renderer's surface description: the client's surface at its pixel size, its full-screen
// state, 8 bits a channel, and the GPU-mode flags in "gpu" render mode only. A view with only the
// null client has no surface to describe and leaves the description as it was.
TEST_F(PlayerView, TheGPUSurfaceDescriptionComesFromTheClientAndTheRenderMode)
{
    View bare(*player, &displayList);
    glimt::render::GPUSurfaceDescription untouched;
    // A marker that no real surface would have, so any write to the width by the failed call below
    // would show.
    untouched.pixelWidth = -1;
    EXPECT_FALSE(bare.hasPlatformClient());
    EXPECT_FALSE(bare.describeGPUSurface(untouched));
    EXPECT_EQ(untouched.pixelWidth, -1);

    struct Case {
        uint32_t mode;
        bool fullScreen;
        bool gpuFlags;
        int32_t gpuValue;
    };
    const Case cases[] = {
        { RenderAuto, false, false, 0 },
        { RenderCpu, true, false, 0 },
        { RenderGpu, false, true, 1 },
        { RenderGpu, true, true, 1 },
        { RenderDirect, false, false, 0 },
    };
    ASSERT_TRUE(view->hasPlatformClient());
    for (const Case& c : cases) {
        // Reaches the view because SetUp added it to the player.
        player->setRenderMode(c.mode);
        client->fullScreen = c.fullScreen;
        glimt::render::GPUSurfaceDescription out;
        // Set beforehand to prove that the call clears the flag, which a default of false could
        // not show.
        out.reservedFlag = true;
        ASSERT_TRUE(view->describeGPUSurface(out)) << c.mode;
        EXPECT_EQ(out.sharedContext, nullptr);
        EXPECT_EQ(out.nativeSurface, client);
        EXPECT_EQ(out.pixelWidth, 750);
        EXPECT_EQ(out.pixelHeight, 1334);
        EXPECT_TRUE(out.hasSurface);
        EXPECT_EQ(out.fullScreen, c.fullScreen) << c.mode;
        EXPECT_EQ(out.redBits, 8);
        EXPECT_EQ(out.greenBits, 8);
        EXPECT_EQ(out.blueBits, 8);
        EXPECT_EQ(out.alphaBits, 8);
        EXPECT_FALSE(out.depthAndStencil) << "no descriptor asked for one";
        EXPECT_FALSE(out.reservedFlag);
        EXPECT_EQ(out.gpuModeFlags[0], c.gpuFlags) << c.mode;
        EXPECT_EQ(out.gpuModeFlags[1], c.gpuFlags) << c.mode;
        EXPECT_EQ(out.gpuModeValue, c.gpuValue) << c.mode;
    }
    // The view falls back to having no platform client, as the bare view had from the start, and
    // refuses to describe a surface again.
    view->setViewClient(nullptr);
    EXPECT_FALSE(view->hasPlatformClient());
    EXPECT_FALSE(view->describeGPUSurface(untouched));
    // The view owned the client and has given it up, so the fixture's borrowed pointer must not be
    // used any more.
    client = nullptr;
}

// Full screen is scaled by the GPU display unless the display list scales it itself (mode 1).
TEST_F(PlayerView, GPUFullScreenScalingIsInUseUnlessTheDisplayListScales)
{
    struct Case {
        int32_t mode;
        bool gpu;
    };
    // Mode 2 is included to show that the test is for the value 1 and not for any non-zero mode.
    for (const Case& c : { Case { 0, true }, Case { 1, false }, Case { 2, true } }) {
        displayList.scalingMode = c.mode;
        EXPECT_EQ(view->usingGPUFullScreenScaling(), c.gpu) << c.mode;
    }
    // A view may be made without a display list. Nothing else can do the scaling then, so the
    // answer is the same as for mode 0.
    View withoutList(*player, nullptr);
    EXPECT_TRUE(withoutList.usingGPUFullScreenScaling());
}

} // namespace
} // namespace player::testing
