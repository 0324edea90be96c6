#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "bitmap/SBitmapCore.h"
#include "bitmap/BitmapCache.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayProperties.h"
#include "render/software/RenderSurface.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace player::testing {
namespace {


// A root movie loaded into the player: its header gives the player the frame rate and size,
// its first frame starts the frame clock, and every played frame steps its timeline.
TEST(PlayerMovieTick, TheTickStepsTheRootMovieAtItsFrameRate)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> bytes = readMovie("basic_none");
    ASSERT_FALSE(bytes.empty());

    movie::PlayerContext context {};
    context.player = player;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    movie.dataArrived(bytes.data(), int32_t(bytes.size()), true);
    movie.dataEnded();
    movie.streamComplete(true);
    EXPECT_DOUBLE_EQ(player->frameRate(), 24);
    EXPECT_TRUE(player->isPlaying());
    player->addTimeline(&movie);

    ASSERT_EQ(movie.currentFrame(), 0);
    std::vector<int32_t> frames;
    for (int i = 1; i <= 3; ++i) {
        platform.setTime(1000 + i * 42);
        player->doPlay(true);
        frames.push_back(movie.currentFrame());
    }
    // Three frames, looping: the third tick is back at the first.
    EXPECT_EQ(frames, (std::vector<int32_t> { 1, 2, 0 }));
    EXPECT_EQ(player->statistics().framesPlayed, 3);
    player->removeTimeline(&movie);
    destroyCTPlayer(player);
}

// A root movie of the older script language runs the legacy engine from its start: its fields
// show the images of their HTML text from the movie's library, those of the first frame (laid
// out before the engine) and those placed by later frames; the engine goes with the timeline.
TEST(PlayerMovieTick, ALegacyRootMovieRunsTheLegacyEngine)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> bytes = readMovie("display_legacy_field_image");
    ASSERT_FALSE(bytes.empty());
    {
        movie::PlayerContext context {};
        context.player = player;
        movie::DisplayPlayer display { nullptr, &context };
        context.displayList = &display;
        context.actions = &display;
        movie::ScriptPlayer movie { &context };
        movie.setRoot(true);
        player->addTimeline(&movie);
        loadMovie(movie, bytes);
        ASSERT_NE(player->legacyEngine(), nullptr);

        movie::SObject* root = display.mainDisplayList().root()->firstChild();
        ASSERT_NE(root, nullptr);
        auto imageOf = [&](const char* fieldName) -> movie::SObject* {
            for (movie::SObject* child = root->firstChild(); child; child = child->nextSibling()) {
                if (child->name() == fieldName)
                    return child->childAtDepth(0);
            }
            return nullptr;
        };
        movie::SObject* first = imageOf("first");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->character(), movie.findExport("Tile"));
        EXPECT_EQ(imageOf("second"), nullptr);
        platform.setTime(1042);
        player->doPlay(true);
        movie::SObject* second = imageOf("second");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->character(), movie.findExport("Tile"));

        player->removeTimeline(&movie);
        EXPECT_EQ(player->legacyEngine(), nullptr);
        display.registry().forget(&movie);
    }
    destroyCTPlayer(player);
}

// Registers the compiled program a movie's stub names.
// A player with a script core made on request, for the script movies.
class PlayerScriptMovie : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override { finish(); }
    // The player and its core go before the movies and display players of a test.
    void finish()
    {
        if (player)
            destroyCTPlayer(std::exchange(player, nullptr));
    }
    // The core attaches the display player of the timelines added before it.
    PlayerAvmCore* startCore()
    {
        pondrak::embed::Report failure;
        PlayerAvmCore* core = PlayerAvmCore::create(*player, true, failure);
        EXPECT_NE(core, nullptr) << failure.message;
        return core;
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
};

