#include "movie/ScriptPlayer.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace player::testing {
namespace {

std::vector<uint8_t> readMovie(const char* name)
{
    std::ifstream in(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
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

} // namespace
} // namespace player::testing
