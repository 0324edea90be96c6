/*
 * Keeps each sensor's listeners, interval and mute state, and turns accelerometer readings to the
 * stage. Adding and removing listeners drives the start, stop and applyInterval hooks that a
 * concrete sensor overrides. Listeners are held as plain pointers, so each must be removed before
 * it is destroyed.
 */
#include "player/core/DeviceSensors.h"

#include <algorithm>
#include <atomic>

namespace player {

namespace {

std::atomic<DeviceSensors*> s_installedSensors { nullptr };

} // namespace

void DeviceSensors::install(DeviceSensors* sensors)
{
    s_installedSensors = sensors;
}

DeviceSensors* DeviceSensors::installed()
{
    return s_installedSensors.load();
}

bool DeviceSensor::hasListener(const SensorListener* listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void DeviceSensor::addListener(SensorListener* listener, bool wantsReadings)
{
    if (!hasListener(listener))
        m_listeners.push_back(listener);
    if (!wantsReadings || m_running)
        return;
    // The interval is applied before start, so the hardware begins at the rate asked for.
    updateInterval();
    m_running = true;
    // Takes the present state as already reported, so an unforced reportMuted speaks only of later
    // changes.
    m_reportedMuted = isMuted();
    start();
}

void DeviceSensor::removeListener(SensorListener* listener)
{
    std::erase(m_listeners, listener);
    updateInterval();
    if (m_listeners.empty() && m_running) {
        m_running = false;
        stop();
    }
}

void DeviceSensor::updateInterval()
{
    // Listeners asking for 500 and 100 give 100; a request above kIdleInterval is held to it.
    m_interval = kIdleInterval;
    for (const SensorListener* listener : m_listeners)
        m_interval = std::min(m_interval, listener->requestedInterval());
    applyInterval(m_interval);
}

void DeviceSensor::reportMuted(bool muted, bool forced)
{
    if (!forced && muted == m_reportedMuted)
        return;
    // Stored before the listeners are told, so an unforced report of the same state made from
    // within a callback returns at once instead of recursing.
    m_reportedMuted = muted;
    // A listener may leave while it hears of the change: walk a copy, asking each is still listed.
    std::vector<SensorListener*> listeners = m_listeners;
    for (SensorListener* listener : listeners) {
        if (hasListener(listener))
            listener->sensorMuteChanged(muted);
    }
}

StageOrientation stageOrientationOf(std::string_view name)
{
    if (name == "default")
        return StageOrientation::Default;
    if (name == "upsideDown")
        return StageOrientation::UpsideDown;
    if (name == "rotatedRight")
        return StageOrientation::RotatedRight;
    if (name == "rotatedLeft")
        return StageOrientation::RotatedLeft;
    return StageOrientation::Other;
}

// Turns x and y by quarter or half turns; the timestamp and z pass through unchanged. A device
// reading of x 0, y 1 is kept as x -1, y 0 under RotatedRight and as x 1, y 0 under RotatedLeft.
void AccelerometerSensor::takeReading(const SensorReading& reading)
{
    SensorReading turned = reading;
    double x = reading.values[1];
    double y = reading.values[2];
    switch (m_orientation) {
    case StageOrientation::UpsideDown:
        turned.values[1] = -x;
        turned.values[2] = -y;
        break;
    case StageOrientation::RotatedRight:
        turned.values[1] = -y;
        turned.values[2] = x;
        break;
    case StageOrientation::RotatedLeft:
        turned.values[1] = y;
        turned.values[2] = -x;
        break;
    // An unrecognised orientation name arrives as Other and leaves the device's axes as they are.
    case StageOrientation::Default:
    case StageOrientation::Other:
        break;
    }
    setReading(turned);
}

} // namespace player
