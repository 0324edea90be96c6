#pragma once

#include "host_ios/runtime/CTPlayerTimerGlue.h"

#include "movie/PlayerInterfaces.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {
class CorePlayer;
}

namespace movie {
class DisplayPlayer;
class ScriptPlayer;
}

namespace runtime {

class QORRuntime;

// One frame as the player left it after a tick, for whatever presents frames.
struct PresentedFrame {
    player::CorePlayer& player;
    movie::ScriptPlayer& rootMovie;
    // The display list the root movie places into.
    movie::DisplayPlayer* display;
    // Ticks run so far, this one included.
    int32_t tick;
    // The root movie's current frame, from 0.
    int32_t frame;
    // Frames the player has played so far.
    int32_t framesPlayed;
};

// Where a renderer plugs into the frame loop: told of the first frame once, then after every
// tick. It draws what the display list holds; the frame loop does not wait for it.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual void firstFrame(const PresentedFrame&) { }
    virtual void presentFrame(const PresentedFrame& frame) = 0;
};

// How a run of the main movie ended; the process exit status of a headless player.
enum class PlayStatus : int {
    Completed = 0,
    CannotRead = 1, // the movie file could not be read
    Refused = 2, // the movie's version is newer than the runtime admits (error 3311)
    LoadFailed = 3, // a bad header, a refused length or corrupt compressed data
    Terminated = 4, // the player marked itself terminating (a corrupt tag) or was destroyed
    NoRuntime = 5, // the runtime could not build its player or script core
};

// What a status means, for a player's message ("completed" when every frame ran).
const char* describePlayStatus(PlayStatus status);

// Plays the main movie of a launched runtime headless: the movie is admitted, loaded into the
// root movie and ticked on the platform's manual clock, one tick interval per tick, through
// the player's timer glue (its frame tick and network timer).
class MoviePlayback final : public StageView {
public:
    explicit MoviePlayback(QORRuntime& runtime);
    ~MoviePlayback() override;
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    void setPresenter(FramePresenter* presenter) { m_presenter = presenter; }
    // A block compiled into the program, found by the stub that movies carry in its place.
    bool registerCompiledBlock(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& block);

    // The movie at url ("app:/name" for a file under the application directory) with its bytes.
    PlayStatus load(const std::string& url, const std::vector<uint8_t>& bytes);
    PlayStatus runFrames(int32_t count);
    // Milliseconds from one tick to the next for a frame interval of that many: the host is the
    // player's frame timer, so a player throttled off screen (its timer restarted with the
    // throttle's period) ticks once a throttle period, however fast its movie's frame rate.
    double tickInterval(double frameInterval) const;
    // Waits until the deadline, delivering the player's messages each time the player asks for
    // them: between the frames of a real-time run, what loading threads post (a URL stream's
    // data) reaches the scripts as it comes instead of once a frame.
    void deliverMessagesUntil(std::chrono::steady_clock::time_point deadline);
    // Presents what the display shows after the load, the movie's first frame, without a
    // tick: a host that writes or shows every frame starts with it.
    PlayStatus presentLoadedFrame();
    // A native extension's library movie ("app:/<id>"), given whole: its programs wait in the
    // script core for the application's movie, whose domain gets them before its own. False
    // when the runtime has no script core or the movie cannot be read.
    bool loadExtensionLibrary(const std::string& extensionID, const std::vector<uint8_t>& bytes);
    int32_t ticks() const { return m_ticks; }
    // The process exit status: the code the application set, else the status.
    int exitStatus(PlayStatus status) const;
    // What a status means for this run, in words: a movie that did not load says why.
    std::string describe(PlayStatus status) const;

    // StageView
    void didLoad() override;
    void tickDone(player::CorePlayer& player) override;

private:
    PresentedFrame presented(player::CorePlayer& player) const;
    PlayStatus playerStatus() const;

    // A library movie plays no frames and shows nothing: it has no display list.
    struct LibraryMovie {
        movie::PlayerContext context {};
        std::unique_ptr<movie::ScriptPlayer> movie;
    };

    QORRuntime& m_runtime;
    FramePresenter* m_presenter { nullptr };
    std::vector<std::unique_ptr<LibraryMovie>> m_libraries;
    int32_t m_ticks { 0 };
};

} // namespace runtime
