#pragma once

// One physical camera as the player sees it, whatever the platform under it: the capture
// settings scripts set, the modes the platform offers and the one chosen, the frame-rate
// limiter, the use count that starts and stops capture, and two frame buffers through which
// pictures pass from the platform to the player.
//
// Frames travel in three steps. The platform's capture thread keeps its newest frame and calls
// onFrameArrived, which only decides whether the frame is taken and stamps it. The main thread's
// serviceFrame sees a newer stamp, has the platform copy its kept frame into the back buffer and
// makes that buffer the front one. Readers (drawings, copies) then read the front buffer.
// Each buffer is taken by one writer or by any number of readers at a time (FrameBufferLock);
// nobody waits for a buffer except freeBuffers, which is woken by every release.

#include "media/capture/CaptureModes.h"
#include "media/capture/FrameHistory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

// The platform half of a camera.
class PlatformCamera {
public:
    virtual ~PlatformCamera() = default;
    // The name users see (a device's card name).
    virtual std::string displayName() const = 0;
    // "front", "back" or "unknown".
    virtual std::string position() const { return "unknown"; }
    // Before capture starts, and after it stopped and the defaults were applied.
    virtual void prepare() { }
    virtual void reset() { }
    virtual void startCapture() = 0;
    // Returns once no frame announcement is running and none will come.
    virtual void stopCapture() = 0;
    // Fills the list with the modes offered on the first call (an empty list means none known
    // yet); later calls may change every mode's frame rate to the one asked for.
    virtual void captureModes(std::vector<CaptureMode>& modes, const CaptureMode& request, double fps) = 0;
    // Copies the newest frame into width x height 32-bit pixels (B, G, R, A in memory, top row
    // first, opaque), scaled to that size; false when there is no frame.
    virtual bool copyFrame(uint8_t* pixels, int32_t width, int32_t height) = 0;
    // Percentage of processor load, which the frame rate follows when the camera adapts.
    virtual int32_t processorLoad() { return 1; }
};

class CoreCamera;

// A scoped try-lock of one frame buffer: a writer takes a free buffer alone, readers share it.
class FrameBufferLock {
public:
    enum class Mode { Read, Write };
    FrameBufferLock(CoreCamera& camera, int32_t index, Mode mode);
    ~FrameBufferLock();
    FrameBufferLock(const FrameBufferLock&) = delete;
    FrameBufferLock& operator=(const FrameBufferLock&) = delete;

    bool taken() const { return m_taken; }

private:
    CoreCamera& m_camera;
    int32_t m_index;
    bool m_writer;
    bool m_taken { false };
};

class CoreCamera {
public:
    static constexpr int32_t kDefaultWidth = 160;
    static constexpr int32_t kDefaultHeight = 120;
    static constexpr double kDefaultFps = 15;
    static constexpr int32_t kDefaultBandwidth = 16384;
    static constexpr int32_t kDefaultMotionLevel = 50;
    static constexpr int32_t kDefaultMotionTimeout = 2000;
    static constexpr int32_t kDefaultKeyFrameInterval = 15;
    static constexpr int32_t kMaxKeyFrameInterval = 300;
    static constexpr double kMinAdaptedFps = 5;
    static constexpr uint8_t kEncodedCodecId = 2;
    static constexpr uint8_t kRawCodecId = 0;

    // The clock in milliseconds; the media clock unless given.
    using Clock = std::function<uint64_t()>;

    explicit CoreCamera(std::string indexName, Clock clock = {});
    ~CoreCamera();
    CoreCamera(const CoreCamera&) = delete;
    CoreCamera& operator=(const CoreCamera&) = delete;

    // Takes the platform half (owned from now on) and applies the defaults: 160 x 120 at
    // 15 frames a second favouring area, bandwidth 16384, quality 0, motion level 50 with a
    // timeout of 2000 ms, a key frame every 15 frames, no loopback.
    void attachPlatform(std::unique_ptr<PlatformCamera> platform);
    PlatformCamera* platform() const { return m_platform.get(); }

