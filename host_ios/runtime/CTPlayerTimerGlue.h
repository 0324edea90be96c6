#pragma once

#include <cstdint>
#include <functional>

namespace player {
class CorePlayer;
}

namespace runtime {

// The run loop's repeating timers, as far as the timer glue uses them. A scheduled timer fires
// until it is invalidated; invalidating timer 0 (none) is harmless.
class RunLoopTimers {
public:
    using TimerId = int32_t;
    virtual ~RunLoopTimers() = default;
    virtual TimerId scheduleRepeating(double intervalSeconds, std::function<void()> fire) = 0;
    virtual void invalidate(TimerId timer) = 0;
};

// The stage view of a player as the frame tick reaches it: told once that the player shows
// its first frame, and after every tick, so that whatever presents the frames (a window, a
// file writer, a headless counter) can plug in here.
class StageView {
public:
    virtual ~StageView() = default;
    virtual void didLoad() = 0;
    virtual void tickDone(player::CorePlayer& player) { }
};

// What the tick asks of the application and of the sound output, outside the player.
class TickHooks {
public:
    virtual ~TickHooks() = default;
    // A device taken away from the ear resumes the application before the tick runs.
    virtual void checkProximityState() { }
    // The sound output's wall-clock fallback: when starting the audio output failed, its
    // pump consumes audio by elapsed time. False when the mixer does not exist or has no error.
    virtual bool soundOutputFailed() { return false; }
    virtual void pumpSoundOutput() { }
};

// Turns run-loop timer and frame-clock callbacks into player ticks, each inside the player's
// entry bracket. One per player; it does not own the player. After killTimers both callbacks
// return at once, so late timers of a player being shut down do nothing.
class CTPlayerTimerGlue {
public:
    CTPlayerTimerGlue(player::CorePlayer* player, RunLoopTimers& timers);
    ~CTPlayerTimerGlue();
    CTPlayerTimerGlue(const CTPlayerTimerGlue&) = delete;
    CTPlayerTimerGlue& operator=(const CTPlayerTimerGlue&) = delete;

    void setStageView(StageView* view) { m_stageView = view; }
    void setTickHooks(TickHooks* hooks) { m_hooks = hooks; }

    // A repeating 10 ms timer whose callbacks service the network; an earlier one is not stopped.
    bool startNetworkTimer();
    void stopNetworkTimer();
    // Replaces the play timer with one of the given period.
    bool startPlayTimerWithMilliseconds(int32_t milliseconds);
    void stopPlayTimer();
    void killTimers();

    // One frame tick: the player's tick, the first-frame report to the stage view, the
    // network service, the sound output's fallback clock.
    void doPlay();
    // One network service step, only while the network timer runs.
    void doNetwork();

    bool didKillTimers() const { return m_didKillTimers; }
    bool hasReportedFirstFrame() const { return m_firstFrameReported; }
    RunLoopTimers::TimerId playTimer() const { return m_doPlayTimer; }
    RunLoopTimers::TimerId networkTimer() const { return m_doNetworkTimer; }

private:
    // True (and the timers killed) once the player no longer exists.
    bool isPlayerGone();

    player::CorePlayer* m_player;
    RunLoopTimers& m_timers;
    StageView* m_stageView { nullptr };
    TickHooks* m_hooks { nullptr };
    RunLoopTimers::TimerId m_doPlayTimer { 0 };
    RunLoopTimers::TimerId m_doNetworkTimer { 0 };
    bool m_didKillTimers { false };
    bool m_firstFrameReported { false };
};

} // namespace runtime
