/*
 * Turns a capture device's raw frames into 4-byte pixels and hands the newest one out on request.
 * The constructor keeps the formats that can be converted, captureModes offers them as modes, and
 * startCapture maps the core's selected mode back to a format and starts a thread. That thread
 * converts into m_spare without a lock, swaps it with m_latest under m_frameLock and tells the
 * core, after which copyFrame can read it. m_threadLock keeps starting and stopping from
 * overlapping.
 */
#include "media/capture/DeviceCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace media {

using platform::camera::FrameConverter;
using platform::camera::FrameRead;
using platform::camera::VideoCaptureFormat;

namespace {

// How long one wait for a frame lasts: stopping is noticed within it.
constexpr int32_t kFrameWaitMs = 20;

// Modes carry whole rates, so 29.97 becomes 30 and 0.4 is raised to 1. formatFor compares with the
// same rounding, which lets a listed mode find its format again.
int32_t roundedFps(double fps)
{
    return std::clamp(int32_t(std::lround(fps)), 1, 240);
}

// YUYV before MJPEG, which must be decompressed, before the other formats converted.
int formatPreference(uint32_t pixelFormat)
{
    return pixelFormat == platform::camera::kPixelFormatYUYV ? 0 : pixelFormat == platform::camera::kPixelFormatMJPEG ? 1 : 2;
}

} // namespace

DeviceCamera::DeviceCamera(CoreCamera& core, std::unique_ptr<platform::camera::VideoCaptureDevice> device)
    : m_core(core)
    , m_device(std::move(device))
{
    m_name = m_device->name();
    for (const VideoCaptureFormat& format : m_device->formats()) {
        if (FrameConverter::converts(format.pixelFormat) && format.fps > 0)
            m_formats.push_back(format);
    }
    // The stable sort keeps the device's order among equal preferences. formatFor takes the first
    // match, so YUYV wins when a size and rate also come as MJPEG.
    std::stable_sort(m_formats.begin(), m_formats.end(),
        [](const VideoCaptureFormat& a, const VideoCaptureFormat& b) { return formatPreference(a.pixelFormat) < formatPreference(b.pixelFormat); });
}

DeviceCamera::~DeviceCamera()
{
    stopCapture();
}

// Every size and rate once, in the order the device lists them.
void DeviceCamera::captureModes(std::vector<CaptureMode>& modes, const CaptureMode&, double)
{
    // A list that already holds modes is left as it is.
    if (!modes.empty())
        return;
    for (const VideoCaptureFormat& format : m_formats) {
        CaptureMode mode { format.width, format.height, roundedFps(format.fps), false };
        bool listed = std::any_of(modes.begin(), modes.end(),
            [&](const CaptureMode& m) { return m.width == mode.width && m.height == mode.height && m.fps == mode.fps; });
        if (!listed)
            modes.push_back(mode);
    }
}

bool DeviceCamera::formatFor(const CaptureMode& mode, VideoCaptureFormat& format) const
{
    for (const VideoCaptureFormat& offered : m_formats) {
        if (offered.width == mode.width && offered.height == mode.height && roundedFps(offered.fps) == mode.fps) {
            format = offered;
            return true;
        }
    }
    return false;
}

void DeviceCamera::startCapture()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (m_running || m_lost)
        return;
    VideoCaptureFormat wanted;
    VideoCaptureFormat set;
    // The device may settle on another format than the wanted one, so convertibility is checked
    // again on what was set, and the buffers follow its size.
    if (!formatFor(m_core.selectedMode(), wanted) || !m_device->setFormat(wanted, set) || !FrameConverter::converts(set.pixelFormat)
        || !m_device->startStreaming())
        return;
    {
        std::lock_guard<std::mutex> frameLock(m_frameLock);
        m_format = set;
        size_t bytes = size_t(set.width) * size_t(set.height) * 4;
        m_spare.assign(bytes, 0);
        // Until the first new frame arrives, copyFrame answers false instead of reading old pixels
        // at the new size.
        m_latest.clear();
    }
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void DeviceCamera::stopCapture()
{
    // Must not be called on the capture thread, which cannot join itself. The join comes before
    // stopStreaming, so no readFrame is under way when streaming ends.
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    m_device->stopStreaming();
}

void DeviceCamera::run()
{
    VideoCaptureFormat format;
    {
        std::lock_guard<std::mutex> frameLock(m_frameLock);
        format = m_format;
    }
    while (m_running) {
        bool converted = false;
        FrameRead read = m_device->readFrame(kFrameWaitMs, [&](const uint8_t* bytes, size_t length) {
            converted = m_converter.convert(format, bytes, length, m_spare.data());
        });
        if (read == FrameRead::Lost) {
            // The ended thread stays joinable until stopCapture, and startCapture refuses while
            // m_lost is set.
            m_lost = true;
            return;
        }
        if (read != FrameRead::Frame || !converted)
            continue;
        {
            std::lock_guard<std::mutex> frameLock(m_frameLock);
            // On the first frame m_latest is empty; swapped as it is, it would leave the next
            // conversion no room to write.
            if (m_latest.size() != m_spare.size())
                m_latest.assign(m_spare.size(), 0);
            m_latest.swap(m_spare);
        }
        ++m_frames;
        // Called with m_frameLock released, since copyFrame takes that lock.
        m_core.onFrameArrived(true);
    }
}

VideoCaptureFormat DeviceCamera::format() const
{
    std::lock_guard<std::mutex> frameLock(m_frameLock);
    return m_format;
}

bool DeviceCamera::copyFrame(uint8_t* pixels, int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> frameLock(m_frameLock);
    if (m_latest.empty() || width <= 0 || height <= 0)
        return false;
    int32_t frameWidth = m_format.width;
    int32_t frameHeight = m_format.height;
    int32_t columns = std::min(width, frameWidth);
    int32_t rows = std::min(height, frameHeight);
    // Centred: the frame's middle when it is larger, the buffer's middle when it is smaller.
    int32_t toX = width > frameWidth ? (width - frameWidth) / 2 : 0;
    int32_t toY = height > frameHeight ? (height - frameHeight) / 2 : 0;
    int32_t fromX = frameWidth > width ? (frameWidth - width) / 2 : 0;
    int32_t fromY = frameHeight > height ? (frameHeight - height) / 2 : 0;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* from = m_latest.data() + (size_t(fromY + row) * size_t(frameWidth) + size_t(fromX)) * 4;
        uint8_t* to = pixels + (size_t(toY + row) * size_t(width) + size_t(toX)) * 4;
        std::memcpy(to, from, size_t(columns) * 4);
    }
    return true;
}

} // namespace media
