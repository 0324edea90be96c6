/*
 * The thread only counts frames and announces them to the core; the pixels are drawn when
 * copyFrame is called, from the frame number alone. Starting and stopping take turns under
 * m_threadLock, while atomics carry the running flag, frame number and period between threads. The
 * frame number goes on across a stop and a new start.
 */
#include "media/capture/SyntheticCamera.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace media {

const CaptureMode SyntheticCamera::kModes[4] = {
    { 160, 120, 30, false },
    { 320, 240, 30, false },
    { 640, 480, 30, false },
    { 1280, 720, 30, false },
};

SyntheticCamera::SyntheticCamera(CoreCamera& core, std::string name)
    : m_core(core)
    , m_name(std::move(name))
{
}

SyntheticCamera::~SyntheticCamera()
{
    stopCapture();
}

void SyntheticCamera::captureModes(std::vector<CaptureMode>& modes, const CaptureMode&, double)
{
    if (modes.empty())
        modes.assign(std::begin(kModes), std::end(kModes));
}

void SyntheticCamera::startCapture()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    // Assigning to a std::thread that is still joinable would end the process.
    if (m_running)
        return;
    CaptureMode mode = m_core.selectedMode();
    // The rate is read only here, so another mode's rate counts from the next start; 30 frames a
    // second give 33 ms.
    m_periodMs = 1000 / std::max(mode.fps, 1);
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void SyntheticCamera::stopCapture()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    // Cleared before the join, or run() would never leave its loop; the join can last as long as
    // the sleep in progress.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

void SyntheticCamera::run()
{
    auto next = std::chrono::steady_clock::now();
    while (m_running) {
        // Counted before the announcement, so a copy made during the first one finds frame 1, as 0
        // means no frame yet.
        ++m_frame;
        m_core.onFrameArrived(false);
        // Stepping from the last due time keeps the time spent in onFrameArrived from adding up.
        next += std::chrono::milliseconds(m_periodMs.load());
        std::this_thread::sleep_until(next);
    }
}

bool SyntheticCamera::copyFrame(uint8_t* pixels, int32_t width, int32_t height)
{
    uint64_t frame = m_frame.load();
    if (!frame || width <= 0 || height <= 0)
        return false;
    drawPattern(frame, pixels, width, height);
    return true;
}

void SyntheticCamera::drawPattern(uint64_t frame, uint8_t* pixels, int32_t width, int32_t height)
{
    int32_t side = std::max(width / 8, 1);
    // At width 160 the step is 5, so frame 32 is back at the left edge.
    int32_t left = int32_t((frame * uint64_t(std::max(width / 32, 1))) % uint64_t(width));
    int32_t top = (height - side) / 2;
    uint8_t red = uint8_t(frame * 8);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + size_t(x) * 4;
            bool square = x >= left && x < left + side && y >= top && y < top + side;
            pixel[0] = square ? 255 : uint8_t(x * 255 / std::max(width - 1, 1));
            pixel[1] = square ? 255 : uint8_t(y * 255 / std::max(height - 1, 1));
            pixel[2] = square ? 255 : red;
            pixel[3] = 255;
        }
    }
}

} // namespace media
