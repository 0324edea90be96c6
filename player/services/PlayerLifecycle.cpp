/*
 * Turns background pauses, throttling and media starts and stops into calls on the host. Audio
 * drives the throttle: a start leaves it, and the last stop enters it while a life-state bit is
 * set. Video instead restarts the frame clock of slow movies. The two activity counts share one
 * mutex, and the finished-sound list has its own.
 */
#include "player/services/PlayerLifecycle.h"

#include <cctype>
#include <cstdlib>

namespace player::services {

std::string PlayerLifecycle::movieShortName() const
{
    std::string url = m_host.rootURL();
    size_t slash = url.rfind('/');
    // Without the slash test, npos + 1 would wrap to 0 and return the whole URL. "dir/a.swf" gives
    // "a.swf"; a URL ending in '/' gives an empty name.
    if (url.empty() || slash == std::string::npos)
        return "Unknown";
    return url.substr(slash + 1);
}

void PlayerLifecycle::pauseForBackground()
{
    if (m_host.hasScriptCore())
        m_host.broadcastThrottle("pause", 0);
    if (m_flushPending) {
        m_host.flushDisplay();
        m_flushPending = false;
    }
    m_host.setAudioPaused(true);
    // The count is 0 or 1, so a second pause does not stop the timer again.
    if (m_platformTimerCount > 0) {
        m_host.stopFrameTimer();
        --m_platformTimerCount;
    }
    m_host.log("Player paused [" + movieShortName() + "]\r\n");
    m_host.suspendThreads(true);
    m_paused = true;
}

void PlayerLifecycle::resumeFromBackground()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_host.resetFrameClock();
    m_host.setAudioPaused(false);
    m_host.log("Player resumed [" + movieShortName() + "]\r\n");
    if (m_host.hasScriptCore())
        m_host.broadcastThrottle("resume", m_host.rootFrameRate());
    m_host.suspendThreads(false);
}

void PlayerLifecycle::enterThrottle()
{
    if (m_throttled)
        return;
    m_host.broadcastThrottle("throttle", kThrottleFrameRate);
    m_throttled = true;
    m_host.stopFrameTimer();
    m_host.startFrameTimer(kThrottlePeriod, kTimerTolerance);
}

void PlayerLifecycle::leaveThrottle()
{
    if (!m_throttled)
        return;
    m_throttled = false;
    m_host.stopFrameTimer();
    m_host.startFrameTimer(m_timerPeriod, kTimerTolerance);
    m_host.broadcastThrottle("resume", m_host.rootFrameRate());
}

int PlayerLifecycle::videoActivity() const
{
    std::lock_guard<std::mutex> lock(m_activityLock);
    return m_videoActivity;
}

int PlayerLifecycle::audioActivity() const
{
    std::lock_guard<std::mutex> lock(m_activityLock);
    return m_audioActivity;
}

void PlayerLifecycle::restartFrameClock()
{
    m_host.stopFrameTimer();
    m_host.resetFrameClock();
}

void PlayerLifecycle::setVideoActive(bool active)
{
    int count;
    {
        // The count is copied out so that the host is called with the lock released: a host that
        // reads videoActivity() from that call would otherwise lock the same non-recursive mutex
        // twice.
        std::lock_guard<std::mutex> lock(m_activityLock);
        m_videoActivity = active ? m_videoActivity + 1 : (m_videoActivity > 0 ? m_videoActivity - 1 : 0);
        count = m_videoActivity;
    }
    m_host.updateActivityLevel();
    // Slow movies tick faster while a video plays; the clock goes back when the last video stops.
    if (count > 0 && m_host.rootMillisecondsPerFrame() > 20) {
        m_clockRestartedForVideo = true;
        restartFrameClock();
    } else if (count == 0 && m_clockRestartedForVideo) {
        m_clockRestartedForVideo = false;
        restartFrameClock();
    }
}

void PlayerLifecycle::setAudioActive(bool active)
{
    // The count is tested before it changes, so 1 here means that this stop ends the last sound.
    // With 2 active, the first stop leaves the timer alone and the second may throttle.
    if (active && m_throttled)
        leaveThrottle();
    else if (!active && audioActivity() <= 1 && hasLifeState() && !m_throttled)
        enterThrottle();
    {
        std::lock_guard<std::mutex> lock(m_activityLock);
        m_audioActivity = active ? m_audioActivity + 1 : (m_audioActivity > 0 ? m_audioActivity - 1 : 0);
    }
    m_host.updateActivityLevel();
}

void PlayerLifecycle::pushFinishedSound(FinishedSound* channel)
{
    std::lock_guard<std::mutex> lock(m_soundLock);
    // The list is linked through the channels themselves, newest first: pushing A then B pops B
    // then A. A channel must stay alive, and must not be pushed again, until it is popped.
    channel->next = m_finishedSounds;
    m_finishedSounds = channel;
}

FinishedSound* PlayerLifecycle::popFinishedSound()
{
    std::lock_guard<std::mutex> lock(m_soundLock);
    FinishedSound* head = m_finishedSounds;
    if (head) {
        m_finishedSounds = head->next;
        head->next = nullptr;
    }
    return head;
}

bool parseBooleanText(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    double number = std::strtod(start, &end);
    // strtod moves end past whatever number it finds, so "2x" is true and "0" is false, while
    // "yes" leaves end at start and falls through to the words.
    if (end != start)
        return number != 0;
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "true" || lower == "yes";
}

} // namespace player::services
