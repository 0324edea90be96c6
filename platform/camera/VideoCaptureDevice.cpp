/*
 * Finds the numbered video nodes, opens one as a V4L2 device whose frames arrive in memory-mapped
 * buffers, and turns frames into opaque BGRA. A caller opens a path, sets a format, starts
 * streaming, then reads frames until it stops; the format comes before streaming because a driver
 * refuses to change it while buffers are allocated. The driver and the device object pass the same
 * buffers back and forth, so a frame's bytes are lent to the reader and then queued again.
 * Conversion needs no open device: it takes a format and bytes, handles packed 4:2:2 itself and
 * gives the other formats to libv4lconvert. Both halves refuse picture sizes outside one common
 * limit before they compute anything from them.
 */
#include "platform/camera/VideoCaptureDevice.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::camera {

namespace {

// Frames of more pixels a side are refused: no camera makes them, and a device's answer must
// not size the buffers beyond reason.
constexpr int32_t kMaxSide = 8192;
// The number of buffers asked for; the driver may grant another number, so the code after the
// request counts by its answer.
constexpr uint32_t kBufferCount = 4;

// Repeats a request that a signal interrupted. Any other failure comes back as -1 with errno
// untouched, which readFrame relies on to tell EAGAIN from a lost device.
int retryIoctl(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

// Takes 64-bit sides so that both the driver's unsigned values and the caller's signed ones arrive
// unchanged. The largest picture let through is 8192 x 8192, or 67108864 pixels; at three bytes
// each that is 201326592, which still fits the int sizes used in convert().
bool sizeIsSane(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Owns the descriptor from construction on. m_buffers and m_streaming follow the driver's state:
// startStreaming fills them, stopStreaming empties them, and readFrame works only in between.
class V4L2CaptureDevice final : public VideoCaptureDevice {
public:
    V4L2CaptureDevice(int fd, std::string name)
        : m_fd(fd)
        , m_name(std::move(name))
    {
    }
    ~V4L2CaptureDevice() override
    {
        // Comes before the close, because switching the stream off and releasing the buffers both
        // go through the descriptor.
        stopStreaming();
        ::close(m_fd);
    }

    std::string name() const override { return m_name; }

    // Walks three nested driver lists: pixel formats, their sizes, and in addSize the rates of a
    // size. A list ends at the first index the driver refuses, so a format with no enumerated
    // sizes adds nothing.
    std::vector<VideoCaptureFormat> formats() override
    {
        std::vector<VideoCaptureFormat> found;
        v4l2_fmtdesc description {};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (description.index = 0; retryIoctl(m_fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
            v4l2_frmsizeenum size {};
            size.pixel_format = description.pixelformat;
            for (size.index = 0; retryIoctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    addSize(found, description.pixelformat, size.discrete.width, size.discrete.height);
                    continue;
                }
                // A stepwise or continuous answer describes the whole range in one entry, so its
                // two ends are added and the size loop ends here.
                addSize(found, description.pixelformat, size.stepwise.min_width, size.stepwise.min_height);
                addSize(found, description.pixelformat, size.stepwise.max_width, size.stepwise.max_height);
                break;
            }
        }
        return found;
    }

    // Gives false, with set untouched, when the driver refuses the format or answers with an
    // unusable size. The rate is a wish: a device that cannot set it still succeeds.
    bool setFormat(const VideoCaptureFormat& wanted, VideoCaptureFormat& set) override
    {
        v4l2_format format {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(wanted.width);
        format.fmt.pix.height = uint32_t(wanted.height);
        format.fmt.pix.pixelformat = wanted.pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (retryIoctl(m_fd, VIDIOC_S_FMT, &format) != 0 || !sizeIsSane(format.fmt.pix.width, format.fmt.pix.height))
            return false;
        // The driver writes its own choice back into the structure, so these values can differ
        // from the wanted ones, and frames must be read by them.
        set.pixelFormat = format.fmt.pix.pixelformat;
        set.width = int32_t(format.fmt.pix.width);
        set.height = int32_t(format.fmt.pix.height);
        // Stands unless the driver reports a rate of its own below.
        set.fps = wanted.fps;
        v4l2_streamparm parameters {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (wanted.fps > 0 && retryIoctl(m_fd, VIDIOC_G_PARM, &parameters) == 0
            && (parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
            // V4L2 takes the time per frame, the inverse of the rate. Scaling by 1000 keeps three
            // decimals: 7.5 frames a second becomes 1000/7500 of a second.
            parameters.parm.capture.timeperframe.numerator = 1000;
            parameters.parm.capture.timeperframe.denominator = uint32_t(wanted.fps * 1000);
            // The driver answers with the period it really chose, for example 1001/30000, which
            // reads back as about 29.97. The numerator is tested because it becomes the divisor.
            if (retryIoctl(m_fd, VIDIOC_S_PARM, &parameters) == 0 && parameters.parm.capture.timeperframe.numerator)
                set.fps = double(parameters.parm.capture.timeperframe.denominator) / parameters.parm.capture.timeperframe.numerator;
        }
        return true;
    }

    bool startStreaming() override
    {
        // Starting again begins from nothing: mappings of an earlier run go first, so that
        // positions in m_buffers match the new buffer indexes.
        stopStreaming();
        v4l2_requestbuffers request {};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (retryIoctl(m_fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
            return false;
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryIoctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0)
                return fail();
            void* mapped = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
            if (mapped == MAP_FAILED)
                return fail();
            // Stored before it is queued, so that fail() also unmaps this buffer if queueing is
            // refused. Pushing in index order makes the position in the vector equal to the
            // driver's index.
            m_buffers.push_back({ mapped, buffer.length });
            if (retryIoctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
                return fail();
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(m_fd, VIDIOC_STREAMON, &type) != 0)
            return fail();
        // Set only once the driver has accepted the start, so an attempt that failed earlier sends
        // no STREAMOFF.
        m_streaming = true;
        return true;
    }

    // Waits with poll, takes one filled buffer from the driver, lends it to the reader and queues
    // it again.
    FrameRead readFrame(int32_t timeoutMs, const std::function<void(const uint8_t*, size_t)>& reader) override
    {
        if (!m_streaming)
            return FrameRead::Lost;
        pollfd waiting { m_fd, POLLIN, 0 };
        int ready = ::poll(&waiting, 1, timeoutMs);
        // A signal ends the wait early and counts as a timeout, so the caller gets control back
        // and can simply ask again.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return FrameRead::TimedOut;
        if (ready < 0 || (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return FrameRead::Lost;
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // The descriptor is non-blocking, so a dequeue with nothing ready answers EAGAIN instead
        // of waiting past the caller's timeout.
        if (retryIoctl(m_fd, VIDIOC_DQBUF, &buffer) != 0)
            return errno == EAGAIN ? FrameRead::TimedOut : FrameRead::Lost;
        // A buffer the driver flags as damaged, or whose index has no mapping, is not shown to the
        // reader but still goes back to the driver below.
        if (buffer.index < m_buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            const Mapped& mapped = m_buffers[buffer.index];
            // The smaller of the two lengths keeps the reader inside the mapping, whatever byte
            // count the driver reports.
            reader(static_cast<const uint8_t*>(mapped.start), std::min<size_t>(buffer.bytesused, mapped.length));
        }
        // Queued after the reader has returned, since the driver may overwrite the buffer from
        // then on. Without this the driver would run out of buffers to fill after a few frames.
        return retryIoctl(m_fd, VIDIOC_QBUF, &buffer) == 0 ? FrameRead::Frame : FrameRead::Lost;
    }

    // Runs in a fixed order: stream off, unmap, release. It also cleans up after a half-finished
    // start, and a second call in a row does nothing.
    void stopStreaming() override
    {
        if (m_streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            retryIoctl(m_fd, VIDIOC_STREAMOFF, &type);
            m_streaming = false;
        }
        for (const Mapped& mapped : m_buffers)
            ::munmap(mapped.start, mapped.length);
        if (!m_buffers.empty()) {
            m_buffers.clear();
            // The count stays zero, which in V4L2 means free the buffers. The mappings must be
            // gone by now, as a driver may refuse to free buffers that are still mapped.
            v4l2_requestbuffers release {};
            release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            release.memory = V4L2_MEMORY_MMAP;
            retryIoctl(m_fd, VIDIOC_REQBUFS, &release);
        }
    }

private:
    struct Mapped {
        void* start;
        size_t length;
    };

    // Undoes a partly done startStreaming and supplies its result, so that each failing step can
    // leave in one statement.
    bool fail()
    {
        stopStreaming();
        return false;
    }

    // Each size at each frame rate the device gives for it (30 when it tells none).
    void addSize(std::vector<VideoCaptureFormat>& found, uint32_t pixelFormat, uint32_t width, uint32_t height)
    {
        // Past this check both sides fit an int32_t, which the casts below depend on.
        if (!sizeIsSane(width, height))
            return;
        v4l2_frmivalenum interval {};
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        bool any = false;
        for (interval.index = 0; retryIoctl(m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
            // The shortest period of a range is its highest rate, and that one rate stands for the
            // whole range.
            const v4l2_fract& period = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
            if (period.numerator == 0)
                break;
            // The rate is the period turned over: 1/30 of a second gives 30.
            found.push_back({ pixelFormat, int32_t(width), int32_t(height), double(period.denominator) / period.numerator });
            any = true;
            if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                break;
        }
        if (!any)
            found.push_back({ pixelFormat, int32_t(width), int32_t(height), 30 });
    }

    // Owned here and open for as long as the object lives.
    int m_fd;
    std::string m_name;
    // Indexed by the driver's buffer index.
    std::vector<Mapped> m_buffers;
    bool m_streaming { false };
};

} // namespace

// Goes by file names alone and opens nothing, so nodes that do not capture video can be listed
// too; openVideoCaptureDevice turns those away. An unreadable /dev gives an empty list.
std::vector<std::string> videoCaptureDevicePaths()
{
    std::vector<std::pair<int, std::string>> numbered;
    DIR* folder = ::opendir("/dev");
    if (!folder)
        return {};
    while (dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "video", 5) != 0 || !name[5])
            continue;
        char* end = nullptr;
        long number = std::strtol(name + 5, &end, 10);
        // The rest of the name must be a number: "video2x" leaves text behind it, and "video-1"
        // reads as negative.
        if (*end || number < 0)
            continue;
        numbered.push_back({ int(number), std::string("/dev/") + name });
    }
    ::closedir(folder);
    // Pairs compare by number first, which puts video2 before video10; sorting the paths as text
    // would reverse them.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> paths;
    for (auto& entry : numbered)
        paths.push_back(std::move(entry.second));
    return paths;
}

std::unique_ptr<VideoCaptureDevice> openVideoCaptureDevice(const std::string& path)
{
    // Non-blocking for the sake of readFrame, where poll does the waiting; close-on-exec keeps the
    // camera from being held open by programs this process starts.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    v4l2_capability capability {};
    if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) != 0) {
        ::close(fd);
        return nullptr;
    }
    // A node of a device with several functions tells its own in device_caps.
    uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    // Streaming support is required as well as capture, because frames are read through mapped
    // buffers and never with read().
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        ::close(fd);
        return nullptr;
    }
    // The card name is a fixed-size array, so its length is bounded by the array in case no
    // terminating zero is found.
    std::string name(reinterpret_cast<const char*>(capability.card), strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    // From here the device object closes the descriptor; the failing paths above close it
    // themselves.
    return std::make_unique<V4L2CaptureDevice>(fd, name);
}

// --- Conversion

namespace {

// The library asks its device what it is before it converts anything: a converter without a
// device answers as a plain capture device and refuses every other request.
int converterDeviceIoctl(void*, int, unsigned long request, void* argument)
{
    if (request == VIDIOC_QUERYCAP) {
        auto* capability = static_cast<v4l2_capability*>(argument);
        *capability = {};
        // The lengths count the terminating zero: five letters and one here, six and one for the
        // card.
        std::memcpy(capability->driver, "glimt", 6);
        std::memcpy(capability->card, "frames", 7);
        capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

// One static table serves all converters, so the pointer given to the library stays valid however
// long a converter lives. It is filled on the first call.
const libv4l_dev_ops* converterDeviceOps()
{
    static const libv4l_dev_ops ops = [] {
        libv4l_dev_ops made {};
        made.ioctl = converterDeviceIoctl;
        return made;
    }();
    return &ops;
}

} // namespace

// Keeps the library's type out of the header. The pointer is null when the library could not
// create its converter, and convert() then refuses all frames.
struct FrameConverter::State {
    v4lconvert_data* data { nullptr };
};

FrameConverter::FrameConverter()
    : m_state(std::make_unique<State>())
{
    m_state->data = v4lconvert_create_with_dev_ops(-1, nullptr, converterDeviceOps());
}

// Defined here because State is complete only in this file, which the unique_ptr needs to delete
// it.
FrameConverter::~FrameConverter()
{
    if (m_state->data)
        v4lconvert_destroy(m_state->data);
}

// The gate of convert(). An uncompressed format added here also needs its frame size and row
// length there, or it is treated as compressed and passes with a single byte.
bool FrameConverter::converts(uint32_t pixelFormat)
{
    return pixelFormat == kPixelFormatYUYV || pixelFormat == kPixelFormatMJPEG || pixelFormat == V4L2_PIX_FMT_JPEG
        || pixelFormat == V4L2_PIX_FMT_UYVY || pixelFormat == V4L2_PIX_FMT_YUV420 || pixelFormat == V4L2_PIX_FMT_RGB24
        || pixelFormat == V4L2_PIX_FMT_BGR24;
}

namespace {

// The products of BT.601 in limited range, as cameras send it, in 8-bit fixed point, and a
// clamp table over every sum they make: a pixel is three additions and three lookups.
struct Packed422Tables {
    // Holds the rounding half (128) for all three colours, so it is added once a pixel. White at
    // 235 gives 298 * 219 + 128 = 65390, which shifted down by 8 is 255; black at 16 gives 0.
    int32_t luma[256];
    int32_t redFromV[256];
    int32_t greenFromU[256];
    int32_t greenFromV[256];
    int32_t blueFromU[256];
    // Indexed by a sum shifted down by 8, plus kClampOffset.
    static constexpr int32_t kClampOffset = 320;
    // Blue makes the widest sums: after the shift they run from -277 (Y 0, U 0) to 534 (Y 255, U
    // 255), so the offset puts them at 43 to 854, inside the table. Larger factors would need
    // these bounds worked out again.
    uint8_t clamp[1024];

    Packed422Tables()
    {
        for (int32_t i = 0; i < 256; ++i) {
            luma[i] = 298 * (i - 16) + 128;
            redFromV[i] = 409 * (i - 128);
            greenFromU[i] = -100 * (i - 128);
            greenFromV[i] = -208 * (i - 128);
            blueFromU[i] = 516 * (i - 128);
        }
        for (int32_t i = 0; i < 1024; ++i) {
            int32_t value = i - kClampOffset;
            clamp[i] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
};

#if defined(__SSE2__)
// The same sums as the tables, eight pixels (four pairs) at a time, the clamp done by saturating
// packs. Converts every whole group of eight from the row's start and answers how many pixels
// that was; the tables take the rest of the row.
int32_t convertPacked422Wide(const uint8_t* row, int32_t width, bool chromaFirst, uint8_t* out)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i lumaBias = _mm_set1_epi16(16);
    const __m128i chromaBias = _mm_set1_epi16(128);
    const __m128i one = _mm_set1_epi16(1);
    // (Y - 16, 1) pairs times (298, 128): the luma term with its rounding.
    const __m128i lumaFactors = _mm_set_epi16(128, 298, 128, 298, 128, 298, 128, 298);
    // (U - 128, V - 128) pairs times these: each colour's chroma term.
    const __m128i blueFactors = _mm_set_epi16(0, 516, 0, 516, 0, 516, 0, 516);
    // The highest lane is written first, so -100 meets U and -208 meets V, U being in the lower
    // lane of its pair.
    const __m128i greenFactors = _mm_set_epi16(-208, -100, -208, -100, -208, -100, -208, -100);
    const __m128i redFactors = _mm_set_epi16(409, 0, 409, 0, 409, 0, 409, 0);
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    int32_t x = 0;
    // Eight pixels are 16 bytes in and 32 out. The bound keeps loads and stores within the row.
    for (; x + 8 <= width; x += 8, row += 16, out += 32) {
        __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        // Each 16-bit lane holds two frame bytes, the earlier one in its low half: luma for YUYV,
        // chroma for UYVY. Shifting or masking separates them, and chroma then alternates U, V.
        __m128i luma = chromaFirst ? _mm_srli_epi16(pairs, 8) : _mm_and_si128(pairs, lowBytes);
        __m128i chroma = chromaFirst ? _mm_and_si128(pairs, lowBytes) : _mm_srli_epi16(pairs, 8);
        luma = _mm_sub_epi16(luma, lumaBias);
        chroma = _mm_sub_epi16(chroma, chromaBias);
        __m128i lumaLow = _mm_madd_epi16(_mm_unpacklo_epi16(luma, one), lumaFactors);
        __m128i lumaHigh = _mm_madd_epi16(_mm_unpackhi_epi16(luma, one), lumaFactors);
        // One colour for the eight pixels: each pair's chroma term added to both its pixels.
        auto colour = [&](__m128i factors) {
            __m128i perPair = _mm_madd_epi16(chroma, factors);
            // Unpacking a value with itself doubles it, so pairs P0 and P1 become P0 P0 P1 P1, in
            // line with the four luma terms.
            __m128i low = _mm_srai_epi32(_mm_add_epi32(lumaLow, _mm_unpacklo_epi32(perPair, perPair)), 8);
            __m128i high = _mm_srai_epi32(_mm_add_epi32(lumaHigh, _mm_unpackhi_epi32(perPair, perPair)), 8);
            // The sums fit 16 bits, so this pack changes no value; the unsigned pack that follows
            // clamps to 0..255 as the table does.
            return _mm_packs_epi32(low, high);
        };
        __m128i blueGreen = _mm_packus_epi16(colour(blueFactors), colour(greenFactors));
        __m128i red = _mm_packus_epi16(colour(redFactors), colour(redFactors));
        // The low half holds eight blues and the high half eight greens. Interleaving them, then
        // red with 0xFF, and then those results by 16-bit units gives B, G, R, A for each pixel.
        __m128i bg = _mm_unpacklo_epi8(blueGreen, _mm_srli_si128(blueGreen, 8));
        __m128i ra = _mm_unpacklo_epi8(red, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
    }
    return x;
}
#endif

// Packed 4:2:2 frames (YUYV, or UYVY with the chroma first) straight to BGRA: BT.601 in limited
// range with rounding; each pair of pixels shares its chroma. An odd last column has no V of its
// own and takes none.
void convertPacked422(const uint8_t* frame, int32_t width, int32_t height, bool chromaFirst, uint8_t* bgra)
{
    // Built once, on the first call, and only read afterwards.
    static const Packed422Tables tables;
    // Moved forward by the offset, so that a negative sum can index it directly.
    const uint8_t* clamp = tables.clamp + Packed422Tables::kClampOffset;
    const int lumaAt = chromaFirst ? 1 : 0;
    const int uAt = chromaFirst ? 0 : 1;
    const int vAt = chromaFirst ? 2 : 3;
    size_t rowBytes = size_t(width) * 2;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are taken to follow one another without padding, two bytes a pixel.
        const uint8_t* row = frame + size_t(y) * rowBytes;
        uint8_t* out = bgra + size_t(y) * size_t(width) * 4;
        int32_t first = 0;
#if defined(__SSE2__)
        first = convertPacked422Wide(row, width, chromaFirst, out);
        out += size_t(first) * 4;
#endif
        // The wide path stops at a multiple of eight, so this starts on a pair boundary. Without
        // it, or in rows under eight pixels, the tables do all the work.
        for (int32_t x = first; x < width; x += 2) {
            const uint8_t* pair = row + size_t(x) * 2;
            bool whole = x + 1 < width;
            // In an odd width the last pixel has just luma and U; reading V would reach into the
            // next row, or past the frame in the last one. The neutral 128 adds nothing.
            uint8_t v = whole ? pair[vAt] : 128;
            int32_t redAdd = tables.redFromV[v];
            int32_t greenAdd = tables.greenFromU[pair[uAt]] + tables.greenFromV[v];
            int32_t blueAdd = tables.blueFromU[pair[uAt]];
            for (int k = 0; k < (whole ? 2 : 1); ++k, out += 4) {
                int32_t c = tables.luma[pair[lumaAt + 2 * k]];
                // For Y 81, U 90, V 240 the sums are -110 for blue, 2 for green and 65306 for red;
                // shifted they are -1, 0 and 255, and the clamp makes that pure red. The shift
                // must keep the sign for the negative sums.
                out[0] = clamp[(c + blueAdd) >> 8];
                out[1] = clamp[(c + greenAdd) >> 8];
                out[2] = clamp[(c + redAdd) >> 8];
                out[3] = 0xFF;
            }
        }
    }
}

} // namespace

// The output needs width * height * 4 bytes. Formats that go through the library are decoded into
// m_rgb first, so a failed decode leaves the output alone. Calls share that buffer and the
// library's state, so one converter must not serve two threads at once.
bool FrameConverter::convert(const VideoCaptureFormat& format, const uint8_t* bytes, size_t length, uint8_t* bgra)
{
    if (!m_state->data || !converts(format.pixelFormat) || !sizeIsSane(format.width, format.height) || !bytes)
        return false;
    size_t pixels = size_t(format.width) * size_t(format.height);
    // Uncompressed frames must hold a whole picture: a cut one is refused, not read past.
    size_t needed = format.pixelFormat == kPixelFormatYUYV || format.pixelFormat == V4L2_PIX_FMT_UYVY ? pixels * 2
        : format.pixelFormat == V4L2_PIX_FMT_YUV420                                                   ? pixels * 3 / 2
        : format.pixelFormat == V4L2_PIX_FMT_RGB24 || format.pixelFormat == V4L2_PIX_FMT_BGR24        ? pixels * 3
                                                                                                       : 1;
    // At 320 x 240 this asks for 153600 bytes of YUYV, 115200 of YUV420 or 230400 of RGB24.
    // Compressed frames have no fixed size, so one byte is enough here and the decoder judges the
    // rest.
    if (length < needed)
        return false;
    if (format.pixelFormat == kPixelFormatYUYV || format.pixelFormat == V4L2_PIX_FMT_UYVY) {
        convertPacked422(bytes, format.width, format.height, format.pixelFormat == V4L2_PIX_FMT_UYVY, bgra);
        return true;
    }
    v4l2_format source {};
    source.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    source.fmt.pix.width = uint32_t(format.width);
    source.fmt.pix.height = uint32_t(format.height);
    source.fmt.pix.pixelformat = format.pixelFormat;
    source.fmt.pix.field = V4L2_FIELD_NONE;
    // Zero for compressed formats, which have no fixed row length.
    source.fmt.pix.bytesperline = format.pixelFormat == kPixelFormatYUYV || format.pixelFormat == V4L2_PIX_FMT_UYVY ? uint32_t(format.width) * 2
        : format.pixelFormat == V4L2_PIX_FMT_RGB24 || format.pixelFormat == V4L2_PIX_FMT_BGR24                      ? uint32_t(format.width) * 3
        : format.pixelFormat == V4L2_PIX_FMT_YUV420                                                                 ? uint32_t(format.width)
                                                                                                                    : 0;
    source.fmt.pix.sizeimage = uint32_t(length);
    v4l2_format destination = source;
    // BGR24 already has the byte order of the output, so the last step just adds alpha.
    destination.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    destination.fmt.pix.bytesperline = uint32_t(format.width) * 3;
    destination.fmt.pix.sizeimage = uint32_t(pixels * 3);
    // Keeps its memory between calls, so frames of a steady size do not allocate again.
    m_rgb.resize(pixels * 3);
    // The library reads the source without changing it.
    int written = v4lconvert_convert(m_state->data, &source, &destination, const_cast<uint8_t*>(bytes), int(length), m_rgb.data(),
        int(m_rgb.size()));
    // Catches both the library's negative error result and a picture that came out short, before
    // the output is touched.
    if (written < int(pixels * 3))
        return false;
    const uint8_t* from = m_rgb.data();
    for (size_t i = 0; i < pixels; ++i, from += 3, bgra += 4) {
        bgra[0] = from[0];
        bgra[1] = from[1];
        bgra[2] = from[2];
        bgra[3] = 0xFF;
    }
    return true;
}

} // namespace platform::camera
