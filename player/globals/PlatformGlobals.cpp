#include "player/globals/PlatformGlobals.h"

namespace player {

SensorSource* PlatformGlobals::sourceOf(
    std::unique_ptr<SensorSource>& slot, std::unique_ptr<SensorSource> made, bool available, SensorSource::Kind kind)
{
    if (slot)
        return slot.get();
    if (made)
        slot = std::move(made);
    else if (available)
        slot = std::make_unique<DefaultSensorSource>(kind, m_globals);
    return slot.get();
}

SensorSource* PlatformGlobals::accelerometerSource()
{
    if (m_accelerometer)
        return m_accelerometer.get();
    return sourceOf(m_accelerometer, makeAccelerometer(), accelerometerAvailable(), SensorSource::Kind::Accelerometer);
}

SensorSource* PlatformGlobals::geolocationSource()
{
    if (m_geolocation)
        return m_geolocation.get();
    return sourceOf(m_geolocation, makeGeolocation(), geolocationAvailable(), SensorSource::Kind::Geolocation);
}

SensorSource* PlatformGlobals::deviceRotationSource()
{
    if (m_deviceRotation)
        return m_deviceRotation.get();
    return sourceOf(
        m_deviceRotation, makeDeviceRotation(), deviceRotationAvailable(), SensorSource::Kind::DeviceRotation);
}

SensorSource* PlatformGlobals::remoteNotifierSource(const std::string& argument)
{
    if (m_remoteNotifier)
        return m_remoteNotifier.get();
    // Remote notifications have no availability flag: the default source is always made.
    return sourceOf(m_remoteNotifier, makeRemoteNotifier(argument), true, SensorSource::Kind::RemoteNotifier);
}

void PlatformGlobals::releaseSource(SensorSource* source)
{
    // The remote notifier is looked for too: destroying it while its member still held it would
    // leave the member dangling.
    for (std::unique_ptr<SensorSource>* slot :
        { &m_accelerometer, &m_geolocation, &m_deviceRotation, &m_remoteNotifier }) {
        if (slot->get() == source) {
            slot->reset();
            return;
        }
    }
    // A source no member holds is the caller's own.
    delete source;
}

} // namespace player
