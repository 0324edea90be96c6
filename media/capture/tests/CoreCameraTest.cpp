// The camera core with a fake platform and clock: the choice of capture mode, the setters'
// clamps, the frame-rate limiter and its adaptation to load, when capture runs; and the frame
// buffers' handshake with the synthetic camera announcing frames from its own thread.

#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace core_camera_test {

using media::CaptureMode;
using media::CoreCamera;
using media::SyntheticCamera;

// Offers the synthetic camera's modes (or none until told), fills frames with one byte value,
// reports a load the test sets.
class FakePlatform final : public media::PlatformCamera {
public:
    std::string displayName() const override { return "Fake"; }
    void startCapture() override { ++starts; }
    void stopCapture() override { ++stops; }
    void captureModes(std::vector<CaptureMode>& modes, const CaptureMode&, double) override
    {
        if (modes.empty() && offers)
            modes.assign(std::begin(SyntheticCamera::kModes), std::end(SyntheticCamera::kModes));
    }
    bool copyFrame(uint8_t* pixels, int32_t width, int32_t height) override
    {
        std::memset(pixels, fill, size_t(width) * size_t(height) * 4);
        return true;
    }
    int32_t processorLoad() override { return load; }

    bool offers { true };
    int32_t starts { 0 };
    int32_t stops { 0 };
    int32_t load { 1 };
    uint8_t fill { 0x5A };
};

struct FakeClock {
    uint64_t now { 1000 };
    CoreCamera::Clock clock()
    {
        return [this] { return now; };
    }
};

// The request as scripts make it against the modes 160 x 120, 320 x 240, 640 x 480 and
// 1280 x 720 at 30 frames a second: the frame size and rate the camera takes.
TEST(CoreCamera, CaptureModeSelection)
{
    struct Case {
        int32_t width, height;
        bool favourArea;
        double fps;
        int32_t frameWidth, frameHeight;
        double frameFps;
        int32_t modeWidth;
    };
    const Case cases[] = {
        // The defaults of a camera.
        { 160, 120, true, 15, 160, 120, 15, 160 },
        { 320, 240, true, 15, 320, 240, 15, 320 },
        { 640, 480, false, 30, 640, 480, 30, 640 },
        // Wider than 1920: 1920 x 480 asked, the widest mode cut to that shape.
        { 4000, 1000, true, 15, 1280, 320, 15, 1280 },
        // A square from the nearest area, at the size asked since it is smaller.
        { 100, 100, false, 30, 100, 100, 30, 160 },
        // Nothing asked: 1 x 1 at no rate.
        { 0, 0, true, -5, 1, 1, 0, 160 },
        // Above 60 the rate is 60, and no more than the mode's.
        { 320, 240, true, 100, 320, 240, 30, 320 },
        // 16:9 asked: the 16:9 mode.
        { 1280, 720, true, 24, 1280, 720, 24, 1280 },
    };
    for (const Case& c : cases) {
        CoreCamera camera("0");
        auto platform = std::make_unique<FakePlatform>();
        camera.attachPlatform(std::move(platform));
        camera.setMode(c.width, c.height, c.favourArea, c.fps);
        EXPECT_EQ(camera.width(), c.frameWidth) << c.width << "x" << c.height;
        EXPECT_EQ(camera.height(), c.frameHeight) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(camera.fps(), c.frameFps) << c.width << "x" << c.height;
        EXPECT_EQ(camera.selectedMode().width, c.modeWidth) << c.width << "x" << c.height;
    }
    EXPECT_EQ(media::clampCaptureRequest(4000, 1000, true, 15).mode.height, 480);
    EXPECT_EQ(media::clampCaptureRequest(1000, 4000, true, 99).mode.width, 480);
    EXPECT_EQ(media::clampCaptureRequest(1000, 4000, true, 99).mode.fps, 60);
}

