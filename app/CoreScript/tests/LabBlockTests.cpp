// The laboratory's block in the headless player: a movie written by the movie writer carries
// the stub of the block compiled into the program and of a test program whose main timeline
// uses the laboratory's classes.

#include "LabPlayer.h"
#include "app/Interface/model/LabText.h"
#include "platform/Languages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

TEST_F(LabBlock, TheMoviesStubLoadsTheLaboratorysCompiledClasses)
{
    platformSetPreferredLanguages({ "zh-Hans" });
    ASSERT_NE(play(), nullptr);
    std::string all;
    for (const std::string& line : platform.traceLines)
        all += line + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(traced("sub"), "H\u2082SO\u2084");
    EXPECT_EQ(traced("ch"), "<font size='40'>H<font size='23'>2<font size='40'>O</font> "
                            "<font size='20'>CO<font size='16'>2</font> <font size='40'>2");
    EXPECT_EQ(traced("action"), "Reaction Start Set lab");
    EXPECT_EQ(traced("strings"), "a b|3|2");
    EXPECT_EQ(traced("know"), "7 1 19");
    EXPECT_EQ(traced("lang0"), "en");
    // Color: a half-strength orange tint, a brightness, interpolation and the XML reader.
    EXPECT_EQ(traced("tint"), "0.5 128 64 0 16744448");
    EXPECT_EQ(traced("bright"), "-0.25 0.75 0");
    EXPECT_EQ(traced("mix"), "2139062143");
    EXPECT_EQ(traced("xml"), "255 0 255");
    // The tween engine's event copies itself; the easing functions at half the duration.
    EXPECT_EQ(traced("tween event"), "motionChange 2 5 false");
    EXPECT_EQ(traced("easing"), "5 75 5");
    // The system language as the stage reports it, lower-cased, and its laboratory code.
    std::string language = traced("lang");
    std::string system = language.substr(language.find(' ') + 1);
    EXPECT_EQ(language.substr(0, language.find(' ')), lab::languageCode(system, "en")) << language;
    EXPECT_EQ(language.substr(0, 2), "zh");

    // Window reads the stage's full-screen size; its classes follow the screen metrics.
    std::istringstream window(traced("window"));
    double width = 0, half = 0, height = 0, dev = 0, res = 0, resBase = 0, res2 = 0;
    window >> width >> half >> height >> dev >> res >> resBase >> res2;
    EXPECT_EQ(width, 2224) << traced("window");
    EXPECT_EQ(height, 1125);
    EXPECT_EQ(half * 2, width);
    EXPECT_EQ(res, 1.4);
    lab::ScreenMetrics metrics { width, height };
    EXPECT_EQ(dev, metrics.getDev());
    EXPECT_EQ(res, metrics.getRes());
    EXPECT_EQ(resBase, metrics.getResBase());
    EXPECT_EQ(res2, metrics.getRes2());
    player->removeTimeline(&movie);
}

TEST_F(LabBlock, WithoutTheLaboratoryTheStubIsRefused)
{
    player->addTimeline(&movie);
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, true, failure);
    ASSERT_NE(core, nullptr);
    context.bytecode = core;
    registerBlock(core, GLIMT_LAB_PROGRAM_BLOCK);
    loadMovie(movie, readMovie("lab_block"));
    EXPECT_EQ(traced("sub"), "(no line sub)");
    player->removeTimeline(&movie);
}

// The program's tween runs in frames: x from 0 to 10 over two frames on the tween's shared
// clip (which hears each frame before the timeline), finishing on the frame after its end.
TEST_F(LabBlock, TheProgramsTweenRunsItsFramesAndFinishes)
{
    ASSERT_NE(play(), nullptr);
    EXPECT_TRUE(wasTraced("tween begins 0 true"));
    for (int frame = 1; frame <= 4; ++frame) {
        platform.setTime(1000 + frame * 34);
        player->doPlay(true);
    }
    std::vector<std::string> motion;
    for (const std::string& line : platform.traceLines) {
        if (line.rfind("x ", 0) == 0 || line.rfind("finished ", 0) == 0)
            motion.push_back(line);
    }
    const std::vector<std::string> expected = { "x 5", "x 10", "finished 10 false", "x 10", "x 10" };
    EXPECT_EQ(motion, expected);
    player->removeTimeline(&movie);
}

} // namespace
} // namespace player::testing
