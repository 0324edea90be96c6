/*
 * Feeds device sensor readings to script objects as events and keeps geolocation behind its
 * permission. Adding an "update" listener joins the object to its device sensor and to the polling
 * list of its class; from then on serviceSensors calls tick when the interval has passed, and tick
 * turns a newer reading into an event through the subclass's makeUpdateEvent. Mute changes take
 * another path, from the sensor straight to a "status" event. The listener counts decide when
 * polling stops and when the sensor is left. An object has to be given its class by prepare before
 * it can be polled.
 */
#include "player/library/sensors/SensorObjects.h"

#include "api/display/EventSystem.h"
#include "player/core/DevicePermissions.h"
#include "player/globals/CTGlobals.h"
#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/MediaOperation.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace player {

using pondrak::Atom;

namespace {

// The position of a name is its accuracy code, so the order must stay as it is: both lookups below
// and kBestAccuracy index into this table.
constexpr const char* kAccuracyNames[] = { "locationAccuracyBestForNavigation", "locationAccuracyBest",
    "locationAccuracyNearestTenMeters", "locationAccuracyHundredMeters", "locationAccuracyKilometer",
    "locationAccuracyThreeKilometers" };
constexpr int32_t kBestAccuracy = 1;
// A configuration byte that no configuration file set.
constexpr uint8_t kNotConfigured = 255;
// Content of API level 68 and below may always use the location; level 69 asks for it.
constexpr int32_t kAlwaysUsePermissionLevel = 69;

// Without an installed set of sensors every kind counts as unsupported.
bool isSupportedKind(SensorKind kind)
{
    DeviceSensors* sensors = DeviceSensors::installed();
    return sensors && sensors->isSupported(kind);
}

// Gives "unknown" when no permission service is installed, which checkPermission refuses just like
// "denied".
std::string locationStatus()
{
    DevicePermissions* permissions = DevicePermissions::installed();
    return permissions ? permissions->status(DevicePermissions::Location) : "unknown";
}

// A new event of the class with the type, not bubbling nor cancelable, and further arguments.
pondrak::ScriptObject* sensorEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, api::display::ApiClass eventClass,
    const char* type, std::initializer_list<Atom> values)
{
    // The class is looked up for the target object; when there is none the result is null, and
    // callers must then dispatch nothing.
    pondrak::ClassClosure* cls = core.events().apiClassFor(eventClass, target);
    if (!cls)
        return nullptr;
    // Slot 0 is the receiver, which argc does not count, so argc starts at 3 for type and two
    // flags. Two further values land in slots 4 and 5 and leave argc at 5. The array has room for
    // twelve values; the longest list here, geolocation's, has eight.
    Atom argv[16] = { pondrak::nullObjectAtom, core.internStringLatin1(type)->toAtom(), pondrak::falseAtom, pondrak::falseAtom };
    int32_t argc = 3;
    for (Atom value : values)
        argv[++argc] = value;
    return api::display::objectOfAtom(cls->construct(argc, argv));
}

} // namespace

// --- The classes

SensorClass::~SensorClass()
{
    // The listed objects hold a plain pointer to this class, which their own destructors would
    // otherwise use in stopTimer.
    for (SensorObject* object : m_polling)
        object->forgetClass();
}

void SensorClass::serviceSensors(int32_t now)
{
    // A listener may remove objects while it hears of a reading: walk a copy.
    std::vector<SensorObject*> polling = m_polling;
    for (SensorObject* object : polling) {
        // The list is asked again before the object is touched, because a listener called earlier
        // in this pass may have taken it off and the copied pointer may no longer be good. With an
        // interval of 100 and a last poll at 1000, 1099 is too early and 1100 polls.
        if (!isPolling(object) || double(now) - double(object->lastPoll()) < object->requestedInterval())
            continue;
        // Set before tick, so that a listener which restarts the timer from inside the event keeps
        // its own start time. The next interval counts from this actual poll: one due at 1100 but
        // served at 1130 is followed by one at 1230, with no catching up.
        object->setLastPoll(now);
        object->tick();
    }
}

void SensorClass::startPolling(SensorObject* object)
{
    // An object is listed at most once, however often its timer is started.
    if (!isPolling(object))
        m_polling.push_back(object);
}

void SensorClass::stopPolling(SensorObject* object)
{
    // Removing an object that is not listed does nothing, so stopTimer can be called without
    // asking first.
    std::erase(m_polling, object);
}

