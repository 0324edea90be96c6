#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/PlayerStageView.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/ScriptPlayer.h"
#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/TaskMessage.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"
#include "player/view/View.h"
#include "render/gpu/GPUSurfaceDescription.h"
#include "render/software/DisplayRenderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace runtime::testing {
namespace {

class RecordingPresenter final : public FramePresenter {
public:
    void firstFrame(const PresentedFrame& frame) override { firstFrames.push_back(frame.tick); }
    void presentFrame(const PresentedFrame& frame) override
    {
        frames.push_back(frame.frame);
        played.push_back(frame.framesPlayed);
        displays += frame.display != nullptr;
    }
    std::vector<int32_t> firstFrames;
    std::vector<int32_t> frames;
    std::vector<int32_t> played;
    int displays { 0 };
};

using HostPlayback = HostTest;

// The three-frame fixture movie loops: each tick presents the frame it played.
TEST_F(HostPlayback, TheMainMovieIsTickedFrameByFrameAndEachFrameIsPresented)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    RecordingPresenter presenter;
    playback.setPresenter(&presenter);
    std::vector<uint8_t> bytes = readMovie("basic_zlib");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(playback.load("app:/basic.zkt", bytes), PlayStatus::Completed);
    EXPECT_TRUE(runtime.player()->isPlaying());
    EXPECT_DOUBLE_EQ(runtime.player()->frameRate(), 24);
    ASSERT_NE(runtime.contentSecurityContext(), nullptr);
    EXPECT_EQ(runtime.contentSecurityContext()->url, "app:/basic.zkt");
    EXPECT_NE(runtime.platformPlayer()->timerGlue()->networkTimer(), 0);

    EXPECT_EQ(playback.runFrames(4), PlayStatus::Completed);
    EXPECT_EQ(presenter.firstFrames, (std::vector<int32_t> { 1 }));
    EXPECT_EQ(presenter.frames, (std::vector<int32_t> { 1, 2, 0, 1 }));
    EXPECT_EQ(presenter.played, (std::vector<int32_t> { 1, 2, 3, 4 }));
    EXPECT_EQ(presenter.displays, 4);
    EXPECT_EQ(playback.exitStatus(PlayStatus::Completed), 0);
}

// The host is the player's frame timer: off the screen, with no sound playing, the player is
// throttled and ticks once every 250 ms of the clock, one frame a tick, until it is back on the
// screen and ticks once a frame interval of its 24 frames a second again.
TEST_F(HostPlayback, AThrottledPlayerTicksOnceAThrottlePeriod)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    std::vector<uint8_t> bytes = readMovie("basic_zlib");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(playback.load("app:/basic.zkt", bytes), PlayStatus::Completed);
    player::CorePlayer& corePlayer = *runtime.player();
    ASSERT_NE(corePlayer.services(), nullptr);
    HostPlatform& platform = runtime.platformPlayer()->platform();
    struct Step {
        std::optional<player::PlayerEvent> event;
        int32_t milliseconds;
    };
    const Step steps[] = {
        { std::nullopt, 42 },
        { player::PlayerEvent::Offscreen, 250 },
        { std::nullopt, 250 },
        { player::PlayerEvent::Onscreen, 42 },
    };
    for (const Step& step : steps) {
        if (step.event)
            corePlayer.services()->dispatchPlayerEvent(*step.event);
        int32_t before = platform.getTimer();
        int32_t played = corePlayer.statistics().framesPlayed;
        EXPECT_EQ(playback.runFrames(1), PlayStatus::Completed);
        EXPECT_EQ(platform.getTimer() - before, step.milliseconds) << corePlayer.services()->lifecycle().throttled();
        EXPECT_EQ(corePlayer.statistics().framesPlayed, played + 1);
    }
}

TEST_F(HostPlayback, BadMoviesGiveTheirStatus)
{
    std::vector<uint8_t> movie = readMovie("basic_none");
    ASSERT_GT(movie.size(), 8u);
    std::vector<uint8_t> badSignature = movie;
    badSignature[0] = 'X';
    std::vector<uint8_t> corruptZlib = readMovie("basic_zlib");
    for (size_t i = 12; i < corruptZlib.size(); ++i)
        corruptZlib[i] ^= 0x5A;
    std::vector<uint8_t> newer = movie;
    newer[3] = 45;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        PlayStatus status;
    };
    const Case cases[] = {
        { "bad signature", badSignature, PlayStatus::LoadFailed },
        { "header of 7 bytes", std::vector<uint8_t>(movie.begin(), movie.begin() + 7), PlayStatus::LoadFailed },
        { "corrupt zlib", corruptZlib, PlayStatus::LoadFailed },
    };
    for (const Case& c : cases) {
        {
            MoviePlayback playback(launchRuntime());
            EXPECT_EQ(playback.load("app:/bad.zkt", c.bytes), c.status) << c.name;
            EXPECT_EQ(playback.exitStatus(c.status), int(c.status)) << c.name;
        }
        QORRuntime::terminate();
        grumel::GCHeap::init(grumel::GCHeapConfig());
    }
    // A version above the runtime's maximum is refused by its file's version byte.
    writeApplicationFile("newer.zkt", std::string(newer.begin(), newer.end()));
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    EXPECT_EQ(playback.load("app:/newer.zkt", newer), PlayStatus::Refused);
}

