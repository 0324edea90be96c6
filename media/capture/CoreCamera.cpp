#include "media/capture/CoreCamera.h"

#include "platform/PlatformTime.h"

#include <algorithm>

namespace media {

namespace {

constexpr int32_t kHighLoad = 81;
constexpr int32_t kLowLoad = 69;
constexpr double kFpsStep = 0.5;

uint64_t mediaClockMs()
{
    return platform::platformMicroseconds() / 1000;
}

} // namespace

FrameBufferLock::FrameBufferLock(CoreCamera& camera, int32_t index, Mode mode)
    : m_camera(camera)
    , m_index(index)
    , m_writer(mode == Mode::Write)
{
    m_taken = m_camera.takeBuffer(m_index, m_writer);
}

FrameBufferLock::~FrameBufferLock()
{
    if (m_taken)
        m_camera.releaseBuffer(m_index, m_writer);
}

CoreCamera::CoreCamera(std::string indexName, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(mediaClockMs))
    , m_name(std::move(indexName))
{
}

CoreCamera::~CoreCamera()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    stop();
    freeBuffers();
    m_platform.reset();
}

void CoreCamera::attachPlatform(std::unique_ptr<PlatformCamera> platform)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_platform = std::move(platform);
    setMode(kDefaultWidth, kDefaultHeight, true, kDefaultFps);
    setQuality(kDefaultBandwidth, 0);
    m_motionLevel = kDefaultMotionLevel;
    m_motionTimeout = kDefaultMotionTimeout;
    m_keyFrameInterval = kDefaultKeyFrameInterval;
    m_loopback = false;
    if (m_platform)
        m_platform->reset();
}

void CoreCamera::setMode(int32_t width, int32_t height, bool favourArea, double fps)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    stop();
    ++m_settingsSerial;
    CaptureRequest request = clampCaptureRequest(width, height, favourArea, fps);
    if (m_platform)
        m_platform->captureModes(m_modes, request.mode, request.fps + 0.5);
    int32_t chosen = selectCaptureMode(m_modes, request.mode);
    if (chosen < 0)
        return;
    const CaptureMode& mode = m_modes[size_t(chosen)];
    FittedSize size = fitToAspect(mode, request.mode);
    // A mode larger than asked for gives frames of the size asked for.
    if (size.width > request.mode.width)
        size = { request.mode.width, request.mode.height };
    m_favourArea = favourArea;
    m_fps = request.fps < double(mode.fps) ? request.fps : double(mode.fps);
    m_effectiveFps = m_fps.load();
    m_selected = mode;
    m_width = size.width;
    m_height = size.height;
    std::lock_guard<std::mutex> history(m_historyLock);
    m_history.clear();
}

void CoreCamera::setQuality(int32_t bandwidth, int32_t quality)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    bandwidth = std::max(bandwidth, 0);
    quality = std::clamp(quality, 0, 100);
    if (!bandwidth && !quality)
        return;
    m_bandwidth = bandwidth;
    m_quality = quality;
}

void CoreCamera::setMotionLevel(int32_t level, int32_t timeout)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_motionLevel = std::clamp(level, 0, 100);
    m_motionTimeout = timeout == -1 ? kDefaultMotionTimeout : std::max(timeout, 0);
}

void CoreCamera::setKeyFrameInterval(int32_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_keyFrameInterval = std::clamp(frames, 1, kMaxKeyFrameInterval);
}

void CoreCamera::setLoopback(bool loopback)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_loopback = loopback;
}

std::string CoreCamera::name() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_name;
}

void CoreCamera::rename(std::string name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_name = std::move(name);
}

int32_t CoreCamera::width() const
{
    return m_width.load();
}

int32_t CoreCamera::height() const
{
    return m_height.load();
}

double CoreCamera::fps() const
{
    return m_fps.load();
}

int32_t CoreCamera::bandwidth() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bandwidth;
}

int32_t CoreCamera::quality() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_quality;
}

int32_t CoreCamera::motionLevel() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_motionLevel;
}

int32_t CoreCamera::motionTimeout() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_motionTimeout;
}

int32_t CoreCamera::keyFrameInterval() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_keyFrameInterval;
}

bool CoreCamera::loopback() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_loopback;
}

bool CoreCamera::favourArea() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_favourArea;
}

bool CoreCamera::isCapturing() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_capturing;
}

int32_t CoreCamera::useCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_useCount;
}

uint64_t CoreCamera::settingsSerial() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_settingsSerial;
}

std::vector<CaptureMode> CoreCamera::captureModes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_modes;
}

CaptureMode CoreCamera::selectedMode() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_selected;
}