TEST(CoreCamera, DefaultsAndSetterClamps)
{
    CoreCamera camera("0");
    camera.attachPlatform(std::make_unique<FakePlatform>());
    EXPECT_EQ(camera.width(), 160);
    EXPECT_EQ(camera.height(), 120);
    EXPECT_DOUBLE_EQ(camera.fps(), 15);
    EXPECT_EQ(camera.bandwidth(), 16384);
    EXPECT_EQ(camera.quality(), 0);
    EXPECT_EQ(camera.motionLevel(), 50);
    EXPECT_EQ(camera.motionTimeout(), 2000);
    EXPECT_EQ(camera.keyFrameInterval(), 15);
    EXPECT_FALSE(camera.loopback());

    camera.setQuality(0, 0);
    EXPECT_EQ(camera.bandwidth(), 16384);
    camera.setQuality(-5, 200);
    EXPECT_EQ(camera.bandwidth(), 0);
    EXPECT_EQ(camera.quality(), 100);
    struct Motion {
        int32_t level, timeout, storedLevel, storedTimeout;
    };
    for (Motion m : { Motion { 50, -1, 50, 2000 }, Motion { 150, -7, 100, 0 }, Motion { -4, 300, 0, 300 } }) {
        camera.setMotionLevel(m.level, m.timeout);
        EXPECT_EQ(camera.motionLevel(), m.storedLevel);
        EXPECT_EQ(camera.motionTimeout(), m.storedTimeout);
    }
    for (auto [asked, stored] : { std::pair { 0, 1 }, std::pair { 1000, 300 }, std::pair { 48, 48 } }) {
        camera.setKeyFrameInterval(asked);
        EXPECT_EQ(camera.keyFrameInterval(), stored);
    }
    uint64_t serial = camera.settingsSerial();
    camera.setMode(320, 240, true, 15);
    EXPECT_EQ(camera.settingsSerial(), serial + 1);
}

// Frames every 20 ms at 15 frames a second: one in about 66.7 ms is taken, and the history
// keeps 15 of them. Load above 80 % lowers the rate in steps of 0.5 to 5, 70 to 80 % keeps it,
// below 70 % raises it back.
TEST(CoreCamera, FrameRateLimiterAndLoad)
{
    FakeClock time;
    CoreCamera camera("0", time.clock());
    auto owned = std::make_unique<FakePlatform>();
    FakePlatform& platform = *owned;
    camera.attachPlatform(std::move(owned));
    camera.addUser(1);
    ASSERT_TRUE(camera.isCapturing());
    uint64_t firstStamp = 0;
    int32_t taken = 0;
    uint64_t lastStamp = 0;
    for (int32_t frame = 0; frame < 300; ++frame) {
        time.now += 20;
        camera.onFrameArrived(false);
        if (camera.frameStamp() != lastStamp) {
            lastStamp = camera.frameStamp();
            firstStamp = firstStamp ? firstStamp : lastStamp;
            ++taken;
        }
    }
    double meanInterval = double(lastStamp - firstStamp) / double(taken - 1);
    EXPECT_NEAR(meanInterval, 1000.0 / 15, 2.0);
    EXPECT_NEAR(camera.acceptedRates().framesPerSecond, 15, 0.5);

    platform.load = 75;
    camera.onFrameArrived(true);
    EXPECT_DOUBLE_EQ(camera.effectiveFps(), 15);
    platform.load = 85;
    camera.onFrameArrived(true);
    EXPECT_DOUBLE_EQ(camera.effectiveFps(), 14.5);
    for (int32_t frame = 0; frame < 40; ++frame)
        camera.onFrameArrived(true);
    EXPECT_DOUBLE_EQ(camera.effectiveFps(), 5);
    platform.load = 50;
    for (int32_t frame = 0; frame < 40; ++frame)
        camera.onFrameArrived(true);
    EXPECT_DOUBLE_EQ(camera.effectiveFps(), 15);
}

