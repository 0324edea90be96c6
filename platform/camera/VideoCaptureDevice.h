#pragma once

// Video capture devices on Linux through V4L2 (libv4l2, which also lets devices that only speak
// vendor formats be read), and the conversion of their frames to 32-bit BGRA (libv4lconvert:
// YUYV, MJPEG and the other formats it knows). The capture code asks for frames through the
// VideoCaptureDevice interface; tests give a device of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::camera {

// A pixel format as V4L2 names it: four characters in a little-endian word.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kPixelFormatYUYV = fourCC('Y', 'U', 'Y', 'V');
constexpr uint32_t kPixelFormatMJPEG = fourCC('M', 'J', 'P', 'G');

// A format a device offers: pixel format, size and frames a second.
struct VideoCaptureFormat {
    uint32_t pixelFormat { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    double fps { 0 };
};

enum class FrameRead {
    // A frame was handed to the reader.
    Frame,
    // None came in time.
    TimedOut,
    // The device failed or went away: capture cannot go on.
    Lost,
};

class VideoCaptureDevice {
public:
    virtual ~VideoCaptureDevice() = default;
    // The device's card name, the name users see.
    virtual std::string name() const = 0;
    // Every pixel format, size and rate it offers (the discrete ones; a stepwise range gives its
    // smallest and largest sizes).
    virtual std::vector<VideoCaptureFormat> formats() = 0;
    // Asks for the format; the device answers what it set (it may change the size or rate).
    virtual bool setFormat(const VideoCaptureFormat& wanted, VideoCaptureFormat& set) = 0;
    virtual bool startStreaming() = 0;
    // Waits at most timeoutMs for the next frame and hands its bytes to the reader, valid during
    // the call only.
    virtual FrameRead readFrame(int32_t timeoutMs, const std::function<void(const uint8_t* bytes, size_t length)>& reader) = 0;
    virtual void stopStreaming() = 0;
};

// The video device nodes of the system (/dev/videoN), by path, in their numeric order.
std::vector<std::string> videoCaptureDevicePaths();
// Opens one (null when it cannot be opened or does not capture video).
std::unique_ptr<VideoCaptureDevice> openVideoCaptureDevice(const std::string& path);

// Converts frames of a format to BGRA (B, G, R, A in memory, opaque, top row first).
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Whether frames of the pixel format can be converted.
    static bool converts(uint32_t pixelFormat);
    // False for a format it cannot convert or a frame it cannot read (a cut or broken frame):
    // then the output is left as it was.
    bool convert(const VideoCaptureFormat& format, const uint8_t* bytes, size_t length, uint8_t* bgra);

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::vector<uint8_t> m_rgb;
};

} // namespace platform::camera
