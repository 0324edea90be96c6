// The desktop's sensor services over D-Bus against stand-in services on a private bus: presence,
// the accelerometer's claims and orientation, the location client's start, accuracy, fixes and
// refusal, and services that leave the bus and come back.

#include "platform/sensors/SensorServices.h"
#include "platform/sensors/tests/SensorServicesStandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::sensors {
namespace {

using testing::SensorServicesStandIn;
using testing::settle;

class RecordingListener final : public SensorServiceListener {
public:
    void orientationChanged(const std::string& orientation) override { events.push_back("orientation " + orientation); }
    void accelerometerPresenceChanged(bool present) override
    {
        events.push_back(std::string("accelerometer ") + (present ? "present" : "absent"));
    }
    void locationChanged(const LocationFix& fix) override { fixes.push_back(fix); }
    void servicePresenceChanged(SensorService service, bool present) override
    {
        events.push_back(std::string(service == SensorService::Orientation ? "orientation service " : "location service ")
            + (present ? "present" : "absent"));
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::vector<LocationFix> fixes;
};

class SensorServicesOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(standIn.address().empty()) << "the stand-in services did not start";
    }
    std::unique_ptr<SensorServices> connect()
    {
        std::string error;
        std::unique_ptr<SensorServices> made = SensorServices::connect(standIn.address(), error);
        EXPECT_TRUE(made) << error;
        if (made)
            made->setListener(&listener);
        return made;
    }
    // Dispatches until the listener heard `count` events.
    bool hear(SensorServices& services, size_t count)
    {
        return settle([&] { services.dispatchPending(); }, [&] { return listener.events.size() >= count; });
    }

    SensorServicesStandIn standIn;
    RecordingListener listener;
};