// Capture starts with the first user once modes are known, stops with the last, and a new
// mode stops it; copies are refused before a frame, and a frame is all its copy wrote.
TEST(CoreCamera, UsersBuffersAndCopies)
{
    FakeClock time;
    CoreCamera camera("0", time.clock());
    auto owned = std::make_unique<FakePlatform>();
    FakePlatform& platform = *owned;
    platform.offers = false;
    camera.attachPlatform(std::move(owned));
    camera.addUser(1);
    EXPECT_FALSE(camera.isCapturing());
    camera.addUser(-1);
    platform.offers = true;
    camera.setMode(320, 240, true, 15);
    camera.addUser(1);
    ASSERT_TRUE(camera.isCapturing());
    EXPECT_EQ(platform.starts, 1);

    auto read = [&](std::vector<uint8_t>& out) {
        return camera.readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
            out.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        });
    };
    std::vector<uint8_t> copied;
    EXPECT_FALSE(read(copied));
    EXPECT_FALSE(camera.serviceFrame());
    time.now += 100;
    camera.onFrameArrived(false);
    ASSERT_TRUE(camera.serviceFrame());
    EXPECT_FALSE(camera.serviceFrame());
    ASSERT_TRUE(read(copied));
    EXPECT_EQ(copied, std::vector<uint8_t>(320 * 240 * 4, 0x5A));

    camera.setMode(160, 120, true, 15);
    EXPECT_FALSE(camera.isCapturing());
    EXPECT_EQ(platform.stops, 1);
    EXPECT_FALSE(read(copied));
    // The user takes its use again for the new mode.
    camera.addUser(-1);
    camera.addUser(1);
    EXPECT_TRUE(camera.isCapturing());
    camera.addUser(-1);
    EXPECT_FALSE(camera.isCapturing());
    EXPECT_EQ(camera.frameStamp(), 0u);

    // A camera that went away stops while used and never starts again; its users still set
    // and read its settings.
    camera.addUser(1);
    ASSERT_TRUE(camera.isCapturing());
    EXPECT_EQ(platform.starts, 3);
    camera.retire();
    EXPECT_TRUE(camera.retired());
    EXPECT_FALSE(camera.isCapturing());
    EXPECT_EQ(platform.stops, 3);
    EXPECT_EQ(camera.name(), "-1");
    camera.setMode(320, 240, true, 15);
    camera.addUser(-1);
    camera.addUser(1);
    EXPECT_FALSE(camera.isCapturing());
    EXPECT_EQ(platform.starts, 3);
    EXPECT_EQ(camera.width(), 320);
    EXPECT_FALSE(read(copied));
}

// The synthetic camera announces frames from its thread while the main thread swaps and reads
// buffers; each frame read is the pattern of one frame whole. Stopping never waits for ever.
TEST(CoreCamera, SyntheticCameraFramesPassTheBuffersWhole)
{
    CoreCamera camera("0");
    auto owned = std::make_unique<SyntheticCamera>(camera);
    SyntheticCamera& synthetic = *owned;
    camera.attachPlatform(std::move(owned));
    camera.setMode(160, 120, true, 30);
    for (int32_t round = 0; round < 3; ++round) {
        camera.addUser(1);
        int32_t frames = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (frames < 4 && std::chrono::steady_clock::now() < until) {
            if (!camera.serviceFrame()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            ++frames;
            ASSERT_TRUE(camera.readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
                ASSERT_EQ(width, 160);
                ASSERT_EQ(height, 120);
                // The red of the first pixel names the frame; the whole picture is that frame's.
                bool matched = false;
                std::vector<uint8_t> pattern(size_t(width) * size_t(height) * 4);
                for (uint64_t n = synthetic.frameNumber(); n > 0 && !matched; --n) {
                    if (uint8_t(n * 8) != pixels[2])
                        continue;
                    SyntheticCamera::drawPattern(n, pattern.data(), width, height);
                    matched = std::memcmp(pattern.data(), pixels, pattern.size()) == 0;
                }
                EXPECT_TRUE(matched);
            }));
        }
        EXPECT_EQ(frames, 4);
        camera.addUser(-1);
        EXPECT_FALSE(camera.isCapturing());
    }
}

