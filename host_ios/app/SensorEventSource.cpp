/*
 * Keeps the list of sensors listening to one source, runs the hardware subscription while it is
 * needed, and turns motion samples into rotation records. The base class decides when to start,
 * stop or change the interval and calls virtual hooks; the rotation source implements them on a
 * MotionSource. Samples reach update through the post function, which stores the newest record for
 * eventRecord to hand out.
 */
#include "host_ios/app/SensorEventSource.h"

#include "host_ios/app/CTPlayerConfiguration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hostios {

SensorEventSource::SensorEventSource(std::function<bool()> available, std::function<void()> unregister)
    : m_available(available ? std::move(available) : [] { return true; })
    , m_unregister(std::move(unregister))
{
}

void SensorEventSource::addListener(SensorObject* sensor, const std::string& eventType)
{
    if (m_listeners.size() == m_capacity) {
        // From an empty start the capacity grows 128, 192, 288 and so on.
        m_capacity = m_capacity == 0 ? 128 : m_capacity < 16 ? m_capacity * 2 : m_capacity * 3 / 2;
        m_listeners.reserve(m_capacity);
    }
    m_listeners.push_back(sensor);
    if (eventType == "permissionStatus" || m_listeners.size() != 1)
        return;
    // The interval must be known before start, which hands updateInterval() to the motion source.
    recomputeInterval();
    start();
}

void SensorEventSource::removeListener(SensorObject* sensor)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), sensor);
    if (it == m_listeners.end())
        return;
    // The list does not own the sensors, and recomputeInterval reads through its pointers, so a
    // sensor must be removed before it is destroyed. One call takes out one entry.
    m_listeners.erase(it);
    recomputeInterval();
    if (m_listeners.empty()) {
        stop();
        if (m_unregister)
            m_unregister();
    }
}

void SensorEventSource::recomputeInterval()
{
    // The fastest listener wins: requests of 1000 and 40 give 40. The starting value is also the
    // upper limit.
    m_interval = kNoListenerInterval;
    for (const SensorObject* sensor : m_listeners)
        m_interval = std::min(m_interval, sensor->requestedIntervalMillis);
    applyInterval();
}

void DeviceRotationRecord::reset() { values.fill(std::numeric_limits<double>::quiet_NaN()); }

DeviceRotationRecord deviceRotationFromSample(const MotionSample& sample, int orientation)
{
    double x = sample.x;
    double y = sample.y;
    // The device's turn about its z axis changes only x and y. The record carries these turned
    // components as well, not the raw ones.
    switch (orientation) {
    case 2:
        x = -sample.x;
        y = -sample.y;
        break;
    case 3:
        x = -sample.y;
        y = sample.x;
        break;
    case 4:
        x = sample.y;
        y = -sample.x;
        break;
    default:
        break;
    }
    double z = sample.z;
    double w = sample.w;
    const double degrees = 57.29577951308232;
    DeviceRotationRecord record;
    double roll = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
    // Rounding can push the product slightly beyond 1, where asin would give NaN. As a check of
    // the three formulas, z = w = 0.7071 with x = y = 0 gives a yaw of 90 and no pitch or roll.
    double pitch = std::asin(std::clamp(2 * (w * y - x * z), -1.0, 1.0));
    double yaw = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
    record.values = { sample.timestampSeconds * 1000, pitch * degrees, yaw * degrees, roll * degrees, w, x, y, z };
    return record;
}

CTDeviceRotationEventSource::CTDeviceRotationEventSource(std::unique_ptr<MotionSource> motion, Post post,
    std::function<int()> deviceOrientation, std::function<bool()> available, std::function<void()> unregister)
    : SensorEventSource(std::move(available), std::move(unregister))
    , m_motion(std::move(motion))
    , m_post(std::move(post))
    , m_deviceOrientation(std::move(deviceOrientation))
{
}

// Stops while m_motion and m_self still exist, so no sample delivered later can reach a destroyed
// source.
CTDeviceRotationEventSource::~CTDeviceRotationEventSource() { stop(); }

bool CTDeviceRotationEventSource::isMuted() const
{
    return CTPlayerConfiguration::isDeviceRotationMuted() || SensorEventSource::isMuted();
}

void CTDeviceRotationEventSource::start()
{
    if (m_started || !m_motion)
        return;
    m_started = true;
    m_self = std::make_shared<CTDeviceRotationEventSource*>(this);
    std::weak_ptr<CTDeviceRotationEventSource*> self = m_self;
    Post post = m_post;
    // The handler runs on the motion source's thread, so it captures the weak token and a copy of
    // post rather than this. The sample is copied because the posted call may run after the
    // handler has returned.
    m_motion->start(static_cast<unsigned>(updateInterval()), [self, post](const MotionSample& sample) {
        post([self, sample] {
            if (auto source = self.lock(); source && *source)
                (*source)->update(sample);
        });
    });
}

void CTDeviceRotationEventSource::stop()
{
    if (!m_started)
        return;
    // m_started is true only if start found a motion source, so m_motion needs no check here or in
    // applyInterval.
    m_started = false;
    if (m_self)
        *m_self = nullptr;
    m_self.reset();
    m_motion->stop();
}

void CTDeviceRotationEventSource::applyInterval()
{
    if (m_started)
        m_motion->setInterval(static_cast<unsigned>(updateInterval()));
}

void CTDeviceRotationEventSource::update(const MotionSample& sample)
{
    if (listeners().empty() || !listeners().front()->hasPlayer)
        return;
    m_record = deviceRotationFromSample(sample, m_deviceOrientation ? m_deviceOrientation() : 1);
}

} // namespace hostios