FrameHistory::Rates CoreCamera::acceptedRates() const
{
    std::lock_guard<std::mutex> lock(m_historyLock);
    return m_history.rates();
}

uint64_t CoreCamera::frontStamp() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_frontStamp;
}

void CoreCamera::addUser(int32_t delta)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_useCount += delta;
    if (m_modes.empty())
        return;
    if (m_useCount >= 1)
        start();
    else
        stop();
}

void CoreCamera::retire()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_retired = true;
    m_name = "-1";
    stop();
}

bool CoreCamera::retired() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_retired;
}

void CoreCamera::start()
{
    if (m_capturing || m_retired || !m_platform)
        return;
    m_platform->prepare();
    allocateBuffers();
    m_capturing = true;
}

void CoreCamera::stop()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_platform->stopCapture();
    freeBuffers();
    m_platform->reset();
}

void CoreCamera::allocateBuffers()
{
    {
        std::lock_guard<std::mutex> history(m_historyLock);
        m_history.clear();
    }
    size_t bytes = size_t(std::max(m_width.load(), 0)) * size_t(std::max(m_height.load(), 0)) * 4;
    for (int32_t index = 0; index < 2; ++index) {
        FrameBufferLock writing(*this, index, FrameBufferLock::Mode::Write);
        if (writing.taken() && m_buffers[index].size() != bytes)
            m_buffers[index].assign(bytes, 0);
    }
    m_frontStamp = m_copiedStamp = 0;
    m_buffersAllocated = true;
    m_platform->startCapture();
}

void CoreCamera::freeBuffers()
{
    for (int32_t index = 0; index < 2; ++index) {
        std::unique_lock<std::mutex> lock(m_bufferLock);
        // Every release wakes this wait; the state is checked again each time.
        m_bufferReleased.wait(lock, [&] { return m_bufferStates[index] == 0; });
        if (m_buffersAllocated)
            std::vector<uint8_t>().swap(m_buffers[index]);
    }
    m_frameStamp = 0;
    m_frontStamp = m_copiedStamp = 0;
    m_buffersAllocated = false;
}

bool CoreCamera::takeBuffer(int32_t index, bool writer)
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    int32_t& state = m_bufferStates[index];
    if (writer) {
        if (state != 0)
            return false;
        state = -1;
        return true;
    }
    if (state < 0)
        return false;
    ++state;
    return true;
}

void CoreCamera::releaseBuffer(int32_t index, bool writer)
{
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        int32_t& state = m_bufferStates[index];
        state = writer ? 0 : state - 1;
    }
    m_bufferReleased.notify_all();
}

void CoreCamera::onFrameArrived(bool adapt)
{
    FrameBufferLock back(*this, 1 - m_frontIndex.load(), FrameBufferLock::Mode::Write);
    double effective = m_effectiveFps.load();
    if (!back.taken() || !m_buffersAllocated || effective <= 0)
        return;
    {
        std::lock_guard<std::mutex> history(m_historyLock);
        uint64_t stamp = m_frameStamp.load();
        if (m_history.accept(m_clock(), stamp, effective))
            m_frameStamp = stamp;
    }
    if (!adapt) {
        m_effectiveFps = m_fps.load();
        return;
    }
    int32_t load = m_platform ? m_platform->processorLoad() : 0;
    if (load >= kHighLoad && effective > kMinAdaptedFps)
        m_effectiveFps = effective - kFpsStep;
    else if (load <= kLowLoad && effective < m_fps.load())
        m_effectiveFps = effective + kFpsStep;
}

bool CoreCamera::serviceFrame()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    uint64_t stamp = m_frameStamp.load();
    if (!m_capturing || !m_buffersAllocated || !stamp || stamp == m_copiedStamp)
        return false;
    int32_t backIndex = 1 - m_frontIndex.load();
    {
        FrameBufferLock back(*this, backIndex, FrameBufferLock::Mode::Write);
        std::vector<uint8_t>& buffer = m_buffers[backIndex];
        if (!back.taken() || buffer.empty() || !m_platform->copyFrame(buffer.data(), m_width, m_height))
            return false;
    }
    m_copiedStamp = stamp;
    m_frontStamp = stamp;
    m_frontIndex = backIndex;
    return true;
}

bool CoreCamera::readFront(const std::function<void(const uint8_t*, int32_t, int32_t)>& read)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int32_t frontIndex = m_frontIndex.load();
    FrameBufferLock front(*this, frontIndex, FrameBufferLock::Mode::Read);
    // Copies are refused before the first frame: the buffers then hold nothing taken.
    if (!front.taken() || !m_frontStamp || m_buffers[frontIndex].empty())
        return false;
    read(m_buffers[frontIndex].data(), m_width, m_height);
    return true;
}

} // namespace media
