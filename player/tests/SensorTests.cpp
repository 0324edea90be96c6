// Accelerometer, Geolocation and DeviceRotation: the answers of a desktop without sensors, and,
// over sensors the test feeds on the player's manual clock, the listening rules, the interval
// floor, the rebasing of timestamps, muting and the location permission.

#include "gc/GCRootedMember.h"
#include "player/core/DevicePermissions.h"
#include "player/core/DeviceSensors.h"
#include "platform/sensors/tests/SensorServicesStandIn.h"
#include "player/library/sensors/DesktopSensors.h"
#include "player/library/sensors/SensorObjects.h"
#include "player/tests/ScriptNetworkTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// A sensor the test feeds, counting what the hardware was asked to do.
class FedSensor final : public DeviceSensor {
public:
    bool isMuted() const override { return muted; }
    void feed(std::vector<double> values)
    {
        SensorReading reading;
        std::copy(values.begin(), values.end(), reading.values.begin());
        setReading(reading);
    }
    void mute(bool on)
    {
        muted = on;
        reportMuted(on, false);
    }
    bool muted { false };
    int starts { 0 };
    int stops { 0 };
    double applied { -1 };

protected:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void applyInterval(double interval) override { applied = interval; }
};

// An accelerometer the test feeds in the device's axes.
class FedAccelerometer final : public AccelerometerSensor {
public:
    bool isMuted() const override { return false; }
};

// The orientation service's names as one g of gravity along the device's axes; anything it
// cannot tell is no reading.
TEST(DesktopSensorReadings, OrientationsAreGravityAlongTheDevicesAxes)
{
    const struct {
        const char* orientation;
        double x, y;
    } cases[] = { { "normal", 0, 1 }, { "bottom-up", 0, -1 }, { "left-up", -1, 0 }, { "right-up", 1, 0 } };
    for (const auto& c : cases) {
        SensorReading reading = gravityReading(c.orientation, 250);
        EXPECT_EQ(reading.values[0], 250) << c.orientation;
        EXPECT_EQ(reading.values[1], c.x) << c.orientation;
        EXPECT_EQ(reading.values[2], c.y) << c.orientation;
        EXPECT_EQ(reading.values[3], 0) << c.orientation;
    }
    for (const char* unknown : { "undefined", "face-up", "" })
        EXPECT_TRUE(std::isnan(gravityReading(unknown, 250).timestamp())) << unknown;
}

// Readings in the device's axes are kept in the stage's: turned half round upside down, a
// quarter either way when the stage is rotated, and left as they are in the default or an
// unknown orientation; z and the timestamp are never changed.
TEST(AccelerometerAxes, ReadingsFollowTheStageOrientation)
{
    const struct {
        const char* orientation;
        double x, y;
    } cases[] = {
        { "default", -0.1, -0.2 },
        { "upsideDown", 0.1, 0.2 },
        { "rotatedRight", 0.2, -0.1 },
        { "rotatedLeft", -0.2, 0.1 },
        { "unknown", -0.1, -0.2 },
    };
    for (const auto& c : cases) {
        FedAccelerometer sensor;
        sensor.setOrientation(stageOrientationOf(c.orientation));
        SensorReading reading;
        reading.values[0] = 250;
        reading.values[1] = -0.1;
        reading.values[2] = -0.2;
        reading.values[3] = -0.3;
        sensor.takeReading(reading);
        EXPECT_EQ(sensor.reading().values[0], 250) << c.orientation;
        EXPECT_EQ(sensor.reading().values[1], c.x) << c.orientation;
        EXPECT_EQ(sensor.reading().values[2], c.y) << c.orientation;
        EXPECT_EQ(sensor.reading().values[3], -0.3) << c.orientation;
        EXPECT_TRUE(std::isnan(sensor.reading().values[4])) << c.orientation;
    }
}

class FedSensors final : public DeviceSensors {
public:
    bool isSupported(SensorKind) const override { return true; }
    DeviceSensor* sensor(SensorKind kind) override { return &sensors[size_t(kind)]; }
    FedSensor& of(SensorKind kind) { return sensors[size_t(kind)]; }
    FedSensor sensors[3];
};