// A movie that places into a display player of its own, as the runtime's root movie does.
struct DisplayedMovie {
    explicit DisplayedMovie(CorePlayer* player)
    {
        context.player = player;
        context.displayList = &display;
        context.actions = &display;
        movie.setRoot(true);
    }
    void load(const std::vector<uint8_t>& bytes) { loadMovie(movie, bytes); }

    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::ScriptPlayer movie { &context };
};

// A sprite's timeline is registered with the display player it was placed into, not with the
// player: the tick steps it with the root, so its animation moves while the root loops.
TEST(PlayerMovieTick, TheTickStepsSpriteTimelinesOfTheDisplayList)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> bytes = readMovie("player_sprites");
    ASSERT_FALSE(bytes.empty());

    DisplayedMovie shown(player);
    movie::DisplayPlayer& display = shown.display;
    movie::ScriptPlayer& movie = shown.movie;
    shown.load(bytes);
    player->addTimeline(&movie);
    ASSERT_EQ(player->displayPlayers(), (std::vector<movie::DisplayPlayer*> { &display }));

    movie::SObject* root = display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    movie::SObject* spinner = root->firstChild();
    ASSERT_NE(spinner, nullptr);
    ASSERT_EQ(spinner->name(), "spinner");
    ASSERT_NE(spinner->thread(), nullptr);
    EXPECT_EQ(spinner->thread()->currentFrame(), 0);
    std::vector<std::pair<int32_t, int32_t>> frames;
    for (int i = 1; i <= 4; ++i) {
        platform.setTime(1000 + i * 42);
        player->doPlay(true);
        frames.emplace_back(movie.currentFrame(), spinner->thread()->currentFrame());
    }
    // The root loops over two frames, the sprite over three; each steps once a frame.
    EXPECT_EQ(frames, (std::vector<std::pair<int32_t, int32_t>> { { 1, 1 }, { 0, 2 }, { 1, 0 }, { 0, 1 } }));
    // The sprite's square turns with its own frames: 10 degrees at its second frame.
    ASSERT_NE(spinner->firstChild(), nullptr);
    EXPECT_NEAR(std::abs(spinner->firstChild()->matrix().getB()), 0.1736, 0.01);
    player->removeTimeline(&movie);
    destroyCTPlayer(player);
    display.registry().forget(&movie);
}

// Flushing the display drops the pixels of the stage's cached surfaces, which the display
// player's bitmap cache accounts; the next render draws them again, and the stage painted anew
// shows the same picture.
TEST(PlayerMovieTick, AFlushDropsCachedSurfacesThatTheNextRenderDrawsAgain)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    DisplayedMovie shown(player);
    shown.load(readMovie("player_sprites"));
    player->addTimeline(&shown.movie);
    movie::SObject* root = shown.display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->firstChild(), nullptr);
    movie::DisplayProperties::setCacheAsBitmap(*root->firstChild(), true);
    {
        movie::DisplayCanvasRenderer renderer(shown.display, movie::DisplayCanvasRenderer::Options {});
        renderer.attach(shown.movie.frameRect(), int32_t(shown.movie.calcVersion()));
        renderer.render();
        std::vector<uint8_t> before = renderer.display().rgba();
        glimt::bitmap::BitmapCache& cache = shown.display.bitmaps().cache();
        constexpr int32_t kSurfaces = glimt::render::SurfaceCacheItem::kCategory;
        EXPECT_GT(cache.totalBytes(kSurfaces), 0u);

        player->flushDisplay();
        EXPECT_EQ(cache.totalBytes(kSurfaces), 0u);
        renderer.invalidateAll();
        renderer.render();
        EXPECT_GT(cache.totalBytes(kSurfaces), 0u);
        EXPECT_EQ(renderer.display().rgba(), before);
    }
    player->removeTimeline(&shown.movie);
    destroyCTPlayer(player);
    shown.display.registry().forget(&shown.movie);
}