bool SensorClass::isPolling(const SensorObject* object) const
{
    return std::find(m_polling.begin(), m_polling.end(), object) != m_polling.end();
}

pondrak::ClassClosure* AccelerometerClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<AccelerometerClass, AccelerometerObject>(cvtable);
}

bool AccelerometerClass::get_isSupported()
{
    return isSupportedKind(SensorKind::Accelerometer);
}

pondrak::ClassClosure* DeviceRotationClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<DeviceRotationClass, DeviceRotationObject>(cvtable);
}

bool DeviceRotationClass::get_isSupported()
{
    return isSupportedKind(SensorKind::DeviceRotation);
}

pondrak::ClassClosure* GeolocationClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<GeolocationClass, GeolocationObject>(cvtable);
}

bool GeolocationClass::get_isSupported()
{
    return isSupportedKind(SensorKind::Geolocation);
}

pondrak::String* GeolocationClass::get_permissionStatus()
{
    std::string status = locationStatus();
    // Scripts see only the four documented words; another answer from the host is folded into
    // "unknown".
    if (status != "granted" && status != "onlyWhenInUse" && status != "denied")
        status = "unknown";
    return core()->internStringLatin1(status.c_str());
}

// --- The shared object

SensorObject::SensorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype, SensorKind kind)
    : PlainObject(traits, prototype)
    , m_kind(kind)
{
}

SensorObject::~SensorObject()
{
    // The class's list holds a plain pointer to this object, so it must be off the list, and off
    // the sensor, before its memory goes.
    stopTimer();
    unsubscribe();
}

PlayerAvmCore* SensorObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

void SensorObject::prepare(SensorClass* cls)
{
    // startTimer skips an object whose class is null, so this must be set before listeners can
    // lead to polling.
    m_class = cls;
    checkApplicationSandbox(*playerCore());
}

DeviceSensor* SensorObject::fetchSensor()
{
    // Only a sensor that was found is remembered. A null result is asked for again on the next
    // call, so sensors installed later are still picked up.
    if (!m_sensor) {
        if (DeviceSensors* sensors = DeviceSensors::installed())
            m_sensor = sensors->sensor(m_kind);
    }
    return m_sensor;
}

void SensorObject::unsubscribe()
{
    // The flag makes a second call harmless. The sensor pointer is kept, so isMuted still works
    // and a later listener can join again.
    if (m_subscribed && m_sensor)
        m_sensor->removeListener(this);
    m_subscribed = false;
}

bool SensorObject::isMuted()
{
    DeviceSensor* sensor = fetchSensor();
    return !sensor || isSensorMuted(*sensor);
}

bool SensorObject::isSensorMuted(const DeviceSensor& sensor) const
{
    // The configuration's "MuteAccelerometer", when present, decides for the accelerometer
    // whatever the device says.
    if (m_kind == SensorKind::Accelerometer) {
        // 0 means unmuted and 255 leaves the choice to the sensor; another value, such as 1, mutes
        // the object even while the sensor itself is not muted.
        uint8_t configured = playerCore()->corePlayer().globals().configuration().muteAccelerometer;
        if (configured != kNotConfigured)
            return configured != 0;
    }
    return sensor.isMuted();
}

void SensorObject::requestInterval(double interval)
{
    // NaN needs its own test because it compares false with 0.
    if (interval < 0 || std::isnan(interval))
        playerCore()->throwFormattedError(pondrak::BuiltinClassId::ArgumentError, pondrak::kInvalidArgumentError,
            { playerCore()->internStringLatin1("interval") });
    // Whole milliseconds, the fraction dropped, within what an unsigned 32-bit count holds.
    double whole = std::floor(std::min(interval, 4294967295.0));
    // 250.7 becomes 250 and infinity becomes 4294967295; whatever falls below the minimum, 0
    // included, is raised to it.
    m_requestedInterval = std::max(whole, kMinimumSensorInterval);
    // Restarting also resets the last poll time, so the new interval counts from now and not from
    // the previous reading.
    stopTimer();
    if (m_updateListeners != 0)
        startTimer();
    // Told last, once requestedInterval() already returns the new value. An object that is not
    // subscribed has no say in the sensor's interval.
    if (m_sensor && m_subscribed)
        m_sensor->updateInterval();
}

