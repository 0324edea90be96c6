#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// The device's motion and location sensors as the player's script objects see them: each
// sensor keeps its latest reading, which the objects poll at their own intervals, and runs its
// hardware while anyone listens, at the least interval asked for.
namespace player {

enum class SensorKind : int32_t { Accelerometer = 0, Geolocation = 1, DeviceRotation = 2 };

// A sensor's latest reading: the timestamp in milliseconds, then the values in the order its
// update event takes them (accelerometer x, y, z in g; geolocation latitude, longitude,
// altitude, horizontal and vertical accuracy, speed, heading; device rotation roll, pitch, yaw
// and the quaternion w, x, y, z). NaN until the first reading and after a failure.
struct SensorReading {
    std::array<double, 9> values;
    SensorReading() { reset(); }
    void reset() { values.fill(std::numeric_limits<double>::quiet_NaN()); }
    double timestamp() const { return values[0]; }
};

// A script sensor object as its sensor sees it.
class SensorListener {
public:
    virtual double requestedInterval() const = 0;
    // The sensor was muted or unmuted.
    virtual void sensorMuteChanged(bool muted) = 0;

protected:
    ~SensorListener() = default;
};

// One sensor of the device. Its listeners are a set: a listener offered twice is listed once,
// and removing it removes it wholly. The hardware starts with the first listener that wants
// readings and stops when the last one leaves; it runs at the least interval they ask for.
class DeviceSensor {
public:
    static constexpr double kIdleInterval = 86400000.0;

    virtual ~DeviceSensor() = default;

    // wantsReadings: false for a listener that only waits for a permission answer, which does
    // not start the hardware by itself.
    void addListener(SensorListener* listener, bool wantsReadings);
    void removeListener(SensorListener* listener);
    // The listeners' least interval (kIdleInterval without listeners), handed to the hardware.
    void updateInterval();
    double hardwareInterval() const { return m_interval; }
    bool isRunning() const { return m_running; }
    bool hasListener(const SensorListener* listener) const;
    size_t listenerCount() const { return m_listeners.size(); }

    virtual bool isMuted() const = 0;
    const SensorReading& reading() const { return m_reading; }
    // The accuracy a location sensor is asked for, as a code in the order of the geolocation
    // class's accuracy names; other sensors have none.
    virtual void setDesiredAccuracy(int32_t code) { (void)code; }

protected:
    virtual void start() { }
    virtual void stop() { }
    virtual void applyInterval(double intervalMillis) { (void)intervalMillis; }
    void setReading(const SensorReading& reading) { m_reading = reading; }
    // Tells every listener of a change of the mute state (or of the state itself when forced).
    void reportMuted(bool muted, bool forced);

private:
    std::vector<SensorListener*> m_listeners;
    SensorReading m_reading;
    double m_interval { kIdleInterval };
    bool m_running { false };
    bool m_reportedMuted { false };
};

// How the stage stands on the device, as far as an accelerometer turns its axes by it.
enum class StageOrientation { Default, UpsideDown, RotatedRight, RotatedLeft, Other };

// The orientation of a stage orientation name ("default", "upsideDown", "rotatedRight",
// "rotatedLeft"); any other name is Other.
StageOrientation stageOrientationOf(std::string_view name);

// An accelerometer: its readings are given in the device's axes and kept in the stage's, so that
// x runs to the right of the stage and y up it however the device is turned.
class AccelerometerSensor : public DeviceSensor {
public:
    void setOrientation(StageOrientation orientation) { m_orientation = orientation; }
    StageOrientation orientation() const { return m_orientation; }
    // A reading (timestamp, x, y, z in g along the device's axes), kept turned to the stage.
    void takeReading(const SensorReading& reading);

private:
    StageOrientation m_orientation { StageOrientation::Default };
};

// The device's sensors, installed once for the process by the host. Without an installation
// the device has none: every kind is unsupported and its script objects stay muted.
class DeviceSensors {
public:
    static void install(DeviceSensors* sensors);
    static DeviceSensors* installed();

    virtual ~DeviceSensors() = default;
    virtual bool isSupported(SensorKind kind) const = 0;
    // The sensor of the kind, alive as long as the installation; null when the device has none.
    virtual DeviceSensor* sensor(SensorKind kind) = 0;
};

// The least interval in milliseconds a script object may ask its sensor for.
inline constexpr double kMinimumSensorInterval = 15;

} // namespace player
