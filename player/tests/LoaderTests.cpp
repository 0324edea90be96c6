// Loading movies from scripts: a loading movie's program (tests/scripts/LoaderParent.gs) loads
// a writer-made movie (tests/movies/loader_child.mvs) with Loader.loadBytes and Loader.load
// into the application domain it chooses; ApplicationDomain, getDefinitionByName and
// getAliasName; the loader chain of uncaught errors.

#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/files/GlimtFileString.h"
#include "foundation/hash/Sha256.h"
#include "foundation/net/NetworkBuffers.h"
#include "gc/GCRootedMember.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SecurityContext.h"
#include "player/services/LibraryCache.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/loader/LoaderNatives.h"
#include "player/tests/PicturePixels.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestHTTPServer.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/TestURLStreams.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <strings.h>

namespace player::testing {
namespace {

using pondrak::Atom;
using Arg = std::function<Atom(PlayerAvmCore&)>;

// A player with its core and the loading movie, made for each test.
class PlayerLoader : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        // URL loads go through the host's streams, started at the player's URL step.
        urlStreams.install(*player);
        registerBlock(core, GLIMT_PLAYER_LOADER_PARENT_BLOCK);
        registerBlock(core, GLIMT_PLAYER_LOADER_CHILD_BLOCK);
        registerBlock(core, GLIMT_PLAYER_LOADER_FAILING_BLOCK);
        context.player = player;
        context.bytecode = core;
        if (showsParent()) {
            // The loading movie places into a display player of its own, as the root movie does.
            context.displayList = &display;
            context.actions = &display;
            core->attachDisplayPlayer(&display);
        }
        if (!trustedFolder().empty())
            static_cast<PlayerSecurity&>(core->security()).host().addTrustedPath(trustedFolder());
        parent.setRoot(true);
        parent.setRequestUrl(parentURL());
        std::vector<uint8_t> parentBytes = readMovie(showsParent() ? "player_loader_stage" : "player_loader_parent");
        ASSERT_GT(parentBytes.size(), 8u);
        // The version byte of the header: the content version of the loading code.
        if (parentVersion())
            parentBytes[3] = parentVersion();
        loadMovie(parent, parentBytes);
        player->addTimeline(&parent);
        childBytes = readMovie("player_loader_child");
        ASSERT_FALSE(childBytes.empty());
    }
    void TearDown() override
    {
        player->removeTimeline(&parent);
        urlStreams.remove(*core);
        ScriptPlayerTest::TearDown();
        display.registry().forget(&parent);
    }
    virtual bool showsParent() const { return false; }
    // The loading movie's version, 0 for the fixture's own.
    virtual uint8_t parentVersion() const { return 0; }
    virtual std::string parentURL() const { return "app:/parent.zkt"; }
    // A folder whose files are trusted (local-trusted), none by default.
    virtual std::string trustedFolder() const { return {}; }

    // One frame of the player: a load whose data ended makes its content's first frame and
    // sends "init" and "complete".
    void nextFrame()
    {
        platform.setTime(platform.time() + 42);
        player->doPlay(true);
    }

    // A call that loads bytes, then the frame that initialises what it loaded.
    pondrak::embed::Report callAndStep(const char* function, std::vector<Arg> args = {})
    {
        pondrak::embed::Report report = call(function, std::move(args));
        nextFrame();
        return report;
    }

    // Runs the player's URL steps, delivering what the streams sent, and the frames that
    // initialise what came, until a trace line starting with one of the endings comes (or 10
    // seconds, or the limit given, passed). A load that may have ended already gives the index
    // of the first trace line to look at, the count of lines before it started.
    void finishLoads(std::vector<std::string> endings = { "complete", "ioError", "Error #2044" },
        std::chrono::milliseconds limit = std::chrono::seconds(10), std::optional<size_t> since = std::nullopt)
    {
        size_t from = since.value_or(platform.traceLines.size());
        auto ended = [&] {
            for (size_t i = from; i < platform.traceLines.size(); ++i) {
                const std::string& line = platform.traceLines[i];
                for (const std::string& ending : endings) {
                    if (line.rfind(ending, 0) == 0)
                        return true;
                }
            }
            return false;
        };
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            // The URL step runs inside the player, as a frame runs it; once the data came, a
            // frame initialises the content.
            urlStreams.step(*player);
            if (core->loaders().waitingLoaderCount() > 0)
                nextFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Delivers the player's messages (a finished image decode) until a trace line starting with
    // the ending comes, or the time is up.
    void deliverMessagesUntil(const std::string& ending, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        auto seen = [&] {
            return std::any_of(platform.traceLines.begin(), platform.traceLines.end(),
                [&](const std::string& line) { return line.rfind(ending, 0) == 0; });
        };
        while (!seen() && std::chrono::steady_clock::now() < deadline) {
            player->processASyncMessages(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Calls a package function of the loading program; the result's string goes to
    // report.result. Arguments are made inside the call, where the collector sees them.
    pondrak::embed::Report call(const char* function, std::vector<Arg> args = {})
    {
        pondrak::embed::Report report = core->runNative([&] {
            Atom found = PlayerToplevel(*core).getDefinition(
                core->movieDomain(parent), core->internStringLatin1(function), 1065);
            Atom argv[4] = { pondrak::nullObjectAtom };
            for (size_t i = 0; i < args.size(); ++i)
                argv[i + 1] = args[i](*core);
            Atom value = core->toplevel()->callFunction(found, int32_t(args.size()), argv);
            resultText = PlayerAvmCore::utf8(core->atomToString(value));
        });
        report.result = resultText;
        return report;
    }

    // A method of the value a package function of the loading program returns.
    pondrak::embed::Report callOn(const char* function, const char* method, std::vector<Arg> args = {})
    {
        pondrak::embed::Report report = core->runNative([&] {
            Atom made = PlayerToplevel(*core).getDefinition(
                core->movieDomain(parent), core->internStringLatin1(function), 1065);
            Atom argv[4] = { pondrak::nullObjectAtom };
            Atom object = core->toplevel()->callFunction(made, 0, argv);
            argv[0] = object;
            for (size_t i = 0; i < args.size(); ++i)
                argv[i + 1] = args[i](*core);
            Atom value = core->toplevel()->getPublicProperty(object, core->internStringLatin1(method));
            // A method is called; a getter's value is the answer.
            pondrak::ScriptObject* function = api::display::objectOfAtom(value);
            if (function && function->callEnvironment())
                value = core->toplevel()->callFunction(value, int32_t(args.size()), argv);
            resultText = PlayerAvmCore::utf8(core->atomToString(value));
        });
        report.result = resultText;
        return report;
    }

    static Arg text(const char* value)
    {
        return [value](PlayerAvmCore& core) { return core.internStringLatin1(value)->toAtom(); };
    }
    static Arg null()
    {
        return [](PlayerAvmCore&) { return pondrak::nullObjectAtom; };
    }
    static Arg bytes(const std::vector<uint8_t>& data)
    {
        return [&data](PlayerAvmCore& core) {
            pondrak::ClassClosure* cls = core.toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray);
            Atom argv[] = { pondrak::nullObjectAtom };
            auto* made = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
            made->store().setLength(uint32_t(data.size()));
            if (!data.empty())
                std::memcpy(made->store().data(), data.data(), data.size());
            return made->toAtom();
        };
    }
    static Arg sizedBytes(uint32_t length)
    {
        return [length](PlayerAvmCore& core) {
            pondrak::ClassClosure* cls = core.toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray);
            Atom argv[] = { pondrak::nullObjectAtom };
            auto* made = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
            made->store().setLength(length);
            return made->toAtom();
        };
    }

    // The record of the Loader the loading program keeps in glimt.parent.loader, and its
    // content's string, read on the C++ side (the loading code may not read content of another
    // origin).
    LoaderRecord* scriptLoader()
    {
        LoaderRecord* record = nullptr;
        core->runNative([&] {
            Atom loader = PlayerToplevel(*core).getDefinition(
                core->movieDomain(parent), core->internStringLatin1("glimt.parent.loader"), 1065);
            record = core->loaders().loaderRecord(api::display::objectOfAtom(loader));
        });
        return record;
    }
    std::string contentText()
    {
        LoaderRecord* record = scriptLoader();
        if (!record || !record->content)
            return "null";
        core->runNative([&] { resultText = PlayerAvmCore::utf8(core->atomToString(record->content->toAtom())); });
        return resultText;
    }

    // A property of the loaded movie's LoaderInfo, as a string, or the error it throws.
    pondrak::embed::Report infoProperty(const char* name) { return callOn("glimt.parent.contentInfo", name); }

    // The value a package function of the loading program returns; inside a script entry.
    Atom callFunctionAtom(const char* function)
    {
        Atom found = PlayerToplevel(*core).getDefinition(core->movieDomain(parent), core->internStringLatin1(function), 1065);
        Atom argv[1] = { pondrak::nullObjectAtom };
        return core->toplevel()->callFunction(found, 0, argv);
    }

    TestURLStreams urlStreams;
    movie::PlayerContext context {};
    // Before the movie: the movie's root leaves it when the movie goes.
    movie::DisplayPlayer display { nullptr, &context };
    movie::ScriptPlayer parent { &context };
    std::vector<uint8_t> childBytes;
    std::string resultText;
};

// The loading movie shown on the stage: a square of its own at the corner, and a Loader at
// (50, 30) that shows the movies it loads.
class PlayerLoaderShown : public PlayerLoader {
public:
    bool showsParent() const override { return true; }

    // The node of the loading movie's root, under the display list's root.
    movie::SObject* parentRoot() { return display.mainDisplayList().root()->firstChild(); }
    static Arg object(pondrak::ScriptObject* value)
    {
        return [value](PlayerAvmCore&) { return value->toAtom(); };
    }
    // The colour of a stage pixel as 0xRRGGBB.
    static uint32_t pixelAt(movie::DisplayCanvasRenderer& canvas, int32_t x, int32_t y)
    {
        std::vector<uint8_t> rgba = canvas.display().rgba();
        size_t at = (size_t(y) * size_t(canvas.width()) + size_t(x)) * 4;
        return at + 3 < rgba.size() ? (uint32_t(rgba[at]) << 16) | (uint32_t(rgba[at + 1]) << 8) | rgba[at + 2] : 0;
    }
    struct Pixel {
        int32_t x, y;
        uint32_t colour;
    };
    // The loaded square spans (60, 40) to (100, 80) on the stage; its second frame's square
    // (110, 40) to (130, 60) is not placed yet; the stage stays white.
    static constexpr Pixel kFirstFrame[] = { { 5, 5, 0xd1495b }, { 70, 50, 0x00798c }, { 99, 79, 0x00798c },
        { 101, 50, 0xffffff }, { 120, 50, 0xffffff }, { 150, 120, 0xffffff } };
    static void expectPixels(movie::DisplayCanvasRenderer& canvas, const Pixel* pixels, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(pixelAt(canvas, pixels[i].x, pixels[i].y), pixels[i].colour) << pixels[i].x << "," << pixels[i].y;
    }
    // The nodes above the shape drawn at a stage pixel, innermost first; empty when none is.
    std::vector<movie::SObject*> hitChain(int32_t x, int32_t y)
    {
        std::vector<movie::SObject*> chain;
        for (movie::SObject* node = display.mainDisplayList().hitTestShapes({ x * 20, y * 20 }); node;
             node = node->parent())
            chain.push_back(node);
        return chain;
    }
};

// A loaded script movie's root goes under its Loader's node: its content is that root's object,
// a child of the Loader; its frames draw and hit-test at the Loader's position, its timeline
// moves with the player's frames, and unloading takes it away. The loading movie's own frame
// (its root at the display list's first layer, its square) and the stage's colour stay.
TEST_F(PlayerLoaderShown, ALoadedMovieShowsUnderItsLoader)
{
    std::vector<uint8_t> shownBytes = readMovie("player_loader_shown");
    ASSERT_FALSE(shownBytes.empty());
    movie::SObject* root = parentRoot();
    ASSERT_NE(root, nullptr);
    pondrak::ScriptObject* rootObject = api::display::DisplayNodes::objectOf(root);
    ASSERT_NE(rootObject, nullptr);
    platform.traceLines.clear();
    ASSERT_TRUE(callAndStep("glimt.parent.showChild", { bytes(shownBytes), object(rootObject) }).completed());
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "init", "complete" }));

    // The display list's root holds the loading movie's root alone; the Loader's node holds the
    // loaded root, whose object is the content.
    ASSERT_EQ(parentRoot(), root);
    EXPECT_EQ(root->nextSibling(), nullptr);
    EXPECT_EQ(root->thread(), &parent);
    pondrak::ScriptObject* content = nullptr;
    core->runNative([&] { content = api::display::objectOfAtom(callFunctionAtom("glimt.parent.loaderContent")); });
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "[object MovieClip]");
    EXPECT_EQ(call("glimt.parent.contentIsLoadersChild").result, "true");
    movie::SObject* shownRoot = core->events().displayNodes().nodeOf(content);
    ASSERT_NE(shownRoot, nullptr);
    ASSERT_NE(shownRoot->parent(), nullptr);
    EXPECT_EQ(shownRoot->parent()->parent(), root);
    EXPECT_NE(shownRoot->thread(), &parent);

    movie::DisplayCanvasRenderer canvas(display, movie::DisplayCanvasRenderer::Options {});
    canvas.attach(parent.frameRect(), parent.calcVersion());
    canvas.render();
    expectPixels(canvas, kFirstFrame, std::size(kFirstFrame));
    std::vector<movie::SObject*> hit = hitChain(70, 50);
    ASSERT_EQ(hit.size(), 5u);
    EXPECT_EQ(hit[1], shownRoot);
    EXPECT_EQ(hit[2], shownRoot->parent());
    EXPECT_EQ(hit[3], root);
    EXPECT_EQ(hitChain(5, 5), (std::vector<movie::SObject*> { root->firstChild(), root, display.mainDisplayList().root() }));

    // One frame later the loaded timeline shows its second frame.
    nextFrame();
    canvas.render();
    EXPECT_EQ(pixelAt(canvas, 120, 50), 0xedae49u);
    EXPECT_EQ(pixelAt(canvas, 70, 50), 0x00798cu);
    EXPECT_EQ(hitChain(120, 50).size(), 5u);

    platform.traceLines.clear();
    ASSERT_TRUE(call("glimt.parent.unloadChild").completed());
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "unload" }));
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "null");
    EXPECT_EQ(shownRoot->parent(), nullptr);
    canvas.render();
    const Pixel unloaded[] = { { 5, 5, 0xd1495b }, { 70, 50, 0xffffff }, { 120, 50, 0xffffff } };
    expectPixels(canvas, unloaded, std::size(unloaded));
    EXPECT_TRUE(hitChain(70, 50).empty());
    EXPECT_EQ(parentRoot(), root);
}

// Content loaded while its Loader is on no display list comes onto the stage with the Loader.
TEST_F(PlayerLoaderShown, ContentLoadedOffStageFollowsItsLoaderOn)
{
    std::vector<uint8_t> shownBytes = readMovie("player_loader_shown");
    ASSERT_FALSE(shownBytes.empty());
    pondrak::ScriptObject* rootObject = api::display::DisplayNodes::objectOf(parentRoot());
    ASSERT_NE(rootObject, nullptr);
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(shownBytes), text("child") }).completed());
    EXPECT_EQ(call("glimt.parent.contentIsLoadersChild").result, "true");
    ASSERT_TRUE(call("glimt.parent.placeLoader", { object(rootObject) }).completed());
    movie::DisplayCanvasRenderer canvas(display, movie::DisplayCanvasRenderer::Options {});
    canvas.attach(parent.frameRect(), parent.calcVersion());
    canvas.render();
    expectPixels(canvas, kFirstFrame, std::size(kFirstFrame));
    EXPECT_EQ(hitChain(70, 50).size(), 5u);
}

// How a loaded movie is shown and taken away, and what its ticker traces afterwards.
struct LoadedClipsCase {
    const char* what;
    bool onStage;
    const char* unload;
    std::vector<std::string> afterUnload;
};

class PlayerLoadedClips : public PlayerLoaderShown, public ::testing::WithParamInterface<LoadedClipsCase> { };

// A loaded movie's clips step whether or not their Loader is on the stage: the ticker that the
// movie's first frame placed runs its frame script at each frame. unload leaves the content
// running off the display; unloadAndStop stops every timeline of its tree, the nested ticker's
// too.
TEST_P(PlayerLoadedClips, RunTheirFrameScriptsUntilStopped)
{
    const LoadedClipsCase& c = GetParam();
    registerBlock(core, GLIMT_PLAYER_CLIPS_BLOCK);
    std::vector<uint8_t> clipsBytes = readMovie("player_clips");
    ASSERT_FALSE(clipsBytes.empty());
    pondrak::ScriptObject* rootObject = api::display::DisplayNodes::objectOf(parentRoot());
    ASSERT_NE(rootObject, nullptr);
    platform.traceLines.clear();
    pondrak::embed::Report loaded = c.onStage ? callAndStep("glimt.parent.showChild", { bytes(clipsBytes), object(rootObject) })
                                              : callAndStep("glimt.parent.loadChild", { bytes(clipsBytes), text("child") });
    ASSERT_TRUE(loaded.completed()) << loaded.message;
    // The content's first frame is made at the frame after the load: the ticker's first frame
    // script runs once its object is made, before "init".
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "tick 1", "init", "complete" }));
    platform.traceLines.clear();
    for (int frame = 0; frame < 3; ++frame)
        nextFrame();
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "tick 2", "tick 3", "tick 1" }));
    platform.traceLines.clear();
    // The program keeps the content: unload alone must not stop it.
    ASSERT_TRUE(call("glimt.parent.keepContent").completed());
    ASSERT_TRUE(call(c.unload).completed());
    for (int frame = 0; frame < 2; ++frame)
        nextFrame();
    EXPECT_EQ(platform.traceLines, c.afterUnload);
}

INSTANTIATE_TEST_SUITE_P(ShownAndUnloaded, PlayerLoadedClips,
    ::testing::Values(LoadedClipsCase { "onStageUnload", true, "glimt.parent.unloadChild", { "unload", "tick 2", "tick 3" } },
        LoadedClipsCase { "offStageUnload", false, "glimt.parent.unloadChild", { "unload", "tick 2", "tick 3" } },
        LoadedClipsCase { "onStageUnloadAndStop", true, "glimt.parent.unloadAndStopChild", { "unload" } },
        LoadedClipsCase { "offStageUnloadAndStop", false, "glimt.parent.unloadAndStopChild", { "unload" } }),
    [](const ::testing::TestParamInfo<LoadedClipsCase>& info) { return std::string(info.param.what); });

