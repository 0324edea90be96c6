/*
 * Keeps a movie's playing position against a clock given by the caller, and picks the frame due at
 * a given time.
 */
#include "platform/video/MoviePacing.h"

namespace platform::video {

void PlayHead::run(double now)
{
    if (m_running)
        return;
    m_running = true;
    m_clockBase = now;
}

void PlayHead::hold(double now)
{
    if (!m_running)
        return;
    // Read while still running, before the flag changes.
    m_base = time(now);
    m_running = false;
}

void PlayHead::moveTo(double seconds, double now)
{
    m_base = seconds;
    m_clockBase = now;
}

bool DueFrames::take(VideoFileDecoder& movie, double time, VideoFrame& frame)
{
    bool taken = false;
    for (;;) {
        if (!m_ahead) {
            VideoFrame next;
            if (!movie.nextFrame(next)) {
                m_atEnd = true;
                return taken;
            }
            m_ahead = std::move(next);
        }
        if (m_ahead->time > time)
            return taken;
        frame = std::move(*m_ahead);
        m_ahead.reset();
        taken = true;
    }
}

void DueFrames::reset()
{
    m_ahead.reset();
    m_atEnd = false;
}

} // namespace platform::video
