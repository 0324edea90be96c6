// The run of a background worker on its own thread: a player of its own with its own
// collector and script core, the worker's movie as its root movie, and a message loop that
// ticks the player and drains its messages until the worker is stopped or terminated.

#include "gc/EnterFrame.h"
#include "movie/ScriptPlayer.h"
#include "platform/PlatformTime.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerPlatform.h"
#include "player/workers/PlayerWorkers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace player {

namespace {

// A trace line of a worker, shown by the worker that started it.
class TraceNotice final : public ASyncMessage {
public:
    explicit TraceNotice(const char* text) : m_text(text) { }
    void deliver(foundation::NetworkASync& operation) override
    {
        if (!operation.isCancelled())
            WorkerWorld::ofTarget(operation).core().traceLine(m_text.c_str());
    }

private:
    std::string m_text;
};

} // namespace

// The worker host's side of the worker's player: a clock of its own, the frame timer and
// message turns as wake-ups of the loop, trace lines posted to the starting worker.
class PlayerIsolate::Loop final : public PlayerPlatform {
public:
    Loop(foundation::ASyncManager* manager, int64_t traceTarget)
        : m_manager(manager)
        , m_traceTarget(traceTarget)
        , m_start(std::chrono::steady_clock::now())
    {
    }

    int32_t getTimer() override
    {
        auto elapsed = std::chrono::steady_clock::now() - m_start;
        return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    bool startTimer(int32_t periodMillis, int32_t) override
    {
        m_period = std::max(1, periodMillis);
        return true;
    }
    void stopTimer() override { m_period = 0; }
    void requestASyncService(CorePlayer&) override { wake(); }
    void platformTrace(const char* text) override { PlayerIsolate::postTo(m_manager, m_traceTarget, new TraceNotice(text)); }

    void wake()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
        m_condition.notify_one();
    }
    void stop()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopped = true;
        m_condition.notify_one();
    }
    bool stopped()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stopped;
    }
    // Waits for a wake-up, a stop, or the next frame.
    void pause()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        int32_t period = m_period.load();
        int32_t wait = period > 0 ? period : 50;
        m_condition.wait_for(guard, std::chrono::milliseconds(wait), [this] { return m_woken || m_stopped; });
        m_woken = false;
    }

private:
    foundation::ASyncManager* m_manager;
    int64_t m_traceTarget;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<int32_t> m_period { 0 };
    std::mutex m_lock;
    std::condition_variable m_condition;
    bool m_woken { false };
    bool m_stopped { false };
};

void PlayerIsolate::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_loopLock);
        m_stopRequested = true;
        if (m_loop)
            m_loop->stop();
    }
    Isolate::stop();
}

void PlayerIsolate::runWorker()
{
    CorePlayer* mainPlayer = m_origin.mainPlayer;
    if (!mainPlayer)
        return;
    Loop loop(asyncManager(), m_origin.traceTargetId);
    {
        std::lock_guard<std::mutex> guard(m_loopLock);
        if (m_stopRequested)
            return;
        m_loop = &loop;
    }
    // The worker's player: a collector of its own, the main player as its parent.
    CorePlayer* player = createCTPlayer(mainPlayer->globals(), nullptr, mainPlayer, loop);
    if (player) {
        pondrak::embed::Report failure;
        PlayerAvmCore* core = PlayerAvmCore::create(*player, m_origin.debugger, failure, this);
        if (core) {
            // Installed before the worker's movie runs any script.
            core->setSandboxPermissionChecker(m_origin.sandboxChecker);
            core->adoptCompiledBlocks(m_origin.compiledBlocks);
            player->attachWorkerDebugger(m_origin.debuggerAgent);
            std::vector<uint8_t> movieBytes = code();
            movie::PlayerContext context {};
            context.player = player;
            context.bytecode = core;
            movie::ScriptPlayer movie(&context);
            movie.setRequestUrl(m_origin.movieURL);
            player->enter([&] {
                // Each worker core has a credentials store of its own.
                core->createLoginCredentialsStore();
                // The worker's movie takes its security context before its first block.
                core->setMovieSecurityContext(movie,
                    &contextForWorker(core->security(), m_origin.movieURL, m_origin.sandboxType, m_sandboxLimit));
                // The worker is running once its core has its isolate; its movie's first frame
                // runs its scripts.
                core->workers();
                movie.setRoot(true);
                movie.dataArrived(movieBytes.data(), int32_t(movieBytes.size()), true);
                movie.dataEnded();
                movie.streamComplete(true);
                player->addTimeline(&movie);
            });
            while (!loop.stopped() && !isInterrupted() && !player->isTerminating()
                && int32_t(state()) < int32_t(pondrak::IsolateState::Finishing)) {
                player->processASyncMessages(50);
                player->doPlay(true);
                loop.pause();
            }
            player->removeTimeline(&movie);
        } else if (!failure.message.empty()) {
            setUncaughtError(failure.message);
            aggregate()->setIsolateState(this, pondrak::IsolateState::Exception);
        }
        destroyCTPlayer(player);
    }
    std::lock_guard<std::mutex> guard(m_loopLock);
    m_loop = nullptr;
}

} // namespace player
