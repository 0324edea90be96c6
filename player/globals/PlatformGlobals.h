#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

class CTGlobals;

// A sensor source of the platform (accelerometer, geolocation, device rotation, remote
// notifications); the script sensor classes reach them through their player's globals.
class SensorSource {
public:
    enum class Kind { Accelerometer, Geolocation, DeviceRotation, RemoteNotifier };
    virtual ~SensorSource() = default;
    virtual Kind kind() const = 0;
};

// The source made when the platform has none of its own but the sensor is available: bound to
// the globals (and, for remote notifications, with room for 128 registrations).
class DefaultSensorSource final : public SensorSource {
public:
    DefaultSensorSource(Kind kind, CTGlobals* globals)
        : m_kind(kind)
        , m_globals(globals)
    {
        if (kind == Kind::RemoteNotifier)
            m_registrations.reserve(128);
    }
    Kind kind() const override { return m_kind; }
    CTGlobals* globals() const { return m_globals; }
    size_t registrationCapacity() const { return m_registrations.capacity(); }

private:
    Kind m_kind;
    CTGlobals* m_globals;
    std::vector<std::string> m_registrations;
};

// The platform half of the process globals: which sensors the device has and their sources,
// made on first use (the platform's factory first, a default source when the sensor is
// available), and the screen density. The default object has no sensors and no factories.
class PlatformGlobals {
public:
    explicit PlatformGlobals(CTGlobals* globals)
        : m_globals(globals)
    {
    }
    virtual ~PlatformGlobals() = default;

    // A configuration key the process configuration does not know; ignored by default.
    virtual void extraConfigurationKey(const std::string& line) { (void)line; }
    virtual bool accelerometerAvailable() const { return m_accelerometerAvailable; }
    virtual bool geolocationAvailable() const { return m_geolocationAvailable; }
    virtual bool deviceRotationAvailable() const { return m_deviceRotationAvailable; }
    virtual bool fourthSensorAvailable() const { return m_fourthAvailable; }
    // Forgets whichever sensor member holds the source, then destroys it.
    virtual void releaseSource(SensorSource* source);
    virtual double screenDensity() const { return m_screenDensity; }
    virtual void setScreenDensity(double dpi) { m_screenDensity = dpi; }
    virtual int32_t query() const { return 0; }

    SensorSource* accelerometerSource();
    SensorSource* geolocationSource();
    SensorSource* deviceRotationSource();
    SensorSource* remoteNotifierSource(const std::string& argument);

    void setAvailability(bool accelerometer, bool geolocation, bool deviceRotation)
    {
        m_accelerometerAvailable = accelerometer;
        m_geolocationAvailable = geolocation;
        m_deviceRotationAvailable = deviceRotation;
    }

protected:
    // The platform's own sources; none by default.
    virtual std::unique_ptr<SensorSource> makeAccelerometer() { return nullptr; }
    virtual std::unique_ptr<SensorSource> makeGeolocation() { return nullptr; }
    virtual std::unique_ptr<SensorSource> makeDeviceRotation() { return nullptr; }
    virtual std::unique_ptr<SensorSource> makeRemoteNotifier(const std::string& argument)
    {
        (void)argument;
        return nullptr;
    }

private:
    SensorSource* sourceOf(std::unique_ptr<SensorSource>& slot, std::unique_ptr<SensorSource> made, bool available,
        SensorSource::Kind kind);

    CTGlobals* m_globals;
    std::unique_ptr<SensorSource> m_accelerometer;
    std::unique_ptr<SensorSource> m_geolocation;
    std::unique_ptr<SensorSource> m_deviceRotation;
    std::unique_ptr<SensorSource> m_remoteNotifier;
    bool m_accelerometerAvailable { false };
    bool m_geolocationAvailable { false };
    bool m_deviceRotationAvailable { false };
    bool m_fourthAvailable { false };
    double m_screenDensity { 0 };
};

} // namespace player
