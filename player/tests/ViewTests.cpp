#include "player/view/View.h"
#include "movie/NetStreamVisitor.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

struct DisplayLog {
    struct Request {
        bool hardware;
        uint32_t mode;
        int32_t width;
        int32_t height;
    };
    std::vector<Request> requests;
    int displaysDeleted { 0 };
    int paints { 0 };
    int presents { 0 };
    int clientPaints { 0 };
    std::vector<foundation::SRECT> invalidated;
    // The areas painted, and the steps a GPU display heard, in order.
    std::vector<foundation::SRECT> painted;
    std::vector<std::string> gpuSteps;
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
        if (m_gpu)
            m_log.gpuSteps.push_back("deleted");
    }
    IGPURenderInterface* gpuRenderInterface() override { return m_gpu; }
    bool isTargetValid() const override { return true; }
    bool vsyncEnabled() const override { return m_vsync; }
    bool setVsyncEnabled(bool enabled) override
    {
        if (m_refusesVsync)
            return false;
        m_vsync = enabled;
        return true;
    }
    bool needsResize(int32_t width, int32_t height) const override { return width != m_width || height != m_height; }
    bool resize(int32_t width, int32_t height) override
    {
        m_width = width;
        m_height = height;
        return true;
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    void paint(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        ++m_log.paints;
        m_log.painted.push_back({ x, x + width, y, y + height });
    }
    void presentFrame() override { ++m_log.presents; }

private:
    DisplayLog& m_log;
    int32_t m_width;
    int32_t m_height;
    bool m_vsync;
    bool m_refusesVsync;
    IGPURenderInterface* m_gpu;
};

class FakeClient : public ViewClient {
public:
    explicit FakeClient(DisplayLog& log)
        : m_log(log)
    {
    }
    foundation::SRECT displayRect() override { return rect; }
    DisplayContext* createDisplayContext(bool hardware, uint32_t mode, int32_t width, int32_t height) override
    {
        m_log.requests.push_back({ hardware, mode, width, height });
        if (hardware && failHardware)
            return nullptr;
        return new FakeDisplay(m_log, width, height, displayVsync, refusesVsync, gpu);
    }
    bool canPresent() override { return true; }
    bool present() override { return true; }
    void paintRenderSurface() override { ++m_log.clientPaints; }
    void invalidateRect(const foundation::SRECT& rect) override { m_log.invalidated.push_back(rect); }

    foundation::SRECT rect { 0, 320, 0, 240 };
    bool failHardware { false };
    bool displayVsync { true };
    bool refusesVsync { false };
    IGPURenderInterface* gpu { nullptr };

private:
    DisplayLog& m_log;
};

class FakeDisplayList : public ViewDisplayList {
public:
    std::vector<foundation::SRECT> takeRepaintRects() override { return std::move(rects); }
    void invalidateAll() override { ++invalidations; }
    void setTargetDisplay(DisplayContext* display) override { target = display; }
    void updateStageTransform() override { ++transforms; }
    bool hasGpuRenderer() const override { return gpuRenderer; }

    std::vector<foundation::SRECT> rects;
    bool gpuRenderer { false };
    DisplayContext* target { nullptr };
    int invalidations { 0 };
    int transforms { 0 };
};

class PlayerView : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        view = std::make_unique<View>(*player, &displayList);
        auto made = std::make_unique<FakeClient>(log);
        client = made.get();
        view->setViewClient(std::move(made));
        player->addView(view.get());
    }
    void TearDown() override
    {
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
    client->rect = foundation::SRECT { 0, 0, 0, 240 };
    EXPECT_FALSE(view->updateDisplay(true));
    EXPECT_EQ(view->displayContext(), nullptr);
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
        std::vector<std::pair<bool, uint32_t>> requests;
        const char* name;
    };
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
        view->releaseDisplay();
        EXPECT_TRUE(view->updateDisplay(false)) << c.what;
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
    sandbox.write("pps.cfg", "DisableHardwareAcceleration=1\n");
    player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    View other(*player, &displayList);
    other.setViewClient(std::make_unique<FakeClient>(log));
    player->setRenderMode(RenderDirect);
    other.storeRenderMode(RenderDirect);
    EXPECT_TRUE(other.updateDisplay(false));
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_FALSE(log.requests[0].hardware);
    view.reset();
}