// The fixture script movie carries two stubs of a program not compiled into this player and a
// real block: the stubs' VerifyErrors go uncaught, and the first one stops the player; the real
// block never reaches the core. No block the player has defines the symbol classes: each is a
// ReferenceError and stays unlinked.
TEST_F(HostPlayback, AnUnknownProgramStopsThePlayerWithItsVerifyError)
{
    QORRuntime& runtime = launchRuntime();
    runtime.platformPlayer()->platform().setTrace(HostPlatform::Trace::Keep);
    MoviePlayback playback(runtime);
    EXPECT_EQ(playback.load("app:/script.zkt", readMovie("script")), PlayStatus::Terminated);
    EXPECT_EQ(playback.runFrames(2), PlayStatus::Terminated);
    const std::vector<std::string>& lines = runtime.platformPlayer()->platform().traceLines();
    EXPECT_EQ(lines,
        (std::vector<std::string> { "VerifyError: Error #1107", "VerifyError: Error #1107", "ReferenceError: Error #1065",
            "ReferenceError: Error #1065" }));
    movie::ScriptPlayer& root = *runtime.rootMovie();
    EXPECT_FALSE(root.hasSymbolClass("fixture.Main"));
    EXPECT_EQ(runtime.scriptCore()->findSymbolCharacter(root, "fixture.Spinner"), nullptr);
}

// The content start's identity step hands the native application's host flag to the script
// core: whatever was set before, an uncaught VerifyError stops the player afterwards.
TEST_F(HostPlayback, TheIdentityStepLetsAVerifyErrorStopThePlayer)
{
    QORRuntime& runtime = launchRuntime();
    runtime.platformPlayer()->platform().setTrace(HostPlatform::Trace::Keep);
    player::PlayerAvmCore* core = runtime.scriptCore();
    ASSERT_NE(core, nullptr);
    core->setKeepsRunningAfterVerifyError(true);
    runtime.setApplicationIdentity("com.example.identity", "");
    EXPECT_EQ(runtime.applicationID(), "com.example.identity");
    EXPECT_FALSE(core->keepsRunningAfterVerifyError());
    MoviePlayback playback(runtime);
    EXPECT_EQ(playback.load("app:/script.zkt", readMovie("script")), PlayStatus::Terminated);
    EXPECT_TRUE(core->hasSeenVerifyError());
}

// A native extension's library movie: its program waits in the script core, then reaches the
// application movie's domain ahead of the movie's own program, which calls the library's
// function. A library movie that cannot be read is refused.
TEST_F(HostPlayback, ExtensionLibraryProgramsReachTheApplicationMovie)
{
    QORRuntime& runtime = launchRuntime();
    runtime.platformPlayer()->platform().setTrace(HostPlatform::Trace::Keep);
    MoviePlayback playback(runtime);
    for (const char* block : { GLIMT_EXTENSION_LIBRARY_BLOCK, GLIMT_LIBRARY_USER_BLOCK }) {
        std::string path = block;
        std::string stub = path.substr(0, path.size() - 4) + ".stub";
        ASSERT_TRUE(playback.registerCompiledBlock(readFile(stub), readFile(path))) << path;
    }
    EXPECT_FALSE(playback.loadExtensionLibrary("com.example.broken", { 'X', 'W', 'S', 30, 1, 0, 0, 0 }));
    ASSERT_TRUE(playback.loadExtensionLibrary("com.example.test", readMovie("host_runtime_extension_library")));
    EXPECT_EQ(runtime.scriptCore()->pendingExtensionLibraries(), 1u);
    EXPECT_TRUE(runtime.platformPlayer()->platform().traceLines().empty());

    ASSERT_EQ(playback.load("app:/user.zkt", readMovie("host_runtime_library_user")), PlayStatus::Completed);
    EXPECT_EQ(playback.runFrames(2), PlayStatus::Completed);
    EXPECT_EQ(runtime.scriptCore()->pendingExtensionLibraries(), 0u);
    EXPECT_EQ(runtime.platformPlayer()->platform().traceLines(),
        (std::vector<std::string> { "library ready", "hello from the library, application" }));
}