// The child's domain by the context: a child of the loading code's domain sees the parent's
// classes and keeps its own; the same domain shares both ways; a new domain under the system's
// sees neither. The loaded code finds its own class by name in every case.
TEST_F(PlayerLoader, ClassesAreSeenAcrossTheChosenDomains)
{
    EXPECT_EQ(call("glimt.parent.parentSees", { text("glimt.parent.Shared") }).result, "true");
    platform.traceLines.clear();
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "child sees parent true finds itself true", "init", "complete" }));
    EXPECT_EQ(call("glimt.parent.parentSees", { text("glimt.child.Thing") }).result, "false");
    EXPECT_EQ(call("glimt.parent.childDomainSees", { text("glimt.child.Thing") }).result, "true");
    EXPECT_EQ(call("glimt.parent.childDomainSees", { text("glimt.parent.Shared") }).result, "true");
}

// Each choice in a player of its own: a class defined in a domain stays there.
TEST(PlayerLoaderDomains, EachChoiceGivesItsVisibility)
{
    struct Case {
        const char* choice;
        const char* childSeesParent;
        const char* parentSeesChild;
        const char* childDomainSeesParent;
    };
    const Case cases[] = {
        { "child", "true", "false", "true" },
        { "same", "true", "true", "true" },
        { "new", "false", "false", "false" },
    };
    for (const Case& c : cases) {
        class Row : public PlayerLoader {
        public:
            void TestBody() override { }
            using PlayerLoader::SetUp;
            using PlayerLoader::TearDown;
            using PlayerLoader::platform;
        } row;
        row.SetUp();
        ASSERT_TRUE(row.callAndStep("glimt.parent.loadChild", { PlayerLoader::bytes(row.childBytes), PlayerLoader::text(c.choice) })
                        .completed())
            << c.choice;
        ASSERT_FALSE(row.platform.traceLines.empty()) << c.choice;
        EXPECT_EQ(row.platform.traceLines.front(), std::string("child sees parent ") + c.childSeesParent + " finds itself true")
            << c.choice;
        EXPECT_EQ(row.call("glimt.parent.parentSees", { PlayerLoader::text("glimt.child.Thing") }).result, c.parentSeesChild)
            << c.choice;
        EXPECT_EQ(row.call("glimt.parent.childDomainSees", { PlayerLoader::text("glimt.parent.Shared") }).result,
            c.childDomainSeesParent)
            << c.choice;
        row.TearDown();
    }
}

// What the contentLoaderInfo tells of the loaded movie, and what it refuses before the load.
TEST_F(PlayerLoader, TheContentLoaderInfoDescribesTheLoadedMovie)
{
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    std::string size = std::to_string(childBytes.size());
    struct Case {
        const char* property;
        std::string value;
    };
    const Case cases[] = {
        { "contentType", "application/x-tumbrical-glimt" },
        { "width", "320" },
        { "height", "240" },
        { "frameRate", "12" },
        { "zktVersion", "15" },
        { "glimtScriptVersion", "3" },
        { "bytesLoaded", size },
        { "bytesTotal", size },
        { "url", "app:/parent.zkt" },
        { "loaderURL", "app:/parent.zkt" },
        { "sameDomain", "true" },
        { "childAllowsParent", "true" },
        { "parentAllowsChild", "true" },
        { "isURLInaccessible", "false" },
        { "content", "[object MovieClip]" },
        { "applicationDomain", "[object ApplicationDomain]" },
        { "sharedEvents", "[object EventDispatcher]" },
        { "parameters", "[object Object]" },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report read = infoProperty(c.property);
        EXPECT_TRUE(read.completed()) << c.property << ": " << read.message;
        EXPECT_EQ(read.result, c.value) << c.property;
    }
    EXPECT_EQ(call("glimt.parent.contentBytesLength").result, size);
    EXPECT_EQ(call("glimt.parent.contentKnowsItsInfo").result, "1");
    // After unload, the loader info is as before any load.
    platform.traceLines.clear();
    ASSERT_TRUE(call("glimt.parent.unloadChild").completed());
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "unload" }));
    for (const char* property : { "width", "zktVersion", "sameDomain" })
        EXPECT_EQ(infoProperty(property).errorNumber, 2099) << property;
    EXPECT_EQ(infoProperty("applicationDomain").result, "null");
    EXPECT_EQ(infoProperty("content").result, "null");
    EXPECT_EQ(infoProperty("bytesTotal").result, "0");
}

// A movie of the older script language loads as a GVM1Movie: its code cannot run, so calls
// across need the legacy interpreter (1001 naming it); scripts cannot make one.
TEST_F(PlayerLoader, ALegacyMovieIsAGVM1Movie)
{
    std::vector<uint8_t> legacy = readMovie("player_loader_legacy");
    ASSERT_FALSE(legacy.empty());
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(legacy), text("child") }).completed());
    EXPECT_EQ(infoProperty("content").result, "[object GVM1Movie]");
    EXPECT_EQ(infoProperty("glimtScriptVersion").result, "2");
    EXPECT_EQ(infoProperty("zktVersion").result, "8");
    struct Case {
        const char* method;
        int32_t error;
    };
    const Case cases[] = { { "call", 1001 }, { "addCallback", 1001 } };
    for (const Case& c : cases) {
        pondrak::embed::Report report = core->runNative([&] {
            Atom made = PlayerToplevel(*core).getDefinition(
                core->movieDomain(parent), core->internStringLatin1("glimt.parent.contentInfo"), 1065);
            Atom argv[3] = { pondrak::nullObjectAtom };
            Atom info = core->toplevel()->callFunction(made, 0, argv);
            Atom content = core->toplevel()->getPublicProperty(info, core->internStringLatin1("content"));
            Atom method = core->toplevel()->getPublicProperty(content, core->internStringLatin1(c.method));
            argv[0] = content;
            argv[1] = core->internStringLatin1("f")->toAtom();
            argv[2] = method;
            core->toplevel()->callFunction(method, 2, argv);
        });
        EXPECT_EQ(report.errorNumber, c.error) << c.method;
        EXPECT_NE(report.message.find("legacy script interpreter"), std::string::npos) << report.message;
    }
    pondrak::embed::Report made = core->runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        core->events().apiClass(api::display::ApiClass::GVM1Movie)->construct(0, argv);
    });
    EXPECT_EQ(made.errorNumber, 2012) << made.message;
}

// Bytes that are no movie end in an I/O error event; an empty array is refused after the
// previous content was unloaded; null is refused at once.
TEST_F(PlayerLoader, BadBytesGiveTheirErrors)
{
    std::vector<uint8_t> garbage(64, 0x5a);
    std::vector<uint8_t> truncated(childBytes.begin(), childBytes.begin() + 6);
    std::vector<uint8_t> empty;
    struct Case {
        const std::vector<uint8_t>* data;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        { &garbage, { "ioError 2124" } },
        { &truncated, { "ioError 2124" } },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        EXPECT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(*c.data), text("child") }).completed());
        EXPECT_EQ(platform.traceLines, c.traces);
    }
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    platform.traceLines.clear();
    pondrak::embed::Report refused = callAndStep("glimt.parent.loadAgain", { bytes(empty) });
    EXPECT_EQ(refused.errorNumber, 2100);
    EXPECT_EQ(platform.traceLines.front(), "unload");
    EXPECT_EQ(callAndStep("glimt.parent.loadAgain", { null() }).errorNumber, 2007);
    // A byte load takes no security domain and no policy file; the domain's check comes first.
    Arg object = [](PlayerAvmCore& core) {
        Atom argv[] = { pondrak::nullObjectAtom };
        return core.toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv);
    };
    Arg yes = [](PlayerAvmCore&) { return pondrak::trueAtom; };
    Arg no = [](PlayerAvmCore&) { return pondrak::falseAtom; };
    struct ContextCase {
        Arg policy;
        Arg security;
        int32_t error;
    };
    const ContextCase contexts[] = {
        { no, object, 2114 },
        { yes, null(), 2115 },
        { yes, object, 2114 },
        { no, null(), 0 },
    };
    for (const ContextCase& c : contexts) {
        pondrak::embed::Report loaded = callAndStep("glimt.parent.loadWithContext", { bytes(childBytes), c.policy, c.security });
        EXPECT_EQ(loaded.errorNumber, c.error) << loaded.message;
    }
    EXPECT_FALSE(player->isTerminating());
}

// A byte load feeds its data at once, but the content's first frame is made at the player's
// next frame: listeners added after loadBytes still hear "init" and "complete", which follow
// the content's own script initialisation; until then the LoaderInfo is not ready and the
// Loader shows nothing. A load unloaded before its frame tells nothing more.
TEST_F(PlayerLoader, InitAndCompleteComeWithTheNextFrame)
{
    platform.traceLines.clear();
    ASSERT_TRUE(call("glimt.parent.loadThenListen", { bytes(childBytes) }).completed());
    EXPECT_TRUE(platform.traceLines.empty());
    EXPECT_EQ(infoProperty("width").errorNumber, 2099);
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "null");
    ASSERT_NE(scriptLoader(), nullptr);
    EXPECT_EQ(scriptLoader()->loadState, 3);
    EXPECT_EQ(core->loaders().waitingLoaderCount(), 1u);
    platform.traceLines.clear();
    nextFrame();
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "child sees parent true finds itself true", "init", "complete" }));
    EXPECT_EQ(infoProperty("width").result, "320");
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "[object MovieClip]");
    EXPECT_EQ(scriptLoader()->loadState, 0);
    EXPECT_EQ(core->loaders().waitingLoaderCount(), 0u);

    platform.traceLines.clear();
    ASSERT_TRUE(call("glimt.parent.loadThenListen", { bytes(childBytes) }).completed());
    ASSERT_TRUE(call("glimt.parent.unloadChild").completed());
    EXPECT_EQ(core->loaders().waitingLoaderCount(), 0u);
    nextFrame();
    for (const char* event : { "init", "complete", "child sees parent true finds itself true" })
        EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), event), 0) << event;
    EXPECT_EQ(infoProperty("width").errorNumber, 2099);
}

// A listener of "init" that unloads the Loader ends the load: "unload" comes, "complete" does
// not, and the next frames tell nothing more.
TEST_F(PlayerLoader, UnloadingInInitEndsTheLoad)
{
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    ASSERT_TRUE(call("glimt.parent.unloadOn", { text("init") }).completed());
    platform.traceLines.clear();
    ASSERT_TRUE(callAndStep("glimt.parent.loadAgain", { bytes(childBytes) }).completed());
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "child sees parent true finds itself true", "init", "unloading on init", "unload" }));
    EXPECT_EQ(scriptLoader()->loadState, 0);
    EXPECT_EQ(contentText(), "null");
    platform.traceLines.clear();
    nextFrame();
    EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), "complete"), 0);
}

// The context's imageDecodingPolicy is one of "onDemand" and "onLoad" (null keeps the Loader's);
// any other text is ArgumentError 2008 naming it, for byte and URL loads alike.
TEST_F(PlayerLoader, TheImageDecodingPolicyIsOneOfTwo)
{
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    std::string url = "file://" + sandbox.root() + "/missing.png";
    struct Case {
        const char* policy;
        int32_t error;
    };
    const Case cases[] = { { "onDemand", 0 }, { "onLoad", 0 }, { nullptr, 0 }, { "OnLoad", 2008 }, { "", 2008 },
        { "never", 2008 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy ? c.policy : "null");
        Arg policy = c.policy ? text(c.policy) : null();
        pondrak::embed::Report byBytes = call("glimt.parent.loadBytesWith", { bytes(childBytes), text("child"), policy });
        pondrak::embed::Report byURL = call("glimt.parent.loadURLWith", { text(url.c_str()), text("child"), policy });
        for (const pondrak::embed::Report* report : { &byBytes, &byURL }) {
            EXPECT_EQ(report->errorNumber, c.error) << report->message;
            if (c.error) {
                EXPECT_NE(report->message.find("imageDecodingPolicy"), std::string::npos) << report->message;
            }
        }
    }
    EXPECT_EQ(scriptLoader()->imageDecodingPolicy, 1);
}

// A loading movie of content version 19: movies load into its current domain only.
class PlayerLoaderVersion19 : public PlayerLoader {
public:
    uint8_t parentVersion() const override { return 19; }

    // The movie with the attribute bits added to its first tag, the file attributes.
    static std::vector<uint8_t> withAttributes(std::vector<uint8_t> movie, uint32_t bits)
    {
        size_t rectBits = 5 + 4 * size_t(movie.at(8) >> 3);
        size_t at = 8 + (rectBits + 7) / 8 + 4;
        uint16_t header = uint16_t(movie.at(at) | movie.at(at + 1) << 8);
        EXPECT_EQ(header, (69 << 6) | 4);
        for (size_t i = 0; i < 4; ++i)
            movie.at(at + 2 + i) |= uint8_t(bits >> (8 * i));
        return movie;
    }
};

// Bytes or a URL of a movie go into the current domain only: the default context (a new child
// of it) and a new domain are IllegalOperationError 3747; bytes of another kind may go
// anywhere.
TEST_F(PlayerLoaderVersion19, MoviesLoadIntoTheCurrentDomainOnly)
{
    std::string path = sandbox.root() + "/child.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(childBytes.data()), std::streamsize(childBytes.size()));
    std::string url = "file://" + path;
    std::vector<uint8_t> garbage(64, 0x5a);
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    struct Case {
        const char* what;
        bool fromURL;
        const std::vector<uint8_t>* data;
        const char* choice;
        int32_t error;
        const char* last;
    };
    const Case cases[] = {
        { "movie bytes, child domain", false, &childBytes, "child", 3747, nullptr },
        { "movie bytes, new domain", false, &childBytes, "new", 3747, nullptr },
        { "movie bytes, current domain", false, &childBytes, "same", 0, "complete" },
        { "other bytes, child domain", false, &garbage, "child", 0, "ioError 2124" },
        { "movie URL, child domain", true, nullptr, "child", 3747, nullptr },
        { "movie URL, current domain", true, nullptr, "same", 0, "complete" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.traceLines.clear();
        pondrak::embed::Report report = c.fromURL
            ? call("glimt.parent.loadURLWith", { text(url.c_str()), text(c.choice), null() })
            : call("glimt.parent.loadBytesWith", { bytes(*c.data), text(c.choice), null() });
        EXPECT_EQ(report.errorNumber, c.error) << report.message;
        if (c.error) {
            EXPECT_NE(report.message.find("Multiple application domains are not supported"), std::string::npos)
                << report.message;
            continue;
        }
        if (c.fromURL)
            finishLoads();
        else
            nextFrame();
        // A frame also runs the listeners of the movies loaded before, which fail.
        EXPECT_NE(std::find(platform.traceLines.begin(), platform.traceLines.end(), c.last), platform.traceLines.end());
    }
}

// A context that imports no code refuses the bytes of a movie at once (SecurityError 3226);
// bytes of another kind are not its concern. Application code imports none unless it asks.
TEST_F(PlayerLoaderVersion19, BytesOfAMovieNeedCodeImport)
{
    std::vector<uint8_t> garbage(64, 0x5a);
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    struct Case {
        const char* what;
        const std::vector<uint8_t>* data;
        const char* choice;
        int32_t error;
        const char* last;
    };
    const Case cases[] = {
        { "movie bytes, no code import", &childBytes, "noCode", 3226, nullptr },
        { "other bytes, no code import", &garbage, "noCode", 0, "ioError 2124" },
        { "movie bytes, code imported", &childBytes, "same", 0, "complete" },
        { "movie bytes, the default context", &childBytes, "default", 3226, nullptr },
    };
    EXPECT_EQ(call("glimt.parent.defaultCodeImport").result, "false");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.traceLines.clear();
        pondrak::embed::Report report = call("glimt.parent.loadBytesWith", { bytes(*c.data), text(c.choice), null() });
        EXPECT_EQ(report.errorNumber, c.error) << report.message;
        if (c.error) {
            EXPECT_NE(report.message.find("SecurityError"), std::string::npos) << report.message;
            continue;
        }
        nextFrame();
        EXPECT_NE(std::find(platform.traceLines.begin(), platform.traceLines.end(), c.last), platform.traceLines.end());
    }
}

// A movie URL that a Loader of the toplevel loaded before, in any case of its letters, is a
// reload: a movie that marks itself as not reloadable then ends in "ioError" 3764, others load
// again.
TEST_F(PlayerLoaderVersion19, AReloadedMovieMayRefuseIt)
{
    constexpr uint32_t kNotReloadable = 0x01000000;
    struct Case {
        const char* what;
        std::vector<uint8_t> movie;
        const char* secondEnd;
    };
    const Case cases[] = {
        { "not reloadable", withAttributes(childBytes, kNotReloadable), "ioError 3764" },
        { "plain", childBytes, "complete" },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two files whose names differ only in case: one URL in lower case.
        std::string folder = sandbox.root() + "/round" + std::to_string(++round);
        std::filesystem::create_directories(folder);
        for (const char* name : { "/Child.ZKT", "/child.zkt" })
            std::ofstream(folder + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.movie.data()), std::streamsize(c.movie.size()));
        ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
        platform.traceLines.clear();
        ASSERT_TRUE(call("glimt.parent.loadURLWith", { text(("file://" + folder + "/Child.ZKT").c_str()), text("same"), null() })
                        .completed());
        finishLoads();
        ASSERT_FALSE(platform.traceLines.empty());
        EXPECT_EQ(platform.traceLines.back(), "complete");
        platform.traceLines.clear();
        ASSERT_TRUE(call("glimt.parent.loadURLWith", { text(("file://" + folder + "/child.zkt").c_str()), text("same"), null() })
                        .completed());
        finishLoads();
        ASSERT_FALSE(platform.traceLines.empty());
        EXPECT_EQ(platform.traceLines.back(), c.secondEnd);
    }
}