// A script movie whose main timeline and sprite are linked to classes: loading shows the first
// frame, whose clips are constructed from their classes (the root before its child) and take
// the nodes their timelines placed; frame scripts then run as their timelines enter frames, and
// the errors they throw go to the movie's uncaughtErrorEvents before the console.
TEST_F(PlayerScriptMovie, PlacedClipsAreMadeFromTheirClassesAndRunTheirFrameScripts)
{
    std::vector<uint8_t> movieBytes = readMovie("player_timeline");
    ASSERT_FALSE(movieBytes.empty());

    DisplayedMovie shown(player);
    movie::DisplayPlayer& display = shown.display;
    movie::ScriptPlayer& movie = shown.movie;
    player->addTimeline(&movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_TIMELINE_BLOCK);

    shown.load(movieBytes);
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> {
            "constructed main, children 0", "constructed spinner", "first frame of main: spinner 1 2 2 0.5" }));

    // The script objects are the nodes' own: the main timeline's under the stage, the spinner's
    // under it.
    movie::SObject* root = display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    movie::SObject* spinner = root->firstChild();
    ASSERT_NE(spinner, nullptr);
    pondrak::ScriptObject* main = api::display::DisplayNodes::objectOf(root);
    pondrak::ScriptObject* spinnerObject = api::display::DisplayNodes::objectOf(spinner);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(spinnerObject, nullptr);
    EXPECT_EQ(core->events().displayNodes().nodeOf(spinnerObject), spinner);
    EXPECT_EQ(api::display::DisplayNodes::objectOf(display.mainDisplayList().root()), core->stage());
    // A movie of bytecode runs no legacy engine.
    EXPECT_EQ(player->legacyEngine(), nullptr);

    platform.traceLines.clear();
    for (int i = 1; i <= 4; ++i) {
        platform.setTime(1000 + i * 42);
        player->doPlay(true);
    }
    // The main timeline's script at its second frame throws: the uncaughtError listener sees
    // the error and keeps it off the console, and the throw stops the main timeline there. The
    // spinner plays on: its second frame comes at the first and fourth ticks.
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> {
            "uncaught spinner at 2", "second frame of spinner 2 in 1", "second frame of spinner 2 in 1" }));
    EXPECT_EQ(shown.movie.currentFrame(), 1);
    player->removeTimeline(&movie);
    finish();
}

// Clips whose classes cannot stand for them are reported and left without script objects; the
// clips after them are still constructed.
TEST_F(PlayerScriptMovie, ClipsWhoseClassesFailAreReportedAndTheOthersStillConstructed)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_TIMELINE_FAULTS_BLOCK);
    shown.load(readMovie("player_timeline_faults"));

    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> {
            "TypeError: Error #2022: Class glimt.faults.NotDisplay must inherit from DisplayObject to link to a symbol.",
            "Error: thrower refuses" }));
    movie::SObject* root = shown.display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    std::vector<std::string> bound;
    for (movie::SObject* child = root->firstChild(); child; child = child->nextSibling())
        bound.push_back(child->name() + (api::display::DisplayNodes::objectOf(child) ? " bound" : " unbound"));
    EXPECT_EQ(bound, (std::vector<std::string> { "plain unbound", "thrower unbound", "kept bound" }));
    pondrak::ScriptObject* main = api::display::DisplayNodes::objectOf(root);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(api::display::DisplayTree(core->events()).numChildren(main), 1);
    EXPECT_FALSE(player->isTerminating());
    player->removeTimeline(&shown.movie);
    finish();
}

// A main timeline linked to a class that is no Sprite stops the player with error 2023.
TEST_F(PlayerScriptMovie, AMainTimelineClassThatIsNoSpriteStopsThePlayer)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_TIMELINE_FAULTS_BLOCK);
    shown.load(readMovie("player_timeline_root_fault"));
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> {
            "TypeError: Error #2023: Class glimt.faults.NotDisplay must inherit from Sprite to link to the root." }));
    EXPECT_TRUE(player->isTerminating());
    movie::SObject* root = shown.display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(api::display::DisplayNodes::objectOf(root), nullptr);
    player->removeTimeline(&shown.movie);
    finish();
}