    // The settings as scripts set them.
    void setMode(int32_t width, int32_t height, bool favourArea, double fps);
    // Both 0 after clamping keeps the previous pair.
    void setQuality(int32_t bandwidth, int32_t quality);
    // A timeout of -1 is the default, other negative ones 0.
    void setMotionLevel(int32_t level, int32_t timeout);
    void setKeyFrameInterval(int32_t frames);
    void setLoopback(bool loopback);

    // The camera's index as decimal text; "-1" once it went away.
    std::string name() const;
    void rename(std::string name);
    int32_t width() const;
    int32_t height() const;
    double fps() const;
    double effectiveFps() const { return m_effectiveFps.load(); }
    int32_t bandwidth() const;
    int32_t quality() const;
    int32_t motionLevel() const;
    int32_t motionTimeout() const;
    int32_t keyFrameInterval() const;
    bool loopback() const;
    bool favourArea() const;
    bool isCapturing() const;
    int32_t useCount() const;
    // Grows with every setMode: users notice a new mode by it.
    uint64_t settingsSerial() const;
    std::vector<CaptureMode> captureModes() const;
    // The mode chosen by the last setMode, all zero when there was none to choose.
    CaptureMode selectedMode() const;
    FrameHistory::Rates acceptedRates() const;

    // +1 or -1. Capture runs while the count is positive, once the platform offered modes, and
    // never after retire.
    void addUser(int32_t delta);
    // The camera went away: capture stops for good and the index name becomes "-1". Its users
    // may still read and set its settings; they get no more frames.
    void retire();
    bool retired() const;

    // Capture thread: a platform frame came. adapt lets the frame rate follow processor load.
    void onFrameArrived(bool adapt);
    // Main thread: a frame taken since the last call is copied into the back buffer, which
    // becomes the front one. True when a new frame is in front.
    bool serviceFrame();
    // The stamp of the last frame taken (0 after the buffers were freed), and of the frame in
    // front (0 before the first).
    uint64_t frameStamp() const { return m_frameStamp.load(); }
    uint64_t frontStamp() const;

    // Calls read with the front frame (width x height 32-bit pixels, top row first) while
    // holding it for reading; false, without calling, before the first frame or while the
    // buffers are being changed.
    bool readFront(const std::function<void(const uint8_t* pixels, int32_t width, int32_t height)>& read);

private:
    friend class FrameBufferLock;

    void start();
    void stop();
    void allocateBuffers();
    void freeBuffers();
    bool takeBuffer(int32_t index, bool writer);
    void releaseBuffer(int32_t index, bool writer);

    Clock m_clock;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<PlatformCamera> m_platform;
    std::string m_name;
    bool m_capturing { false };
    bool m_retired { false };
    int32_t m_keyFrameInterval { kDefaultKeyFrameInterval };
    int32_t m_bandwidth { 0 };
    int32_t m_motionLevel { kDefaultMotionLevel };
    int32_t m_motionTimeout { kDefaultMotionTimeout };
    int32_t m_quality { 0 };
    bool m_loopback { false };
    int32_t m_useCount { 0 };
    uint64_t m_settingsSerial { 0 };
    std::vector<CaptureMode> m_modes;
    CaptureMode m_selected;
    std::atomic<int32_t> m_width { -1 };
    std::atomic<int32_t> m_height { -1 };
    // Read by the capture thread, which never takes the main lock.
    std::atomic<double> m_fps { -1 };
    bool m_favourArea { false };
    std::atomic<double> m_effectiveFps { 0 };

    // What the capture thread touches besides the back buffer's state.
    mutable std::mutex m_historyLock;
    FrameHistory m_history;
    std::atomic<uint64_t> m_frameStamp { 0 };

    // The frames, width x height x 4 bytes each, zero-filled when made, so that nothing reads
    // what memory held before.
    std::vector<uint8_t> m_buffers[2];
    std::atomic<bool> m_buffersAllocated { false };
    // 0 free, -1 taken by a writer, n > 0 taken by n readers; guarded by m_bufferLock, whose
    // condition wakes freeBuffers at every release.
    std::mutex m_bufferLock;
    std::condition_variable m_bufferReleased;
    int32_t m_bufferStates[2] { 0, 0 };
    std::atomic<int32_t> m_frontIndex { 0 };
    uint64_t m_frontStamp { 0 };
    uint64_t m_copiedStamp { 0 };
};

} // namespace media
