#pragma once

#include "platform/video/VideoFileDecoder.h"

#include <optional>

// How the system's players pace a movie: its time runs at rate 1 on the host's clock from where
// it was started, and its frames are handed out as that time reaches them.
namespace platform::video {

// The play head of a movie: the time it stands at, or runs from, on the host's clock (seconds).
class PlayHead {
public:
    double time(double now) const { return m_running ? m_base + (now - m_clockBase) : m_base; }
    bool isRunning() const { return m_running; }
    // Runs on from where it stands.
    void run(double now);
    // Stands where it is.
    void hold(double now);
    // Stands at (or, when running, runs on from) the time given.
    void moveTo(double seconds, double now);

private:
    bool m_running { false };
    double m_base { 0 };
    double m_clockBase { 0 };
};

// The frames of a movie in presentation order, handed out when they are due.
class DueFrames {
public:
    // Decodes up to the time: the newest frame due goes into frame (frames already late are
    // passed over). False when no frame newer than the last one taken is due.
    bool take(VideoFileDecoder& movie, double time, VideoFrame& frame);
    // The movie has no frame left to hand out.
    bool atEnd() const { return m_atEnd && !m_ahead; }
    // The movie moved (a seek, a new movie): frames decoded ahead go.
    void reset();

private:
    std::optional<VideoFrame> m_ahead;
    bool m_atEnd { false };
};

} // namespace platform::video