// An operation whose worker thread posts to the player, as a loading thread does.
class PostingOperation final : public foundation::NetworkASync {
public:
    explicit PostingOperation(player::CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
    {
    }
};

// Between two frames of a real-time run a message posted by a worker is delivered as soon as
// the player asks for it, without a frame; the wait lasts until its deadline all the same, and
// a wait that nothing interrupts ends there too.
TEST_F(HostPlayback, MessagesPostedBetweenFramesAreDeliveredWithoutAFrame)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    ASSERT_EQ(playback.load("app:/basic.zkt", readMovie("basic_zlib")), PlayStatus::Completed);
    int32_t ticks = playback.ticks();

    steady_clock::time_point start = steady_clock::now();
    playback.deliverMessagesUntil(start + milliseconds(100));
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));

    auto* operation = new PostingOperation(*runtime.player());
    std::atomic<int> delivered { 0 };
    start = steady_clock::now();
    std::thread worker([&] {
        std::this_thread::sleep_for(milliseconds(30));
        for (int i = 0; i < 3; ++i)
            operation->postMessage(new player::TaskMessage([&] { ++delivered; }));
    });
    playback.deliverMessagesUntil(start + milliseconds(600));
    worker.join();
    EXPECT_GE(steady_clock::now() - start, milliseconds(600));
    EXPECT_EQ(delivered.load(), 3);
    EXPECT_EQ(playback.ticks(), ticks);
    operation->cancel();
}

TEST_F(HostPlayback, TheExitCodeOfTheApplicationWinsOverTheStatus)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    runtime.exitWithCode(7);
    EXPECT_EQ(playback.exitStatus(PlayStatus::Completed), 7);
}

} // namespace
} // namespace runtime::testing