void SensorObject::listenerAdded(pondrak::String* type)
{
    // Must be worked out before the count is raised below, or the first update listener would not
    // be recognised and the timer would never start.
    bool firstUpdate = type->equalsLatin1("update") && m_updateListeners == 0;
    bool status = type->equalsLatin1("status");
    bool permission = type->equalsLatin1("permissionStatus");
    // Listeners of other event types neither fetch the sensor nor change the counts.
    if (!firstUpdate && !status && !permission && !type->equalsLatin1("update"))
        return;
    if (DeviceSensor* sensor = fetchSensor()) {
        // One listing per object: a permission listener first and an update listener later
        // leave the object listed once, now wanting readings.
        sensor->addListener(this, !permission);
        m_subscribed = true;
    }
    // The counts rise even when no sensor was found; tick then returns early for as long as the
    // pointer is null.
    if (status)
        ++m_statusListeners;
    else if (!permission)
        ++m_updateListeners;
    // Only the first update listener starts the timer, so a second one does not push back a poll
    // that is nearly due.
    if (firstUpdate)
        startTimer();
}

void SensorObject::listenerRemoved(pondrak::String* type)
{
    bool status = type->equalsLatin1("status");
    bool update = type->equalsLatin1("update");
    // The counts stop at zero, so a surplus removal cannot make them negative and spoil the later
    // tests against 0.
    if (status && m_statusListeners > 0)
        --m_statusListeners;
    if (update && m_updateListeners > 0) {
        --m_updateListeners;
        if (m_updateListeners == 0)
            stopTimer();
    }
    // Both counts must be zero: a status listener still needs the sensor's mute changes after the
    // last update listener has gone.
    if ((status || update) && m_statusListeners == 0 && m_updateListeners == 0)
        unsubscribe();
}

void SensorObject::startTimer()
{
    // Starting counts as a poll, so the first reading is taken a full interval after the listener
    // was added.
    m_lastPoll = playerCore()->corePlayer().getTimer();
    if (m_class)
        m_class->startPolling(this);
}

void SensorObject::stopTimer()
{
    if (m_class)
        m_class->stopPolling(this);
}

void SensorObject::tick()
{
    // A muted sensor is skipped without touching the last raw time, so its latest reading can
    // still be delivered after unmuting if it is newer.
    if (!m_sensor || m_updateListeners == 0 || isSensorMuted(*m_sensor))
        return;
    SensorReading reading = m_sensor->reading();
    double raw = reading.timestamp();
    // A NaN timestamp (nothing read yet, or a failure) is never newer.
    if (!(raw > m_lastRawTime))
        return;
    // Recorded before the event is made: a reading for which makeUpdateEvent returns null is used
    // up as well and is not tried again.
    m_lastRawTime = raw;
    // The base is taken once in the object's life, and stopping or restarting the timer does not
    // reset it. If the first raw time is 5000 while the player's clock shows 200, that event
    // carries 200, and a reading at 5100 carries 300.
    if (m_firstSample) {
        m_firstSample = false;
        // The cast reads the 32-bit timer as unsigned, so a count that has gone past the signed
        // range stays positive.
        m_baseTime = double(uint32_t(playerCore()->corePlayer().getTimer()));
        m_firstRawTime = raw;
    }
    reading.values[0] = m_baseTime + (raw - m_firstRawTime);
    PlayerAvmCore& core = *playerCore();
    core.runNative([&] {
        if (pondrak::ScriptObject* event = makeUpdateEvent(reading))
            core.events().dispatchEvent(this, event);
    });
}

void SensorObject::sensorMuteChanged(bool muted)
{
    PlayerAvmCore& core = *playerCore();
    core.runNative([&] {
        // The code name differs by class, through statusCodeName; the second value is the fixed
        // text "status".
        pondrak::ScriptObject* event = sensorEvent(core, this, api::display::ApiClass::StatusEvent, "status",
            { core.internStringLatin1(statusCodeName(muted))->toAtom(), core.internStringLatin1("status")->toAtom() });
        if (event)
            core.events().dispatchEvent(this, event);
    });
}

// --- Accelerometer and device rotation

AccelerometerObject::AccelerometerObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : SensorObject(traits, prototype, SensorKind::Accelerometer)
{
}

bool AccelerometerObject::get_muted()
{
    return isMuted();
}

void AccelerometerObject::setRequestedUpdateInterval(double interval)
{
    requestInterval(interval);
}

