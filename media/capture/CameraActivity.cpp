/*
 * Turns motion measures into an active or inactive state, and reports a change only from the call
 * that makes it.
 */
#include "media/capture/CameraActivity.h"

#include <cmath>

namespace media {

CameraActivity::Change CameraActivity::evaluate(int32_t stillness, int32_t motionLevel, int32_t motionTimeout, int32_t now)
{
    m_level = MotionMeter::activityLevel(stillness);
    // A motion level of 100 turns detection off: the level is still stored, but the state stays as
    // it was.
    if (motionLevel == 100)
        return Change::None;
    return update(m_level >= motionLevel, motionTimeout, now);
}

CameraActivity::Change CameraActivity::update(bool motion, int32_t motionTimeout, int32_t now)
{
    if (motion) {
        m_lastMotionTime = now;
        if (m_active)
            return Change::None;
        m_active = true;
        return Change::Started;
    }
    // With motion last seen at 5000 and a timeout of 2000, the state ends at 7000.
    if (!m_active || now - m_lastMotionTime < motionTimeout)
        return Change::None;
    m_active = false;
    return Change::Stopped;
}

CameraActivity::Change CameraActivity::stop()
{
    m_motion.reset();
    m_level = -1;
    m_lastMotionTime = 0;
    if (!m_active)
        return Change::None;
    m_active = false;
    return Change::Stopped;
}

double CameraActivity::currentFps() const
{
    // Truncated, not rounded: 29.97 reads 29.9.
    return std::trunc(m_history.rates().framesPerSecond * 10) / 10;
}

} // namespace media