class LocationPermission final : public DevicePermissions {
public:
    std::string status(int kind) override { return kind == Location ? answer : "unknown"; }
    void request(int kind, std::function<void(const std::string&)> done) override
    {
        ++requests;
        if (kind == Location) {
            answer = next;
            done(answer);
        }
    }
    std::string answer { "unknown" };
    std::string next { "granted" };
    int requests { 0 };
};

class SensorObjects : public ScriptNetworkTest {
protected:
    explicit SensorObjects(const char* url = "app:/sensors.zkt")
        : ScriptNetworkTest(url)
    {
    }
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        DeviceSensors::install(&sensors);
        DevicePermissions::install(&permissions);
    }
    void TearDown() override
    {
        kept.clear();
        ScriptNetworkTest::TearDown();
        DeviceSensors::install(nullptr);
        DevicePermissions::install(nullptr);
    }
    // A new sensor object of the class, kept across script entries; 0 or the error number.
    int32_t make(ApiClass kind, pondrak::ScriptObject** made)
    {
        kept.push_back(std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc()));
        grumel::GCRootedMember<pondrak::ScriptObject>& member = *kept.back();
        int32_t error = errorOf([&] {
            pondrak::ClassClosure* cls = core->events().apiClass(kind);
            Atom argv[] = { cls->toAtom() };
            member = api::display::objectOfAtom(cls->construct(0, argv));
        });
        *made = member.get();
        return error;
    }
    pondrak::ScriptObject* make(ApiClass kind)
    {
        pondrak::ScriptObject* made = nullptr;
        EXPECT_EQ(make(kind, &made), 0) << lastMessage;
        return made;
    }
    void listen(pondrak::ScriptObject* object, const char* type)
    {
        scripts.listen(core, object, type, "onDescribedEvent");
    }
    void unlisten(pondrak::ScriptObject* object, const char* type)
    {
        pondrak::embed::Report report = core->runNative([&] {
            core->events().removeListener(object, text(type), scripts.function(core, "onDescribedEvent"), false);
        });
        EXPECT_TRUE(report.completed()) << report.message;
    }
    Atom read(Atom object, const char* name)
    {
        Atom value = pondrak::undefinedAtom;
        EXPECT_EQ(errorOf([&] { value = core->toplevel()->getPublicProperty(object, text(name)); }), 0) << name << lastMessage;
        return value;
    }
    std::string readText(Atom object, const char* name) { return PlayerAvmCore::utf8(core->atomToString(read(object, name))); }
    int32_t call(pondrak::ScriptObject* object, const char* method, std::vector<Atom> arguments = {})
    {
        return errorOf([&] {
            arguments.insert(arguments.begin(), object->toAtom());
            core->toplevel()->callFunction(core->toplevel()->getPublicProperty(object->toAtom(), text(method)),
                int32_t(arguments.size() - 1), arguments.data());
        });
    }
    int32_t assign(pondrak::ScriptObject* object, const char* name, Atom value)
    {
        return errorOf([&] { core->toplevel()->setPublicProperty(object->toAtom(), text(name), value); });
    }
    // One idle step of the sensor objects at the platform time.
    void poll(int32_t time)
    {
        platform.setTime(time);
        static_cast<ScriptCoreHooks*>(core)->serviceSensors();
    }
    std::vector<std::string> takeTrace() { return std::exchange(platform.traceLines, {}); }

    FedSensors sensors;
    LocationPermission permissions;
    std::vector<std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>>> kept;
};

class RemoteSensorObjects : public SensorObjects {
protected:
    RemoteSensorObjects()
        : SensorObjects("http://sensors.example/movie.zkt")
    {
    }
};

// A desktop without sensors: none is supported, every object is muted, listeners are kept but
// hear nothing, and the location permission is unknown.
TEST_F(SensorObjects, ADesktopWithoutSensorsAnswersUnsupportedAndMuted)
{
    DeviceSensors::install(nullptr);
    for (ApiClass kind : { ApiClass::Accelerometer, ApiClass::Geolocation, ApiClass::DeviceRotation }) {
        EXPECT_EQ(read(core->events().apiClass(kind)->toAtom(), "isSupported"), pondrak::falseAtom) << int(kind);
        pondrak::ScriptObject* object = make(kind);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(read(object->toAtom(), "muted"), pondrak::trueAtom) << int(kind);
        listen(object, "update");
        listen(object, "status");
        poll(9000);
    }
    EXPECT_EQ(readText(core->events().apiClass(ApiClass::Geolocation)->toAtom(), "permissionStatus"), "unknown");
    EXPECT_TRUE(takeTrace().empty());
}