// A movie file named by a URL: "open" and "progress" come before the content's own events;
// a file that is not there ends in "ioError" 2035.
TEST_F(PlayerLoader, AMovieFileLoadsThroughItsURL)
{
    std::string path = sandbox.root() + "/child.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(childBytes.data()), std::streamsize(childBytes.size()));
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    platform.traceLines.clear();
    std::string url = "file://" + path;
    ASSERT_TRUE(call("glimt.parent.loadURL", { text(url.c_str()) }).completed());
    // The stream starts at the next URL step: nothing has come yet.
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "unload" }));
    finishLoads();
    // The frame that initialises the new content also runs the first one's failing listener.
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> {
            "unload", "Error: child frame fails", "child sees parent true finds itself true", "init", "complete" }));
    EXPECT_EQ(infoProperty("url").result, url);
    platform.traceLines.clear();
    std::string missing = "file://" + sandbox.root() + "/missing.zkt";
    ASSERT_TRUE(call("glimt.parent.loadURL", { text(missing.c_str()) }).completed());
    finishLoads();
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "unload", "ioError 2035" }));
}

// unloadAndStop drops the stage's listeners that the loaded movie's code added, and only
// those; unload leaves them.
TEST_F(PlayerLoader, UnloadAndStopDropsTheStageListenersOfTheMoviesCode)
{
    struct Case {
        const char* unload;
        bool childListens;
    };
    const Case cases[] = {
        { "glimt.parent.unloadChild", true },
        { "glimt.parent.unloadAndStopChild", false },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
        pondrak::String* type = core->internStringLatin1("enterFrame");
        pondrak::ScriptObject* childListener = nullptr;
        pondrak::ScriptObject* parentListener = nullptr;
        ASSERT_TRUE(core->runNative([&] {
            LoaderInfoRecord* record
                = core->loaders().infoRecord(api::display::objectOfAtom(callFunctionAtom("glimt.parent.contentInfo")));
            childListener = api::display::objectOfAtom(PlayerToplevel(*core).getDefinition(
                core->movieDomain(*record->movie), core->internStringLatin1("glimt.child.onFrame"), 1065));
            parentListener = api::display::objectOfAtom(PlayerToplevel(*core).getDefinition(
                core->movieDomain(parent), core->internStringLatin1("glimt.parent.onLoadEvent"), 1065));
            core->events().addListener(core->stage(), type, childListener, false, 0, false);
            core->events().addListener(core->stage(), type, parentListener, false, 0, false);
        }).completed());
        ASSERT_TRUE(call(c.unload).completed()) << c.unload;
        EXPECT_TRUE(core->events().hasListener(core->stage(), type)) << c.unload;
        core->runNative([&] { core->events().removeListener(core->stage(), type, parentListener, false); });
        EXPECT_EQ(core->events().hasListener(core->stage(), type), c.childListens) << c.unload;
        core->runNative([&] { core->events().removeListener(core->stage(), type, childListener, false); });
    }
}

// Font.enumerateFonts lists the named fonts of the movies the calling movie's code loaded, by
// name, for as long as they are loaded.
TEST_F(PlayerLoader, FontsOfALoadedMovieAreListedWhileItIsLoaded)
{
    std::vector<uint8_t> fonts = readMovie("player_loader_fonts");
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(call("glimt.parent.fontNames").result, "");
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(fonts), text("child") }).completed());
    EXPECT_EQ(call("glimt.parent.fontNames").result, "Kappa;lambda");
    ASSERT_TRUE(call("glimt.parent.unloadChild").completed());
    EXPECT_EQ(call("glimt.parent.fontNames").result, "");
}

// The player's list of loaded movies: children in load order, a movie listed again moving to
// the end, and the children of a movie that goes belonging to nobody (not to a later movie at
// its address).
TEST_F(PlayerLoader, LoadedMoviesAreChildrenOfTheirLoadingMovie)
{
    movie::ScriptPlayer first { &context };
    movie::ScriptPlayer second { &context };
    movie::ScriptPlayer grandchild { &context };
    using Movies = std::vector<const movie::ScriptPlayer*>;
    player->addLoadedMovie(first, &parent);
    player->addLoadedMovie(second, &parent);
    player->addLoadedMovie(grandchild, &first);
    EXPECT_EQ(player->childMoviesOf(parent), (Movies { &first, &second }));
    EXPECT_EQ(player->childMoviesOf(first), (Movies { &grandchild }));
    player->addLoadedMovie(first, &parent);
    EXPECT_EQ(player->childMoviesOf(parent), (Movies { &second, &first }));
    player->removeLoadedMovie(first);
    EXPECT_EQ(player->childMoviesOf(parent), (Movies { &second }));
    player->addLoadedMovie(first, &parent);
    EXPECT_EQ(player->childMoviesOf(first), Movies {});
    for (const movie::ScriptPlayer* movie : { &first, &second, &grandchild })
        player->removeLoadedMovie(*movie);
    EXPECT_EQ(player->childMoviesOf(parent), Movies {});
}

// A movie file of another origin: the loading movie (app:) and the content (file:) are of two
// security domains. The cross-scripting answers say so and the content is out of reach, for
// reading and for drawing, until the content's domain allows the loading one; the domain the
// content went into stays the loading code's. A domain owned by the content's origin is out of
// the loading code's reach (2119, 2047) and cannot take a load (2112).
TEST_F(PlayerLoader, ContentOfAnotherOriginIsOutOfReach)
{
    std::string path = sandbox.root() + "/other.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(childBytes.data()), std::streamsize(childBytes.size()));
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    std::string url = "file://" + path;
    // Application code reaches the content of every sandbox: the content's realm refuses every
    // other realm here (a forced verdict), as the realm of another origin does.
    core->security().contextForURL(url).setForcedVerdict(neturl::kVerdictScriptingDenied);
    ASSERT_TRUE(call("glimt.parent.loadURL", { text(url.c_str()) }).completed());
    finishLoads();
    EXPECT_EQ(call("glimt.parent.sandbox").result, "application");

    struct Case {
        const char* property;
        std::string value;
        int32_t error;
    };
    const Case refused[] = {
        { "sameDomain", "false", 0 },
        { "childAllowsParent", "false", 0 },
        { "parentAllowsChild", "false", 0 },
        { "url", url, 0 },
        { "loaderURL", "app:/parent.zkt", 0 },
        { "applicationDomain", "[object ApplicationDomain]", 0 },
        { "loader", "[object Loader]", 0 },
        { "content", "", 2193 },
    };
    for (const Case& c : refused) {
        pondrak::embed::Report read = infoProperty(c.property);
        EXPECT_EQ(read.errorNumber, c.error) << c.property << ": " << read.message;
        if (!c.error) {
            EXPECT_EQ(read.result, c.value) << c.property;
        }
    }
    EXPECT_EQ(call("glimt.parent.loaderContent").errorNumber, 2193);
    EXPECT_EQ(call("glimt.parent.drawLoader").errorNumber, 2193);

    // The domain object handed out now belongs to the content's origin.
    pondrak::ScriptObject* domain = nullptr;
    ASSERT_TRUE(core->runNative([&] {
        pondrak::ScriptObject* info = api::display::objectOfAtom(callFunctionAtom("glimt.parent.contentInfo"));
        LoaderInfoRecord* record = core->loaders().infoRecord(info);
        auto* owned = static_cast<ApplicationDomainObject*>(record->applicationDomain);
        SecurityContext* content = &core->security().contextForURL(url);
        owned->set(owned->domainEnv(), content, &content->securityDomain());
        domain = owned;
    }).completed());
    EXPECT_EQ(infoProperty("applicationDomain").errorNumber, 2119);
    struct Lookup {
        const char* method;
        std::string value;
        int32_t error;
    };
    const Lookup lookups[] = {
        { "getDefinition", "", 2047 },
        { "hasDefinition", "false", 0 },
    };
    for (const Lookup& l : lookups) {
        pondrak::embed::Report asked = core->runNative([&] {
            Atom method = core->toplevel()->getPublicProperty(domain->toAtom(), core->internStringLatin1(l.method));
            Atom argv[] = { domain->toAtom(), core->internStringLatin1("glimt.child.Thing")->toAtom() };
            resultText = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->callFunction(method, 1, argv)));
        });
        EXPECT_EQ(asked.errorNumber, l.error) << l.method << ": " << asked.message;
        if (!l.error) {
            EXPECT_EQ(resultText, l.value) << l.method;
        }
    }
    // The content's domain allows every host: the loading code reaches the content, while the
    // content still may not script the loading movie.
    core->security().contextForURL(url).setForcedVerdict(0);
    neturl::grantAccess(core->security().contextForURL(url), { "*" }, false);
    const Case allowed[] = {
        { "sameDomain", "false", 0 },
        { "childAllowsParent", "true", 0 },
        { "parentAllowsChild", "false", 0 },
        { "content", "[object MovieClip]", 0 },
    };
    for (const Case& c : allowed) {
        pondrak::embed::Report read = infoProperty(c.property);
        EXPECT_EQ(read.errorNumber, c.error) << c.property << ": " << read.message;
        EXPECT_EQ(read.result, c.value) << c.property;
    }
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "[object MovieClip]");
    EXPECT_EQ(call("glimt.parent.drawLoader").result, "true");
    // A load into a domain of the content's origin is refused, whatever access is allowed.
    pondrak::embed::Report into = callAndStep("glimt.parent.loadIntoDomain", { bytes(childBytes), [&domain](PlayerAvmCore&) {
        return domain->toAtom();
    } });
    EXPECT_EQ(into.errorNumber, 2112) << into.message;
}

// The loading code sets both sandbox bridges of its content (it reaches the content and its own
// side) and reads back the very objects it set; null clears a bridge, undefined is refused.
TEST_F(PlayerLoader, SandboxBridgesReadBackToTheirSetter)
{
    // The bytes load within the frame after the call: the wait looks from before it.
    size_t before = platform.traceLines.size();
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    finishLoads({ "complete", "ioError", "Error #2044" }, std::chrono::seconds(10), before);
    for (const char* name : { "childSandboxBridge", "parentSandboxBridge" }) {
        pondrak::embed::Report set = call("glimt.parent.bridgeRoundTrip", { text(name) });
        ASSERT_TRUE(set.completed()) << name << ": " << set.message;
        EXPECT_EQ(set.result, "true") << name;
        EXPECT_EQ(call("glimt.parent.setBridge", { text(name), null() }).result, "null") << name;
        Arg undefinedValue = [](PlayerAvmCore&) { return pondrak::undefinedAtom; };
        EXPECT_EQ(call("glimt.parent.setBridge", { text(name), undefinedValue }).errorNumber, 2004) << name;
    }
    // The loading movie's own LoaderInfo describes no load: nobody may set its bridges.
    pondrak::ScriptObject* own = core->loaderInfoOf(&parent);
    ASSERT_NE(own, nullptr);
    pondrak::embed::Report refused = core->runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom bridge = core->toplevel()->objectClass()->construct(0, none);
        core->toplevel()->setPublicProperty(own->toAtom(), core->internStringLatin1("parentSandboxBridge"), bridge);
    });
    EXPECT_EQ(refused.errorNumber, 3206) << refused.message;
}

// An error thrown by the loaded movie's code travels its loader chain: the loading movie's
// LoaderInfo and the Loader in the capture phase, the content's LoaderInfo as the target,
// then back in the bubble phase; the target's listener keeps it off the console.
TEST_F(PlayerLoader, UncaughtErrorsTravelTheLoaderChain)
{
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    pondrak::ScriptObject* parentInfo = core->loaderInfoOf(&parent);
    ASSERT_NE(parentInfo, nullptr);
    ASSERT_TRUE(call("glimt.parent.watch", { [parentInfo](PlayerAvmCore&) { return parentInfo->toAtom(); } }).completed());
    platform.traceLines.clear();
    nextFrame();
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "parent info 1 Error: child frame fails", "loader 1", "content info 2 true", "loader 3",
            "parent info 3 Error: child frame fails" }));
}

// An error thrown by the loaded movie's initializer, run when the frame after loadBytes makes
// the movie's first frame, is the loaded movie's: it travels that movie's loader chain.
TEST_F(PlayerLoader, AnInitializerErrorIsTheLoadedMovies)
{
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    pondrak::ScriptObject* parentInfo = core->loaderInfoOf(&parent);
    ASSERT_TRUE(call("glimt.parent.watch", { [parentInfo](PlayerAvmCore&) { return parentInfo->toAtom(); } }).completed());
    std::vector<uint8_t> failing = readMovie("player_loader_failing");
    ASSERT_FALSE(failing.empty());
    platform.traceLines.clear();
    ASSERT_TRUE(callAndStep("glimt.parent.loadAgain", { bytes(failing) }).completed());
    // The frame's enterFrame comes first: the first child's listener fails in its own chain.
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "unload", "parent info 2 Error: child frame fails", "Error: child frame fails",
            "parent info 1 Error: child init fails", "loader 1", "content info 2 true", "loader 3",
            "parent info 3 Error: child init fails", "init", "complete" }));
}

// An error event nobody listens for is offered as an uncaught error to the loader chain of the
// running movie before it is traced; unprevented, the trace line follows.
TEST_F(PlayerLoader, AnUnhandledErrorEventIsOfferedBeforeItIsTraced)
{
    ASSERT_TRUE(callAndStep("glimt.parent.loadChild", { bytes(childBytes), text("child") }).completed());
    pondrak::ScriptObject* parentInfo = core->loaderInfoOf(&parent);
    ASSERT_TRUE(call("glimt.parent.watch", { [parentInfo](PlayerAvmCore&) { return parentInfo->toAtom(); } }).completed());
    platform.traceLines.clear();
    std::string missing = "file://" + sandbox.root() + "/missing.zkt";
    ASSERT_TRUE(call("glimt.parent.loadQuietly", { text(missing.c_str()) }).completed());
    finishLoads();
    ASSERT_EQ(platform.traceLines.size(), 2u);
    // The event is traced through its toString (ErrorEvent and IOErrorEvent declare none of
    // their own yet, so Event's names it).
    EXPECT_EQ(platform.traceLines[0].rfind("parent info 2 [", 0), 0u) << platform.traceLines[0];
    EXPECT_NE(platform.traceLines[0].find(" type=\"ioError\" "), std::string::npos) << platform.traceLines[0];
    EXPECT_EQ(platform.traceLines[1].rfind("Error #2044: Unhandled ioError:. text=Error #2035: URL Not Found.", 0), 0u)
        << platform.traceLines[1];
}

// ApplicationDomain's lookups, names, parents and domain memory.
TEST_F(PlayerLoader, ApplicationDomainLooksUpAndHoldsMemory)
{
    struct Case {
        const char* method;
        std::vector<Arg> args;
        int32_t error;
        const char* result;
    };
    const Case cases[] = {
        { "getDefinition", { text("glimt.parent.Shared") }, 0, "[class Shared]" },
        { "getDefinition", { text("glimt.parent::Shared") }, 0, "[class Shared]" },
        { "getDefinition", { text("Vector.<String>") }, 0, "[class Vector.<String>]" },
        // The VM names the inner vector type by its own class name.
        { "getDefinition", { text("Vector.<Vector.<int>>") }, 0, "[class Vector.<__GS3__.vec::Vector$int>]" },
        { "getDefinition", { text("glimt.parent.Missing") }, 2131, nullptr },
        { "getDefinition", { null() }, 2007, nullptr },
        { "hasDefinition", { text("glimt.parent.loadChild") }, 0, "true" },
        { "hasDefinition", { text("glimt.display.Sprite") }, 0, "true" },
        { "hasDefinition", { text("glimt.parent.Missing") }, 0, "false" },
        { "hasDefinition", { text("Vector.<glimt.parent.Shared>") }, 0, "true" },
        { "hasDefinition", { text("Vector.<glimt.parent.Missing>") }, 0, "false" },
        { "hasDefinition", { null() }, 0, "false" },
        { "domainMemory", {}, 0, "null" },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report called = callOn("glimt.parent.currentDomain", c.method, c.args);
        EXPECT_EQ(called.errorNumber, c.error) << c.method << " " << called.message;
        if (c.result)
            EXPECT_EQ(called.result, c.result) << c.method;
    }
    std::string names = callOn("glimt.parent.currentDomain", "getQualifiedDefinitionNames", {}).result;
    EXPECT_NE(names.find("glimt.parent::Shared"), std::string::npos) << names;
    EXPECT_NE(names.find("glimt.parent::loadChild"), std::string::npos) << names;
    EXPECT_EQ(names.find("Sprite"), std::string::npos) << names;
    // The root movie's domain sits right under the system domain, whose parent no script sees.
    EXPECT_EQ(callOn("glimt.parent.currentDomain", "parentDomain").result, "null");

    // Domain memory: at least 1024 bytes.
    EXPECT_EQ(callOn("glimt.parent.currentDomain", "domainMemory").result, "null");
    pondrak::embed::Report refused = core->runNative([&] {
        Atom domain = core->toplevel()->getPublicProperty(
            core->playerClass(PlayerClass::ApplicationDomain)->toAtom(), core->internStringLatin1("currentDomain"));
        EXPECT_EQ(core->toplevel()->getPublicProperty(core->playerClass(PlayerClass::ApplicationDomain)->toAtom(),
                      core->internStringLatin1("MIN_DOMAIN_MEMORY_LENGTH")),
            pondrak::AvmCore::intToAtom(1024));
        core->toplevel()->setPublicProperty(domain, core->internStringLatin1("domainMemory"), sizedBytes(1023)(*core));
    });
    EXPECT_EQ(refused.errorNumber, 1504);
    pondrak::embed::Report kept = core->runNative([&] {
        Atom classAtom = core->playerClass(PlayerClass::ApplicationDomain)->toAtom();
        Atom domain = core->toplevel()->getPublicProperty(classAtom, core->internStringLatin1("currentDomain"));
        Atom memory = sizedBytes(1024)(*core);
        core->toplevel()->setPublicProperty(domain, core->internStringLatin1("domainMemory"), memory);
        Atom again = core->toplevel()->getPublicProperty(classAtom, core->internStringLatin1("currentDomain"));
        EXPECT_NE(again, domain);
        EXPECT_EQ(core->toplevel()->getPublicProperty(again, core->internStringLatin1("domainMemory")), memory);
        core->toplevel()->setPublicProperty(again, core->internStringLatin1("domainMemory"), pondrak::nullObjectAtom);
        EXPECT_EQ(core->toplevel()->getPublicProperty(domain, core->internStringLatin1("domainMemory")),
            pondrak::nullObjectAtom);
    });
    EXPECT_TRUE(kept.completed()) << kept.message;
}