pondrak::ScriptObject* AccelerometerObject::makeUpdateEvent(const SensorReading& reading)
{
    // The reading is already in the event's order, timestamp first and then the three axes, so it
    // is passed on unchanged.
    PlayerAvmCore& core = *playerCore();
    return sensorEvent(core, this, api::display::ApiClass::AccelerometerEvent, "update",
        { core.doubleToAtom(reading.values[0]), core.doubleToAtom(reading.values[1]),
            core.doubleToAtom(reading.values[2]), core.doubleToAtom(reading.values[3]) });
}

const char* AccelerometerObject::statusCodeName(bool muted) const
{
    return muted ? "Accelerometer.Muted" : "Accelerometer.Unmuted";
}

DeviceRotationObject::DeviceRotationObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : SensorObject(traits, prototype, SensorKind::DeviceRotation)
{
}

bool DeviceRotationObject::get_muted()
{
    return isMuted();
}

void DeviceRotationObject::setRequestedUpdateInterval(double interval)
{
    requestInterval(interval);
}

pondrak::ScriptObject* DeviceRotationObject::makeUpdateEvent(const SensorReading& reading)
{
    // A quaternion of zeros, or one with a component of exactly 1 or -1, is what the motion
    // source gives before it has a real attitude: no event for it.
    bool allZero = true;
    // The quaternion sits in values 4 to 7. The comparison is exact: (0, 0, 0, 1) is dropped,
    // while a component of 0.9999 passes.
    for (size_t i = 4; i < 8; ++i) {
        double component = reading.values[i];
        if (component == 1.0 || component == -1.0)
            return nullptr;
        allZero = allZero && component == 0.0;
    }
    if (allZero)
        return nullptr;
    PlayerAvmCore& core = *playerCore();
    // The array starts empty and is filled at 0 to 3 from values 4 to 7, a new one for each event,
    // so scripts that keep or change it do not affect later events.
    pondrak::ArrayObject* quaternion = pondrak::ArrayObject::create(
        core.toplevel()->builtinClass(pondrak::BuiltinClassId::Array), 0);
    for (int32_t i = 0; i < 4; ++i)
        quaternion->insertAt(i, core.doubleToAtom(reading.values[size_t(4 + i)]));
    // The reading holds timestamp, pitch, yaw, roll; the event's constructor takes timestamp,
    // roll, pitch, yaw.
    return sensorEvent(core, this, api::display::ApiClass::DeviceRotationEvent, "update",
        { core.doubleToAtom(reading.values[0]), core.doubleToAtom(reading.values[3]),
            core.doubleToAtom(reading.values[1]), core.doubleToAtom(reading.values[2]), quaternion->toAtom() });
}

const char* DeviceRotationObject::statusCodeName(bool muted) const
{
    return muted ? "DeviceRotation.Muted" : "DeviceRotation.Unmuted";
}

// --- Geolocation

int32_t locationAccuracyCode(const std::u16string& name)
{
    // The whole name must match, case included: "locationAccuracyKilometer" gives 4, while an
    // empty or misspelt name falls through to 1.
    for (int32_t code = 0; code < int32_t(std::size(kAccuracyNames)); ++code) {
        std::string_view text = kAccuracyNames[code];
        if (name == std::u16string(text.begin(), text.end()))
            return code;
    }
    return kBestAccuracy;
}

const char* locationAccuracyName(int32_t code)
{
    // A code outside the table, such as -1 or 6, gives the name at index 1 and never reads past
    // the array.
    return code >= 0 && code < int32_t(std::size(kAccuracyNames)) ? kAccuracyNames[code] : kAccuracyNames[kBestAccuracy];
}

GeolocationObject::GeolocationObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : SensorObject(traits, prototype, SensorKind::Geolocation)
{
}

bool GeolocationObject::get_muted()
{
    return isMuted();
}

// Throws unless the status is one of the two granting ones. Callers run it before they read or
// change anything, so a refused call leaves the object as it was.
void GeolocationObject::checkPermission()
{
    std::string status = locationStatus();
    if (status == "granted" || status == "onlyWhenInUse")
        return;
    auto* cls = static_cast<GeolocationClass*>(m_class);
    throwPermissionError(*playerCore(), cls ? cls->permissionErrorClass() : nullptr, "Geolocation");
}

void GeolocationObject::setRequestedUpdateInterval(double interval)
{
    // Comes first, so without permission even an invalid interval is reported as a permission
    // error.
    checkPermission();
    requestInterval(interval);
}

