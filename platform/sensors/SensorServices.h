#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::sensors {

// The two system services that stand in for a device's motion and location hardware.
enum class SensorService : int { Orientation = 0, Location = 1 };

// One location fix as the location service reports it. Unknown values are the service's own
// markers: an altitude at or below the lowest double, a speed or heading of -1.
struct LocationFix {
    double latitude { 0 };
    double longitude { 0 };
    double accuracy { 0 };
    double altitude { 0 };
    double speed { -1 };
    double heading { -1 };
    // Milliseconds since the epoch at which the fix was made.
    double timestampMillis { 0 };
};

// What the services report between two dispatches, told on the thread that dispatches.
class SensorServiceListener {
public:
    virtual ~SensorServiceListener() = default;
    // The device's orientation as the orientation service names it: "normal", "bottom-up",
    // "left-up", "right-up" or "undefined".
    virtual void orientationChanged(const std::string& orientation) { (void)orientation; }
    // The orientation service found or lost its accelerometer.
    virtual void accelerometerPresenceChanged(bool present) { (void)present; }
    virtual void locationChanged(const LocationFix& fix) { (void)fix; }
    // A service left the bus or came (back) to it, or its owner changed: what was claimed or
    // started there is lost and must be asked for again.
    virtual void servicePresenceChanged(SensorService service, bool present)
    {
        (void)service;
        (void)present;
    }
};

// How starting the location service ended.
enum class LocationStart { Started, Denied, Failed };

// The desktop's sensor services over D-Bus: the accelerometer through iio-sensor-proxy
// ("net.hadess.SensorProxy") and the location through GeoClue2 ("org.freedesktop.GeoClue2").
// Calls wait for the service's answer; signals are queued and reach the listener only in
// `dispatchPending`, on the calling thread, so the caller decides when sensor state changes.
class SensorServices {
public:
    // The services on the bus at the address (a D-Bus address; empty for the system bus). Null
    // with the reason in `error` when no bus answers there.
    static std::unique_ptr<SensorServices> connect(const std::string& address, std::string& error);

    virtual ~SensorServices() = default;

    virtual void setListener(SensorServiceListener* listener) = 0;
    // Whether the service owns its name on the bus (or the bus starts it on demand).
    virtual bool isPresent(SensorService service) const = 0;

    // The orientation service's accelerometer: present, claimed for readings and released.
    // Claims are the service's own count per connection: one claim here however often asked.
    virtual bool hasAccelerometer() const = 0;
    virtual bool claimAccelerometer() = 0;
    virtual void releaseAccelerometer() = 0;
    virtual bool isAccelerometerClaimed() const = 0;
    virtual std::string accelerometerOrientation() = 0;

    // The location service's client of this application (its desktop file id), at the accuracy
    // level asked for (0 none, 1 country, 4 city, 5 neighbourhood, 6 street, 8 exact).
    virtual LocationStart startLocation(const std::string& desktopId, uint32_t accuracyLevel) = 0;
    virtual void stopLocation() = 0;
    virtual bool isLocationStarted() const = 0;
    virtual void setLocationAccuracy(uint32_t accuracyLevel) = 0;

    // Tells the listener what the bus delivered since the last call.
    virtual void dispatchPending() = 0;
};

} // namespace platform::sensors