// A child that the main timeline's class adds in its constructor goes above the children its
// first frame placed, in the script list and in the display list alike; the ticker's frame
// scripts then run at each of its frames.
TEST_F(PlayerScriptMovie, AConstructorsChildGoesAboveTheFirstFramesChildren)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_CLIPS_BLOCK);
    shown.load(readMovie("player_clips"));
    movie::SObject* root = shown.display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    pondrak::ScriptObject* main = api::display::DisplayNodes::objectOf(root);
    ASSERT_NE(main, nullptr);
    std::string names;
    pondrak::ScriptObject* top = nullptr;
    pondrak::embed::Report report = core->runNative([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::Atom function = toplevel->getPublicProperty(main->toAtom(), core->internStringLatin1("childNames"));
        pondrak::Atom argv[] = { main->toAtom(), pondrak::AvmCore::intToAtom(1) };
        names = PlayerAvmCore::utf8(core->atomToString(toplevel->callFunction(function, 0, argv)));
        function = toplevel->getPublicProperty(main->toAtom(), core->internStringLatin1("getChildAt"));
        top = api::display::objectOfAtom(toplevel->callFunction(function, 1, argv));
    });
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(names, "ticker added ");
    // The nodes: the ticker's first, the added sprite's on top.
    movie::SObject* ticker = root->firstChild();
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->name(), "ticker");
    ASSERT_NE(ticker->nextSibling(), nullptr);
    EXPECT_EQ(api::display::DisplayNodes::objectOf(ticker->nextSibling()), top);
    EXPECT_EQ(ticker->nextSibling()->nextSibling(), nullptr);
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "tick 1" }));
    player->removeTimeline(&shown.movie);
    finish();
}

// A clip made with new from a class linked to a sprite symbol takes the symbol's timeline: its
// constructor's code sees the first frame's children by name; it is off the display list until
// added, without a colour transform, and a plain MovieClip made with new stays empty.
TEST_F(PlayerScriptMovie, AClipMadeFromALinkedClassHasItsSymbolsChildren)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_CLIPS_BLOCK);
    shown.load(readMovie("player_clips"));
    struct Case {
        const char* className;
        const char* seen;
    };
    const Case cases[] = { { "glimt.clips.Framed", "inner 1 2 1" }, { "glimt.display.MovieClip", "0 1" } };
    for (const Case& c : cases) {
        std::string seen;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom cls = PlayerToplevel(*core).getDefinition(
                core->movieDomain(shown.movie), core->internStringLatin1(c.className), 1065);
            pondrak::Atom argv[] = { cls };
            pondrak::Atom made = pondrak::atomToScriptObject(cls)->construct(0, argv);
            pondrak::Atom parent = toplevel->getPublicProperty(made, core->internStringLatin1("parent"));
            EXPECT_TRUE(pondrak::isNullOrUndefined(parent)) << c.className;
            // Shown as drawn: no colour transform of its own.
            pondrak::Atom transform = toplevel->getPublicProperty(made, core->internStringLatin1("transform"));
            pondrak::Atom colour = toplevel->getPublicProperty(transform, core->internStringLatin1("colorTransform"));
            for (const char* multiplier : { "alphaMultiplier", "redMultiplier", "greenMultiplier", "blueMultiplier" })
                EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(colour, core->internStringLatin1(multiplier))), 1)
                    << c.className << " " << multiplier;
            if (std::string(c.className) == "glimt.clips.Framed") {
                seen = PlayerAvmCore::utf8(core->atomToString(toplevel->getPublicProperty(made, core->internStringLatin1("seen"))));
            } else {
                auto number = [&](const char* name) {
                    return std::to_string(int(core->atomToNumber(toplevel->getPublicProperty(made, core->internStringLatin1(name)))));
                };
                seen = number("numChildren") + " " + number("totalFrames");
            }
        });
        ASSERT_TRUE(report.completed()) << report.message;
        EXPECT_EQ(seen, c.seen) << c.className;
    }
    player->removeTimeline(&shown.movie);
    finish();
}