// Only application content may make sensor objects.
TEST_F(RemoteSensorObjects, RemoteContentMayNotMakeSensorObjects)
{
    for (ApiClass kind : { ApiClass::Accelerometer, ApiClass::Geolocation, ApiClass::DeviceRotation }) {
        pondrak::ScriptObject* made = nullptr;
        EXPECT_EQ(make(kind, &made), 3205) << int(kind);
    }
}

// The hardware runs from the first listener that wants readings to the last one's leaving, at
// the least interval asked for: whole milliseconds, at least 15; a negative one is refused.
// Reading muted asks for the sensor without starting it.
TEST_F(SensorObjects, ListenersStartTheSensorAtTheirLeastInterval)
{
    FedSensor& sensor = sensors.of(SensorKind::Accelerometer);
    pondrak::ScriptObject* first = make(ApiClass::Accelerometer);
    pondrak::ScriptObject* second = make(ApiClass::Accelerometer);
    EXPECT_EQ(read(first->toAtom(), "muted"), pondrak::falseAtom);
    EXPECT_EQ(sensor.starts, 0);
    listen(first, "update");
    EXPECT_EQ(sensor.starts, 1);
    EXPECT_EQ(sensor.hardwareInterval(), 100);

    struct Case {
        double asked;
        int32_t error;
        double interval;
    };
    const Case cases[] = { { 5, 0, 15 }, { 20.9, 0, 20 }, { 0, 0, 15 }, { 250, 0, 250 }, { -1, 1508, 250 },
        { NAN, 1508, 250 }, { 1e12, 0, DeviceSensor::kIdleInterval } };
    for (const Case& c : cases) {
        EXPECT_EQ(call(first, "setRequestedUpdateInterval", { core->doubleToAtom(c.asked) }), c.error) << c.asked;
        EXPECT_EQ(sensor.hardwareInterval(), c.interval) << c.asked;
        EXPECT_EQ(sensor.applied, c.interval) << c.asked;
    }
    EXPECT_EQ(call(first, "setRequestedUpdateInterval", { core->doubleToAtom(40) }), 0);
    listen(second, "status");
    EXPECT_EQ(sensor.hardwareInterval(), 40);
    EXPECT_EQ(call(second, "setRequestedUpdateInterval", { core->doubleToAtom(30) }), 0);
    EXPECT_EQ(sensor.hardwareInterval(), 30);
    unlisten(first, "update");
    EXPECT_EQ(sensor.listenerCount(), 1u);
    EXPECT_EQ(sensor.stops, 0);
    unlisten(second, "status");
    EXPECT_EQ(sensor.listenerCount(), 0u);
    EXPECT_EQ(sensor.stops, 1);
    EXPECT_EQ(sensor.hardwareInterval(), DeviceSensor::kIdleInterval);
}

// An object offered to its sensor twice (a permission listener, then an update listener) is
// listed once and leaves wholly; a permission listener alone starts nothing.
TEST_F(SensorObjects, AnObjectOfferedTwiceIsListedOnce)
{
    permissions.answer = "granted";
    FedSensor& sensor = sensors.of(SensorKind::Geolocation);
    pondrak::ScriptObject* location = make(ApiClass::Geolocation);
    listen(location, "permissionStatus");
    EXPECT_EQ(sensor.starts, 0);
    EXPECT_EQ(sensor.listenerCount(), 1u);
    listen(location, "update");
    EXPECT_EQ(sensor.starts, 1);
    EXPECT_EQ(sensor.listenerCount(), 1u);
    unlisten(location, "update");
    EXPECT_EQ(sensor.listenerCount(), 0u);
    EXPECT_EQ(sensor.stops, 1);
}