// The profiler hears the size in KiB of each domain-memory window set while it records: the
// byte array installed, its growth, the return to the own 1,024 bytes; nothing once it stops.
TEST_F(PlayerLoader, DomainMemoryWindowsReachTheProfiler)
{
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    auto changeWindows = [&] {
        return core->runNative([&] {
            Atom classAtom = core->playerClass(PlayerClass::ApplicationDomain)->toAtom();
            Atom domain = core->toplevel()->getPublicProperty(classAtom, core->internStringLatin1("currentDomain"));
            Atom memory = sizedBytes(4096)(*core);
            core->toplevel()->setPublicProperty(domain, core->internStringLatin1("domainMemory"), memory);
            core->toplevel()->setPublicProperty(memory, core->internStringLatin1("length"), pondrak::AvmCore::intToAtom(65536 + 1023));
            core->toplevel()->setPublicProperty(domain, core->internStringLatin1("domainMemory"), pondrak::nullObjectAtom);
        });
    };
    auto windows = [&] {
        std::vector<std::string> found;
        for (const std::string& line : telemetry.lines) {
            if (line.rfind("uint .mem.bytearray.morvani ", 0) == 0)
                found.push_back(line.substr(line.rfind(' ') + 1));
        }
        return found;
    };
    pondrak::embed::Report recorded = changeWindows();
    EXPECT_TRUE(recorded.completed()) << recorded.message;
    EXPECT_EQ(windows(), (std::vector<std::string> { "4", "64", "1" }));
    telemetry.active = false;
    telemetry.lines.clear();
    pondrak::embed::Report quiet = changeWindows();
    player->setTelemetry(nullptr);
    EXPECT_TRUE(quiet.completed()) << quiet.message;
    EXPECT_TRUE(windows().empty());
}

// A domain that script code makes has no owner: it answers with its refusal values.
TEST_F(PlayerLoader, ADomainMadeByScriptAnswersNothing)
{
    struct Case {
        const char* method;
        int32_t argc;
        const char* result;
    };
    const Case cases[] = {
        { "getDefinition", 1, "null" },
        { "hasDefinition", 1, "false" },
        { "getQualifiedDefinitionNames", 0, "null" },
        { "domainMemory", -1, "null" },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report called = core->runNative([&] {
            Atom made = PlayerToplevel(*core).getDefinition(
                core->movieDomain(parent), core->internStringLatin1("glimt.parent.newDomain"), 1065);
            Atom argv[2] = { pondrak::nullObjectAtom, pondrak::nullObjectAtom };
            Atom domain = core->toplevel()->callFunction(made, 1, argv);
            Atom member = core->toplevel()->getPublicProperty(domain, core->internStringLatin1(c.method));
            Atom args[2] = { domain, core->internStringLatin1("glimt.parent.Shared")->toAtom() };
            Atom value = c.argc < 0 ? member : core->toplevel()->callFunction(member, c.argc, args);
            resultText = PlayerAvmCore::utf8(core->atomToString(value));
        });
        EXPECT_TRUE(called.completed()) << c.method << called.message;
        EXPECT_EQ(resultText, c.result) << c.method;
    }
}

// getDefinitionByName looks in the running code's domain; getAliasName answers the alias of
// a registered class for the class and its instances.
TEST_F(PlayerLoader, DefinitionsByNameAndAliases)
{
    struct Case {
        Arg name;
        int32_t error;
        const char* result;
    };
    const Case cases[] = {
        { text("glimt.parent.Shared"), 0, "[class Shared]" },
        { text("glimt.display.Sprite"), 0, "[class Sprite]" },
        { text("Vector.<glimt.parent.Shared>"), 0, "[class Vector.<glimt.parent::Shared>]" },
        { text("glimt.parent.Missing"), 1065, nullptr },
        { null(), 1507, nullptr },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report found = call("glimt.parent.definitionByName", { c.name });
        EXPECT_EQ(found.errorNumber, c.error) << found.message;
        if (c.result)
            EXPECT_EQ(found.result, c.result);
    }
    pondrak::embed::Report aliases = core->runNative([&] {
        Atom shared = PlayerToplevel(*core).getDefinition(
            core->movieDomain(parent), core->internStringLatin1("glimt.parent.Shared"), 1065);
        auto* cls = static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(shared));
        pondrak::String* none = libraryGetAliasName(cls, shared);
        EXPECT_EQ(none, nullptr);
        core->toplevel()->registerClassAlias(core->internStringLatin1("shared.alias"), cls);
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom instance = cls->construct(0, argv);
        EXPECT_EQ(PlayerAvmCore::utf8(libraryGetAliasName(cls, shared)), "shared.alias");
        EXPECT_EQ(PlayerAvmCore::utf8(libraryGetAliasName(cls, instance)), "shared.alias");
        EXPECT_EQ(libraryGetAliasName(cls, pondrak::nullObjectAtom), nullptr);
    });
    EXPECT_TRUE(aliases.completed()) << aliases.message;
}

// The owner checks between the loading movie and content of another origin: content the
// requested parent may not access stays with its Loader ("securityError" 2047); the loaded
// code may not read a parent of the loading movie (2047 naming "parent") nor the Stage's
// owned settings (2070); content of the same origin goes where it was asked and reads both;
// a Loader is no requested parent (2194).
TEST_F(PlayerLoaderShown, OwnerChecksKeepOriginsApart)
{
    std::string path = sandbox.root() + "/other.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(childBytes.data()), std::streamsize(childBytes.size()));
    pondrak::ScriptObject* parentObject = api::display::DisplayNodes::objectOf(parentRoot());
    ASSERT_NE(parentObject, nullptr);
    // A function of the loaded movie's program called with an object: what the loaded code reads.
    auto childCall = [&](const char* function, pondrak::ScriptObject* argument) {
        LoaderRecord* record = scriptLoader();
        pondrak::embed::Report report = core->runNative([&] {
            auto* domain = static_cast<ApplicationDomainObject*>(record->info->applicationDomain);
            Atom found = PlayerToplevel(*core).getDefinition(domain->domainEnv(), core->internStringLatin1(function), 1065);
            Atom argv[] = { pondrak::nullObjectAtom, argument->toAtom() };
            resultText = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->callFunction(found, 1, argv)));
        });
        report.result = resultText;
        return report;
    };
    struct Case {
        const char* name;
        bool fromURL;
        const char* event; // the extra event of the load, or null
        bool inParent;
        int32_t parentError;
        int32_t stageError;
    };
    const Case cases[] = {
        { "another origin", true, "securityError 2047", false, 2047, 2070 },
        { "same origin", false, nullptr, true, 0, 0 },
    };
    std::string url = "file://" + path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
        ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
        platform.traceLines.clear();
        if (c.fromURL) {
            // The content's realm refuses the loading code, as another origin's does.
            core->security().contextForURL(url).setForcedVerdict(neturl::kVerdictScriptingDenied);
            ASSERT_TRUE(call("glimt.parent.loadURLInto", { text(url.c_str()), object(parentObject) }).completed());
            finishLoads();
        } else {
            ASSERT_TRUE(callAndStep("glimt.parent.loadBytesInto", { bytes(childBytes), object(parentObject) }).completed());
        }
        std::vector<std::string> events;
        for (const std::string& line : platform.traceLines) {
            if (line == "init" || line.rfind("securityError", 0) == 0)
                events.push_back(line);
        }
        std::vector<std::string> expected = { "init" };
        if (c.event)
            expected.insert(expected.begin(), c.event);
        EXPECT_EQ(events, expected);
        LoaderRecord* record = scriptLoader();
        ASSERT_NE(record->content, nullptr);
        pondrak::ScriptObject* holder = nullptr;
        core->runNative([&] { holder = api::display::DisplayTree(core->events()).parentOf(record->content); });
        EXPECT_EQ(holder, c.inParent ? parentObject : record->loader);

        // The Loader joins the loading movie's display list once its content came.
        ASSERT_TRUE(call("glimt.parent.placeLoader", { object(parentObject) }).completed());
        pondrak::embed::Report parentRead = childCall("glimt.child.parentOf", record->loader);
        EXPECT_EQ(parentRead.errorNumber, c.parentError) << parentRead.message;
        pondrak::embed::Report stageRead = childCall("glimt.child.stageQualityOf", record->loader);
        EXPECT_EQ(stageRead.errorNumber, c.stageError) << stageRead.message;
        if (c.stageError) {
            EXPECT_NE(stageRead.message.find("cannot access Stage owned by app:/parent.zkt"), std::string::npos)
                << stageRead.message;
        }
    }
    pondrak::ScriptObject* loaderObject = scriptLoader()->loader;
    EXPECT_EQ(callAndStep("glimt.parent.loadBytesInto", { bytes(childBytes), object(loaderObject) }).errorNumber, 2194);
}

// Code of a trusted local file: its "allComplete" listener hears every load that completes,
// after "complete" (code of the application, as in the tests above, is not heard).
class PlayerLoaderLocal : public PlayerLoaderShown {
public:
    std::string parentURL() const override { return "file://" + sandbox.root() + "/parent.zkt"; }
    std::string trustedFolder() const override { return sandbox.root(); }
};

// Code outside the application imports code with a context made without arguments.
TEST_F(PlayerLoaderLocal, TheDefaultContextImportsCode)
{
    EXPECT_EQ(call("glimt.parent.defaultCodeImport").result, "true");
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    platform.traceLines.clear();
    pondrak::embed::Report report = call("glimt.parent.loadBytesWith", { bytes(childBytes), text("default"), null() });
    EXPECT_EQ(report.errorNumber, 0) << report.message;
    finishLoads({ "complete" });
    EXPECT_NE(std::find(platform.traceLines.begin(), platform.traceLines.end(), "complete"), platform.traceLines.end());
}

TEST_F(PlayerLoaderLocal, AllCompleteFollowsEachCompletedLoad)
{
    std::string path = sandbox.root() + "/child.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(childBytes.data()), std::streamsize(childBytes.size()));
    EXPECT_EQ(call("glimt.parent.sandbox").result, "localTrusted");
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
    platform.traceLines.clear();
    std::string url = "file://" + path;
    ASSERT_TRUE(call("glimt.parent.loadURL", { text(url.c_str()) }).completed());
    finishLoads({ "allComplete" });
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "open", "progress 0 " + std::to_string(childBytes.size()),
            "progress " + std::to_string(childBytes.size()) + " " + std::to_string(childBytes.size()),
            "child sees parent true finds itself true", "init", "httpStatus 0", "complete", "allComplete" }));
    platform.traceLines.clear();
    ASSERT_TRUE(callAndStep("glimt.parent.loadAgain", { bytes(childBytes) }).completed());
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "unload", "Error: child frame fails", "child sees parent true finds itself true", "init",
            "complete", "allComplete" }));
}

// Loads over HTTP from a local server (tests/loader_http_server.py, one per suite) that serves
// the images it makes, bytes of no known kind, and the movie and policy files the tests write.
class PlayerLoaderHTTP : public PlayerLoaderShown {
public:
    static void SetUpTestSuite()
    {
        // Without python3 (or its Pillow) no server runs: the suite's tests skip.
        s_server = startTestHTTPServer("/tmp/glimt_loader_XXXXXX", s_folder);
    }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "the loader's HTTP server (python3 with Pillow) could not start";
        PlayerLoaderShown::SetUp();
    }
    void TearDown() override
    {
        if (s_server)
            PlayerLoaderShown::TearDown();
    }
    static void TearDownTestSuite() { stopTestHTTPServer(s_server, s_folder); }

    // The server is reached as 127.0.0.1.
    static std::string served(const std::string& name)
    {
        return "http://127.0.0.1:" + std::to_string(s_server->port()) + "/" + name;
    }
    static void writeServed(const std::string& name, const std::string& data)
    {
        std::ofstream(*s_folder + "/" + name, std::ios::binary) << data;
    }
    static size_t servedSize(const std::string& name) { return size_t(std::filesystem::file_size(*s_folder + "/" + name)); }

    // A new watched Loader loads the URL (asking for the policy file when checked) and the load
    // runs to its end.
    void load(const std::string& url, bool checked = false)
    {
        ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
        ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
        platform.traceLines.clear();
        std::filesystem::remove(*s_folder + "/requests.log");
        ASSERT_TRUE(call(checked ? "glimt.parent.loadURLChecked" : "glimt.parent.loadURL", { text(url.c_str()) }).completed());
        finishLoads({ "complete", "ioError", "securityError", "Error #2044" });
    }

    // The trace with each run of "progress" lines folded into one "progress" line; the lines
    // must count up, and the counts of the last line go to lastProgress.
    std::vector<std::string> foldedTrace()
    {
        return foldedProgressTrace(platform.traceLines, lastProgress);
    }

    // What a Loader's URLRequest carries.
    struct RequestFields {
        std::string url;
        const char* method { "GET" };
        const char* contentType { nullptr };
        const char* body { nullptr };
        // 64 hexadecimal digits, or none.
        const char* digest { nullptr };
        std::vector<std::pair<std::string, std::string>> headers;
    };
    static Arg request(const RequestFields& fields)
    {
        return [&fields](PlayerAvmCore& core) {
            auto text = [&core](const std::string& value) { return core.internStringLatin1(value.c_str())->toAtom(); };
            Atom argv[] = { pondrak::nullObjectAtom, text(fields.url) };
            pondrak::ScriptObject* made = api::display::objectOfAtom(
                core.events().apiClass(api::display::ApiClass::URLRequest)->construct(1, argv));
            pondrak::Toplevel* toplevel = core.toplevel();
            auto set = [&](const char* name, Atom value) {
                toplevel->setPublicProperty(made->toAtom(), core.internStringLatin1(name), value);
            };
            set("method", text(fields.method));
            if (fields.contentType)
                set("contentType", text(fields.contentType));
            if (fields.body)
                set("data", text(fields.body));
            if (fields.digest)
                set("digest", text(fields.digest));
            if (fields.headers.empty())
                return made->toAtom();
            Atom none[] = { pondrak::nullObjectAtom };
            pondrak::ScriptObject* list = api::display::objectOfAtom(
                toplevel->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none));
            for (size_t i = 0; i < fields.headers.size(); ++i) {
                Atom header[] = { pondrak::nullObjectAtom, text(fields.headers[i].first), text(fields.headers[i].second) };
                list->setUintProperty(uint32_t(i), core.events().apiClass(api::display::ApiClass::URLRequestHeader)->construct(2, header));
            }
            set("requestHeaders", list->toAtom());
            return made->toAtom();
        };
    }
    static Arg flag(bool value)
    {
        return [value](PlayerAvmCore&) { return value ? pondrak::trueAtom : pondrak::falseAtom; };
    }

    // A new watched Loader (its "httpStatus" also traced in detail) loads the request; prepare
    // runs before the first URL step, while the stream waits to open.
    void loadRequest(const RequestFields& fields, bool checked = false, const std::function<void()>& prepare = {})
    {
        ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
        ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
        ASSERT_TRUE(call("glimt.parent.watchStatusDetails").completed());
        platform.traceLines.clear();
        std::filesystem::remove(*s_folder + "/requests.log");
        ASSERT_TRUE(call("glimt.parent.loadRequest", { request(fields), flag(checked) }).completed());
        if (prepare)
            prepare();
        finishLoads({ "complete", "ioError", "securityError", "Error #2044" });
    }
    // The requests the server saw: "<method> <path> <header names>" each.
    static std::vector<std::string> serverRequests()
    {
        std::vector<std::string> lines;
        std::ifstream log(*s_folder + "/requests.log");
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }
    static bool serverSaw(const std::string& method, const std::string& path, const char* headerName = nullptr)
    {
        for (const std::string& line : serverRequests()) {
            if (line.rfind(method + " " + path + " ", 0) == 0
                && (!headerName || line.find(headerName) != std::string::npos))
                return true;
        }
        return false;
    }
    static void writePolicy(const char* policy)
    {
        std::filesystem::remove(*s_folder + "/crossdomain.xml");
        if (policy)
            writeServed("crossdomain.xml", policy);
    }

    // URL loads of scripts: the new object of a maker (a watched URLLoader or URLStream) loads
    // the request; the load runs to its end.
    void loadThrough(const char* object, const RequestFields& fields,
        std::vector<std::string> endings = { "complete", "ioError", "securityError" })
    {
        platform.traceLines.clear();
        std::filesystem::remove(*s_folder + "/requests.log");
        pondrak::embed::Report started = callOn(object, "load", { request(fields) });
        ASSERT_TRUE(started.completed()) << started.message;
        finishLoads(std::move(endings));
    }
    void loaderLoads(const char* format, const RequestFields& fields,
        std::vector<std::string> endings = { "complete", "ioError", "securityError" })
    {
        ASSERT_TRUE(call("glimt.parent.makeURLLoader", { text(format) }).completed());
        loadThrough("glimt.parent.urlLoaderObject", fields, std::move(endings));
    }
    void streamLoads(const RequestFields& fields)
    {
        ASSERT_TRUE(call("glimt.parent.makeURLStream").completed());
        loadThrough("glimt.parent.urlStreamObject", fields);
    }
    pondrak::embed::Report onLoader(const char* member, std::vector<Arg> args = {})
    {
        return callOn("glimt.parent.urlLoaderObject", member, std::move(args));
    }
    pondrak::embed::Report onStream(const char* member, std::vector<Arg> args = {})
    {
        return callOn("glimt.parent.urlStreamObject", member, std::move(args));
    }

    // Loads through a Loader and a URLLoader with the header lists of the rules' cases, as
    // application content or not.
    void checkHeaderRules(const std::string& url, bool application);

    // Sets properties of a new URLRequest (or of URLRequestDefaults) in order, as the loading
    // movie's code would, then reads one into the report's result ("null" for null); the first
    // error stops the steps.
    using PropertySet = std::pair<const char*, Arg>;
    pondrak::embed::Report onNewRequest(std::vector<PropertySet> sets, const char* read, bool defaults = false)
    {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom object = defaults ? core->events().apiClass(api::display::ApiClass::URLRequestDefaults)->toAtom() : 0;
            if (!defaults) {
                Atom argv[] = { pondrak::nullObjectAtom };
                object = core->events().apiClass(api::display::ApiClass::URLRequest)->construct(0, argv);
            }
            for (const PropertySet& set : sets)
                toplevel->setPublicProperty(object, core->internStringLatin1(set.first), set.second(*core));
            Atom value = toplevel->getPublicProperty(object, core->internStringLatin1(read));
            resultText = PlayerAvmCore::utf8(core->atomToString(value));
        });
        report.result = report.completed() ? resultText : std::string();
        return report;
    }
    void checkRequestProperties(bool application);
    // URLRequestDefaults.setLoginCredentialsForHost, called as the loading movie's code would.
    pondrak::embed::Report storeLogin(const char* host, const char* user, const char* password)
    {
        return core->runNative([&] {
            Atom defaults = core->events().apiClass(api::display::ApiClass::URLRequestDefaults)->toAtom();
            Atom method = core->toplevel()->getPublicProperty(defaults, core->internStringLatin1("setLoginCredentialsForHost"));
            Atom argv[] = { defaults, text(host)(*core), text(user)(*core), text(password)(*core) };
            core->toplevel()->callFunction(method, 3, argv);
        });
    }
    static Arg number(double value)
    {
        return [value](PlayerAvmCore& core) { return core.doubleToAtom(value); };
    }

    std::pair<double, double> lastProgress { -1, -1 };
    static PeerProcess* s_server;
    static std::string* s_folder;
};