// Every kind of object a timeline places gets its script object from the class of its
// character's type: the main timeline sees them all as children by name, the static text's
// lines, the button's states from its records, the clip's placement metadata; the placed clip
// steps its own timeline (labels, frames, scenes, the clips its frames place, frame scripts).
// A symbol linked to a class the program does not define is a ReferenceError at binding, and
// its shape gets the default class.
TEST_F(PlayerScriptMovie, EveryPlacedObjectGetsItsScriptObject)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_PLACED_BLOCK);
    shown.load(readMovie("player_placed"));

    const std::vector<std::string>& lines = platform.traceLines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ReferenceError: Error #1065: Variable glimt.placed.Missing is not defined.");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
        (std::vector<std::string> {
            "children 7 [object Shape] [object StaticText] [object SimpleButton] [object Bitmap] "
            "[object MorphShape] [object MovieClip] [object Shape]",
            "names box caption morph unlinked parent is main",
            "text Hi",
            "iH",
            "button [object Shape] [object Sprite] [object Shape] [object Shape] true true false 2",
            "clip 1 3 3 first 1 1 null",
            "middle 2 middle middle 2 [object Shape] false",
            "last 3 middle null 1",
            "first 1 1 true 2 middle 2 1 3",
        }));
    EXPECT_FALSE(player->isTerminating());

    // The clip plays on from its first frame: its second frame's script runs.
    platform.traceLines.clear();
    platform.setTime(1042);
    player->doPlay(true);
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "clip script at 2 middle" }));

    platform.traceLines.clear();
    pondrak::embed::Report checked = core->callFunction(0, "glimt.placed", "checkErrors");
    EXPECT_TRUE(checked.completed()) << checked.message;
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "errors 2012 2012 2109 2108 2001 2004" }));
    player->removeTimeline(&shown.movie);
    finish();
}

// A script movie's timeline places its embedded streams as Video objects whose nodes draw the
// streams' own frames. The first picture each draws makes its Video hear "renderState" with
// "software" at the next idle step (the notice comes while the node is drawn), once however often
// the picture is drawn again. The codec description reaches only a movie of the vendor's domain,
// from content version 13 on; screen video gives none.
TEST_F(PlayerScriptMovie, PlacedEmbeddedStreamsAreVideosThatHearTheirRenderState)
{
    struct Case {
        const char* movie;
        const char* url;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "player_placed_video_v13", "https://www.example.com/lab.zkt",
            { "renderState spark software Software,Sorenson,Sorenson,,", "renderState screen software null" } },
        { "player_placed_video_v13", "https://www.example.net/lab.zkt",
            { "renderState spark software null", "renderState screen software null" } },
        { "player_placed_video_v12", "https://www.example.com/lab.zkt",
            { "renderState spark software null", "renderState screen software null" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " " + c.url);
        if (!player)
            player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        DisplayedMovie shown(player);
        player->addTimeline(&shown.movie);
        PlayerAvmCore* core = startCore();
        ASSERT_NE(core, nullptr);
        shown.context.bytecode = core;
        shown.load(readMovie(c.movie));
        // As the runtime's host tells the player of its root movie.
        player->setContentVersion(int32_t(shown.movie.calcVersion()));
        player->setVendorDomain("example.com");
        player->setMovieUrl(c.url);
        EXPECT_FALSE(player->isTerminating());

        movie::SObject* root = shown.display.mainDisplayList().root()->firstChild();
        ASSERT_NE(root, nullptr);
        std::vector<pondrak::ScriptObject*> videos;
        for (movie::SObject* child = root->firstChild(); child; child = child->nextSibling()) {
            pondrak::ScriptObject* object = api::display::DisplayNodes::objectOf(child);
            ASSERT_NE(object, nullptr) << child->name();
            EXPECT_TRUE(core->events().isInstanceOf(object, api::display::ApiClass::Video)) << child->name();
            videos.push_back(object);
        }
        ASSERT_EQ(videos.size(), 2u);
        auto pictureSizes = [&] {
            std::vector<double> sizes;
            pondrak::embed::Report read = core->runNative([&] {
                for (pondrak::ScriptObject* video : videos) {
                    for (const char* side : { "videoWidth", "videoHeight" }) {
                        sizes.push_back(core->atomToNumber(
                            core->toplevel()->getPublicProperty(video->toAtom(), core->internConstantStringLatin1(side))));
                    }
                }
            });
            EXPECT_TRUE(read.completed()) << read.message;
            return sizes;
        };
        EXPECT_EQ(pictureSizes(), (std::vector<double> { 0, 0, 0, 0 }));
        PlayerTestScripts scripts;
        for (pondrak::ScriptObject* video : videos)
            scripts.listen(core, video, "renderState", "onVideoRenderState");
        platform.traceLines.clear();

        movie::DisplayCanvasRenderer renderer(shown.display, movie::DisplayCanvasRenderer::Options {});
        renderer.attach(shown.movie.frameRect(), int32_t(shown.movie.calcVersion()));
        renderer.render();
        EXPECT_EQ(platform.traceLines, std::vector<std::string> {});
        EXPECT_EQ(pictureSizes(), (std::vector<double> { 176, 144, 100, 50 }));
        platform.setTime(1042);
        player->doPlay(true);
        EXPECT_EQ(platform.traceLines, c.heard);

        platform.traceLines.clear();
        renderer.invalidateAll();
        renderer.render();
        platform.setTime(1084);
        player->doPlay(true);
        EXPECT_EQ(platform.traceLines, std::vector<std::string> {});
        player->removeTimeline(&shown.movie);
        finish();
    }
}