// On the manual clock: the first update carries the clock at delivery, later ones that clock
// plus the readings' distance; a reading is delivered once, a NaN one never, none while muted,
// and no poll comes before the object's interval has passed. Muting reaches status listeners.
TEST_F(SensorObjects, UpdatesAreRebasedOntoThePlayersClock)
{
    FedSensor& sensor = sensors.of(SensorKind::Accelerometer);
    pondrak::ScriptObject* object = make(ApiClass::Accelerometer);
    poll(5000);
    listen(object, "update");
    scripts.listen(core, object, "status", "onStatusCode");
    poll(5050);
    EXPECT_TRUE(takeTrace().empty());
    sensor.feed({ 1000, 0.1, 0.2, 0.3 });
    poll(5100);
    poll(5150);
    sensor.feed({ 1250, -0.5, 0, 1 });
    poll(5199);
    poll(5200);
    poll(5300);
    sensor.feed({ NAN, 1, 1, 1 });
    poll(5400);
    sensor.feed({ 1400, 1, 1, 1 });
    sensor.mute(true);
    poll(5500);
    sensor.mute(false);
    poll(5600);
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> {
            "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 timestamp=5100 "
            "accelerationX=0.1 accelerationY=0.2 accelerationZ=0.3]",
            "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 timestamp=5350 "
            "accelerationX=-0.5 accelerationY=0 accelerationZ=1]",
            "status Accelerometer.Muted status",
            "status Accelerometer.Unmuted status",
            "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 timestamp=5500 "
            "accelerationX=1 accelerationY=1 accelerationZ=1]" }));
}

// Geolocation's options and interval need the location permission; requestPermission asks the
// host, and a change of the answer reaches the object as "permissionStatus". Unknown accuracy
// names are the best accuracy.
TEST_F(SensorObjects, GeolocationOptionsNeedThePermission)
{
    pondrak::ScriptObject* location = make(ApiClass::Geolocation);
    EXPECT_EQ(assign(location, "desiredAccuracy", text("locationAccuracyKilometer")->toAtom()), 3800);
    EXPECT_NE(lastMessage.find("Geolocation"), std::string::npos) << lastMessage;
    EXPECT_EQ(call(location, "setRequestedUpdateInterval", { core->doubleToAtom(50) }), 3800);
    EXPECT_EQ(assign(location, "pausesLocationUpdatesAutomatically", pondrak::falseAtom), 3800);

    scripts.listen(core, location, "permissionStatus", "onPermissionStatus");
    EXPECT_EQ(call(location, "requestPermission"), 0);
    EXPECT_TRUE(pumpUntil("permissionStatus granted"));
    EXPECT_EQ(permissions.requests, 1);
    EXPECT_EQ(readText(core->events().apiClass(ApiClass::Geolocation)->toAtom(), "permissionStatus"), "granted");

    struct Case {
        const char* set;
        const char* read;
    };
    const Case cases[] = { { "locationAccuracyKilometer", "locationAccuracyKilometer" },
        { "locationAccuracyBestForNavigation", "locationAccuracyBestForNavigation" },
        { "LocationAccuracyKilometer", "locationAccuracyBest" }, { "anywhere", "locationAccuracyBest" } };
    for (const Case& c : cases) {
        EXPECT_EQ(assign(location, "desiredAccuracy", text(c.set)->toAtom()), 0) << lastMessage;
        EXPECT_EQ(readText(location->toAtom(), "desiredAccuracy"), c.read) << c.set;
    }
    EXPECT_EQ(read(location->toAtom(), "pausesLocationUpdatesAutomatically"), pondrak::trueAtom);
    EXPECT_EQ(assign(location, "pausesLocationUpdatesAutomatically", pondrak::falseAtom), 0);
    EXPECT_EQ(read(location->toAtom(), "pausesLocationUpdatesAutomatically"), pondrak::falseAtom);

    // An answer already decided dispatches nothing.
    platform.traceLines.clear();
    EXPECT_EQ(call(location, "requestPermission"), 0);
    player->processASyncMessages(1000);
    EXPECT_FALSE(traced("permissionStatus granted"));
}

