#pragma once

// A camera without a device: a moving test pattern announced from a thread of its own at the
// chosen mode's frame rate, for tests and for machines without a camera. The pattern of frame
// n: blue rising from left to right, green from top to bottom, red (n * 8) mod 256, and a white
// square an eighth of the width wide that moves right by width / 32 pixels a frame.

#include "media/capture/CoreCamera.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace media {

class SyntheticCamera final : public PlatformCamera {
public:
    // The modes offered, all at 30 frames a second.
    static const CaptureMode kModes[4];

    static constexpr const char* kDefaultName = "Synthetic camera";

    // The name tells several synthetic cameras apart (tests of the device list).
    explicit SyntheticCamera(CoreCamera& core, std::string name = kDefaultName);
    ~SyntheticCamera() override;

    std::string displayName() const override { return m_name; }
    void startCapture() override;
    void stopCapture() override;
    void captureModes(std::vector<CaptureMode>& modes, const CaptureMode& request, double fps) override;
    bool copyFrame(uint8_t* pixels, int32_t width, int32_t height) override;

    // The number of the newest frame announced.
    uint64_t frameNumber() const { return m_frame.load(); }
    // Frame n of the pattern drawn at the size.
    static void drawPattern(uint64_t frame, uint8_t* pixels, int32_t width, int32_t height);

private:
    void run();

    CoreCamera& m_core;
    std::string m_name;
    std::mutex m_threadLock;
    std::thread m_thread;
    std::atomic<bool> m_running { false };
    std::atomic<uint64_t> m_frame { 0 };
    std::atomic<int32_t> m_periodMs { 33 };
};

} // namespace media