TEST_F(PlayerView, RefusedVsyncReleasesTheDisplayOnceAndTheNewOneKeepsItsState)
{
    client->displayVsync = true;
    client->refusesVsync = true;
    ASSERT_TRUE(view->updateDisplay(false));
    view->setVsyncEnabled(false);
    // Refused: the display goes and a new one is made at once, with the vsync it has.
    EXPECT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(log.displaysDeleted, 1);
    EXPECT_TRUE(view->vsyncChangeFailed());
    EXPECT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(log.displaysDeleted, 1);
    EXPECT_FALSE(view->vsyncChangeFailed());
    EXPECT_TRUE(view->vsyncEnabled());
}

TEST_F(PlayerView, ARenderModeChangeReleasesOnlyViewsOfAnotherMode)
{
    ASSERT_TRUE(view->updateDisplay(false));
    player->setRenderMode(RenderAuto);
    EXPECT_EQ(log.displaysDeleted, 0);
    player->setRenderMode(RenderCpu);
    EXPECT_EQ(log.displaysDeleted, 1);
    EXPECT_EQ(view->renderMode(), uint32_t(RenderCpu));
    EXPECT_EQ(view->displayContext(), nullptr);
    EXPECT_EQ(displayList.target, nullptr);
}

// The media side hears of a new render mode (each net stream resets its video output first)
// and of each new display; an unchanged mode tells nobody.
TEST_F(PlayerView, TheMediaHearOfRenderModesAndDisplays)
{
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
        void resetVideoOutput() override { journal.push_back("reset " + name); }
        void suspendPlayback() override { }
        void restorePlayback() override { }
        void* getScriptObject() override { return nullptr; }
        std::vector<std::string>& journal;
        std::string name;
        Stream(std::vector<std::string>& journal, std::string name)
            : journal(journal)
            , name(std::move(name))
        {
        }
    };
    struct Connection final : movie::NetConnection {
        uint32_t netStreamCount() override { return uint32_t(streams.size()); }
        movie::NetStream* netStreamAt(uint32_t index) override { return &streams[index]; }
        movie::SecurityContext* securityContext() override { return nullptr; }
        void retainScriptObjects() override { }
        std::vector<Stream> streams;
    };
    struct Streams final : movie::NetStreamOwner {
        uint32_t netConnectionCount() override { return 1; }
        movie::NetConnection* netConnectionAt(uint32_t) override { return &connection; }
        void publishKeepAliveList() override { }
        void unpublishKeepAliveList() override { }
        Connection connection;
    };
    std::vector<std::string> journal;
    Media media(journal);
    Streams streams;
    streams.connection.streams.emplace_back(journal, "a");
    streams.connection.streams.emplace_back(journal, "b");
    player->setMediaComponentManager(&media);
    player->setNetStreamOwner(&streams);
    player->setRenderMode(player->getRenderMode());
    EXPECT_TRUE(journal.empty());
    player->setRenderMode(RenderCpu);
    EXPECT_EQ(journal, (std::vector<std::string> { "reset a", "reset b", "mode" }));
    journal.clear();
    ASSERT_TRUE(view->updateDisplay(false));
    EXPECT_EQ(journal, (std::vector<std::string> { "display" }));
    player->setMediaComponentManager(nullptr);
    player->setNetStreamOwner(nullptr);
}

TEST_F(PlayerView, RenderPaintsTheRepaintRectanglesClippedToTheDisplay)
{
    displayList.rects = { foundation::SRECT { 0, 100, 0, 100 }, foundation::SRECT { 400, 500, 0, 10 } };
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
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 20, 30, 0, 10 } };
    view->setRepaintOnce();
    view->invalidate();
    ASSERT_EQ(log.invalidated.size(), 1u);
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
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 100, 120, 50, 60 } };
    view->render();
    ASSERT_EQ(log.painted.size(), 1u);
    EXPECT_EQ(log.painted[0], (foundation::SRECT { 0, 120, 0, 60 }));
    EXPECT_EQ(log.presents, 1);
    displayList.gpuRenderer = false;
    log.painted.clear();
    displayList.rects = { foundation::SRECT { 0, 10, 0, 10 }, foundation::SRECT { 100, 120, 50, 60 } };
    view->render();
    EXPECT_EQ(log.painted.size(), 2u) << "software displays paint each rectangle";

    log.gpuSteps.clear();
    view->releaseDisplay();
    EXPECT_EQ(log.gpuSteps, (std::vector<std::string> { "synchronize", "deleted" }));
}

} // namespace
} // namespace player::testing