// Clearing the process's cameras while one captures for a user: the synthetic camera's thread
// stops before clear returns, the user's core stays valid (index name "-1", no more frames),
// and a new scan makes a new camera.
TEST(CoreCamera, ClearingTheDevicesStopsACapturingCameraItsUserStillHolds)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    std::shared_ptr<CoreCamera> held = devices.find("0");
    ASSERT_TRUE(held);
    auto& synthetic = static_cast<SyntheticCamera&>(*held->platform());
    held->setMode(160, 120, true, 30);
    held->addUser(1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!held->serviceFrame() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(held->frontStamp(), 0u);

    devices.clear();
    EXPECT_FALSE(held->isCapturing());
    EXPECT_EQ(held->name(), "-1");
    uint64_t last = synthetic.frameNumber();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(synthetic.frameNumber(), last);
    EXPECT_FALSE(held->serviceFrame());
    held->addUser(-1);
    held->addUser(1);
    EXPECT_FALSE(held->isCapturing());
    EXPECT_EQ(devices.find("0"), nullptr);
    devices.scan(true);
    EXPECT_NE(devices.find("0"), held);
    held->addUser(-1);
    held.reset();
    devices.clear();
}

// A rescan matches cameras by their display name: one found again keeps its core (settings,
// users and capture) under its new index, one gone stops for good and leaves the list while its
// user still holds it, one new gets a core of its own; a name gone and back is a new camera.
TEST(CameraDevices, RescanKeepsTheCamerasFoundAgain)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    std::vector<std::string> present { "Front camera", "Back camera" };
    int32_t opened = 0;
    devices.clear();
    devices.setEnumerator([&] {
        std::vector<media::CameraDevice> found;
        for (const std::string& name : present) {
            found.push_back({ name, [&opened, name](CoreCamera& core) {
                                 ++opened;
                                 return std::make_unique<SyntheticCamera>(core, name);
                             } });
        }
        return found;
    });
    devices.scan(false);
    EXPECT_EQ(devices.names(), (std::vector<std::string> { "Front camera", "Back camera" }));
    std::shared_ptr<CoreCamera> front = devices.find("0");
    std::shared_ptr<CoreCamera> back = devices.find("1");
    ASSERT_TRUE(front && back);
    front->setMode(320, 240, true, 30);
    front->addUser(1);
    EXPECT_TRUE(front->isCapturing());
    EXPECT_EQ(opened, 2);

    present = { "Back camera", "USB camera", "Front camera" };
    devices.rescan(false);
    EXPECT_EQ(devices.names(), (std::vector<std::string> { "Back camera", "USB camera", "Front camera" }));
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(devices.find("0"), back);
    EXPECT_EQ(devices.find("2"), front);
    EXPECT_EQ(front->name(), "2");
    EXPECT_EQ(front->width(), 320);
    EXPECT_TRUE(front->isCapturing());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!front->serviceFrame() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(front->frontStamp(), 0u);

    present = { "USB camera" };
    std::shared_ptr<CoreCamera> usb = devices.find("1");
    devices.rescan(false);
    EXPECT_EQ(devices.names(), (std::vector<std::string> { "USB camera" }));
    EXPECT_EQ(devices.find("0"), usb);
    EXPECT_EQ(front->name(), "-1");
    EXPECT_TRUE(front->retired());
    EXPECT_FALSE(front->isCapturing());
    EXPECT_EQ(back->name(), "-1");

    present = { "USB camera", "Front camera" };
    devices.rescan(false);
    EXPECT_EQ(devices.find("0"), usb);
    ASSERT_TRUE(devices.find("1"));
    EXPECT_NE(devices.find("1"), front);
    EXPECT_EQ(opened, 4);
    front->addUser(-1);
    devices.setEnumerator({});
    devices.clear();
}

} // namespace core_camera_test