// Content of API level 68 and below always reads locationAlwaysUsePermission true.
TEST_F(SensorObjects, OlderContentAlwaysUsesTheLocation)
{
    pondrak::ScriptObject* location = make(ApiClass::Geolocation);
    EXPECT_EQ(read(location->toAtom(), "locationAlwaysUsePermission"), pondrak::falseAtom);
    EXPECT_EQ(assign(location, "locationAlwaysUsePermission", pondrak::trueAtom), 0);
    EXPECT_EQ(read(location->toAtom(), "locationAlwaysUsePermission"), pondrak::trueAtom);
    EXPECT_EQ(assign(location, "locationAlwaysUsePermission", pondrak::falseAtom), 0);
    player->lowerApiLevel(68);
    EXPECT_EQ(read(location->toAtom(), "locationAlwaysUsePermission"), pondrak::trueAtom);
}

// A rotation sample is delivered only with a real attitude: a quaternion of zeros, or one with a
// component of exactly 1 or -1, brings no event.
TEST_F(SensorObjects, RotationSamplesWithoutAnAttitudeBringNoEvent)
{
    FedSensor& sensor = sensors.of(SensorKind::DeviceRotation);
    pondrak::ScriptObject* object = make(ApiClass::DeviceRotation);
    poll(5000);
    listen(object, "update");
    poll(5050);
    takeTrace();
    struct Case {
        double x, y, z, w;
        bool delivered;
    };
    const Case cases[] = {
        { 0.5, 0.5, 0.5, 0.5, true },
        { 0, 0, 0, 0, false },
        { 1, 0, 0, 0, false },
        { 0, -1, 0, 0, false },
        { 0, 0, 0, 1, false },
        { 0.99, 0, 0.1, 0, true },
        { -0.5, 0, 0, 0, true },
    };
    int32_t time = 5100;
    for (const Case& c : cases) {
        sensor.feed({ double(time - 4000), 10, 20, 30, c.x, c.y, c.z, c.w });
        poll(time);
        time += 100;
        std::vector<std::string> heard = takeTrace();
        EXPECT_EQ(heard.size(), c.delivered ? 1u : 0u) << c.x << "," << c.y << "," << c.z << "," << c.w;
        if (c.delivered && heard.size() == 1)
            EXPECT_NE(heard[0].find("DeviceRotationEvent type=\"update\""), std::string::npos) << heard[0];
    }
}

// The source keeps a reading as timestamp, pitch, yaw and roll; the event gets each angle under
// its own name (its constructor takes timestamp, roll, pitch, yaw), the quaternion as w, x, y, z,
// and the timestamp on the player's clock.
TEST_F(SensorObjects, RotationEventsCarryEachAngleUnderItsName)
{
    FedSensor& sensor = sensors.of(SensorKind::DeviceRotation);
    pondrak::ScriptObject* object = make(ApiClass::DeviceRotation);
    poll(5000);
    listen(object, "update");
    poll(5050);
    takeTrace();
    sensor.feed({ 1100, 10, 20, 30, 0.5, 0.25, 0.125, 0.75 });
    poll(5100);
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "[DeviceRotationEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 "
                                    "timestamp=5100 roll=30 pitch=10 yaw=20 quaternion=0.5,0.25,0.125,0.75]" }));
}

// The configuration's "MuteAccelerometer" decides whether accelerometers are muted, whatever the
// device says; other sensors keep the device's answer.
class ConfiguredMuteSensorObjects : public SensorObjects {
protected:
    void SetUp() override
    {
        sandbox.write("pps.cfg", "MuteAccelerometer=1\n");
        SensorObjects::SetUp();
    }
};

TEST_F(ConfiguredMuteSensorObjects, TheConfigurationMutesTheAccelerometer)
{
    ASSERT_EQ(player->globals().configuration().muteAccelerometer, 1);
    pondrak::ScriptObject* accelerometer = make(ApiClass::Accelerometer);
    pondrak::ScriptObject* rotation = make(ApiClass::DeviceRotation);
    EXPECT_EQ(read(accelerometer->toAtom(), "muted"), pondrak::trueAtom);
    EXPECT_EQ(read(rotation->toAtom(), "muted"), pondrak::falseAtom);
    listen(accelerometer, "update");
    sensors.of(SensorKind::Accelerometer).feed({ 1000, 0.1, 0.2, 0.3 });
    poll(5000);
    EXPECT_TRUE(takeTrace().empty());
}

