/*
 * Plays a movie by driving the player from outside: load hands the whole file to the root movie,
 * and runFrames then moves a manual clock forward and has the timer glue play one tick per step.
 * The object registers itself with the glue as its stage view, and its didLoad and tickDone
 * callbacks pass a snapshot of the player to the presenter when one is set. The runtime's pointers
 * are fetched again on each call and tested for null, because the player can end between calls.
 * Work that enters the player directly from here, such as feeding bytes, goes through
 * PlayerEntryBracket.
 */
#include "host_ios/runtime/MoviePlayback.h"

#include "host_ios/runtime/Deleteable.h"
#include "host_ios/runtime/PlayerEntryBracket.h"
#include "host_ios/runtime/QORRuntime.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "movie/ScriptPlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace runtime {

const char* describePlayStatus(PlayStatus status)
{
    switch (status) {
    case PlayStatus::Completed:
        return "completed";
    case PlayStatus::CannotRead:
        return "the movie file cannot be read";
    case PlayStatus::Refused:
        return "Error #3311: the movie's version is newer than this runtime plays";
    case PlayStatus::LoadFailed:
        return "the movie did not load";
    case PlayStatus::Terminated:
        return "the player terminated the movie";
    case PlayStatus::NoRuntime:
        return "the runtime could not start";
    }
    // Reached only by a value outside the enumerators, such as an integer cast to PlayStatus; the
    // switch has no default case.
    return "";
}

MoviePlayback::MoviePlayback(QORRuntime& runtime)
    : m_runtime(runtime)
{
    // A runtime without a platform player or glue still gives a constructed object; load and
    // runFrames then answer NoRuntime.
    if (ZKTPlayer* holder = runtime.platformPlayer()) {
        // With the manual clock, playback time moves by the steps runFrames takes and not by how
        // long a tick takes to compute.
        holder->platform().setClock(HostPlatform::Clock::Manual);
        if (CTPlayerTimerGlue* glue = holder->timerGlue())
            glue->setStageView(this);
    }
}

MoviePlayback::~MoviePlayback()
{
    // The runtime may have been torn down first: only a platform player still there is told.
    if (ZKTPlayer* holder = ZKTPlayer::existing()) {
        if (CTPlayerTimerGlue* glue = holder->timerGlue())
            glue->setStageView(nullptr);
        // The core was given raw pointers to the library movies. m_libraries frees those movies
        // after this body ends, so they must be withdrawn here first.
        if (player::PlayerAvmCore* core = m_runtime.scriptCore()) {
            for (const auto& library : m_libraries)
                core->removeExtensionLibraryMovie(library->movie.get());
        }
    }
}

namespace {

// The bytes of a block registered with the script core: the core points into them until it
// ends, so they live until the runtime is torn down.
class CompiledBlockBytes final : public Deleteable {
public:
    explicit CompiledBlockBytes(std::vector<uint8_t> bytes)
        : bytes(std::move(bytes))
    {
    }
    // Const, so the vector cannot reallocate and the address handed to the core stays valid as
    // long as this object lives.
    const std::vector<uint8_t> bytes;
};

} // namespace

bool MoviePlayback::registerCompiledBlock(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& block)
{
    player::PlayerAvmCore* core = m_runtime.scriptCore();
    // A stub of any length other than 24 bytes is turned down, as is an empty block, before
    // anything is copied.
    if (!core || stub.size() != 24 || block.empty())
        return false;
    // The caller may drop its vector after this call, so the core gets pointers into a copy. The
    // stub is passed straight from the caller's vector.
    auto* kept = new CompiledBlockBytes(block);
    core->registerCompiledBlock(stub.data(), stub.size(), kept->bytes.data(), kept->bytes.size());
    return true;
}

