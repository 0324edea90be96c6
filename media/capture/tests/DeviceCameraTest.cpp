// A system camera over a device layer the test plays: the modes offered from the device's formats
// (only those converted, each size and rate once), the format set for the mode chosen, frames
// converted and passed through the camera's buffers (a cut frame passed over), the frame centred
// in a buffer of another size, and a device that goes away ending capture.

#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/DeviceCamera.h"
#include "platform/camera/VideoCaptureDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace device_camera_test {

using media::CaptureMode;
using media::CoreCamera;
using media::DeviceCamera;
using platform::camera::FrameRead;
using platform::camera::VideoCaptureFormat;
using platform::camera::kPixelFormatMJPEG;
using platform::camera::kPixelFormatYUYV;

// A YUYV frame of one colour: luma y, chroma u and v.
std::vector<uint8_t> yuyvFrame(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = y;
        frame[i + 1] = u;
        frame[i + 2] = y;
        frame[i + 3] = v;
    }
    return frame;
}

// Offers its formats, records the format asked for, and hands out the frames queued (then waits
// the time-out); once lost it answers Lost.
class FakeDevice final : public platform::camera::VideoCaptureDevice {
public:
    struct Shared {
        std::mutex lock;
        std::deque<std::vector<uint8_t>> frames;
        VideoCaptureFormat asked;
        std::atomic<bool> lost { false };
        std::atomic<int> starts { 0 };
        std::atomic<int> stops { 0 };
    };
    FakeDevice(std::vector<VideoCaptureFormat> offered, std::shared_ptr<Shared> shared)
        : m_offered(std::move(offered))
        , m_shared(std::move(shared))
    {
    }
    std::string name() const override { return "Test webcam"; }
    std::vector<VideoCaptureFormat> formats() override { return m_offered; }
    bool setFormat(const VideoCaptureFormat& wanted, VideoCaptureFormat& set) override
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->asked = wanted;
        set = wanted;
        return true;
    }
    bool startStreaming() override
    {
        ++m_shared->starts;
        return true;
    }
    FrameRead readFrame(int32_t timeoutMs, const std::function<void(const uint8_t*, size_t)>& reader) override
    {
        if (m_shared->lost)
            return FrameRead::Lost;
        std::vector<uint8_t> frame;
        {
            std::lock_guard<std::mutex> lock(m_shared->lock);
            if (!m_shared->frames.empty()) {
                frame = std::move(m_shared->frames.front());
                m_shared->frames.pop_front();
            }
        }
        if (frame.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return FrameRead::TimedOut;
        }
        reader(frame.data(), frame.size());
        return FrameRead::Frame;
    }
    void stopStreaming() override { ++m_shared->stops; }

private:
    std::vector<VideoCaptureFormat> m_offered;
    std::shared_ptr<Shared> m_shared;
};

const std::vector<VideoCaptureFormat> kOffered = {
    { kPixelFormatMJPEG, 1280, 720, 30 },
    { kPixelFormatYUYV, 1280, 720, 10 },
    { kPixelFormatYUYV, 640, 480, 30 },
    { kPixelFormatMJPEG, 640, 480, 30 },
    { kPixelFormatYUYV, 320, 240, 30 },
    { platform::camera::fourCC('H', '2', '6', '4'), 1920, 1080, 30 },
};

bool waitFor(const std::function<bool()>& done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

// The modes are the converted formats' sizes and rates, each once; a mode of a size offered in
// both formats captures in YUYV; frames reach the front buffer converted, a cut one is passed
// over; a device lost ends capture.
TEST(DeviceCamera, ModesFramesAndALostDevice)
{
    auto shared = std::make_shared<FakeDevice::Shared>();
    CoreCamera core("0");
    core.attachPlatform(std::make_unique<DeviceCamera>(core, std::make_unique<FakeDevice>(kOffered, shared)));
    auto& camera = static_cast<DeviceCamera&>(*core.platform());
    EXPECT_EQ(camera.displayName(), "Test webcam");
    core.setMode(640, 480, true, 30);
    std::vector<CaptureMode> modes = core.captureModes();
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].width, 1280);
    EXPECT_EQ(modes[0].fps, 10);
    EXPECT_EQ(modes[1].width, 640);
    EXPECT_EQ(modes[2].width, 320);
    EXPECT_EQ(modes[3].width, 1280);
    EXPECT_EQ(modes[3].fps, 30);
    EXPECT_EQ(core.selectedMode().width, 640);

    // White, then a frame one byte short, then mid grey.
    {
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->frames.push_back(yuyvFrame(640, 480, 235, 128, 128));
        std::vector<uint8_t> cut = yuyvFrame(640, 480, 16, 128, 128);
        cut.pop_back();
        shared->frames.push_back(cut);
        shared->frames.push_back(yuyvFrame(640, 480, 126, 128, 128));
    }
    core.addUser(1);
    ASSERT_TRUE(core.isCapturing());
    EXPECT_EQ(shared->asked.pixelFormat, kPixelFormatYUYV);
    EXPECT_EQ(shared->asked.width, 640);
    EXPECT_EQ(shared->asked.height, 480);
    ASSERT_TRUE(waitFor([&] { return camera.framesAnnounced() >= 2; }));
    EXPECT_EQ(camera.framesAnnounced(), 2u);
    ASSERT_TRUE(core.serviceFrame());
    int32_t blue = -1;
    ASSERT_TRUE(core.readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        blue = pixels[(size_t(240) * 640 + 320) * 4];
        EXPECT_EQ(pixels[3], 0xFF);
    }));
    // Luma 126 of 16..235 is half way: about 128 in full range.
    EXPECT_NEAR(blue, 128, 3);

    // Centred in a smaller buffer: the frame's middle; in a larger one: a border left alone.
    std::vector<uint8_t> small(size_t(100) * 50 * 4, 0);
    ASSERT_TRUE(camera.copyFrame(small.data(), 100, 50));
    EXPECT_NEAR(small[0], 128, 3);
    std::vector<uint8_t> large(size_t(700) * 500 * 4, 7);
    ASSERT_TRUE(camera.copyFrame(large.data(), 700, 500));
    EXPECT_EQ(large[0], 7);
    EXPECT_NEAR(large[(size_t(250) * 700 + 350) * 4], 128, 3);

    shared->lost = true;
    EXPECT_TRUE(waitFor([&] { return camera.isLost(); }));
    uint64_t announced = camera.framesAnnounced();
    core.addUser(-1);
    EXPECT_FALSE(core.isCapturing());
    // A lost device does not start again.
    int starts = shared->starts;
    core.addUser(1);
    EXPECT_EQ(shared->starts, starts);
    EXPECT_EQ(camera.framesAnnounced(), announced);
    core.addUser(-1);
}

// The process's list over the system's device nodes: on a machine without a camera it is empty
// and a rescan keeps it so; no node is taken for a camera that does not capture.
TEST(DeviceCamera, TheSystemsCamerasAreListedByTheirCardNames)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(false);
    std::vector<std::string> names = devices.names();
    std::vector<std::string> paths = platform::camera::videoCaptureDevicePaths();
    EXPECT_LE(names.size(), paths.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::shared_ptr<CoreCamera> camera = devices.find(std::to_string(i));
        ASSERT_TRUE(camera);
        EXPECT_FALSE(names[i].empty());
    }
    devices.rescan(false);
    EXPECT_EQ(devices.names(), names);
    devices.clear();
}

} // namespace device_camera_test