// The host's answer arrives as a "permissionStatus" event when it changes what was known;
// an answer already decided dispatches nothing.
void GeolocationObject::requestPermission()
{
    // Lets one changed answer through: if two requests are pending and both answers differ from
    // the earlier status, the first clears the flag and the second dispatches nothing.
    m_permissionRequested = true;
    if (playerCore()->corePlayer().apiLevel() < kAlwaysUsePermissionLevel)
        m_locationAlwaysUsePermission = true;
    DevicePermissions* permissions = DevicePermissions::installed();
    if (!permissions)
        return;
    // Has to be read before the request is made, since the host may answer at once and the change
    // could no longer be seen.
    std::string before = permissions->status(DevicePermissions::Location);
    // The operation keeps the object alive until the host answers, which may be at once or
    // later; the answer is dispatched from the player's messages either way.
    auto* operation = new MediaOperation<GeolocationObject>(*this);
    // The callback carries the registry and the id, not a pointer to this object; postResult hands
    // the object back when the answer is delivered.
    foundation::ASyncManager* registry = operation->registry();
    int64_t id = operation->id();
    permissions->request(DevicePermissions::Location, [registry, id, before](const std::string& status) {
        MediaOperation<GeolocationObject>::postResult(registry, id, [status, before](GeolocationObject& object) {
            if (status == before || !object.m_permissionRequested)
                return;
            object.m_permissionRequested = false;
            object.dispatchPermissionStatus(status);
        });
    });
}

void GeolocationObject::dispatchPermissionStatus(const std::string& status)
{
    PlayerAvmCore& core = *playerCore();
    core.runNative([&] {
        pondrak::ScriptObject* event = sensorEvent(core, this, api::display::ApiClass::PermissionEvent, "permissionStatus",
            { core.internStringLatin1(status.c_str())->toAtom() });
        if (event)
            core.events().dispatchEvent(this, event);
    });
}

bool GeolocationObject::get_locationAlwaysUsePermission()
{
    // Unlike the other two options, this one can be read and set without the location permission.
    return playerCore()->corePlayer().apiLevel() < kAlwaysUsePermissionLevel || m_locationAlwaysUsePermission;
}

void GeolocationObject::set_locationAlwaysUsePermission(bool value)
{
    // At level 68 setting false still stores true; from level 69 on the value is stored as given.
    m_locationAlwaysUsePermission = playerCore()->corePlayer().apiLevel() < kAlwaysUsePermissionLevel || value;
}

bool GeolocationObject::get_pausesLocationUpdatesAutomatically()
{
    // Even reading the option throws without permission.
    checkPermission();
    return m_pausesLocationUpdatesAutomatically;
}

void GeolocationObject::set_pausesLocationUpdatesAutomatically(bool value)
{
    checkPermission();
    m_pausesLocationUpdatesAutomatically = value;
}

pondrak::String* GeolocationObject::get_desiredAccuracy()
{
    checkPermission();
    return core()->internStringLatin1(locationAccuracyName(m_desiredAccuracy));
}

void GeolocationObject::set_desiredAccuracy(pondrak::String* value)
{
    checkPermission();
    std::u16string name;
    if (value) {
        for (int32_t i = 0; i < value->length(); ++i)
            name.push_back(char16_t(value->charAt(i)));
    }
    // Null and unknown names both become code 1, so they read back as "locationAccuracyBest".
    m_desiredAccuracy = value ? locationAccuracyCode(name) : kBestAccuracy;
    // The sensor is fetched if need be, so the accuracy can reach it before a listener has been
    // added.
    if (DeviceSensor* sensor = fetchSensor())
        sensor->setDesiredAccuracy(m_desiredAccuracy);
}

pondrak::ScriptObject* GeolocationObject::makeUpdateEvent(const SensorReading& reading)
{
    PlayerAvmCore& core = *playerCore();
    // The reading holds the timestamp first; the event takes it last.
    return sensorEvent(core, this, api::display::ApiClass::GeolocationEvent, "update",
        { core.doubleToAtom(reading.values[1]), core.doubleToAtom(reading.values[2]),
            core.doubleToAtom(reading.values[3]), core.doubleToAtom(reading.values[4]),
            core.doubleToAtom(reading.values[5]), core.doubleToAtom(reading.values[6]),
            core.doubleToAtom(reading.values[7]), core.doubleToAtom(reading.values[0]) });
}

const char* GeolocationObject::statusCodeName(bool muted) const
{
    return muted ? "Geolocation.Muted" : "Geolocation.Unmuted";
}

} // namespace player
