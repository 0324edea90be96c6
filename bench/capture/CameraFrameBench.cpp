// The camera's frame path at 640 x 480: a YUYV frame as a V4L2 camera delivers it converted to
// BGRA by the camera layer (libv4lconvert), then copied into a viewer's 32-bit bitmap as a Video
// showing the camera copies it; against libswscale converting the same frame to BGRA and the
// same copy. The frame is a moving gradient made at start. The path has no flip of its own: a
// V4L2 frame comes top row first, as the bitmap wants it.
#include "bitmap/SBitmapCore.h"
#include "bitmap/VideoFrames.h"
#include "platform/camera/VideoCaptureDevice.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;

// Y rising along each row, U and V along the columns and rows: every pixel differs.
std::vector<uint8_t> yuyvFrame()
{
    std::vector<uint8_t> frame(size_t(kFrameWidth) * kFrameHeight * 2);
    for (int32_t y = 0; y < kFrameHeight; ++y) {
        uint8_t* row = frame.data() + size_t(y) * kFrameWidth * 2;
        for (int32_t x = 0; x < kFrameWidth; x += 2) {
            row[x * 2] = uint8_t(16 + (x + y) % 220);
            row[x * 2 + 1] = uint8_t(16 + x * 224 / kFrameWidth);
            row[x * 2 + 2] = uint8_t(16 + (x + 1 + y) % 220);
            row[x * 2 + 3] = uint8_t(16 + y * 224 / kFrameHeight);
        }
    }
    return frame;
}

// BGRA rows, width * 4 bytes apart, as the bitmap's frame drawing copies them.
class BgraRowsFrame final : public glimt::bitmap::VideoFrame {
public:
    explicit BgraRowsFrame(const uint8_t* pixels)
        : m_pixels(pixels)
    {
    }
    int32_t width() const override { return kFrameWidth; }
    int32_t height() const override { return kFrameHeight; }
    int alphaKind() const override { return 0; }
    void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) override
    {
        for (int32_t row = firstRow; row < firstRow + rowCount && row < kFrameHeight; ++row)
            std::memcpy(pixels + ptrdiff_t(row) * rowBytes, m_pixels + size_t(row) * kFrameWidth * 4, size_t(kFrameWidth) * 4);
    }
    void release() override { }

private:
    const uint8_t* m_pixels;
};

void BM_CameraFramePath(benchmark::State& state)
{
    std::vector<uint8_t> frame = yuyvFrame();
    std::vector<uint8_t> bgra(size_t(kFrameWidth) * kFrameHeight * 4);
    platform::camera::FrameConverter converter;
    platform::camera::VideoCaptureFormat format { platform::camera::kPixelFormatYUYV, kFrameWidth, kFrameHeight, 30 };
    glimt::bitmap::SBitmapCore bitmap;
    for (auto _ : state) {
        if (!converter.convert(format, frame.data(), frame.size(), bgra.data())) {
            state.SkipWithError("the frame did not convert");
            break;
        }
        BgraRowsFrame rows(bgra.data());
        if (!glimt::bitmap::drawVideoFrame(bitmap, {}, rows)) {
            state.SkipWithError("no bitmap");
            break;
        }
        benchmark::DoNotOptimize(bitmap.getBits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CameraFramePath);

void BM_CameraFramePathSwscale(benchmark::State& state)
{
    std::vector<uint8_t> frame = yuyvFrame();
    std::vector<uint8_t> bgra(size_t(kFrameWidth) * kFrameHeight * 4);
    SwsContext* context = sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_YUYV422, kFrameWidth, kFrameHeight,
        AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("libswscale refused the conversion");
        return;
    }
    glimt::bitmap::SBitmapCore bitmap;
    const uint8_t* source[4] = { frame.data(), nullptr, nullptr, nullptr };
    const int sourceStride[4] = { kFrameWidth * 2, 0, 0, 0 };
    uint8_t* target[4] = { bgra.data(), nullptr, nullptr, nullptr };
    const int targetStride[4] = { kFrameWidth * 4, 0, 0, 0 };
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, kFrameHeight, target, targetStride);
        BgraRowsFrame rows(bgra.data());
        if (!glimt::bitmap::drawVideoFrame(bitmap, {}, rows)) {
            state.SkipWithError("no bitmap");
            break;
        }
        benchmark::DoNotOptimize(bitmap.getBits());
    }
    sws_freeContext(context);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CameraFramePathSwscale);

} // namespace
