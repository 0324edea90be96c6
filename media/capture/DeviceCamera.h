#pragma once

// A camera of the system: a V4L2 capture device (platform/camera) whose frames a thread of its
// own reads, turns to BGRA and keeps, announcing each to the core. The modes offered are the
// device's sizes and rates in the formats that can be converted (for each size and rate, YUYV
// before MJPEG, which must be decompressed); capture sets the format of the mode the core chose.
// A frame that cannot be converted (cut short, broken) is passed over; a device that fails or
// goes away ends capture, and the camera stays lost until a rescan finds it again.

#include "media/capture/CoreCamera.h"
#include "platform/camera/VideoCaptureDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace media {

class DeviceCamera final : public PlatformCamera {
public:
    DeviceCamera(CoreCamera& core, std::unique_ptr<platform::camera::VideoCaptureDevice> device);
    ~DeviceCamera() override;

    std::string displayName() const override { return m_name; }
    void startCapture() override;
    void stopCapture() override;
    void captureModes(std::vector<CaptureMode>& modes, const CaptureMode& request, double fps) override;
    // The newest frame centred in the size asked for: cropped when it is larger, with a border
    // left as it was when it is smaller.
    bool copyFrame(uint8_t* pixels, int32_t width, int32_t height) override;

    // The format capture set (all zero before), frames announced, and whether the device was lost.
    platform::camera::VideoCaptureFormat format() const;
    uint64_t framesAnnounced() const { return m_frames.load(); }
    bool isLost() const { return m_lost.load(); }

private:
    void run();
    // The device's format for a mode: its size and rate, convertible, YUYV before MJPEG.
    bool formatFor(const CaptureMode& mode, platform::camera::VideoCaptureFormat& format) const;

    CoreCamera& m_core;
    std::unique_ptr<platform::camera::VideoCaptureDevice> m_device;
    std::string m_name;
    std::vector<platform::camera::VideoCaptureFormat> m_formats;

    std::mutex m_threadLock;
    std::thread m_thread;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_lost { false };
    std::atomic<uint64_t> m_frames { 0 };

    // The newest frame (guarded by the frame lock); the capture thread converts into the spare
    // buffer and swaps it in.
    mutable std::mutex m_frameLock;
    platform::camera::VideoCaptureFormat m_format;
    std::vector<uint8_t> m_latest;
    std::vector<uint8_t> m_spare;
    platform::camera::FrameConverter m_converter;
};

} // namespace media