PeerProcess* PlayerLoaderHTTP::s_server = nullptr;
std::string* PlayerLoaderHTTP::s_folder = nullptr;

// A movie and the two kinds of image come over HTTP: "open", "progress" up to the whole
// length, "init" once the content's first frame is made, then the server's status and
// "complete"; the LoaderInfo tells the content's type and size.
TEST_F(PlayerLoaderHTTP, LoadsReportOpenProgressInitStatusAndComplete)
{
    writeServed("child.zkt", std::string(childBytes.begin(), childBytes.end()));
    struct Case {
        const char* file;
        std::vector<std::string> events;
        const char* contentType;
        const char* width;
        const char* height;
        const char* content;
    };
    const std::string loaded = "child sees parent true finds itself true";
    // The movie last: its code's enterFrame listener fails at every later frame.
    const Case cases[] = {
        { "image.png", { "open", "progress", "init", "httpStatus 200", "complete" }, "image/png", "100", "50",
            "[object Bitmap]" },
        { "image.jpg", { "open", "progress", "init", "httpStatus 200", "complete" }, "image/jpeg", "64", "32",
            "[object Bitmap]" },
        { "child.zkt", { "open", "progress", loaded, "init", "httpStatus 200", "complete" },
            "application/x-tumbrical-glimt", nullptr, nullptr, "[object MovieClip]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        load(served(c.file));
        EXPECT_EQ(foldedTrace(), c.events);
        double size = double(servedSize(c.file));
        EXPECT_EQ(lastProgress, std::make_pair(size, size));
        EXPECT_EQ(infoProperty("contentType").result, c.contentType);
        EXPECT_EQ(infoProperty("bytesLoaded").result, std::to_string(servedSize(c.file)));
        EXPECT_EQ(infoProperty("url").result, served(c.file));
        if (c.width) {
            EXPECT_EQ(infoProperty("width").result, c.width);
            EXPECT_EQ(infoProperty("height").result, c.height);
        }
        EXPECT_EQ(contentText(), c.content);
        // The content, a movie's root or an image's Bitmap, is the Loader's one child.
        LoaderRecord* record = scriptLoader();
        ASSERT_TRUE(record && record->content);
        api::display::DisplayTree tree(core->events());
        EXPECT_EQ(tree.parentOf(record->content), record->loader);
        EXPECT_EQ(tree.numChildren(record->loader), 1);
        // The application's code may read what it loaded.
        EXPECT_EQ(call("glimt.parent.loadedBytes").result, std::to_string(servedSize(c.file)));
    }
}

// Images in the HTML text of a classic field: a URL is loaded by a Loader child of the field,
// named by its id (getImageReference), beside which the text wraps in the narrower width and
// below which it comes back to the left edge; a library class's instance is made and clipped to
// the field; deleting the text takes the images away; hostile sources and sizes load nothing
// and break nothing.
class PlayerTextFieldImages : public PlayerLoaderHTTP {
public:
    // Remote content from the server: application content shows no images in its fields.
    std::string parentURL() const override { return served("parent.zkt"); }
    static constexpr const char* kWords = "words wrap beside the picture and then below it again when the text "
                                          "has gone past its bottom edge so that the field shows both";

    pondrak::ScriptObject* rootObject() { return api::display::DisplayNodes::objectOf(parentRoot()); }
    void show(const std::string& html)
    {
        ASSERT_NE(rootObject(), nullptr);
        ASSERT_TRUE(callAndStep("glimt.parent.showImageField", { object(rootObject()), text(html.c_str()) }).completed());
    }
    // The stage drawn as it stands, one 0xRRGGBB colour a pixel, row by row.
    std::vector<uint32_t> drawStage()
    {
        movie::DisplayCanvasRenderer canvas(display, movie::DisplayCanvasRenderer::Options {});
        canvas.attach(parent.frameRect(), parent.calcVersion());
        canvas.render();
        stageWidth = canvas.width();
        std::vector<uint8_t> rgba = canvas.display().rgba();
        std::vector<uint32_t> colours;
        for (size_t at = 0; at + 3 < rgba.size(); at += 4)
            colours.push_back((uint32_t(rgba[at]) << 16) | (uint32_t(rgba[at + 1]) << 8) | rgba[at + 2]);
        return colours;
    }
    // The pixels of the stage in x0..x1-1, y0..y1-1 dark enough to be the text's black ink.
    int32_t inkIn(const std::vector<uint32_t>& stage, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        int32_t ink = 0;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t c = stage[size_t(y) * size_t(stageWidth) + size_t(x)];
                ink += ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 96;
            }
        }
        return ink;
    }
    int32_t stageWidth { 0 };
    // The node of the field the script shows: the root's last child.
    movie::SObject* fieldNode()
    {
        movie::SObject* last = nullptr;
        for (movie::SObject* child = parentRoot()->firstChild(); child; child = child->nextSibling())
            last = child;
        return last && last->editText() ? last : nullptr;
    }
};

TEST_F(PlayerTextFieldImages, ALoadedImagePushesTheTextAside)
{
    show("<img src=\"" + served("image.png") + "\" id=\"pic\" hspace=\"4\" vspace=\"0\">" + kWords);
    ASSERT_TRUE(call("glimt.parent.watchImage", { text("pic") }).completed());
    finishLoads({ "complete", "ioError" });
    // The tag gave no size: the content's own, 100 x 50, placed inside the field's gutter.
    EXPECT_EQ(call("glimt.parent.imageReport", { text("pic") }).result, "[object Loader] 6,2 100x50");
    EXPECT_EQ(call("glimt.parent.imageReport", { text("nothing") }).result, "null");
    // The lines beside the picture keep its width and twice its spacing (108 pixels) from the
    // left; the lines below it start at the left edge again.
    movie::SObject* node = fieldNode();
    ASSERT_NE(node, nullptr);
    textfields::RichEdit& field = node->editText()->field();
    ASSERT_GT(field.lineCount(), 3);
    EXPECT_EQ(field.getLineGeometry(0).leftMargin, field.twipsToDevice(108 * 20, false));
    EXPECT_EQ(field.getLineGeometry(field.lineCount() - 1).leftMargin, 0);
    // The image's node, a child of the field, is clipped by a mask the size of the field.
    movie::SObject* image = node->firstChild();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name(), "pic");
    EXPECT_NE(image->maskPartner(), nullptr);

    // Deleting the text takes the image off the field.
    ASSERT_TRUE(call("glimt.parent.clearImageField").completed());
    EXPECT_EQ(call("glimt.parent.imageReport", { text("pic") }).result, "null");
    EXPECT_EQ(call("glimt.parent.imageFieldLines").result, "1 0");
    EXPECT_EQ(node->firstChild(), nullptr);
}

// What the field draws on the stage: the loaded picture where the field placed it, each pixel
// as Pillow reads the served file blended over what the stage showed there before, and the
// text's ink beside the picture and, past its bottom, from the left edge again.
TEST_F(PlayerTextFieldImages, TheFieldDrawsTheLoadedPictureAndItsText)
{
    std::vector<uint32_t> before = drawStage();
    show("<img src=\"" + served("image.png") + "\" id=\"pic\" hspace=\"4\" vspace=\"0\">" + kWords);
    ASSERT_TRUE(call("glimt.parent.watchImage", { text("pic") }).completed());
    finishLoads({ "complete", "ioError" });
    ASSERT_EQ(call("glimt.parent.imageReport", { text("pic") }).result, "[object Loader] 6,2 100x50");
    std::vector<uint32_t> stage = drawStage();
    ASSERT_GE(stageWidth, 200);

    PicturePixels picture = readPicturePixels(*s_folder + "/image.png");
    ASSERT_EQ(picture.format, "PNG");
    ASSERT_EQ(picture.width, 100);
    ASSERT_EQ(picture.height, 50);
    int32_t worst = worstBlendedDifference(picture, before, stage, size_t(stageWidth), 6, 2);
    EXPECT_LE(worst, 2);
    // Beside the picture (past its width and twice its spacing) and below it.
    EXPECT_GT(inkIn(stage, 112, 2, 200, 50), 100);
    EXPECT_GT(inkIn(stage, 0, 56, 100, 150), 100);
}

TEST_F(PlayerTextFieldImages, ALibrarySymbolIsMadeAndClipped)
{
    show(std::string("<img src=\"glimt.parent.ImageSymbol\" id=\"symbol\" hspace=\"0\" vspace=\"0\">") + kWords);
    EXPECT_EQ(call("glimt.parent.imageReport", { text("symbol") }).result, "[object ImageSymbol] 2,2 30x20");
    movie::SObject* node = fieldNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->firstChild(), nullptr);
    EXPECT_NE(node->firstChild()->maskPartner(), nullptr);
    // The red rectangle shows through its mask at its place, the text beside it.
    std::vector<uint32_t> stage = drawStage();
    for (auto [x, y] : { std::pair { 2, 2 }, std::pair { 31, 2 }, std::pair { 2, 21 }, std::pair { 31, 21 } })
        EXPECT_EQ(stage[size_t(y) * size_t(stageWidth) + size_t(x)], 0xff0000u) << x << "," << y;
    EXPECT_EQ(stage[size_t(22) * size_t(stageWidth) + 32], 0xffffffu);
    EXPECT_GT(inkIn(stage, 34, 2, 200, 22), 50);
    // Alone in a single-line field, the symbol is made and placed as in a wrapped one.
    ASSERT_TRUE(call("glimt.parent.singleLineImageField",
        { text("<img src=\"glimt.parent.ImageSymbol\" id=\"alone\" hspace=\"0\" vspace=\"0\">") })
            .completed());
    EXPECT_EQ(call("glimt.parent.imageReport", { text("alone") }).result, "[object ImageSymbol] 2,2 30x20");
    EXPECT_EQ(call("glimt.parent.imageFieldLines").result, "1 1");
    // A name that is no class loads as a URL (relative to the movie, where nothing is found).
    show(std::string("<img src=\"NoSuchSymbol\" id=\"missing\">x"));
    EXPECT_EQ(call("glimt.parent.imageReport", { text("missing") }).result.rfind("[object Loader]", 0), 0u);
}

// An image whose tag names no id is found by the name its object got.
TEST_F(PlayerTextFieldImages, AnImageWithoutAnIdIsFoundByItsObjectsName)
{
    show(std::string("<img src=\"glimt.parent.ImageSymbol\" hspace=\"0\" vspace=\"0\">") + kWords);
    movie::SObject* node = fieldNode();
    ASSERT_NE(node, nullptr);
    movie::SObject* image = node->firstChild();
    ASSERT_NE(image, nullptr);
    pondrak::ScriptObject* object = api::display::DisplayNodes::objectOf(image);
    ASSERT_NE(object, nullptr);
    std::string name;
    ASSERT_TRUE(core->runNative([&] {
        pondrak::Toplevel* toplevel = core->toplevelOfObject(object);
        pondrak::StackUTF8String utf8(
            core->atomToString(toplevel->getPublicProperty(object->toAtom(), core->internStringLatin1("name"))));
        name.assign(utf8.c_str(), size_t(utf8.length()));
    }).completed());
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(call("glimt.parent.imageReport", { text(name.c_str()) }).result, "[object ImageSymbol] 2,2 30x20");
}

// Runtime and application content show no images in their fields: the img tag is dropped
// whole (no placeholder character, no image, nothing in the HTML text); the other sandboxes
// keep it.
TEST_F(PlayerTextFieldImages, ImagesAreDroppedInRuntimeAndApplicationContent)
{
    struct Case {
        SandboxType sandbox;
        bool shown;
    };
    const Case cases[] = {
        { SandboxType::Remote, true },
        { SandboxType::LocalWithFile, true },
        { SandboxType::LocalWithNetwork, true },
        { SandboxType::LocalTrusted, true },
        { SandboxType::Runtime, false },
        { SandboxType::Application, false },
    };
    SecurityContext* own = core->securityContextOf(parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(sandboxTypeName(c.sandbox));
        core->setMovieSecurityContext(parent, &core->security().contextForSandbox(parent.requestUrl(), c.sandbox));
        show("<img src=\"glimt.parent.ImageSymbol\" id=\"symbol\">x");
        std::string report = call("glimt.parent.imageReport", { text("symbol") }).result;
        EXPECT_EQ(report.rfind("[object ImageSymbol]", 0) == 0, c.shown) << report;
        EXPECT_EQ(call("glimt.parent.imageFieldLines").result, c.shown ? "1 2" : "1 1");
        movie::SObject* node = fieldNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->editText()->field().getHTMLText().find("<IMG") != std::string::npos, c.shown);
        ASSERT_TRUE(call("glimt.parent.clearImageField").completed());
    }
    core->setMovieSecurityContext(parent, own);
}

TEST_F(PlayerTextFieldImages, HostileSourcesLoadNothingAndBreakNothing)
{
    const std::string cases[] = {
        "<img src=\"http://127.0.0.1:1/none.png\" id=\"a\" width=\"99999999\" height=\"99999999\">after",
        "<img src=\"\" id=\"a\" hspace=\"-99999999\">after",
        "<img src=\"::not a url::.png\" id=\"a\" width=\"-5\" height=\"-5\" align=\"right\">after",
        "<img src=\"" + served("missing.png") + "\" id=\"a\" width=\"10\" height=\"10\">after",
    };
    for (const std::string& html : cases) {
        SCOPED_TRACE(html);
        // A source may fail while the field is shown, before any step runs.
        size_t shownFrom = platform.traceLines.size();
        show(html + kWords);
        finishLoads({ "ioError", "Error #", "SecurityError" }, std::chrono::seconds(10), shownFrom);
        EXPECT_NE(call("glimt.parent.imageFieldLines").result, "");
        ASSERT_TRUE(call("glimt.parent.clearImageField").completed());
        EXPECT_EQ(call("glimt.parent.imageReport", { text("a") }).result, "null");
    }
}

// A missing file ends in the server's 404 and "ioError" 2035; bytes of no known kind in
// "ioError" 2124; neither reaches "init" or "complete", and the Loader shows nothing.
TEST_F(PlayerLoaderHTTP, FailedLoadsEndInIOErrors)
{
    struct Case {
        const char* file;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        { "missing.png", { "open", "progress", "httpStatus 404", "ioError 2035" } },
        { "garbage.zkt", { "open", "progress", "ioError 2124" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        load(served(c.file));
        EXPECT_EQ(foldedTrace(), c.events);
        EXPECT_EQ(contentText(), "null");
        EXPECT_EQ(infoProperty("width").errorNumber, 2099);
    }
}

// close stops a running load: nothing more is heard of it; with no load running it throws
// IOError 2029.
TEST_F(PlayerLoaderHTTP, CloseStopsTheRunningLoad)
{
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    EXPECT_EQ(call("glimt.parent.closeLoad").errorNumber, 2029);
    ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
    platform.traceLines.clear();
    ASSERT_TRUE(call("glimt.parent.loadURL", { text(served("image.png").c_str()) }).completed());
    EXPECT_TRUE(call("glimt.parent.closeLoad").completed());
    // Nothing ends a closed load: the steps run long enough for the image to have come.
    finishLoads({ "complete", "ioError", "Error #2044" }, std::chrono::milliseconds(400));
    EXPECT_TRUE(platform.traceLines.empty());
    EXPECT_EQ(call("glimt.parent.closeLoad").errorNumber, 2029);
}

// With the "onLoad" policy an image's pixels are decoded in the background before its "init":
// the frame that makes the content starts the decode and tells nothing; the content stays null
// until the decode's end reaches the player, then "init" and "complete" come, for bytes and
// for a URL alike. Unload and close stop a running decode: nothing more is told.
TEST_F(PlayerLoaderHTTP, AnImageDecodedOnLoadInitialisesOnceDecoded)
{
    std::vector<uint8_t> png = readFile(*s_folder + "/image.png");
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
    platform.traceLines.clear();
    ASSERT_TRUE(call("glimt.parent.loadBytesWith", { bytes(png), text("child"), text("onLoad") }).completed());
    nextFrame();
    EXPECT_TRUE(platform.traceLines.empty());
    EXPECT_EQ(scriptLoader()->loadState, 4);
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "null");
    deliverMessagesUntil("complete");
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "init", "complete" }));
    EXPECT_EQ(call("glimt.parent.loaderContent").result, "[object Bitmap]");
    EXPECT_EQ(infoProperty("width").result, "100");
    EXPECT_EQ(infoProperty("contentType").result, "image/png");

    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
    platform.traceLines.clear();
    std::string url = served("image.png");
    ASSERT_TRUE(call("glimt.parent.loadURLWith", { text(url.c_str()), text("child"), text("onLoad") }).completed());
    finishLoads();
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "init", "httpStatus 200", "complete" }));
    // Content of another origin: read on the C++ side.
    EXPECT_EQ(contentText(), "[object Bitmap]");

    struct Case {
        const char* stop;
        int32_t error;
    };
    const Case stops[] = { { "glimt.parent.unloadChild", 0 }, { "glimt.parent.closeLoad", 2029 } };
    for (const Case& c : stops) {
        SCOPED_TRACE(c.stop);
        ASSERT_TRUE(call("glimt.parent.loadBytesWith", { bytes(png), text("child"), text("onLoad") }).completed());
        nextFrame();
        ASSERT_EQ(scriptLoader()->loadState, 4);
        platform.traceLines.clear();
        EXPECT_EQ(call(c.stop).errorNumber, c.error);
        deliverMessagesUntil("init", std::chrono::milliseconds(300));
        EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), "init"), 0);
        EXPECT_EQ(call("glimt.parent.loaderContent").result, "null");
    }
}