TEST(SensorServices, NoBusAtTheAddressMeansNoServices)
{
    std::string error;
    EXPECT_EQ(SensorServices::connect("unix:path=/nonexistent/glimt-sensor-bus", error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A bus without the services: neither is present, nothing can be claimed or started, and the
// orientation is undefined.
TEST_F(SensorServicesOnBus, AbsentServicesAreNotPresent)
{
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    EXPECT_FALSE(services->isPresent(SensorService::Orientation));
    EXPECT_FALSE(services->isPresent(SensorService::Location));
    EXPECT_FALSE(services->hasAccelerometer());
    EXPECT_FALSE(services->claimAccelerometer());
    EXPECT_EQ(services->accelerometerOrientation(), "undefined");
    EXPECT_EQ(services->startLocation("glimt.test", 8), LocationStart::Failed);
}

// A claim is held once however often asked, orientation changes are heard while it is held,
// and the claim ends with a release or with the connection.
TEST_F(SensorServicesOnBus, ClaimsBringOrientationChanges)
{
    EXPECT_EQ(standIn.command("orientation own 1"), "");
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    EXPECT_TRUE(services->isPresent(SensorService::Orientation));
    EXPECT_TRUE(services->hasAccelerometer());
    EXPECT_TRUE(services->claimAccelerometer());
    EXPECT_TRUE(services->claimAccelerometer());
    EXPECT_EQ(standIn.command("orientation claims"), "claims 1");
    standIn.command("orientation set left-up");
    ASSERT_TRUE(hear(*services, 1));
    EXPECT_EQ(listener.take(), std::vector<std::string> { "orientation left-up" });
    EXPECT_EQ(services->accelerometerOrientation(), "left-up");

    services->releaseAccelerometer();
    EXPECT_EQ(standIn.command("orientation claims"), "claims 0");
    standIn.command("orientation set normal");
    services->dispatchPending();
    EXPECT_TRUE(listener.take().empty());

    EXPECT_TRUE(services->claimAccelerometer());
    EXPECT_EQ(standIn.command("orientation claims"), "claims 1");
    services.reset();
    EXPECT_EQ(standIn.command("orientation claims"), "claims 0");
}

TEST_F(SensorServicesOnBus, AServiceWithoutAccelerometerHasNone)
{
    standIn.command("orientation own 0");
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    EXPECT_TRUE(services->isPresent(SensorService::Orientation));
    EXPECT_FALSE(services->hasAccelerometer());
}

// The orientation service leaves while claimed: its claim is gone with it, and a service that
// comes back is claimed anew.
TEST_F(SensorServicesOnBus, AnOrientationServiceThatLeavesTakesItsClaim)
{
    standIn.command("orientation own 1");
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    ASSERT_TRUE(services->claimAccelerometer());
    standIn.command("orientation drop");
    ASSERT_TRUE(hear(*services, 1));
    EXPECT_EQ(listener.take(), std::vector<std::string> { "orientation service absent" });
    EXPECT_FALSE(services->isPresent(SensorService::Orientation));
    EXPECT_FALSE(services->hasAccelerometer());
    EXPECT_FALSE(services->isAccelerometerClaimed());
    EXPECT_FALSE(services->claimAccelerometer());

    standIn.command("orientation own 1");
    ASSERT_TRUE(hear(*services, 1));
    EXPECT_EQ(listener.take(), std::vector<std::string> { "orientation service present" });
    EXPECT_TRUE(services->hasAccelerometer());
    EXPECT_TRUE(services->claimAccelerometer());
    EXPECT_EQ(standIn.command("orientation claims"), "claims 1");
}

// The location client names the application and its accuracy, hears fixes while started and
// none after stopping; a fix's timestamp is in milliseconds.
TEST_F(SensorServicesOnBus, LocationFixesReachAStartedClient)
{
    standIn.command("location own");
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    EXPECT_TRUE(services->isPresent(SensorService::Location));
    EXPECT_EQ(services->startLocation("glimt.test", 8), LocationStart::Started);
    EXPECT_TRUE(services->isLocationStarted());
    EXPECT_EQ(standIn.command("location state"), "started 1 accuracy 8 desktop glimt.test");
    services->setLocationAccuracy(4);
    EXPECT_EQ(standIn.command("location state"), "started 1 accuracy 4 desktop glimt.test");

    standIn.command("location fix 59.91 10.75 25 -1.7976931348623157e308 -1 -1 1700000000 250000");
    ASSERT_TRUE(settle([&] { services->dispatchPending(); }, [&] { return !listener.fixes.empty(); }));
    ASSERT_EQ(listener.fixes.size(), 1u);
    const LocationFix& fix = listener.fixes[0];
    EXPECT_EQ(fix.latitude, 59.91);
    EXPECT_EQ(fix.longitude, 10.75);
    EXPECT_EQ(fix.accuracy, 25);
    EXPECT_EQ(fix.altitude, -1.7976931348623157e308);
    EXPECT_EQ(fix.speed, -1);
    EXPECT_EQ(fix.heading, -1);
    EXPECT_EQ(fix.timestampMillis, 1700000000250.0);

    services->stopLocation();
    EXPECT_EQ(standIn.command("location state"), "started 0 accuracy 4 desktop glimt.test");
    standIn.command("location fix 1 2 3 4 5 6 1700000001 0");
    services->dispatchPending();
    EXPECT_EQ(listener.fixes.size(), 1u);
}

TEST_F(SensorServicesOnBus, ARefusedLocationStartIsDenied)
{
    standIn.command("location own");
    standIn.command("location deny");
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    EXPECT_EQ(services->startLocation("glimt.test", 8), LocationStart::Denied);
    EXPECT_FALSE(services->isLocationStarted());
}

// The location service leaves while started: its client is gone; one that comes back gives a
// new client that starts.
TEST_F(SensorServicesOnBus, ALocationServiceThatLeavesTakesItsClient)
{
    standIn.command("location own");
    std::unique_ptr<SensorServices> services = connect();
    ASSERT_TRUE(services);
    ASSERT_EQ(services->startLocation("glimt.test", 6), LocationStart::Started);
    standIn.command("location drop");
    ASSERT_TRUE(hear(*services, 1));
    EXPECT_EQ(listener.take(), std::vector<std::string> { "location service absent" });
    EXPECT_FALSE(services->isLocationStarted());
    EXPECT_EQ(services->startLocation("glimt.test", 6), LocationStart::Failed);

    standIn.command("location own");
    ASSERT_TRUE(hear(*services, 1));
    EXPECT_EQ(listener.take(), std::vector<std::string> { "location service present" });
    EXPECT_EQ(services->startLocation("glimt.test", 6), LocationStart::Started);
    EXPECT_EQ(standIn.command("location state"), "started 1 accuracy 6 desktop glimt.test");
}

} // namespace
} // namespace platform::sensors
