/*
 * Tests movie clip navigation and frame scripts on clips that get a frame count but no loaded
 * timeline. Clips are driven through their script methods, and what the frame scripts do is seen
 * in the trace lines they leave. Scripts run either from the player's queue or directly through
 * MovieClipFrames, which lets a test look at the state between a script's end and the navigation
 * it asked for.
 */
#include "api/display/MovieClipFrames.h"
#include "api/display/tests/ApiDisplayTestSupport.h"

namespace api::display::testing {
namespace {

using Lines = std::vector<std::string>;

class ApiDisplayMovieClips : public ApiDisplayTest {
protected:
    // A clip whose timeline has the frame count, made the clip the frame scripts work on.
    ScriptObject* clipOf(int32_t frames)
    {
        ScriptObject* clip = make(ApiClass::MovieClip, "clip");
        events().setField(clip, Field::ClipTotalFrames, pondrak::AvmCore::intToAtom(frames));
        // The frame scripts find their clip through this global, so a later clipOf call redirects
        // them to the newer clip.
        toplevel()->setPublicProperty(core->blockGlobal(block)->toAtom(), text("clip"), clip->toAtom());
        return clip;
    }
    // Serves both numberings: goto methods count frames from 1, addFrameScript from 0, so frame(2)
    // there means the frame that currentFrame reports as 3.
    Atom frame(int32_t number) { return pondrak::AvmCore::intToAtom(number); }
    int32_t currentFrame(ScriptObject* clip) { return core->atomToInt32(get(clip, "currentFrame")); }
};

TEST_F(ApiDisplayMovieClips, NavigationFindsFramesByNumberAndNumericString)
{
    struct Case {
        const char* how;
        std::function<void(ScriptObject*)> go;
        int32_t frame;
        bool playing;
    };
    // Numbers outside the timeline are clamped to it: 0 lands on frame 1 and 9 on frame 5, the
    // last. The play or stop part of the call takes effect even when the frame doesn't change.
    const Case cases[] = {
        { "gotoAndStop 4", [this](auto clip) { call(clip, "gotoAndStop", { frame(4) }); }, 4, false },
        { "gotoAndPlay \" 3 \"", [this](auto clip) { call(clip, "gotoAndPlay", { textAtom(" 3 ") }); }, 3, true },
        // Not a number: a label, which a clip without labels does not have.
        { "gotoAndStop \"3.5\"", [this](auto clip) { call(clip, "gotoAndStop", { textAtom("3.5") }); }, 1, false },
        { "gotoAndPlay 0", [this](auto clip) { call(clip, "gotoAndPlay", { frame(0) }); }, 1, true },
        { "gotoAndStop past the end", [this](auto clip) { call(clip, "gotoAndStop", { frame(9) }); }, 5, false },
        { "nextFrame", [this](auto clip) { call(clip, "nextFrame"); }, 2, false },
        { "prevFrame at the start", [this](auto clip) { call(clip, "prevFrame"); }, 1, false },
    };
    for (const Case& c : cases) {
        runClean([&] {
            // A new clip for each case starts on frame 1, so the cases don't depend on their
            // order.
            ScriptObject* clip = clipOf(5);
            c.go(clip);
            EXPECT_EQ(currentFrame(clip), c.frame) << c.how;
            EXPECT_EQ(get(clip, "isPlaying") == pondrak::trueAtom, c.playing) << c.how;
        });
    }
    // Frame 1 exists, so the error comes from the second argument, a scene name the clip doesn't
    // have.
    Report report = run([&] { call(clipOf(5), "gotoAndStop", { frame(1), textAtom("Intro") }); });
    EXPECT_EQ(report.errorNumber, 2108) << report.message;
}

TEST_F(ApiDisplayMovieClips, AddFrameScriptNeedsPairs)
{
    Report report = run([&] {
        call(clipOf(1), "addFrameScript", { frame(0), listener("traceFrame")->toAtom(), frame(1) });
    });
    EXPECT_EQ(report.errorNumber, 2001);
    // The expected count is the given one rounded up to whole pairs of frame and function, here 3
    // to 4.
    EXPECT_NE(report.message.find("got 3, 4 expected"), std::string::npos) << report.message;
}

TEST_F(ApiDisplayMovieClips, AScriptForTheCurrentFrameRunsInTheFrameScriptPhase)
{
    runClean([&] {
        ScriptObject* clip = clipOf(1);
        call(clip, "addFrameScript", { frame(0), listener("traceFrame")->toAtom() });
        // Adding the script only queues it, even though index 0 is the frame the clip is on.
        EXPECT_EQ(takeTrace(), Lines {});
    });
    player->enter([&] { core->runQueuedFrameScripts(); });
    EXPECT_EQ(takeTrace(), (Lines { "frame 1" }));
    // The queue is empty until a script is added again.
    player->enter([&] { core->runQueuedFrameScripts(); });
    EXPECT_EQ(takeTrace(), Lines {});
}

TEST_F(ApiDisplayMovieClips, NavigationInsideAFrameScriptWaitsForItsEnd)
{
    runClean([&] {
        ScriptObject* clip = clipOf(5);
        call(clip, "addFrameScript", { frame(0), listener("jumpInScript")->toAtom(), frame(2),
                                           listener("traceFrame")->toAtom() });
        MovieClipFrames frames(events());
        frames.runFrameScript(clip, 0);
        // The jump is still pending: had it been carried out during the script, the target frame's
        // line would be in this trace too.
        EXPECT_EQ(takeTrace(), (Lines { "jumped 1" }));
        // Applying the jump runs the new frame's script at once.
        frames.applyPendingNavigation(clip);
        EXPECT_EQ(takeTrace(), (Lines { "frame 3" }));
        EXPECT_EQ(currentFrame(clip), 3);
    });
}

TEST_F(ApiDisplayMovieClips, AFailingFrameScriptIsReportedAndStopsTheClip)
{
    runClean([&] {
        ScriptObject* clip = clipOf(5);
        // Playing first makes the later check meaningful, since a clip that had never played would
        // also read as stopped.
        call(clip, "play");
        EXPECT_EQ(get(clip, "isPlaying"), pondrak::trueAtom);
        call(clip, "addFrameScript", { frame(0), listener("failInScript")->toAtom() });
        // The script's error doesn't reach this caller; the check after the call still runs.
        MovieClipFrames(events()).runFrameScript(clip, 0);
        EXPECT_EQ(get(clip, "isPlaying"), pondrak::falseAtom);
    });
    EXPECT_EQ(takeTrace(), (Lines { "frame script failed" }));
}

} // namespace
} // namespace api::display::testing
