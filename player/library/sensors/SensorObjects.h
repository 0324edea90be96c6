#pragma once

#include "player/core/DeviceSensors.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {
class String;
}

namespace player {

class PlayerAvmCore;
class SensorObject;

// The class object of a sensor class: it knows the objects whose update listeners wait for
// readings, and polls their sensors for them in the player's idle step.
class SensorClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    // The collector may finalise the class before its objects: they forget it.
    ~SensorClass() override;

    // Each object with update listeners whose interval has passed since it last polled
    // (platform milliseconds) reads its sensor.
    void serviceSensors(int32_t now);
    void startPolling(SensorObject* object);
    void stopPolling(SensorObject* object);
    bool isPolling(const SensorObject* object) const;

private:
    // Objects with update listeners: the event system keeps them alive while they have
    // listeners, and each leaves the list before it goes.
    std::vector<SensorObject*> m_polling;
};

class AccelerometerClass final : public SensorClass {
public:
    using SensorClass::SensorClass;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    bool get_isSupported();
};

class DeviceRotationClass final : public SensorClass {
public:
    using SensorClass::SensorClass;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    bool get_isSupported();
};

class GeolocationClass final : public SensorClass {
public:
    using SensorClass::SensorClass;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    bool get_isSupported();
    // The location permission: "unknown", "granted", "onlyWhenInUse" or "denied".
    pondrak::String* get_permissionStatus();

    void setPermissionErrorClass(pondrak::ClassClosure* errorClass) { m_permissionErrorClass = errorClass; }
    pondrak::ClassClosure* permissionErrorClass() const { return m_permissionErrorClass; }

private:
    // Made with the library block, which keeps it as long as this class.
    pondrak::ClassClosure* m_permissionErrorClass { nullptr };
};

// The native half shared by Accelerometer, Geolocation and DeviceRotation. An object asks for
// its sensor when a listener is added or a native needs it, listens to the sensor while it has
// "status" or "update" listeners, and polls the sensor's latest reading at its own interval
// while it has "update" listeners, dispatching an update only for a reading newer than the last
// it delivered. Delivered timestamps are rebased onto the player's clock: the first reading
// carries the clock at delivery, later ones that clock plus the readings' distance.
class SensorObject : public pondrak::PlainObject, private SensorListener {
public:
    static constexpr double kDefaultInterval = 100;

    SensorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype, SensorKind kind);
    ~SensorObject() override;

    // Run by the constructor: the class that polls this object, and SecurityError 3205 outside
    // application and runtime content.
    void prepare(SensorClass* cls);

    // What the three classes' muted and setRequestedUpdateInterval natives do. Reading muted
    // asks for the sensor without listening to it; without a sensor the object is muted.
    bool isMuted();
    // ArgumentError 1508 naming "interval" for a negative interval; whole milliseconds, at least
    // the minimum sensor interval.
    void requestInterval(double interval);

    // The event system's notices of a listener added to or removed from this object.
    void listenerAdded(pondrak::String* type);
    void listenerRemoved(pondrak::String* type);
    // One firing of the object's timer.
    void tick();

    double requestedInterval() const override { return m_requestedInterval; }
    int32_t lastPoll() const { return m_lastPoll; }
    void setLastPoll(int32_t now) { m_lastPoll = now; }
    void forgetClass() { m_class = nullptr; }
    PlayerAvmCore* playerCore() const;

protected:
    DeviceSensor* fetchSensor();
    // A new update event of the reading (with its timestamp rebased); null when the object's
    // toplevel has no such class.
    virtual pondrak::ScriptObject* makeUpdateEvent(const SensorReading& reading) = 0;
    virtual const char* statusCodeName(bool muted) const = 0;
    // Leaves the sensor wholly; the object may ask for it again later.
    void unsubscribe();

    SensorKind m_kind;
    // The sensor, once asked for (sensors live as long as the process's installation).
    DeviceSensor* m_sensor { nullptr };
    SensorClass* m_class { nullptr };
    // Listening to the sensor (at most once, however many kinds of listener led to it).
    bool m_subscribed { false };

private:
    void sensorMuteChanged(bool muted) override;
    bool isSensorMuted(const DeviceSensor& sensor) const;
    void startTimer();
    void stopTimer();

    double m_baseTime { 0 };
    double m_requestedInterval { kDefaultInterval };
    double m_firstRawTime { 0 };
    double m_lastRawTime { 0 };
    int32_t m_statusListeners { 0 };
    int32_t m_updateListeners { 0 };
    int32_t m_lastPoll { 0 };
    bool m_firstSample { true };
};

class AccelerometerObject final : public SensorObject {
public:
    AccelerometerObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Natives.
    bool get_muted();
    void setRequestedUpdateInterval(double interval);

private:
    pondrak::ScriptObject* makeUpdateEvent(const SensorReading& reading) override;
    const char* statusCodeName(bool muted) const override;
};

class DeviceRotationObject final : public SensorObject {
public:
    DeviceRotationObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Natives.
    bool get_muted();
    void setRequestedUpdateInterval(double interval);

private:
    pondrak::ScriptObject* makeUpdateEvent(const SensorReading& reading) override;
    const char* statusCodeName(bool muted) const override;
};

// Geolocation adds the location permission: the options and the interval need it granted
// (PermissionError 3800 naming "Geolocation" otherwise), and requestPermission asks the host,
// whose answer reaches the object as a "permissionStatus" event.
class GeolocationObject final : public SensorObject {
public:
    GeolocationObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Natives.
    bool get_muted();
    void setRequestedUpdateInterval(double interval);
    void requestPermission();
    bool get_locationAlwaysUsePermission();
    void set_locationAlwaysUsePermission(bool value);
    bool get_pausesLocationUpdatesAutomatically();
    void set_pausesLocationUpdatesAutomatically(bool value);
    pondrak::String* get_desiredAccuracy();
    void set_desiredAccuracy(pondrak::String* value);

private:
    pondrak::ScriptObject* makeUpdateEvent(const SensorReading& reading) override;
    const char* statusCodeName(bool muted) const override;
    void checkPermission();
    void dispatchPermissionStatus(const std::string& status);

    bool m_locationAlwaysUsePermission { false };
    bool m_pausesLocationUpdatesAutomatically { true };
    int32_t m_desiredAccuracy { 1 };
    bool m_permissionRequested { false };
};

// The accuracy names in code order ("locationAccuracyBestForNavigation" is 0); a name outside
// them is the best accuracy, code 1.
int32_t locationAccuracyCode(const std::u16string& name);
const char* locationAccuracyName(int32_t code);

} // namespace player
