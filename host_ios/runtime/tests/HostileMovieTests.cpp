// Movies that once crashed the player, hung it or made it grow without end, played through
// the runtime host as glimt_play plays them, and torn down. Under the sanitizers a fault of
// memory is a failure of the test.
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"

namespace runtime::testing {
namespace {

using HostileMovie = HostTest;

// A node that the timeline moved or removed outlives the frame, and the root movie is deleted
// before the display player: the node must not reach the deleted main timeline as it goes.
TEST_F(HostileMovie, NodesLetGoOfTheRootTimelineAtTeardown)
{
    for (const char* name : { "hostile_moved_then_shown", "hostile_removed_then_shown", "basic_zlib" }) {
        for (int32_t frames : { 1, 2, 3 }) {
            {
                MoviePlayback playback(launchRuntime());
                ASSERT_EQ(playback.load("app:/movie.zkt", readMovie(name)), PlayStatus::Completed) << name;
                EXPECT_EQ(playback.runFrames(frames), PlayStatus::Completed) << name << " " << frames;
            }
            QORRuntime::terminate();
            grumel::GCHeap::init(grumel::GCHeapConfig());
        }
    }
}

// Two buttons that are each other's state: each is built once inside the other, no deeper.
TEST_F(HostileMovie, ButtonsThatAreEachOthersStateAreBuiltOnce)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    ASSERT_EQ(playback.load("app:/movie.zkt", readMovie("hostile_button_cycle")), PlayStatus::Completed);
    EXPECT_EQ(playback.runFrames(2), PlayStatus::Completed);
    movie::DisplayPlayer* display = runtime.platformPlayer()->display();
    ASSERT_NE(display, nullptr);
    EXPECT_LT(display->timelineNodeCount(runtime.rootMovie()), 64u);
}

// One frame of 65,536 placements in a script movie: each child joins its parent's list in
// constant time, so the frame ends (a walk over the siblings per placement never did).
TEST_F(HostileMovie, AFrameOfManyPlacementsEnds)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    ASSERT_EQ(playback.load("app:/movie.zkt", readMovie("hostile_many_placements")), PlayStatus::Completed);
    EXPECT_EQ(playback.runFrames(1), PlayStatus::Completed);
    EXPECT_EQ(runtime.platformPlayer()->display()->timelineNodeCount(runtime.rootMovie()), 65536u + 1);
}

// Sprites that each show the one before them twice, 3,000 levels deep: the movie's nodes stop
// at their bound, and the frames go on.
TEST_F(HostileMovie, DoublingSpritesStopAtTheMoviesBound)
{
    QORRuntime& runtime = launchRuntime();
    MoviePlayback playback(runtime);
    ASSERT_EQ(playback.load("app:/movie.zkt", readMovie("hostile_doubling_sprites")), PlayStatus::Completed);
    EXPECT_EQ(playback.runFrames(2), PlayStatus::Completed);
    size_t nodes = runtime.platformPlayer()->display()->timelineNodeCount(runtime.rootMovie());
    EXPECT_LE(nodes, movie::DisplayPlayer::maxTimelineNodesPerMovie);
    EXPECT_GT(nodes, 1000u);
}

} // namespace
} // namespace runtime::testing