// Frame scripts are kept under the whole timeline's frame index: in a movie of two scenes the
// script of the second scene's second frame (index 3) runs when the playhead enters it.
TEST_F(PlayerScriptMovie, FrameScriptsOfALaterSceneRunAtTheirTimelineFrame)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_PLACED_BLOCK);
    shown.load(readMovie("player_scenes"));
    platform.traceLines.clear();
    for (int frame = 1; frame <= 4; ++frame) {
        platform.setTime(1000 + frame * 42);
        player->doPlay(true);
    }
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "scene script at Two 2" }));
    EXPECT_FALSE(player->isTerminating());
    player->removeTimeline(&shown.movie);
    finish();
}

// A placed bitmap shows a BitmapData of its character's pixels; the labels of a placed clip
// dispatch "frameLabel" when its playhead enters their frame, and only a FrameLabel may
// listen for it.
TEST_F(PlayerScriptMovie, PlacedBitmapsHaveTheirPixelsAndLabelsTellTheirFrames)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_PLACED_BLOCK);
    shown.load(readMovie("player_placed"));
    platform.traceLines.clear();
    for (const char* function : { "bitmapFacts", "checkLabelListener", "listenForLabels" }) {
        pondrak::embed::Report called = core->callFunction(0, "glimt.placed", function);
        EXPECT_TRUE(called.completed()) << function << ": " << called.message;
    }
    platform.setTime(1042);
    player->doPlay(true);
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "bitmap 4 4 4294901760", "label listener on a clip 3722", "frameLabel middle",
            "clip script at 2 middle" }));
    player->removeTimeline(&shown.movie);
    finish();
}