// A file promise's bytes load as a byte load's do: "open" when the load starts, "progress" as
// its input gives bytes, the content's "init" and "complete" at the next frame. A synchronous
// promise is read at once and closed; an asynchronous one as its input's events come:
// "complete" ends the data and closes the promise, "close" only ends the data, "ioError" ends
// the load in "ioError" with the event's id (2035 without one) and is reported to the promise.
// An unloaded Loader no longer hears its promise.
TEST_F(PlayerLoaderHTTP, AFilePromiseLoadsWhatItsInputGives)
{
    std::vector<uint8_t> png = readFile(*s_folder + "/image.png");
    ASSERT_FALSE(png.empty());
    struct Sent {
        const char* type; // "unload" unloads the Loader instead
        int32_t id;
    };
    struct Case {
        const char* what;
        const std::vector<uint8_t>* data;
        bool async;
        std::vector<Sent> sent;
        std::vector<std::string> traces;
        const char* content;
    };
    const std::string loaded = "child sees parent true finds itself true";
    // The movie last: its code's enterFrame listener fails at every later frame.
    const Case cases[] = {
        { "synchronous image", &png, false, {}, { "open", "promise open", "progress", "promise close", "init", "complete" },
            "[object Bitmap]" },
        { "asynchronous image", &png, true, { { "progress", 0 }, { "complete", 0 } },
            { "open", "promise open", "progress", "promise close", "init", "complete" }, "[object Bitmap]" },
        { "closed input", &png, true, { { "progress", 0 }, { "close", 0 } },
            { "open", "promise open", "progress", "init", "complete" }, "[object Bitmap]" },
        { "read error", &png, true, { { "ioError", 2038 } }, { "open", "promise open", "ioError 2038", "promise error 2038" },
            "null" },
        { "read error without an id", &png, true, { { "ioError", 0 } },
            { "open", "promise open", "ioError 2035", "promise error 0" }, "null" },
        { "unloaded", &png, true, { { "progress", 0 }, { "unload", 0 }, { "complete", 0 } },
            { "open", "promise open", "progress", "unload" }, "null" },
        { "synchronous movie", &childBytes, false, {},
            { "open", "promise open", "progress", "promise close", loaded, "init", "complete" }, "[object MovieClip]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
        ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
        platform.traceLines.clear();
        Arg async = [&c](PlayerAvmCore&) { return c.async ? pondrak::trueAtom : pondrak::falseAtom; };
        pondrak::embed::Report started = call("glimt.parent.loadPromise", { bytes(*c.data), async });
        ASSERT_TRUE(started.completed()) << started.message;
        for (const Sent& sent : c.sent) {
            Arg id = [&sent](PlayerAvmCore&) { return pondrak::AvmCore::intToAtom(sent.id); };
            pondrak::embed::Report report = std::string(sent.type) == "unload"
                ? call("glimt.parent.unloadChild")
                : call("glimt.parent.sendPromiseEvent", { text(sent.type), id });
            ASSERT_TRUE(report.completed()) << sent.type << ": " << report.message;
        }
        nextFrame();
        EXPECT_EQ(foldedTrace(), c.traces);
        EXPECT_EQ(contentText(), c.content);
    }
}

// The loading movie comes from "localhost": what it loads from 127.0.0.1 is of another origin,
// whose bytes it may read only when that server's policy file grants "localhost".
class PlayerLoaderRemote : public PlayerLoaderHTTP {
public:
    std::string parentURL() const override
    {
        return "http://localhost:" + std::to_string(s_server->port()) + "/parent.zkt";
    }
};

// A player keeps the policy files it read for as long as it lives: cases that each serve a
// policy file of their own run one to a test, each in a fresh player.
template <typename Case>
class PlayerLoaderRemoteCases : public PlayerLoaderRemote, public ::testing::WithParamInterface<Case> {
public:
    static std::string caseName(const ::testing::TestParamInfo<Case>& info)
    {
        std::string name;
        for (const char* at = info.param.name; *at; ++at)
            name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
        return name;
    }
};

struct PolicyReadCase {
    const char* name;
    const char* policy; // null: no policy file
    bool checked;
    bool readable;
};
const PolicyReadCase kPolicyReadCases[] = {
    { "no check", "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", false, false },
    { "no file", nullptr, true, false },
    { "grants the host", "<cross-domain-policy><allow-access-from domain=\"localhost\"/></cross-domain-policy>", true,
        true },
    { "grants all",
        "<?xml version=\"1.0\"?><cross-domain-policy>\n <allow-access-from domain=\"*\" />\n"
        "</cross-domain-policy>",
        true, true },
    { "grants others", "<cross-domain-policy><allow-access-from domain=\"*.example.com\"/></cross-domain-policy>", true,
        false },
    { "another root", "<policy><allow-access-from domain=\"*\"/></policy>", true, false },
    { "not xml", "<cross-domain-policy><allow-access-from domain=\"*\">", true, false },
};

using PlayerLoaderPolicyRead = PlayerLoaderRemoteCases<PolicyReadCase>;

TEST_P(PlayerLoaderPolicyRead, APolicyFileDecidesWhetherTheBytesMayBeRead)
{
    const PolicyReadCase& c = GetParam();
    writePolicy(c.policy);
    load(served("image.png"), c.checked);
    // A refused policy file does not stop the load.
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "init", "httpStatus 200", "complete" }));
    platform.traceLines.clear();
    pondrak::embed::Report bytes = call("glimt.parent.loadedBytes");
    if (c.readable) {
        EXPECT_EQ(bytes.result, std::to_string(servedSize("image.png")));
        EXPECT_TRUE(platform.traceLines.empty());
    } else {
        EXPECT_EQ(bytes.result, "null");
        EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "securityError 2121" }));
    }
    writePolicy(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerLoaderPolicyRead, ::testing::ValuesIn(kPolicyReadCases), PlayerLoaderPolicyRead::caseName);

// A failure after the first data is 2036, before it 2035 (an unreachable server, a redirect
// loop); a movie served as an attachment is refused with 2190, an image is not.
TEST_F(PlayerLoaderHTTP, FailuresAndAttachmentsEndTheLoad)
{
    writeServed("child.zkt", std::string(childBytes.begin(), childBytes.end()));
    writeServed("large.bin", std::string(40000, 'x'));
    struct Case {
        std::string url;
        std::vector<std::string> events;
    };
    const std::vector<std::string> loaded = { "open", "progress", "init", "httpStatus 200", "complete" };
    const Case cases[] = {
        { served("cut/large.bin"), { "open", "progress", "httpStatus 200", "ioError 2036" } },
        { "http://127.0.0.1:1/none.png", { "ioError 2035" } },
        { served("loop"), { "ioError 2035" } },
        { served("attachment/child.zkt"), { "open", "progress", "securityError 2190" } },
        { served("attachment/image.png"), loaded },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        load(c.url);
        EXPECT_EQ(foldedTrace(), c.events);
    }
    EXPECT_EQ(contentText(), "[object Bitmap]");
}

// "httpStatus" carries the response's header lines as URLRequestHeader objects, in order.
TEST_F(PlayerLoaderHTTP, TheStatusEventCarriesTheResponseHeaders)
{
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    ASSERT_TRUE(call("glimt.parent.keepStatusEvent").completed());
    ASSERT_TRUE(call("glimt.parent.loadURL", { text(served("image.png").c_str()) }).completed());
    finishLoads({ "complete", "ioError", "securityError" });
    std::vector<std::pair<std::string, std::string>> headers;
    ASSERT_TRUE(core->runNative([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        Atom event = PlayerToplevel(*core).getDefinition(
            core->movieDomain(parent), core->internStringLatin1("glimt.parent.heard"), 1065);
        Atom list = toplevel->getPublicProperty(event, core->internStringLatin1("responseHeaders"));
        int32_t count = int32_t(core->atomToNumber(toplevel->getPublicProperty(list, core->internStringLatin1("length"))));
        for (int32_t i = 0; i < count; ++i) {
            Atom header = toplevel->getPublicProperty(list, core->internStringLatin1(std::to_string(i).c_str()));
            headers.emplace_back(
                PlayerAvmCore::utf8(core->atomToString(toplevel->getPublicProperty(header, core->internStringLatin1("name")))),
                PlayerAvmCore::utf8(core->atomToString(toplevel->getPublicProperty(header, core->internStringLatin1("value")))));
        }
    }).completed());
    auto valueOf = [&](const char* name) {
        for (const auto& [headerName, value] : headers) {
            if (strcasecmp(headerName.c_str(), name) == 0)
                return value;
        }
        return std::string("(none)");
    };
    EXPECT_EQ(valueOf("Content-Type"), "image/png");
    EXPECT_EQ(valueOf("Content-Length"), std::to_string(servedSize("image.png")));
}

// A URL load that imports no code (a strict load whose context says so) ends at the first bytes
// of a movie with "securityError" 3226; an image loads.
TEST_F(PlayerLoaderHTTP, AMovieWithoutCodeImportEndsAtItsFirstBytes)
{
    writeServed("child.zkt", std::string(childBytes.begin(), childBytes.end()));
    struct Case {
        std::string url;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        { served("child.zkt"), { "open", "progress", "securityError 3226" } },
        { served("image.png"), { "open", "progress", "init", "httpStatus 200", "complete" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
        ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
        platform.traceLines.clear();
        ASSERT_TRUE(call("glimt.parent.loadURL", { text(c.url.c_str()) }).completed());
        scriptLoader()->allowCodeImport = false;
        finishLoads({ "complete", "ioError", "securityError" });
        EXPECT_EQ(foldedTrace(), c.events);
        EXPECT_EQ(scriptLoader()->loadState, 0);
    }
}

// A load that sends script headers, uploads a multipart body or asks for a security domain
// (strict) opens only once the target's policy file allows it; a refusal is the one
// "securityError" of the load and the file itself is never asked for.
const char* const kHeadersGranted = "<cross-domain-policy><allow-http-request-headers-from domain=\"localhost\" "
                                    "headers=\"X-Lab*\"/></cross-domain-policy>";
const char* const kOtherHeaders = "<cross-domain-policy><allow-http-request-headers-from domain=\"localhost\" "
                                  "headers=\"X-Other\"/></cross-domain-policy>";
const char* const kDataGranted = "<cross-domain-policy><allow-access-from domain=\"localhost\"/></cross-domain-policy>";
// Fields: a multipart body that is certainly no file upload needs no permission either.
enum class PermissionKind { Plain, Header, Upload, Strict, Fields };
struct PermissionCase {
    const char* name;
    PermissionKind kind;
    const char* policy;
    const char* refusal; // null: the load completes
};
const PermissionCase kPermissionCases[] = {
    { "plain", PermissionKind::Plain, nullptr, nullptr },
    { "multipart fields without a file", PermissionKind::Fields, nullptr, nullptr },
    { "header without a file", PermissionKind::Header, nullptr, "securityError 2170" },
    { "header granted", PermissionKind::Header, kHeadersGranted, nullptr },
    { "header of another name", PermissionKind::Header, kOtherHeaders, "securityError 2170" },
    { "header with a data grant", PermissionKind::Header, kDataGranted, "securityError 2170" },
    { "upload without a grant", PermissionKind::Upload, kHeadersGranted, "securityError 2049" },
    { "upload granted", PermissionKind::Upload, kDataGranted, nullptr },
    { "strict without a file", PermissionKind::Strict, nullptr, "securityError 2048" },
    { "strict granted", PermissionKind::Strict, kDataGranted, nullptr },
};

using PlayerLoaderPermission = PlayerLoaderRemoteCases<PermissionCase>;

TEST_P(PlayerLoaderPermission, ThePermissionStepGuardsHeadersUploadsAndStrictLoads)
{
    const PermissionCase& c = GetParam();
    using Kind = PermissionKind;
    writePolicy(c.policy);
    RequestFields fields { served("image.png") };
    if (c.kind == Kind::Header)
        fields.headers = { { "X-Lab-Run", "7" }, { "X-Lab-Seed", "3" } };
    if (c.kind == Kind::Upload || c.kind == Kind::Fields) {
        fields.method = "POST";
        fields.contentType = "multipart/form-data; boundary=b";
        fields.body = c.kind == Kind::Upload
            ? "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\n1\r\n--b--\r\n"
            : "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--\r\n";
    }
    loadRequest(fields, false, [&] {
        if (c.kind == Kind::Strict)
            scriptLoader()->stream->strict = true;
    });
    const char* method = c.kind == Kind::Upload || c.kind == Kind::Fields ? "POST" : "GET";
    if (c.refusal) {
        EXPECT_EQ(platform.traceLines, (std::vector<std::string> { c.refusal }));
        EXPECT_FALSE(serverSaw(method, "/image.png"));
    } else {
        EXPECT_EQ(foldedTrace(),
            (std::vector<std::string> {
                "open", "progress", "init", "httpStatus 200", "status false " + served("image.png"), "complete" }));
        EXPECT_TRUE(serverSaw(method, "/image.png", c.kind == Kind::Header ? "x-lab-run,x-lab-seed" : nullptr));
        // A plain load asks for no policy file.
        bool plain = c.kind == Kind::Plain || c.kind == Kind::Fields;
        EXPECT_EQ(serverSaw("GET", "/crossdomain.xml"), !plain);
    }
    writePolicy(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerLoaderPermission, ::testing::ValuesIn(kPermissionCases), PlayerLoaderPermission::caseName);

// A load closed while its permission is being decided hears nothing more, and the file is
// never asked for even when the decision allows it.
TEST_F(PlayerLoaderRemote, AClosedLoadIgnoresItsPermission)
{
    writePolicy("<cross-domain-policy><allow-http-request-headers-from domain=\"*\" headers=\"*\"/></cross-domain-policy>");
    RequestFields fields { served("image.png") };
    fields.headers = { { "X-Lab", "1" } };
    ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
    ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
    platform.traceLines.clear();
    std::filesystem::remove(*s_folder + "/requests.log");
    ASSERT_TRUE(call("glimt.parent.loadRequest", { request(fields), flag(false) }).completed());
    // The first URL step asks for the policy file; the load closes before it answers.
    urlStreams.step(*player);
    EXPECT_TRUE(call("glimt.parent.closeLoad").completed());
    for (int i = 0; i < 50; ++i) {
        urlStreams.step(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(platform.traceLines.empty());
    EXPECT_FALSE(serverSaw("GET", "/image.png"));
    writePolicy(nullptr);
}

// Redirects are followed by the player: one to another server marks the content, hides its
// URL from the loading code and decides the bytes by the final server; with script headers it
// needs that server's permission; a POST followed becomes a GET; a redirect away from the
// network fails the load.
// In the URLs, "{local}" stands for the loading movie's server, "{other}" for the same server
// reached as another host.
const char* const kRedirectGrants
    = "<cross-domain-policy><allow-http-request-headers-from domain=\"localhost\" "
      "headers=\"X-Lab\"/><allow-access-from domain=\"localhost\"/></cross-domain-policy>";
struct RedirectCase {
    const char* name;
    const char* url;
    const char* method;
    bool headers;
    bool checked;
    const char* policy;
    const char* refusal; // null: the load completes
    const char* shownURL; // the LoaderInfo's url after the load
    const char* inaccessible;
    bool readable;
};
const RedirectCase kRedirectCases[] = {
    { "same server", "{local}redirect/302?to={local}image.png", "GET", false, false, nullptr, nullptr, "image.png",
        "false", true },
    { "another server", "{local}redirect/302?to={other}image.png", "GET", false, false, nullptr, nullptr,
        "http://127.0.0.1/", "true", false },
    { "another server, policy checked", "{local}redirect/301?to={other}image.png", "GET", false, true, kRedirectGrants,
        nullptr, "http://127.0.0.1/", "true", true },
    { "headers to another server refused", "{local}redirect/302?to={other}image.png", "GET", true, false, nullptr,
        "securityError 2170", nullptr, nullptr, false },
    { "headers to another server granted", "{local}redirect/307?to={other}image.png", "GET", true, false,
        kRedirectGrants, nullptr, "http://127.0.0.1/", "true", false },
    { "a POST followed is a GET", "{local}redirect/303?to={local}image.png", "POST", false, false, nullptr, nullptr,
        "image.png", "false", true },
    { "away from the network", "{local}redirect/302?to=file:///etc/hostname", "GET", false, false, nullptr,
        "ioError 2035", nullptr, nullptr, false },
};

using PlayerLoaderRedirect = PlayerLoaderRemoteCases<RedirectCase>;

TEST_P(PlayerLoaderRedirect, RedirectsAreDecidedByThePlayer)
{
    const RedirectCase& c = GetParam();
    std::string port = std::to_string(s_server->port());
    std::string local = "http://localhost:" + port + "/";
    std::string other = "http://127.0.0.1:" + port + "/";
    std::string url = c.url;
    for (const auto& [mark, value] :
        { std::pair { std::string("{local}"), local }, std::pair { std::string("{other}"), other } }) {
        for (size_t at = url.find(mark); at != std::string::npos; at = url.find(mark))
            url.replace(at, mark.size(), value);
    }
    writePolicy(c.policy);
    RequestFields fields { url, c.method };
    if (std::string(c.method) == "POST") {
        fields.contentType = "text/plain";
        fields.body = "posted";
    }
    if (c.headers)
        fields.headers = { { "X-Lab", "1" } };
    loadRequest(fields, c.checked);
    if (c.refusal) {
        EXPECT_EQ(platform.traceLines, (std::vector<std::string> { c.refusal }));
        EXPECT_FALSE(serverSaw("GET", "/image.png"));
    } else {
        std::string finalURL = (std::string(c.shownURL) == "image.png" ? local : other) + "image.png";
        EXPECT_EQ(foldedTrace(),
            (std::vector<std::string> {
                "open", "progress", "init", "httpStatus 200", "status true " + finalURL, "complete" }));
        EXPECT_TRUE(serverSaw("GET", "/image.png"));
        std::string shown = std::string(c.shownURL) == "image.png" ? finalURL : c.shownURL;
        EXPECT_EQ(infoProperty("url").result, shown);
        EXPECT_EQ(infoProperty("isURLInaccessible").result, c.inaccessible);
        EXPECT_EQ(
            call("glimt.parent.loadedBytes").result, c.readable ? std::to_string(servedSize("image.png")) : "null");
    }
    writePolicy(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerLoaderRedirect, ::testing::ValuesIn(kRedirectCases), PlayerLoaderRedirect::caseName);

// A policy file speaks only for its own server: one redirected to another grants nothing.
TEST_F(PlayerLoaderRemote, APolicyFileRedirectedToAnotherServerGrantsNothing)
{
    std::string port = std::to_string(s_server->port());
    writeServed("granting.xml", "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>");
    writeServed("crossdomain-redirect.txt", "http://localhost:" + port + "/granting.xml");
    load(served("image.png"), true);
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "init", "httpStatus 200", "complete" }));
    EXPECT_TRUE(serverSaw("GET", "/granting.xml"));
    platform.traceLines.clear();
    EXPECT_EQ(call("glimt.parent.loadedBytes").result, "null");
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "securityError 2121" }));
    std::filesystem::remove(*s_folder + "/crossdomain-redirect.txt");
}