// The desktop's sensors over the stand-in services of a private bus, on the manual clock: the
// installation joins the bus, and each frame's pump takes what the services reported.
class DesktopSensorObjects : public SensorObjects {
protected:
    void SetUp() override
    {
        SensorObjects::SetUp();
        ASSERT_FALSE(standIn.address().empty()) << "the stand-in services did not start";
        DeviceSensors::install(&desktop);
    }
    // Pumps the sensors until the condition holds.
    bool settle(const std::function<bool()>& done)
    {
        return ::platform::sensors::testing::settle([&] { desktop.pump(); }, done);
    }
    std::string state(const char* command) { return standIn.command(command); }

    ::platform::sensors::testing::SensorServicesStandIn standIn;
    DesktopSensors desktop { standIn.address(), "glimt.sensors.test", [this] { return double(platform.time()); } };
};

std::string accelerometerEvent(int timestamp, int x, int y)
{
    return "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 timestamp="
        + std::to_string(timestamp) + " accelerationX=" + std::to_string(x) + " accelerationY=" + std::to_string(y)
        + " accelerationZ=0]";
}

// A bus without the services: neither kind is supported, objects are muted and hear nothing.
TEST_F(DesktopSensorObjects, ABusWithoutTheServicesSupportsNoSensor)
{
    for (ApiClass kind : { ApiClass::Accelerometer, ApiClass::Geolocation, ApiClass::DeviceRotation })
        EXPECT_EQ(read(core->events().apiClass(kind)->toAtom(), "isSupported"), pondrak::falseAtom) << int(kind);
    pondrak::ScriptObject* object = make(ApiClass::Accelerometer);
    EXPECT_EQ(read(object->toAtom(), "muted"), pondrak::trueAtom);
    listen(object, "update");
    desktop.pump();
    poll(9000);
    EXPECT_TRUE(takeTrace().empty());
}

// The accelerometer is claimed while update listeners exist; it is sampled at their interval,
// each sample stamped with the clock, and follows the service's orientation.
TEST_F(DesktopSensorObjects, TheAccelerometerFollowsTheOrientationService)
{
    state("orientation own 1");
    state("orientation set right-up");
    EXPECT_EQ(read(core->events().apiClass(ApiClass::Accelerometer)->toAtom(), "isSupported"), pondrak::trueAtom);
    EXPECT_EQ(read(core->events().apiClass(ApiClass::Geolocation)->toAtom(), "isSupported"), pondrak::falseAtom);
    pondrak::ScriptObject* object = make(ApiClass::Accelerometer);
    EXPECT_EQ(read(object->toAtom(), "muted"), pondrak::falseAtom);
    EXPECT_EQ(state("orientation claims"), "claims 0");

    platform.setTime(2000);
    listen(object, "update");
    EXPECT_EQ(state("orientation claims"), "claims 1");
    poll(2100);
    platform.setTime(2150);
    desktop.pump();
    poll(2200);
    platform.setTime(2180);
    state("orientation set normal");
    ASSERT_TRUE(settle([&] { return desktop.sensor(SensorKind::Accelerometer)->reading().values[2] == 1; }));
    poll(2300);
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { accelerometerEvent(2100, 1, 0), accelerometerEvent(2250, 1, 0),
            accelerometerEvent(2280, 0, 1) }));

    unlisten(object, "update");
    EXPECT_EQ(state("orientation claims"), "claims 0");
    platform.setTime(2500);
    desktop.pump();
    poll(2600);
    EXPECT_TRUE(takeTrace().empty());
}

// The orientation service leaves while claimed: the accelerometer is muted and unsupported;
// when the service comes back it is claimed again and unmuted.
TEST_F(DesktopSensorObjects, AnAccelerometerServiceThatLeavesMutesItsObjects)
{
    state("orientation own 1");
    state("orientation set normal");
    pondrak::ScriptObject* object = make(ApiClass::Accelerometer);
    scripts.listen(core, object, "status", "onStatusCode");
    listen(object, "update");
    state("orientation drop");
    ASSERT_TRUE(settle([&] { return !desktop.isSupported(SensorKind::Accelerometer); }));
    EXPECT_EQ(read(object->toAtom(), "muted"), pondrak::trueAtom);
    poll(5000);
    EXPECT_EQ(takeTrace(), std::vector<std::string> { "status Accelerometer.Muted status" });

    state("orientation own 1");
    ASSERT_TRUE(settle([&] { return desktop.isSupported(SensorKind::Accelerometer); }));
    EXPECT_EQ(state("orientation claims"), "claims 1");
    poll(5100);
    std::vector<std::string> trace = takeTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "status Accelerometer.Unmuted status");
    EXPECT_EQ(trace[1], accelerometerEvent(5100, 0, 1));
}

