#include "player/globals/PlatformGlobals.h"

#include <gtest/gtest.h>

namespace player {
namespace {

class PlatformSource : public SensorSource {
public:
    Kind kind() const override { return Kind::Geolocation; }
};

class FactoryGlobals : public PlatformGlobals {
public:
    FactoryGlobals()
        : PlatformGlobals(nullptr)
    {
    }
    int made { 0 };

protected:
    std::unique_ptr<SensorSource> makeGeolocation() override
    {
        ++made;
        return std::make_unique<PlatformSource>();
    }
};

// The default globals make no sources until a sensor is available; then a default source,
// kept until released. The platform's factory comes first and is asked once.
TEST(PlayerPlatformGlobals, SensorSourcesAreMadeOnFirstUse)
{
    PlatformGlobals plain(nullptr);
    EXPECT_EQ(plain.accelerometerSource(), nullptr);
    EXPECT_EQ(plain.deviceRotationSource(), nullptr);
    plain.setAvailability(true, false, true);
    SensorSource* accelerometer = plain.accelerometerSource();
    ASSERT_NE(accelerometer, nullptr);
    EXPECT_EQ(accelerometer->kind(), SensorSource::Kind::Accelerometer);
    EXPECT_EQ(plain.accelerometerSource(), accelerometer);
    EXPECT_EQ(plain.geolocationSource(), nullptr);
    plain.releaseSource(accelerometer);
    EXPECT_NE(plain.accelerometerSource(), nullptr);
    auto* notifier = dynamic_cast<DefaultSensorSource*>(plain.remoteNotifierSource("token"));
    ASSERT_NE(notifier, nullptr);
    EXPECT_GE(notifier->registrationCapacity(), 128u);

    FactoryGlobals platform;
    SensorSource* geolocation = platform.geolocationSource();
    ASSERT_NE(dynamic_cast<PlatformSource*>(geolocation), nullptr);
    EXPECT_EQ(platform.geolocationSource(), geolocation);
    EXPECT_EQ(platform.made, 1);
    platform.setScreenDensity(326);
    EXPECT_EQ(platform.screenDensity(), 326);
    EXPECT_EQ(platform.query(), 0);
}

} // namespace
} // namespace player