// URL loads of scripts: a URLLoader or a URLStream of the loading movie's code loads from the
// local server, its events traced.
using PlayerURLLoads = PlayerLoaderHTTP;

// The pairs of variables' text ("a=1&b=2") sorted by name, each name's values in their order:
// the order of the names is the object's own.
std::string sortedPairs(const std::string& text)
{
    std::vector<std::string> pairs;
    std::stringstream in(text);
    for (std::string pair; std::getline(in, pair, '&');)
        pairs.push_back(pair);
    std::stable_sort(pairs.begin(), pairs.end(),
        [](const std::string& a, const std::string& b) { return a.substr(0, a.find('=')) < b.substr(0, b.find('=')); });
    std::string joined;
    for (const std::string& pair : pairs)
        joined += (joined.empty() ? "" : "&") + pair;
    return joined;
}

// The loader's events come in order (the stream's status before the end) and its data is the
// whole file in the format read when the load ended: text, a ByteArray, or URLVariables (an
// empty file gives the empty string); an unknown format gives text.
TEST_F(PlayerURLLoads, ALoaderDeliversTextBytesOrVariables)
{
    const std::string variables = "a=1&b=x%20y&a=2";
    writeServed("vars.txt", variables);
    writeServed("empty.txt", "");
    struct Case {
        const char* file;
        const char* format;
        std::string data;
        std::vector<std::string> events;
    };
    const std::vector<std::string> loaded = { "open", "progress", "httpStatus 200", "complete" };
    const Case cases[] = {
        { "vars.txt", "text", variables, loaded },
        { "vars.txt", "binary", variables, loaded },
        { "vars.txt", "variables", "a=1&a=2&b=x%20y", loaded },
        { "vars.txt", "xml", variables, loaded },
        { "empty.txt", "variables", "", { "open", "httpStatus 200", "complete" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.format);
        loaderLoads(c.format, { served(c.file) });
        EXPECT_EQ(foldedTrace(), c.events);
        EXPECT_EQ(sortedPairs(onLoader("data").result), sortedPairs(c.data));
        double size = double(servedSize(c.file));
        EXPECT_EQ(onLoader("bytesLoaded").result, std::to_string(servedSize(c.file)));
        if (size > 0)
            EXPECT_EQ(lastProgress, std::make_pair(size, size));
    }
}

// A missing file ends in the server's 404 and "ioError" 2032, the error page's body in data
// first; text that is no variables ends the load's "complete" handling in Error 2101.
TEST_F(PlayerURLLoads, FailuresEndInIOErrors)
{
    writeServed("words.txt", "no pairs here");
    loaderLoads("text", { served("missing.txt") });
    std::vector<std::string> events = foldedTrace();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "ioError 2032");
    EXPECT_EQ(events[events.size() - 2], "httpStatus 404");
    EXPECT_NE(onLoader("data").result.find("404"), std::string::npos);

    loaderLoads("variables", { served("words.txt") }, { "complete", "Error" });
    bool refused = std::any_of(platform.traceLines.begin(), platform.traceLines.end(),
        [](const std::string& line) { return line.find("Error #2101") != std::string::npos; });
    EXPECT_TRUE(refused);
    EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), "complete"), 0);
}

// The readers take the bytes in the stream's byte order, each once; past the end EOFError 2030;
// without an open stream (before a load, after close) IOError 2029; the settings refuse values
// other than their own.
TEST_F(PlayerURLLoads, AStreamReadsTheBytesAsTheyCame)
{
    const uint8_t data[] = { 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE, 0x00, 0x03, 'a', 'b', 'c', 0x10, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 };
    writeServed("data.bin", std::string(reinterpret_cast<const char*>(data), sizeof data));
    ASSERT_TRUE(call("glimt.parent.makeURLStream").completed());
    // A step calls a method or reads a property, or with a value sets the property.
    struct Step {
        const char* member;
        std::vector<Arg> args;
        int error;
        const char* result;
    };
    auto run = [&](const Step& step) {
        SCOPED_TRACE(step.member);
        bool setter = std::string(step.member).rfind("set ", 0) == 0;
        std::vector<Arg> args = step.args;
        if (setter)
            args.insert(args.begin(), text(step.member + 4));
        pondrak::embed::Report report = setter ? call("glimt.parent.setOnStream", args) : onStream(step.member, args);
        EXPECT_EQ(report.errorNumber, step.error) << report.message;
        if (step.result)
            EXPECT_EQ(report.result, step.result);
    };
    const Step before[] = {
        { "close", {}, 2029, nullptr },
        { "bytesAvailable", {}, 2029, nullptr },
        { "readByte", {}, 2029, nullptr },
        { "connected", {}, 0, "false" },
        { "set endian", { text("BIGENDIAN") }, 2008, nullptr },
        { "set objectEncoding", { [](PlayerAvmCore&) { return pondrak::AvmCore::intToAtom(1); } }, 2008, nullptr },
        { "objectEncoding", {}, 0, "3" },
        { "position", {}, 0, "0" },
        { "length", {}, 0, "0" },
        { "diskCacheEnabled", {}, 0, "false" },
    };
    for (const Step& step : before)
        run(step);
    loadThrough("glimt.parent.urlStreamObject", { served("data.bin") });
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "httpStatus 200", "complete" }));
    const Step reads[] = {
        { "bytesAvailable", {}, 0, "21" },
        { "readInt", {}, 0, "16909060" },
        { "readShort", {}, 0, "-2" },
        { "readUTF", {}, 0, "abc" },
        { "readUnsignedByte", {}, 0, "16" },
        { "readByte", {}, 0, "0" },
        { "readDouble", {}, 0, "1" },
        { "bytesAvailable", {}, 0, "0" },
        { "set endian", { text("littleEndian") }, 0, nullptr },
        { "endian", {}, 0, "littleEndian" },
        { "readByte", {}, 2030, nullptr },
        { "connected", {}, 0, "true" },
        { "close", {}, 0, nullptr },
        { "connected", {}, 0, "false" },
        { "readByte", {}, 2029, nullptr },
        { "close", {}, 2029, nullptr },
    };
    for (const Step& step : reads)
        run(step);
}

// A request with a digest loads a library by its digest. One that the player's cache holds is
// read from there (its bytes checked against the digest): the server is never asked, and the
// load ends in "httpStatus" 0 and "complete". One the cache does not hold, or holds with other
// bytes (dropped from the cache), comes from the server. Either way nothing is left to read.
TEST_F(PlayerURLLoads, ARequestWithADigestLoadsThroughTheLibraryCache)
{
    const std::string library = "the bytes of a signed library";
    writeServed("library.zkq", library);
    std::array<uint8_t, 32> digest = foundation::Sha256::digest(library.data(), library.size());
    std::string digestText = foundation::toHex(digest.data(), digest.size());
    foundation::GlimtFileString folder;
    ASSERT_TRUE(threadFileManager().getCachesDirectory(folder));
    std::filesystem::path cached = urlStreams.services->libraryCache(folder.getUTF8()).directory()
        / (services::LibraryCache::stemOf(digest) + ".zkq");
    const std::vector<std::string> fromServer = { "open", "progress", "httpStatus 200", "complete" };
    struct Case {
        const char* what;
        const char* cachedBytes; // null: none cached
        std::vector<std::string> events;
        bool serverAsked;
    };
    const Case cases[] = {
        { "cached", library.c_str(), { "httpStatus 0", "complete" }, false },
        { "not cached", nullptr, fromServer, true },
        { "cached with other bytes", "not the library", fromServer, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(cached);
        if (c.cachedBytes)
            std::ofstream(cached, std::ios::binary) << c.cachedBytes;
        RequestFields fields;
        fields.url = served("library.zkq");
        fields.digest = digestText.c_str();
        streamLoads(fields);
        EXPECT_EQ(foldedTrace(), c.events);
        EXPECT_EQ(serverSaw("GET", "/library.zkq"), c.serverAsked);
        EXPECT_EQ(onStream("bytesAvailable").result, "0");
    }
    EXPECT_FALSE(std::filesystem::exists(cached)) << "a library whose bytes are not its digest's is dropped";
}

// What a stream brought counts as the process's network buffer memory while its reader holds
// it, and no more once the stream is closed; a URLLoader lets go of the bytes it handed on.
TEST_F(PlayerURLLoads, ReceivedBytesCountAsNetworkMemoryWhileHeld)
{
    writeServed("held.bin", std::string(5000, 'x'));
    uint64_t before = foundation::networkBufferBytes();
    ASSERT_TRUE(call("glimt.parent.makeURLStream").completed());
    loadThrough("glimt.parent.urlStreamObject", { served("held.bin") });
    EXPECT_EQ(onStream("bytesAvailable").result, "5000");
    EXPECT_EQ(foundation::networkBufferBytes() - before, 5000u);
    Arg length = [](PlayerAvmCore&) { return pondrak::AvmCore::intToAtom(5000); };
    EXPECT_EQ(onStream("readUTFBytes", { length }).result.size(), 5000u);
    EXPECT_TRUE(onStream("close").completed());
    EXPECT_EQ(foundation::networkBufferBytes(), before);

    ASSERT_TRUE(call("glimt.parent.makeURLLoader", { text("binary") }).completed());
    loadThrough("glimt.parent.urlLoaderObject", { served("held.bin") });
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "httpStatus 200", "complete" }));
    EXPECT_EQ(foundation::networkBufferBytes(), before);
}

// The profiler times a load's work: the player's stream step, the stream's start with its URL and
// its operation's id, the sink's work on each block and on the end under that id, and the
// loader's listeners with the events' types.
TEST_F(PlayerURLLoads, TheProfilerTimesALoadsWork)
{
    writeServed("timed.txt", std::string(3000, 't'));
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    loaderLoads("text", { served("timed.txt") });
    player->setTelemetry(nullptr);
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "httpStatus 200", "complete" }));

    auto with = [&](const std::string& start) {
        std::vector<std::string> found;
        for (const std::string& line : telemetry.lines) {
            if (line.rfind(start, 0) == 0)
                found.push_back(line);
        }
        return found;
    };
    EXPECT_FALSE(with("span .network.processurls ").empty());
    EXPECT_EQ(with("marker .network.request.time").size(), 1u);
    EXPECT_EQ(with("text .network.requesturl "), (std::vector<std::string> { "text .network.requesturl " + served("timed.txt") }));
    std::vector<std::string> ids = with("uint .network.request.id ");
    ASSERT_EQ(ids.size(), 1u);
    std::string id = ids[0].substr(std::string("uint .network.request.id ").size());
    auto endsWith = [](const std::string& line, const std::string& end) {
        return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    std::vector<std::string> received = with("span .network.loader.receive ");
    ASSERT_FALSE(received.empty());
    for (const std::string& line : received)
        EXPECT_TRUE(endsWith(line, " = " + id)) << line;
    std::vector<std::string> closed = with("span .network.loader.close ");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(endsWith(closed[0], " = " + id)) << closed[0];
    std::vector<std::string> events = with("span .as.event ");
    for (const char* type : { "open", "progress", "httpStatus", "complete" }) {
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::string& line) { return endsWith(line, std::string(" = ") + type); }))
            << type;
    }
    EXPECT_EQ(telemetry.openSpans, 0);
}

// "httpResponseStatus" comes as the response arrives, and only to a loader that listens for it.
TEST_F(PlayerURLLoads, ALoaderForwardsTheResponseStatusOnlyWhenListenedFor)
{
    writeServed("vars.txt", "a=1");
    for (bool listening : { false, true }) {
        SCOPED_TRACE(listening);
        ASSERT_TRUE(call("glimt.parent.makeURLLoader", { text("text") }).completed());
        if (listening) {
            Arg loader = [this](PlayerAvmCore&) { return callFunctionAtom("glimt.parent.urlLoaderObject"); };
            ASSERT_TRUE(call("glimt.parent.watchResponseStatus", { loader }).completed());
        }
        loadThrough("glimt.parent.urlLoaderObject", { served("vars.txt") });
        std::vector<std::string> expected = { "open", "progress", "httpStatus 200", "complete" };
        if (listening)
            expected.insert(expected.begin() + 1, "httpResponseStatus 200");
        EXPECT_EQ(foldedTrace(), expected);
    }
}

// A redirect of a POST: 307 and 308 repeat the method and the body at the target, 301, 302 and
// 303 turn it into a GET without the body.
TEST_F(PlayerURLLoads, RedirectsKeepThePostOnlyFor307And308)
{
    struct Case {
        int status;
        const char* reached;
    };
    const Case cases[] = {
        { 301, "GET " },
        { 302, "GET " },
        { 303, "GET " },
        { 307, "POST x=1" },
        { 308, "POST x=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RequestFields fields { served("redirect/" + std::to_string(c.status) + "?to=/echo"), "POST", "text/plain", "x=1" };
        loaderLoads("text", fields);
        EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "httpStatus 200", "complete" }));
        EXPECT_EQ(onLoader("data").result, c.reached);
    }
}

// A load closed by a listener hears nothing more; a second load replaces the first, whose
// events never come.
TEST_F(PlayerURLLoads, CloseAndANewLoadSilenceTheRunningLoad)
{
    writeServed("large.bin", std::string(300000, 'x'));
    writeServed("vars.txt", "a=1");
    ASSERT_TRUE(call("glimt.parent.makeURLStream").completed());
    ASSERT_TRUE(call("glimt.parent.closeStreamOnProgress").completed());
    loadThrough("glimt.parent.urlStreamObject", { served("large.bin") }, { "closing" });
    for (int i = 0; i < 20; ++i)
        urlStreams.step(*player);
    ASSERT_EQ(platform.traceLines.size(), 3u);
    EXPECT_EQ(platform.traceLines[0], "open");
    EXPECT_EQ(platform.traceLines[1].rfind("progress ", 0), 0u);
    EXPECT_EQ(platform.traceLines[2], "closing");
    EXPECT_EQ(onStream("connected").result, "false");

    ASSERT_TRUE(call("glimt.parent.makeURLLoader", { text("text") }).completed());
    platform.traceLines.clear();
    ASSERT_TRUE(onLoader("load", { request({ served("large.bin") }) }).completed());
    loadThrough("glimt.parent.urlLoaderObject", { served("vars.txt") });
    EXPECT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "httpStatus 200", "complete" }));
    EXPECT_EQ(onLoader("data").result, "a=1");
}

// Content of a remote server: its own server serves it; another server's data needs that
// server's policy file (2048 without), header lines need the server's grant for them (2170); a
// blocked port is refused by the load itself (2156), the port connected to counted, and by
// the redirect that leads there.
struct URLSandboxCase {
    const char* name;
    const char* url; // "{local}" the movie's own server, "{other}" the same server as another host
    bool headers;
    const char* policy;
    std::vector<std::string> events;
    int thrown;
};
const std::vector<std::string> kURLLoaded = { "open", "progress", "httpStatus 200", "complete" };
const URLSandboxCase kURLSandboxCases[] = {
    { "own server", "{local}vars.txt", false, nullptr, kURLLoaded, 0 },
    { "own server with headers", "{local}vars.txt", true, nullptr, kURLLoaded, 0 },
    { "other server without a file", "{other}vars.txt", false, nullptr, { "httpStatus 0", "securityError 2048" }, 0 },
    { "other server granted", "{other}vars.txt", false, kDataGranted, kURLLoaded, 0 },
    { "headers to another server", "{other}vars.txt", true, kDataGranted, { "httpStatus 0", "securityError 2170" }, 0 },
    { "headers granted", "{other}vars.txt", true,
        "<cross-domain-policy><allow-access-from domain=\"localhost\"/><allow-http-request-headers-from "
        "domain=\"localhost\" headers=\"X-Lab\"/></cross-domain-policy>",
        kURLLoaded, 0 },
    { "port 25", "http://localhost:25/vars.txt", false, nullptr, {}, 2156 },
    { "port 25 behind user information", "http://a:80@localhost:25/vars.txt", false, nullptr, {}, 2156 },
    { "port 6000", "http://localhost:6000/vars.txt", false, nullptr, {}, 2156 },
    { "redirect to port 25", "{local}redirect/302?to=http://localhost:25/vars.txt", false, nullptr,
        { "httpStatus 302", "securityError 2156" }, 0 },
};

using PlayerURLSandbox = PlayerLoaderRemoteCases<URLSandboxCase>;

TEST_P(PlayerURLSandbox, TheSandboxGuardsDataHeadersAndPorts)
{
    const URLSandboxCase& c = GetParam();
    writePolicy(c.policy);
    writeServed("vars.txt", "a=1");
    std::string url = c.url;
    auto replace = [&url](const std::string& name, const std::string& with) {
        size_t at = url.find(name);
        if (at != std::string::npos)
            url.replace(at, name.size(), with);
    };
    replace("{local}", "http://localhost:" + std::to_string(s_server->port()) + "/");
    replace("{other}", served(""));
    RequestFields fields { url };
    if (c.headers)
        fields.headers = { { "X-Lab", "1" } };
    ASSERT_TRUE(call("glimt.parent.makeURLLoader", { text("text") }).completed());
    platform.traceLines.clear();
    std::filesystem::remove(*s_folder + "/requests.log");
    pondrak::embed::Report started = onLoader("load", { request(fields) });
    EXPECT_EQ(started.errorNumber, c.thrown) << started.message;
    // A refused load throws before any connection: nothing more is heard.
    if (c.thrown)
        platform.traceLines.clear();
    finishLoads({ "complete", "ioError", "securityError" }, std::chrono::milliseconds(c.thrown ? 100 : 10000));
    EXPECT_EQ(foldedTrace(), c.events);
    bool refused = c.events != kURLLoaded;
    EXPECT_EQ(serverSaw("GET", "/vars.txt"), !refused);
    writePolicy(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerURLSandbox, ::testing::ValuesIn(kURLSandboxCases), PlayerURLSandbox::caseName);

// The header list is read as a load starts, by Loader.load and URLLoader.load alike. A header
// that would break its line throws ArgumentError 2096, and a header block (the content type,
// then each line) of 8192 bytes or more 2145, before anything is sent; a block one byte shorter
// goes out whole. Content other than the application's meets the list of headers it may not set
// (2096 too); the application sends them, a User-Agent entry as its user agent.
struct HeaderRuleCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int thrownRemote;
    int thrownApplication;
    const char* sent; // a header name the server sees when the load goes out
};