// The location client starts with the first update listener, named by the application and at
// the accuracy asked for; a fix reaches the script as a GeolocationEvent.
TEST_F(DesktopSensorObjects, LocationFixesReachTheScript)
{
    state("location own");
    permissions.answer = "granted";
    EXPECT_EQ(read(core->events().apiClass(ApiClass::Geolocation)->toAtom(), "isSupported"), pondrak::trueAtom);
    pondrak::ScriptObject* location = make(ApiClass::Geolocation);
    EXPECT_EQ(assign(location, "desiredAccuracy", text("locationAccuracyKilometer")->toAtom()), 0) << lastMessage;
    listen(location, "update");
    EXPECT_EQ(state("location state"), "started 1 accuracy 6 desktop glimt.sensors.test");
    EXPECT_EQ(assign(location, "desiredAccuracy", text("locationAccuracyThreeKilometers")->toAtom()), 0) << lastMessage;
    EXPECT_EQ(state("location state"), "started 1 accuracy 5 desktop glimt.sensors.test");

    state("location fix 59.91 10.75 25 -1.7976931348623157e308 3.5 90 1700000000 250000");
    ASSERT_TRUE(settle([&] { return !std::isnan(desktop.sensor(SensorKind::Geolocation)->reading().timestamp()); }));
    poll(3000);
    state("location fix 59.92 10.76 20 120 4 180 1700000001 0");
    ASSERT_TRUE(settle([&] { return desktop.sensor(SensorKind::Geolocation)->reading().values[1] == 59.92; }));
    poll(3100);
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> {
            "[GeolocationEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 latitude=59.91 longitude=10.75 "
            "altitude=NaN horizontalAccuracy=25 verticalAccuracy=-1 speed=3.5 heading=90 timestamp=3000]",
            "[GeolocationEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 latitude=59.92 longitude=10.76 "
            "altitude=120 horizontalAccuracy=20 verticalAccuracy=-1 speed=4 heading=180 timestamp=3750]" }));
    unlisten(location, "update");
    EXPECT_EQ(state("location state"), "started 0 accuracy 5 desktop glimt.sensors.test");
}

// A start the location service refuses mutes the location, and the object hears it.
TEST_F(DesktopSensorObjects, ARefusedLocationIsMuted)
{
    state("location own");
    state("location deny");
    pondrak::ScriptObject* refused = make(ApiClass::Geolocation);
    scripts.listen(core, refused, "status", "onStatusCode");
    desktop.pump();
    EXPECT_EQ(read(refused->toAtom(), "muted"), pondrak::trueAtom);
    EXPECT_EQ(takeTrace(), std::vector<std::string> { "status Geolocation.Muted status" });
}

// A location service that leaves mutes the location; one that comes back is started again.
TEST_F(DesktopSensorObjects, ALocationServiceThatLeavesMutesItsObjects)
{
    state("location own");
    pondrak::ScriptObject* location = make(ApiClass::Geolocation);
    scripts.listen(core, location, "status", "onStatusCode");
    listen(location, "update");
    EXPECT_EQ(state("location state"), "started 1 accuracy 8 desktop glimt.sensors.test");
    state("location drop");
    ASSERT_TRUE(settle([&] { return !desktop.isSupported(SensorKind::Geolocation); }));
    EXPECT_EQ(read(location->toAtom(), "muted"), pondrak::trueAtom);
    state("location own");
    ASSERT_TRUE(settle([&] { return desktop.isSupported(SensorKind::Geolocation); }));
    EXPECT_EQ(state("location state"), "started 1 accuracy 8 desktop glimt.sensors.test");
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "status Geolocation.Muted status", "status Geolocation.Unmuted status" }));
}

} // namespace
} // namespace player::testing
