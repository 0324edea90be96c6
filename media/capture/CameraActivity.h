#pragma once

// One player's figures of a camera it shows: the rate of the frames it showed and the activity
// measured from their motion, with the activity state that the camera's motion level and timeout
// decide. The owner measures a frame while it holds the frame, and evaluates the measure after
// letting go of it (a listener told of a change may change the camera's mode, which frees the
// frame buffers).

#include "media/capture/FrameHistory.h"
#include "media/capture/MotionMeter.h"

#include <cstdint>

namespace media {

class CameraActivity {
public:
    enum class Change { None, Started, Stopped };

    // Processing starts: the rate counts from the next frame.
    void start() { m_history.clear(); }
    // A frame shown at now (ms), the rate history kept to fps entries.
    void frameShown(uint64_t now, int32_t fps) { m_history.record(now, 1, fps); }
    // The stillness of the frame (32-bit B, G, R, A pixels) against the one measured before.
    int32_t measure(const uint8_t* pixels, int32_t width, int32_t height) { return m_motion.measure(pixels, width, height); }
    // The level of a measure (-1, no measure, reads 100); below a motion level of 100, a level at
    // or above it is motion, which makes the state active, and the state falls inactive once no
    // motion came for the timeout.
    Change evaluate(int32_t stillness, int32_t motionLevel, int32_t motionTimeout, int32_t now);
    Change update(bool motion, int32_t motionTimeout, int32_t now);
    // Processing stops: nothing is measured any more, and an active state ends at once.
    Change stop();

    // 0 to 100; -1 while nothing is measured.
    int32_t level() const { return m_level; }
    bool active() const { return m_active; }
    // Frames shown a second over the recent frames, to a tenth.
    double currentFps() const;

private:
    FrameHistory m_history;
    MotionMeter m_motion;
    int32_t m_level { -1 };
    bool m_active { false };
    int32_t m_lastMotionTime { 0 };
};

} // namespace media
