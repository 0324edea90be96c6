#pragma once

#include "player/core/DeviceSensors.h"
#include "platform/sensors/SensorServices.h"

#include <functional>
#include <memory>
#include <string>

namespace player {

class BusAccelerometer;
class BusGeolocation;

// The desktop's sensors: the accelerometer of the system's orientation service and the location
// of its location service, both over D-Bus. The bus is joined when a script first asks about a
// sensor; without the bus or a service the kind is unsupported and its objects are muted. A
// service that leaves the bus mutes its sensor, and one that comes back is claimed or started
// again for the listeners still there. Device rotation has no desktop service.
//
// The orientation service tells only which edge of the screen is up ("normal", "bottom-up",
// "left-up", "right-up"; "undefined" while it cannot tell, the device lying flat among others).
// The accelerometer turns that into the one g of gravity along the device's axes, x to the
// right, y up the screen, as a device at rest measures it, and samples it at the interval its
// listeners ask for, each sample stamped with the clock.
class DesktopSensors final : public DeviceSensors, private platform::sensors::SensorServiceListener {
public:
    // busAddress: a D-Bus address, empty for the system bus. desktopId: the application's id,
    // which the location service authorises. clock: milliseconds of a monotonic clock.
    DesktopSensors(std::string busAddress, std::string desktopId, std::function<double()> clock);
    ~DesktopSensors() override;

    bool isSupported(SensorKind kind) const override;
    DeviceSensor* sensor(SensorKind kind) override;

    // Between frames, on the player's thread: what the services reported since the last call,
    // then the accelerometer's samples that are due.
    void pump();

    platform::sensors::SensorServices* services() const;
    const std::string& desktopId() const { return m_desktopId; }
    double now() const { return m_clock(); }

private:
    void orientationChanged(const std::string& orientation) override;
    void accelerometerPresenceChanged(bool present) override;
    void locationChanged(const platform::sensors::LocationFix& fix) override;
    void servicePresenceChanged(platform::sensors::SensorService service, bool present) override;

    std::string m_busAddress;
    std::string m_desktopId;
    std::function<double()> m_clock;
    // Joined once, on the first question: a failed join is not tried again.
    mutable std::unique_ptr<platform::sensors::SensorServices> m_services;
    mutable bool m_joined { false };
    std::unique_ptr<BusAccelerometer> m_accelerometer;
    std::unique_ptr<BusGeolocation> m_geolocation;
};

// The geolocation accuracy code (the order of the script class's accuracy names) as the
// location service's accuracy level: the coarsest level that still meets the asked accuracy.
uint32_t locationServiceAccuracyLevel(int32_t accuracyCode);

// The reading of the one g of gravity for an orientation the orientation service names (in the
// device's axes, timestamp first); a NaN reading for "undefined" or an unknown name.
SensorReading gravityReading(const std::string& orientation, double timestamp);

} // namespace player