// A placed bitmap's BitmapData keeps only its character's tag until the bitmap is first drawn:
// that draw decodes the tag into the character's core and draws it; the bitmap data's own pixels
// are made when an operation needs them, and the stage shows the same picture before and after.
TEST_F(PlayerScriptMovie, PlacedBitmapsDecodeTheirTagWhenFirstDrawn)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_PLACED_BLOCK);
    shown.load(readMovie("player_placed"));
    movie::SObject* root = shown.display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    movie::SObject* placed = nullptr;
    for (movie::SObject* child = root->firstChild(); child; child = child->nextSibling()) {
        if (child->character() == shown.movie.findCharacter(6))
            placed = child;
    }
    ASSERT_NE(placed, nullptr);
    pondrak::ScriptObject* bitmap = api::display::DisplayNodes::objectOf(placed);
    ASSERT_NE(bitmap, nullptr);
    auto* data = dynamic_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(
        core->toplevel()->getPublicProperty(bitmap->toAtom(), core->internConstantStringLatin1("bitmapData"))));
    ASSERT_NE(data, nullptr);
    std::shared_ptr<glimt::bitmap::SBitmapCore> character = data->pendingCore();
    ASSERT_NE(character, nullptr);
    // The header alone: size and alpha, no pixels anywhere.
    EXPECT_EQ(data->width(), 4);
    EXPECT_EQ(data->height(), 4);
    EXPECT_TRUE(data->transparent());
    EXPECT_FALSE(character->hasPixelMemory());
    EXPECT_EQ(data->pixelBytes(), 0u);

    // Out from under the morph shape that covers its place.
    foundation::MATRIX moved = placed->matrix();
    moved.tx = moved.ty = 2000;
    placed->setMatrix(moved);
    movie::DisplayCanvasRenderer renderer(shown.display, movie::DisplayCanvasRenderer::Options {});
    renderer.attach(shown.movie.frameRect(), int32_t(shown.movie.calcVersion()));
    renderer.render();
    // Drawn from the character's core, which the draw decoded; the bitmap data made no copy.
    EXPECT_TRUE(character->hasPixelMemory());
    EXPECT_EQ(data->pendingCore(), character);
    EXPECT_EQ(data->pixelBytes(), 0u);
    std::vector<uint8_t> fromCharacter = renderer.display().rgba();
    // Its opaque red pixels are on the stage, at (100, 100) and every other pixel after it.
    auto stagePixel = [&](int32_t x, int32_t y) {
        size_t i = (size_t(y) * size_t(renderer.width()) + size_t(x)) * 4;
        return std::vector<uint8_t>(fromCharacter.begin() + ptrdiff_t(i), fromCharacter.begin() + ptrdiff_t(i) + 3);
    };
    EXPECT_EQ(stagePixel(100, 100), (std::vector<uint8_t> { 255, 0, 0 }));
    EXPECT_EQ(stagePixel(103, 101), (std::vector<uint8_t> { 255, 0, 0 }));
    EXPECT_NE(stagePixel(101, 100), (std::vector<uint8_t> { 255, 0, 0 }));

    // Reading a pixel copies the character's pixels, as stored, into a canvas of the bitmap data.
    EXPECT_EQ(data->getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(data->getPixel32(1, 0) >> 24, 0x60u);
    EXPECT_EQ(data->pendingCore(), nullptr);
    EXPECT_EQ(data->pixelBytes(), 64u);
    character->lockBits(false);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            glimt::bitmap::WidePixel pixel {};
            character->readPixel(x, y, pixel);
            EXPECT_EQ(*data->pixelAt(x, y), pixel.toArgb()) << x << "," << y;
        }
    }
    character->unlockBits();
    renderer.invalidateAll();
    renderer.render();
    EXPECT_EQ(renderer.display().rgba(), fromCharacter);
    player->removeTimeline(&shown.movie);
    finish();
}

// The main timeline's textSnapshot reads its static text; selection, search and run
// information go through it, and a container without static text has no snapshot. (Trace
// splits the texts with line endings into lines.)
TEST_F(PlayerScriptMovie, TextSnapshotsReadAndSelectStaticText)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    registerBlock(core, GLIMT_PLAYER_PLACED_BLOCK);
    shown.load(readMovie("player_placed"));
    platform.traceLines.clear();
    pondrak::embed::Report called = core->callFunction(0, "glimt.placed", "snapshotFacts");
    EXPECT_TRUE(called.completed()) << called.message;
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "snapshot 4 HiiH Hi", "iH 2 -1", "selected false true ii i", "i",
            "run 1 Fixture 4278190080 12 0 true", "clip null 2007" }));
    player->removeTimeline(&shown.movie);
    finish();
}

