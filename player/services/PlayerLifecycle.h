#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace player::services {

// What pausing, throttling and activity counting reach in the rest of the player.
class LifecycleHost {
public:
    virtual ~LifecycleHost() = default;
    virtual bool hasScriptCore() const { return true; }
    // The throttle events scripts receive: "throttle", "pause", "resume" with a frame rate.
    virtual void broadcastThrottle(const char* state, double frameRate)
    {
        (void)state;
        (void)frameRate;
    }
    virtual void flushDisplay() { }
    virtual void setAudioPaused(bool paused) { (void)paused; }
    virtual void stopFrameTimer() { }
    virtual void startFrameTimer(int period, int tolerance)
    {
        (void)period;
        (void)tolerance;
    }
    virtual void resetFrameClock() { }
    virtual void suspendThreads(bool suspend) { (void)suspend; }
    virtual void log(const std::string& line) { (void)line; }
    // The root movie: its URL, frame rate and whole milliseconds per frame.
    virtual std::string rootURL() const { return std::string(); }
    virtual double rootFrameRate() const { return 24; }
    virtual int32_t rootMillisecondsPerFrame() const { return 41; }
    // The process globals recompute the activity level from every player.
    virtual void updateActivityLevel() { }
};

// A sound channel that finished playing, handed from the mixer thread to the tick.
struct FinishedSound {
    FinishedSound* next { nullptr };
};

// The player's side of background pauses, off-screen throttling and media activity, with the life-state
// bits the host reads and writes and the finished-sound list.
class PlayerLifecycle {
public:
    enum LifeState : int { kOffscreen = 1, kInBackground = 2, kForcedPause = 4 };
    static constexpr int kThrottlePeriod = 250;
    static constexpr int kTimerTolerance = 400;
    static constexpr double kThrottleFrameRate = 4;

    PlayerLifecycle(LifecycleHost& host, int timerPeriod)
        : m_host(host)
        , m_timerPeriod(timerPeriod)
    {
    }

    void pauseForBackground();
    void resumeFromBackground();
    void enterThrottle();
    void leaveThrottle();
    void setVideoActive(bool active);
    void setAudioActive(bool active);

    bool paused() const { return m_paused; }
    bool throttled() const { return m_throttled; }
    void setTimerRunning(bool running) { m_platformTimerCount = running ? 1 : 0; }
    // The frame timer's period, restored when the throttle ends.
    void setTimerPeriod(int period) { m_timerPeriod = period; }
    void setFlushPending() { m_flushPending = true; }
    int videoActivity() const;
    int audioActivity() const;

    bool isOffscreen() const { return m_lifeState & kOffscreen; }
    void setOffscreen(bool on) { setLifeBit(kOffscreen, on); }
    bool isInBackground() const { return m_lifeState & kInBackground; }
    void setInBackground(bool on) { setLifeBit(kInBackground, on); }
    bool isForcedPaused() const { return m_lifeState & kForcedPause; }
    void setForcedPaused(bool on) { setLifeBit(kForcedPause, on); }
    bool hasLifeState() const { return m_lifeState != 0; }

    // Any thread (the mixer) pushes; the tick pops until null.
    void pushFinishedSound(FinishedSound* channel);
    FinishedSound* popFinishedSound();

private:
    void setLifeBit(int bit, bool on) { m_lifeState = on ? (m_lifeState | bit) : (m_lifeState & ~bit); }
    std::string movieShortName() const;
    void restartFrameClock();

    LifecycleHost& m_host;
    int m_timerPeriod;
    bool m_paused { false };
    bool m_throttled { false };
    bool m_flushPending { false };
    int m_platformTimerCount { 0 };
    int m_lifeState { 0 };
    mutable std::mutex m_soundLock;
    FinishedSound* m_finishedSounds { nullptr };
    mutable std::mutex m_activityLock;
    int m_videoActivity { 0 };
    int m_audioActivity { 0 };
    bool m_clockRestartedForVideo { false };
};

// A number answers whether it is non-zero; otherwise "true" or "yes" in any letter case.
bool parseBooleanText(const std::string& text);

} // namespace player::services