PlayStatus MoviePlayback::load(const std::string& url, const std::vector<uint8_t>& bytes)
{
    player::CorePlayer* corePlayer = m_runtime.player();
    movie::ScriptPlayer* root = m_runtime.rootMovie();
    ZKTPlayer* holder = m_runtime.platformPlayer();
    if (!corePlayer || !root || !holder || !m_runtime.scriptCore())
        return PlayStatus::NoRuntime;
    // Admission comes before the URL and security context are set, so a refused movie leaves both
    // untouched and none of its bytes reach the root movie.
    if (!m_runtime.admitMainMovie(url, player::CorePlayer::kNewestApiLevel))
        return PlayStatus::Refused;
    m_runtime.createContentSecurityContext(url);
    corePlayer->setMovieUrl(url);
    // The movie's code acts for its URL: its loads' requester and its security context.
    root->setRequestUrl(url);
    if (CTPlayerTimerGlue* glue = holder->timerGlue())
        glue->startNetworkTimer();
    // The whole file arrives as one block, as a local file does, after the configuration's
    // preload movies.
    PlayerEntryBracket(corePlayer, [corePlayer, holder, root, &bytes] {
        corePlayer->loadPreloadMovies(holder->movieContext());
        root->dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        root->dataEnded();
        root->streamComplete(true);
    });
    // Failure is read from the root movie's own state. If it reports none, the player is still
    // asked whether it survived the load, so a terminated player gives Terminated and not
    // Completed.
    if (!movie::describeLoadFailure(*root).empty())
        return PlayStatus::LoadFailed;
    return playerStatus();
}

bool MoviePlayback::loadExtensionLibrary(const std::string& extensionID, const std::vector<uint8_t>& bytes)
{
    player::CorePlayer* corePlayer = m_runtime.player();
    player::PlayerAvmCore* core = m_runtime.scriptCore();
    ZKTPlayer* holder = m_runtime.platformPlayer();
    if (!corePlayer || !core || !holder || bytes.empty())
        return false;
    // Allocated on its own because the movie keeps the address of the context beside it: growing
    // m_libraries moves the unique_ptr, not the context.
    auto library = std::make_unique<LibraryMovie>();
    library->context = holder->movieContext();
    library->context.displayList = nullptr;
    library->context.actions = nullptr;
    library->movie = std::make_unique<movie::ScriptPlayer>(&library->context);
    movie::ScriptPlayer* movie = library->movie.get();
    movie->setRoot(false);
    movie->setRequestUrl("app:/" + extensionID);
    core->addExtensionLibraryMovie(movie);
    // The library's first frame hands its programs to the script core, which keeps them.
    PlayerEntryBracket(corePlayer, [movie, &bytes] {
        movie->dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        movie->dataEnded();
        movie->streamComplete(true);
        if (movie->loadError() == movie::LoadError::None)
            movie->advanceToFrame(1);
    });
    // The answer needs both: no load error and a file length that is not negative.
    bool read = movie->loadError() == movie::LoadError::None && movie->fileLength() >= 0;
    // Kept even when the read failed, since the core already has the movie's pointer; the
    // destructor withdraws it before the movie is freed.
    m_libraries.push_back(std::move(library));
    return read;
}

// Answers only Completed or Terminated. The liveness test runs before isTerminating, so a player
// that is no longer alive is not dereferenced.
PlayStatus MoviePlayback::playerStatus() const
{
    player::CorePlayer* corePlayer = m_runtime.player();
    if (!corePlayer || !player::CTGlobals::isPlayerInstanceAlive(corePlayer))
        return PlayStatus::Terminated;
    return corePlayer->isTerminating() ? PlayStatus::Terminated : PlayStatus::Completed;
}

PlayStatus MoviePlayback::runFrames(int32_t count)
{
    ZKTPlayer* holder = m_runtime.platformPlayer();
    player::CorePlayer* corePlayer = m_runtime.player();
    if (!holder || !corePlayer || !holder->timerGlue())
        return PlayStatus::NoRuntime;
    // A count of zero or less runs no tick and just returns the player's state. The state is
    // tested before each tick, so a player that ends during tick 3 of 10 stops the loop with
    // m_ticks at 3.
    for (int32_t i = 0; i < count; ++i) {
        if (playerStatus() != PlayStatus::Completed)
            return PlayStatus::Terminated;
        // Whole milliseconds at least one frame interval long: every tick finds a frame due.
        int32_t interval = static_cast<int32_t>(std::ceil(tickInterval(corePlayer->frameInterval())));
        // The clock and the run loop move by the same step, one in milliseconds and the other in
        // seconds, before the tick looks at them. An interval of 41.67 ms is rounded up to 42, so
        // the run loop advances by 0.042 s.
        holder->platform().advanceClock(interval);
        holder->runLoop().advance(interval / 1000.0);
        // Counted before doPlay so that a frame presented during the tick includes it: the first
        // tick shows 1.
        ++m_ticks;
        holder->timerGlue()->doPlay();
    }
    return playerStatus();
}