// With the host's flag set, an uncaught VerifyError is reported but the player keeps running.
TEST_F(PlayerScriptMovie, TheHostMayKeepThePlayerRunningAfterAVerifyError)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    core->setKeepsRunningAfterVerifyError(true);
    shown.context.bytecode = core;
    shown.load(readMovie("player_verify_error"));
    ASSERT_EQ(platform.traceLines.size(), 1u);
    EXPECT_EQ(platform.traceLines.front().rfind("VerifyError: Error #1107", 0), 0u) << platform.traceLines.front();
    EXPECT_TRUE(core->hasSeenVerifyError());
    EXPECT_FALSE(player->isTerminating());
    player->removeTimeline(&shown.movie);
    finish();
}

// An uncaught VerifyError stops the player, and no frame script runs after it.
TEST_F(PlayerScriptMovie, AnUncaughtVerifyErrorStopsThePlayer)
{
    DisplayedMovie shown(player);
    player->addTimeline(&shown.movie);
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    shown.context.bytecode = core;
    shown.load(readMovie("player_verify_error"));
    ASSERT_EQ(platform.traceLines.size(), 1u);
    EXPECT_EQ(platform.traceLines.front().rfind("VerifyError: Error #1107", 0), 0u) << platform.traceLines.front();
    EXPECT_TRUE(core->hasSeenVerifyError());
    EXPECT_TRUE(player->isTerminating());
    player->removeTimeline(&shown.movie);
    finish();
}

// A movie's blocks share its domain: the second block's initializer makes the class of the
// first, lazily initialised block, which is initialised then; a lazy block nothing uses is
// never initialised. The movie's scripts run in the core's toplevel.
TEST_F(PlayerScriptMovie, TheBlocksOfAMovieShareItsDomainAndLazyBlocksWaitForUse)
{
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    for (const char* block : { GLIMT_PLAYER_SHARED_BASE_BLOCK, GLIMT_PLAYER_SHARED_USER_BLOCK,
             GLIMT_PLAYER_SHARED_IDLE_BLOCK })
        registerBlock(core, block);
    movie::PlayerContext context {};
    context.player = player;
    context.bytecode = core;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    loadMovie(movie, readMovie("player_shared"));
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "user", "base initialised", "user made a base" }));
    EXPECT_EQ(core->toplevelForMovie(&movie), core->toplevel());
    EXPECT_EQ(core->movieOfRunningCode(), nullptr);
    finish();
}

// A one-frame movie written by the movie writer carries the stub of a program compiled into
// the player; the program's initializer adds an enterFrame listener, and each tick's frame
// reaches it, its trace output arriving line by line.
TEST_F(PlayerScriptMovie, AScriptMovieListensForEnterFrameEndToEnd)
{
    PlayerAvmCore* core = startCore();
    ASSERT_NE(core, nullptr);
    registerBlock(core, GLIMT_PLAYER_ENDTOEND_BLOCK);

    std::vector<uint8_t> movieBytes = readMovie("player_endtoend");
    ASSERT_FALSE(movieBytes.empty());
    movie::PlayerContext context {};
    context.player = player;
    context.bytecode = core;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    movie.dataArrived(movieBytes.data(), int32_t(movieBytes.size()), true);
    movie.dataEnded();
    movie.streamComplete(true);
    player->addTimeline(&movie);
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "initialised" }));
    for (int i = 1; i <= 4; ++i) {
        platform.setTime(1000 + i * 34);
        player->doPlay(true);
    }
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "initialised", "frame 1", "frame 2", "frame 3", "frame 4" }));
    player->removeTimeline(&movie);
    finish();
}

} // namespace
} // namespace player::testing