std::vector<HeaderRuleCase> headerRuleCases()
{
    const size_t fits = 8191 - std::strlen("application/x-www-form-urlencoded") - std::strlen("X-Long: \r\n");
    return {
        { "a value breaking its line", { { "X-Lab", "1" }, { "X-Bad", "1\r\nX-Smuggled: 2" } }, 2096, 2096, nullptr },
        { "a name breaking its line", { { "X-Bad\nX-Name", "3" } }, 2096, 2096, nullptr },
        { "a cookie", { { "Cookie", "c=1" } }, 2096, 0, "cookie" },
        { "a Sec- header", { { "sec-fetch-site", "none" } }, 2096, 0, "sec-fetch-site" },
        { "a User-Agent entry", { { "User-Agent", "robot" } }, 2096, 0, "user-agent" },
        { "a block of 8192 bytes", { { "X-Long", std::string(fits + 1, 'v') } }, 2145, 2145, nullptr },
        { "a block of 8191 bytes", { { "X-Long", std::string(fits, 'v') } }, 0, 0, "x-long" },
    };
}

void PlayerLoaderHTTP::checkHeaderRules(const std::string& url, bool application)
{
    writeServed("vars.txt", "a=1");
    for (const HeaderRuleCase& c : headerRuleCases()) {
        RequestFields fields { url };
        fields.headers = c.headers;
        int thrown = application ? c.thrownApplication : c.thrownRemote;
        for (bool throughLoader : { true, false }) {
            SCOPED_TRACE(std::string(c.what) + (throughLoader ? " through Loader" : " through URLLoader"));
            platform.traceLines.clear();
            std::filesystem::remove(*s_folder + "/requests.log");
            pondrak::embed::Report started;
            if (throughLoader) {
                ASSERT_TRUE(call("glimt.parent.makeLoader").completed());
                ASSERT_TRUE(call("glimt.parent.watchLoad").completed());
                started = call("glimt.parent.loadRequest", { request(fields), flag(false) });
            } else {
                ASSERT_TRUE(call("glimt.parent.makeURLLoader", { text("text") }).completed());
                started = onLoader("load", { request(fields) });
            }
            EXPECT_EQ(started.errorNumber, thrown) << started.message;
            finishLoads({ "complete", "ioError", "securityError" }, std::chrono::milliseconds(thrown ? 100 : 10000));
            if (thrown)
                EXPECT_TRUE(serverRequests().empty());
            else
                EXPECT_TRUE(serverSaw("GET", "/vars.txt", c.sent));
        }
    }
}

// What a URLRequest and URLRequestDefaults accept and answer, for application content and
// for other content.
struct RequestPropertyCase {
    const char* what;
    std::vector<PlayerLoaderHTTP::PropertySet> sets;
    const char* read;
    int applicationError;
    const char* applicationReads; // "{agent}": the default user agent
    int remoteError;
    const char* remoteReads;
    bool defaults;
};

void PlayerLoaderHTTP::checkRequestProperties(bool application)
{
    const std::string digest = [] {
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += "00ff";
        return text;
    }();
    const std::string digestRead = [] {
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += "00FF";
        return text;
    }();
    const std::string badDigest = std::string(63, 'a') + "g";
    const std::string shortDigest = digest.substr(1);
    const RequestPropertyCase cases[] = {
        { "a new request", {}, "method", 0, "GET", 0, "GET", false },
        { "no URL", {}, "url", 0, "null", 0, "null", false },
        { "an empty header list", {}, "requestHeaders", 0, "", 0, "", false },
        { "post", { { "method", text("post") } }, "method", 0, "post", 0, "post", false },
        { "a token beyond GET and POST", { { "method", text("PATCH") } }, "method", 0, "PATCH", 2008, "", false },
        { "a trailing blank", { { "method", text("GET ") } }, "method", 2004, "", 2004, "", false },
        { "an empty method", { { "method", text("") } }, "method", 2004, "", 2004, "", false },
        { "a bar", { { "method", text("A|B") } }, "method", 2004, "", 2004, "", false },
        { "a null method", { { "method", null() } }, "method", 2007, "", 2007, "", false },
        { "a digest", { { "digest", text(digest.c_str()) } }, "digest", 0, digestRead.c_str(), 0, digestRead.c_str(),
            false },
        { "a digest one digit short", { { "digest", text(shortDigest.c_str()) } }, "digest", 2034, "", 2034, "",
            false },
        { "a digest with a g", { { "digest", text(badDigest.c_str()) } }, "digest", 2034, "", 2034, "", false },
        { "a cleared digest", { { "digest", text(digest.c_str()) }, { "digest", null() } }, "digest", 0, "null", 0,
            "null", false },
        { "followRedirects", { { "followRedirects", flag(false) } }, "followRedirects", 0, "false", 3205, "", false },
        { "useCache read", {}, "useCache", 0, "true", 3205, "", false },
        { "a null user agent", { { "userAgent", null() } }, "userAgent", 0, "{agent}", 3205, "", false },
        { "the default user agent", {}, "userAgent", 0, "{agent}", 3205, "", false },
        { "an idle time-out", { { "idleTimeout", number(5) } }, "idleTimeout", 0, "5", 3205, "", false },
        { "a negative idle time-out", { { "idleTimeout", number(-1) } }, "idleTimeout", 2006, "", 2006, "", false },
        { "a NaN idle time-out", { { "idleTimeout", number(NAN) } }, "idleTimeout", 0, "NaN", 3205, "", false },
        { "a request takes the defaults",
            { { "followRedirects", flag(false) } }, "followRedirects", 0, "false", 3205, "", true },
        { "defaults: useCache", {}, "useCache", 0, "true", 3205, "", true },
        { "defaults: an empty user agent", { { "userAgent", text("") } }, "userAgent", 0, "{agent}", 3205, "", true },
        { "defaults: a user agent", { { "userAgent", text("lab/1") } }, "userAgent", 0, "lab/1", 3205, "", true },
        { "defaults: a negative idle time-out", { { "idleTimeout", number(-1) } }, "idleTimeout", 2006, "", 3205, "",
            true },
    };
    for (const RequestPropertyCase& c : cases) {
        SCOPED_TRACE(c.what);
        pondrak::embed::Report report = onNewRequest(c.sets, c.read, c.defaults);
        int error = application ? c.applicationError : c.remoteError;
        std::string reads = application ? c.applicationReads : c.remoteReads;
        EXPECT_EQ(report.errorNumber, error) << report.message;
        if (error)
            continue;
        if (reads == "{agent}") {
            EXPECT_EQ(report.result.rfind("Mozilla/5.0 (iOS; U; ", 0), 0u) << report.result;
            EXPECT_NE(report.result.find("KorvaQOR/33.1"), std::string::npos) << report.result;
        } else {
            EXPECT_EQ(report.result, reads);
        }
    }
    // A request made after the defaults changed starts with them.
    if (application) {
        ASSERT_TRUE(onNewRequest({ { "followRedirects", flag(false) }, { "userAgent", text("lab/2") } }, "useCache", true)
                        .completed());
        EXPECT_EQ(onNewRequest({}, "followRedirects").result, "false");
        EXPECT_EQ(onNewRequest({}, "userAgent").result, "lab/2");
        EXPECT_EQ(onNewRequest({}, "manageCookies").result, "true");
    }
}

TEST_F(PlayerURLLoads, RequestPropertiesOfApplicationContent)
{
    checkRequestProperties(true);
}

TEST_F(PlayerLoaderRemote, RequestPropertiesOfRemoteContent)
{
    checkRequestProperties(false);
}

// What a request carries reaches the server: GET data on the URL, for Loader.load as for
// URLLoader.load; the user agent of the defaults or of a User-Agent entry; the login stored for
// the host and port (for another port, the host alone serves nothing), sent in answer to the
// server's challenge while authenticate is on.
TEST_F(PlayerURLLoads, RequestOptionsReachTheServer)
{
    writeServed("vars.txt", "a=1");
    loadRequest({ served("image.png"), "GET", nullptr, "v=1" });
    EXPECT_TRUE(serverSaw("GET", "/image.png?v=1"));
    loadRequest({ served("image.png?a=1"), "get", nullptr, "v=2" });
    EXPECT_TRUE(serverSaw("GET", "/image.png?a=1v=2"));
    loaderLoads("text", { served("vars.txt"), "GET", nullptr, "v=3" });
    EXPECT_TRUE(serverSaw("GET", "/vars.txt?v=3"));

    loaderLoads("text", { served("agent") });
    EXPECT_EQ(onLoader("data").result.rfind("Mozilla/5.0 (iOS; U; ", 0), 0u);
    ASSERT_TRUE(onNewRequest({ { "userAgent", text("lab/3") } }, "userAgent", true).completed());
    loaderLoads("text", { served("agent") });
    EXPECT_EQ(onLoader("data").result, "lab/3");
    RequestFields agentEntry { served("agent") };
    agentEntry.headers = { { "User-Agent", "robot/1" } };
    loaderLoads("text", agentEntry);
    EXPECT_EQ(onLoader("data").result, "robot/1");

    struct Case {
        const char* what;
        const char* storedHost; // null: nothing stored now
        bool authenticate;
        const char* ending;
    };
    std::string hostAndPort = "127.0.0.1:" + std::to_string(s_server->port());
    const Case cases[] = {
        { "no login", nullptr, true, "ioError 2032" },
        { "a login for the host alone on another port", "127.0.0.1", true, "ioError 2032" },
        { "a login for the host and port", hostAndPort.c_str(), true, "complete" },
        { "authenticate off", nullptr, false, "ioError 2032" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.storedHost)
            ASSERT_TRUE(storeLogin(c.storedHost, "lab", "secret").completed());
        ASSERT_TRUE(onNewRequest({ { "authenticate", flag(c.authenticate) } }, "authenticate", true).completed());
        loaderLoads("text", { served("login") });
        ASSERT_FALSE(platform.traceLines.empty());
        EXPECT_EQ(platform.traceLines.back(), c.ending);
        if (std::string(c.ending) == "complete")
            EXPECT_EQ(onLoader("data").result, "welcome");
    }
}

struct MultiByteCase {
    const char* charSet;
    const char* bytes;
    size_t length;
    const char8_t* text;
};
#include "MultiByteTable.inc"

// readMultiByte reads its count of bytes in the named character set through the player's code
// pages (tests/make_multibyte_table.py writes the expected texts with Python's codecs): the
// cases' bytes follow each other in one file and are read in turn. A name the player does not
// know reads in the system's code page (Mac Roman); the conversion stops at a NUL byte but the
// count is consumed; a count beyond what arrived throws EOFError 2030, a null name TypeError 2007.
TEST_F(PlayerURLLoads, AStreamReadsTextOfNamedCharacterSets)
{
    std::string file;
    for (const MultiByteCase& c : kMultiByteCases)
        file.append(c.bytes, c.length);
    const char tail[] = "\x8a\x9a!" "ab\0cd" "z";
    file.append(tail, sizeof tail - 1);
    writeServed("multibyte.bin", file);
    streamLoads({ served("multibyte.bin") });
    ASSERT_EQ(onStream("bytesAvailable").result, std::to_string(file.size()));
    for (const MultiByteCase& c : kMultiByteCases) {
        pondrak::embed::Report read = onStream("readMultiByte", { number(double(c.length)), text(c.charSet) });
        EXPECT_EQ(read.result, std::string(reinterpret_cast<const char*>(c.text))) << c.charSet << " " << read.message;
    }
    EXPECT_EQ(onStream("readMultiByte", { number(3), text("no-such-set") }).result, "\xc3\xa4\xc3\xb6!");
    EXPECT_EQ(onStream("readMultiByte", { number(5), text("iso-8859-1") }).result, "ab");
    EXPECT_EQ(onStream("readMultiByte", { number(2), text("iso-8859-1") }).errorNumber, 2030);
    EXPECT_EQ(onStream("readMultiByte", { number(1), null() }).errorNumber, 2007);
    EXPECT_EQ(onStream("readMultiByte", { number(1), text("latin1") }).result, "z");
}

// A load's httpStatus writes the URL that answered into its request; useRedirectedURL moves
// another request there: its file name into the redirected folder (whole), or its path onto the
// redirected server, a pattern replaced last. A source that never loaded throws Error 2037; a
// null source gives the request its own URL back.
TEST_F(PlayerURLLoads, ARequestFollowsWhereAnotherWasRedirected)
{
    std::filesystem::create_directories(*s_folder + "/dir");
    writeServed("dir/vars.txt", "a=1");
    writeServed("dir/page.txt", "page");
    std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>> source;
    RequestFields first { served("redirect/302?to=" + served("dir/vars.txt")) };
    Arg keptFirst = [&](PlayerAvmCore& core) {
        Atom made = request(first)(core);
        source = std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(
            grumel::collectorOf(api::display::objectOfAtom(made)));
        *source = api::display::objectOfAtom(made);
        return made;
    };
    ASSERT_TRUE(call("glimt.parent.makeURLStream").completed());
    platform.traceLines.clear();
    ASSERT_TRUE(onStream("load", { keptFirst }).completed());
    finishLoads({ "complete", "ioError", "securityError" });
    ASSERT_EQ(foldedTrace(), (std::vector<std::string> { "open", "progress", "httpStatus 200", "complete" }));

    struct Case {
        const char* what;
        std::string url;
        bool fresh; // a source that never loaded
        bool nullSource;
        bool whole;
        const char* pattern;
        const char* replacement;
        int thrown;
        const char* path; // what the server is asked for
    };
    std::string port = std::to_string(s_server->port());
    const Case cases[] = {
        { "the file name in the redirected folder", served("x/page.txt"), false, false, true, nullptr, nullptr, 0,
            "/dir/page.txt" },
        { "the path on the redirected server", "http://localhost:" + port + "/dir/page.txt", false, false, false,
            nullptr, nullptr, 0, "/dir/page.txt" },
        { "a pattern replaced", served("x/page.txt"), false, false, true, "page", "vars", 0, "/dir/vars.txt" },
        { "a source that never loaded", served("x/page.txt"), true, false, true, nullptr, nullptr, 2037, nullptr },
        { "a null source", served("dir/page.txt?own"), false, true, true, nullptr, nullptr, 0, "/dir/page.txt?own" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFields fields { c.url };
        Arg moved = [&](PlayerAvmCore& core) {
            Atom made = request(fields)(core);
            Atom from = c.nullSource ? pondrak::nullObjectAtom : (*source)->toAtom();
            if (c.fresh) {
                Atom none[] = { pondrak::nullObjectAtom };
                from = core.events().apiClass(api::display::ApiClass::URLRequest)->construct(0, none);
            }
            Atom method = core.toplevel()->getPublicProperty(made, core.internStringLatin1("useRedirectedURL"));
            Atom argv[] = { made, from, c.whole ? pondrak::trueAtom : pondrak::falseAtom,
                c.pattern ? text(c.pattern)(core) : pondrak::nullObjectAtom,
                c.replacement ? text(c.replacement)(core) : pondrak::nullObjectAtom };
            core.toplevel()->callFunction(method, 4, argv);
            return made;
        };
        std::filesystem::remove(*s_folder + "/requests.log");
        platform.traceLines.clear();
        pondrak::embed::Report started = onStream("load", { moved });
        EXPECT_EQ(started.errorNumber, c.thrown) << started.message;
        if (c.thrown)
            continue;
        finishLoads({ "complete", "ioError", "securityError" });
        EXPECT_TRUE(serverSaw("GET", c.path)) << ::testing::PrintToString(serverRequests());
    }
    source.reset();
}

TEST_F(PlayerURLLoads, HeaderRulesOfApplicationContent)
{
    checkHeaderRules(served("vars.txt"), true);
}

// A plain load redirected to another server goes on while that server's policy file is read
// (the file comes late here): its bytes arrive but stay held, with no progress, nothing to
// read and no completion, until the answer. Granted, they are read with their progress and the
// load ends; refused, they are dropped and the load ends in securityError 2048.
struct HeldCase {
    const char* name;
    const char* policy;
    std::vector<std::string> ending; // the events after "open"
    const char* available;
};
const HeldCase kHeldCases[] = {
    { "granted", kDataGranted, { "progress", "httpStatus 200", "complete" }, "3" },
    { "refused", nullptr, { "httpStatus 200", "securityError 2048" }, "0" },
};

using PlayerURLHeld = PlayerLoaderRemoteCases<HeldCase>;

TEST_P(PlayerURLHeld, RedirectedBytesAreHeldUntilThePermissionAnswers)
{
    const HeldCase& c = GetParam();
    writeServed("vars.txt", "a=1");
    // The policy file is held back until the test has seen the load open and its bytes served
    // (and released whatever ends the test).
    writeServed("policy-hold.txt", "");
    struct Release {
        ~Release() { std::filesystem::remove(*s_folder + "/policy-hold.txt"); }
    } release;
    writePolicy(c.policy);
    std::string redirected
        = "http://localhost:" + std::to_string(s_server->port()) + "/redirect/302?to=" + served("vars.txt");
    ASSERT_TRUE(call("glimt.parent.makeURLStream").completed());
    platform.traceLines.clear();
    std::filesystem::remove(*s_folder + "/requests.log");
    ASSERT_TRUE(onStream("load", { request({ redirected }) }).completed());
    // The redirected file is served while the policy file is late.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!serverSaw("GET", "/vars.txt") || platform.traceLines.empty()) && std::chrono::steady_clock::now() < deadline) {
        urlStreams.step(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 20; ++i) {
        urlStreams.step(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(serverSaw("GET", "/vars.txt"));
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "open" }));
    EXPECT_EQ(onStream("bytesAvailable").result, "0");
    EXPECT_EQ(onStream("readByte").errorNumber, 2030);
    platform.traceLines.clear();
    std::filesystem::remove(*s_folder + "/policy-hold.txt");
    finishLoads({ "complete", "securityError" });
    EXPECT_EQ(foldedTrace(), c.ending);
    EXPECT_EQ(onStream("bytesAvailable").result, c.available);
    writePolicy(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerURLHeld, ::testing::ValuesIn(kHeldCases), PlayerURLHeld::caseName);

TEST_F(PlayerLoaderRemote, HeaderRulesOfRemoteContent)
{
    checkHeaderRules("http://localhost:" + std::to_string(s_server->port()) + "/vars.txt", false);
}

} // namespace
} // namespace player::testing
