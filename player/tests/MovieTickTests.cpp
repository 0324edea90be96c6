#include "movie/ScriptPlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace player::testing {
namespace {

std::vector<uint8_t> readMovie(const char* name)
{
    return readFile(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt");
}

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

// A one-frame movie written by the movie writer carries the stub of a program compiled into
// the player; the program's initializer adds an enterFrame listener, and each tick's frame
// reaches it, its trace output arriving line by line.
TEST(PlayerMovieTick, AScriptMovieListensForEnterFrameEndToEnd)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, true, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    std::string block = GLIMT_PLAYER_ENDTOEND_BLOCK;
    std::vector<uint8_t> bytes = readFile(block);
    std::vector<uint8_t> stub = readFile(block.substr(0, block.size() - 4) + ".stub");
    ASSERT_EQ(stub.size(), 24u);
    core->registerCompiledBlock(stub.data(), stub.size(), bytes.data(), bytes.size());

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
    destroyCTPlayer(player);
}

} // namespace
} // namespace player::testing