namespace runtime::testing {
namespace {

// A 3 by 2 red PNG.
const char kRedPng[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00"
                       "\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
                       "\xc0\x00\x41\x0c\x70\x16\x00\x41\xd2\x05\xfb\x87\xf0\xb9\x48\x00\x00\x00\x00\x49\x45\x4e\x44"
                       "\xae\x42\x60\x82";

// A sandbox checker standing in for the application host's: "app:" files live in a folder of
// its own, "app-storage:" files in another, "app:/refused.png" names none, and relative URLs
// resolve under the application's folder. It records what it was asked.
class FolderChecker final : public player::SandboxPermissionChecker {
public:
    FolderChecker(std::string appFolder, std::string storageFolder)
        : m_appFolder(std::move(appFolder))
        , m_storageFolder(std::move(storageFolder))
    {
    }
    std::optional<std::string> checkPermission(const std::string&, pondrak::ScriptObject*) override
    {
        return std::nullopt;
    }
    std::optional<std::string> pathForAppURL(const std::string& url) override
    {
        asked.push_back(url);
        if (url == "app:/refused.png")
            return std::nullopt;
        if (url.starts_with("app-storage:/"))
            return m_storageFolder + url.substr(12);
        return m_appFolder + url.substr(4);
    }
    std::optional<std::string> resolveAppURL(const std::string& relative, const std::string& base) override
    {
        resolved.push_back(relative + " @ " + base);
        return "app:/" + relative;
    }
    std::vector<std::string> asked;
    std::vector<std::string> resolved;

private:
    std::string m_appFolder;
    std::string m_storageFolder;
};

// The application's movie loads five images through the host's streams and traces each
// load's end, sorted.
std::vector<std::string> runImageLoader(QORRuntime& runtime)
{
    HostPlatform& platform = runtime.platformPlayer()->platform();
    platform.setTrace(HostPlatform::Trace::Keep);
    MoviePlayback playback(runtime);
    std::string block = GLIMT_IMAGE_LOADER_BLOCK;
    EXPECT_TRUE(playback.registerCompiledBlock(readFile(block.substr(0, block.size() - 4) + ".stub"), readFile(block)));
    EXPECT_EQ(playback.load("app:/main.zkt", readMovie("host_runtime_image_loader")), PlayStatus::Completed);
    // The streams' thread answers between frames.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform.traceLines().size() < 5 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(playback.runFrames(1), PlayStatus::Completed);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<std::string> lines = platform.traceLines();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Without a sandbox checker the runtime's own resolver reads "app:" files from the application
// directory; a relative URL is read against the movie's "app:" URL. An "app:" URL that climbs
// out of the application directory names no file, even where one exists; storage URLs name
// none either.
TEST_F(HostPlayback, ALoaderReadsTheApplicationsFilesThroughTheHostsStreams)
{
    writeApplicationFile("red.png", std::string(kRedPng, sizeof(kRedPng) - 1));
    writeApplicationFile("images/red.png", std::string(kRedPng, sizeof(kRedPng) - 1));
    writeApplicationFile("../outside.png", std::string(kRedPng, sizeof(kRedPng) - 1));
    QORRuntime& runtime = launchRuntime();
    EXPECT_EQ(runImageLoader(runtime),
        (std::vector<std::string> { "complete 3 2 app:/images/red.png", "complete 3 2 app:/red.png",
            "ioError Error #2035 URL: app-storage:/stored.png", "ioError Error #2035 URL: app:/../outside.png",
            "ioError Error #2035 URL: app:/refused.png" }));
}

// With a sandbox checker installed, the checker names the file of every application URL and
// resolves relative URLs against the movie's: files it puts elsewhere are read from there, the
// storage URL reaches the storage folder, a refusal is a missing file even where the
// application directory has one, and the climbing URL is refused before the checker is asked.
TEST_F(HostPlayback, ALoaderOpensApplicationURLsWhereTheSandboxCheckerSays)
{
    std::string png(kRedPng, sizeof(kRedPng) - 1);
    std::string mapped = applicationDirectory() + "/../mapped";
    std::string storage = applicationDirectory() + "/../storage";
    std::filesystem::create_directories(mapped + "/images");
    std::filesystem::create_directories(storage);
    for (const std::string& file : { mapped + "/red.png", mapped + "/images/red.png", storage + "/stored.png" })
        std::ofstream(file, std::ios::binary) << png;
    writeApplicationFile("refused.png", png);
    writeApplicationFile("../outside.png", png);
    FolderChecker checker(mapped, storage);
    QORRuntime& runtime = QORRuntime::instance();
    runtime.setSandboxPermissionChecker(&checker);
    launchRuntime();
    std::vector<std::string> lines = runImageLoader(runtime);
    EXPECT_EQ(lines,
        (std::vector<std::string> { "complete 3 2 app-storage:/stored.png", "complete 3 2 app:/images/red.png",
            "complete 3 2 app:/red.png", "ioError Error #2035 URL: app:/../outside.png", "ioError Error #2035 URL: app:/refused.png" }));
    std::sort(checker.asked.begin(), checker.asked.end());
    EXPECT_EQ(checker.asked,
        (std::vector<std::string> { "app-storage:/stored.png", "app:/images/red.png", "app:/red.png", "app:/refused.png" }));
    EXPECT_EQ(checker.resolved, (std::vector<std::string> { "images/red.png @ app:/main.zkt" }));
    // The runtime goes before the checker it uses.
    QORRuntime::terminate();
}

// The stage view's view shows the holder's display player: the player renders it with its
// views each frame, and whichever renderer draws the display player (one attached before or
// after) draws the view's software stage video; with the stage view gone, neither remains.
TEST_F(HostPlayback, TheStageViewIsRenderedByThePlayerAndItsVideoByTheDisplaysRenderer)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    ASSERT_EQ(playback.load("app:/basic.zkt", readMovie("basic_zlib")), PlayStatus::Completed);
    ASSERT_NE(runtime.scriptCore(), nullptr);
    ZKTPlayer* holder = runtime.platformPlayer();
    movie::DisplayPlayer& display = *holder->display();
    glimt::render::DisplayRenderer before;
    display.setRenderer(&before);
    PlayerStageView* stageView = holder->attachStageView(*runtime.scriptCore(), nullptr);
    ASSERT_NE(stageView, nullptr);
    ASSERT_NE(display.renderUnderlay(), nullptr);
    EXPECT_EQ(before.underlay(), display.renderUnderlay());
    glimt::render::DisplayRenderer after;
    display.setRenderer(&after);
    EXPECT_EQ(after.underlay(), display.renderUnderlay());
    EXPECT_EQ(runtime.player()->views(), (std::vector<player::View*> { &stageView->view() }));
    uint32_t renders = stageView->view().renderCount();
    EXPECT_EQ(playback.runFrames(3), PlayStatus::Completed);
    EXPECT_GT(stageView->view().renderCount(), renders);

    // The stage view made without a client of the platform's has no surface to describe.
    glimt::render::GPUSurfaceDescription surface;
    EXPECT_FALSE(holder->describeGPUSurface(surface));
    struct SurfaceClient final : player::ViewClient {
        foundation::SRECT displayRect() override { return { 0, 320, 0, 480 }; }
        void* nativeSurface() override { return this; }
    };
    auto client = std::make_unique<SurfaceClient>();
    SurfaceClient* shown = client.get();
    stageView->view().setViewClient(std::move(client));
    ASSERT_TRUE(holder->describeGPUSurface(surface));
    EXPECT_EQ(surface.nativeSurface, shown);
    EXPECT_EQ(surface.pixelWidth, 320);
    EXPECT_EQ(surface.pixelHeight, 480);

    holder->detachStageView();
    EXPECT_FALSE(holder->describeGPUSurface(surface));
    EXPECT_TRUE(runtime.player()->views().empty());
    EXPECT_EQ(display.renderUnderlay(), nullptr);
    EXPECT_EQ(after.underlay(), nullptr);
    display.setRenderer(nullptr);
}

} // namespace
} // namespace runtime::testing