double MoviePlayback::tickInterval(double frameInterval) const
{
    player::CorePlayer* corePlayer = m_runtime.player();
    player::CorePlayerServices* services = corePlayer ? corePlayer->services() : nullptr;
    if (!services || !services->lifecycle().throttled())
        return frameInterval;
    // Throttling can only lengthen the interval: a movie already slower than the throttle period
    // keeps its own pace.
    return std::max(frameInterval, double(player::services::PlayerLifecycle::kThrottlePeriod));
}

void MoviePlayback::deliverMessagesUntil(std::chrono::steady_clock::time_point deadline)
{
    ZKTPlayer* holder = m_runtime.platformPlayer();
    player::CorePlayer* corePlayer = m_runtime.player();
    if (!holder || !corePlayer) {
        // Still waits out the time, so a caller pacing itself by the deadline does not spin when
        // there is no player.
        std::this_thread::sleep_until(deadline);
        return;
    }
    // A steady flow of messages must not hold the next frame back: the deadline ends the wait
    // however often the player asks.
    while (std::chrono::steady_clock::now() < deadline && holder->platform().waitForASyncService(deadline)) {
        // A message may have ended the player, in which case the wait stops before the deadline.
        if (playerStatus() != PlayStatus::Completed)
            return;
        corePlayer->serviceASyncMessages(static_cast<int32_t>(std::ceil(corePlayer->frameInterval())));
    }
}

PlayStatus MoviePlayback::presentLoadedFrame()
{
    player::CorePlayer* corePlayer = m_runtime.player();
    if (!corePlayer || !m_runtime.rootMovie())
        return PlayStatus::NoRuntime;
    if (playerStatus() != PlayStatus::Completed)
        return PlayStatus::Terminated;
    // This call starts outside the player, so it opens its own bracket. The tick count is not
    // changed: straight after a load it is still 0.
    if (m_presenter) {
        PlayerEntryBracket(corePlayer, [this, corePlayer] { m_presenter->presentFrame(presented(*corePlayer)); });
    }
    return playerStatus();
}

std::string MoviePlayback::describe(PlayStatus status) const
{
    movie::ScriptPlayer* root = m_runtime.rootMovie();
    // The root movie's own explanation is preferred; the general text is used when it has none or
    // the status is something else.
    if (status == PlayStatus::LoadFailed && root) {
        std::string failure = movie::describeLoadFailure(*root);
        if (!failure.empty())
            return failure;
    }
    return describePlayStatus(status);
}

int MoviePlayback::exitStatus(PlayStatus status) const
{
    // A code set by the application wins even over a failure: with exit code 0 set, Terminated
    // gives 0 and not 4.
    if (m_runtime.hasExitCode())
        return m_runtime.exitCode();
    return static_cast<int>(status);
}

// Dereferences the root movie without a test, so each caller checks it first. The result holds
// references and a display pointer that may be null, and is valid only while the player and its
// movies live.
PresentedFrame MoviePlayback::presented(player::CorePlayer& corePlayer) const
{
    movie::ScriptPlayer& root = *m_runtime.rootMovie();
    ZKTPlayer* holder = m_runtime.platformPlayer();
    return PresentedFrame { corePlayer, root, holder ? holder->display() : nullptr, m_ticks, root.currentFrame(),
        corePlayer.statistics().framesPlayed };
}

void MoviePlayback::didLoad()
{
    player::CorePlayer* corePlayer = m_runtime.player();
    if (m_presenter && corePlayer && m_runtime.rootMovie())
        m_presenter->firstFrame(presented(*corePlayer));
}

void MoviePlayback::tickDone(player::CorePlayer& corePlayer)
{
    if (m_presenter && m_runtime.rootMovie())
        m_presenter->presentFrame(presented(corePlayer));
}

} // namespace runtime
