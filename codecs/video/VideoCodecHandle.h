#pragma once

// The handle through which the decoded pictures of the Sorenson Spark and VP6 decoders are read:
// three or four 8-bit planes with their strides, converted into 32-bit or 16-bit pixels or handed
// out as they are.

#include "codecs/video/ColorTable.h"

#include <cstdint>
#include <memory>

namespace glimt::video {

// Result codes of the codec handles (0 is success).
enum VideoResult : uint32_t {
    VideoResultOk = 0,
    VideoResultOutOfMemory = 1,
    VideoResultTruncated = 4,
    VideoResultInvalidHeader = 5,
    VideoResultConversionFailed = 6,
    VideoResultNoFrame = 7,
    VideoResultInvalidBitstream = 12,
    VideoResultAlphaSizeMismatch = 12,
    VideoResultBadOption = 16,
    VideoResultSizeChanged = 30,
    VideoResultInvalidMacroblock = 44,
    VideoResultNoDecoder = 49,
    VideoResultUnsupportedTarget = 50,
};

// The decoder state a handle owns (the Spark or VP6 core).
class VideoCodecInstance {
public:
    virtual ~VideoCodecInstance() = default;
};

struct VideoPlanes {
    uint8_t* y { nullptr };
    uint8_t* u { nullptr };
    uint8_t* v { nullptr };
    uint8_t* a { nullptr };
};

struct VideoCodecHandle {
    VideoCodecHandle(int32_t pictureWidth, int32_t pictureHeight);

    // Converts the whole current picture; a target of another format gives 50.
    uint32_t convertFrame(const PixelTarget* target) const { return convertField(target, 0); }
    // Field 1 converts rows 0, 2, 4 ... into every second target row from row 0, field 2 rows
    // 1, 3, 5 ... from target row 1; field 0 the whole picture.
    uint32_t convertField(const PixelTarget* target, int32_t field) const;
    // Converts the given planes into the target, which must be at least width x height.
    uint32_t convertPlanes(int32_t pictureWidth, int32_t pictureHeight, const VideoPlanes& from, int32_t yStride,
        int32_t uvStride, int32_t aStride, const PixelTarget& target) const;

    // Runs and pixels for the renderer; x and y of runs are 16.16 fixed point. Outside the picture
    // or without one, 32-bit output is opaque black and 16-bit output 0.
    void sampleRun32(int32_t x, int32_t y, int32_t count, uint32_t* out) const;
    void samplePixel32(int32_t x, int32_t y, uint32_t* out) const;
    void sampleRun16(int32_t x, int32_t y, int32_t count, uint16_t* out, Pixel16Format format) const;
    void samplePixel16(int32_t x, int32_t y, uint16_t* out, Pixel16Format format) const;

    void getPlanes(VideoPlanes& out, int32_t& yStride, int32_t& uvStride, int32_t& aStride) const;
    // The current picture as the converters read it.
    YuvPicture picture() const;
    // Whether there is a picture to show: planes or 32-bit pixels, of a size.
    bool hasPicture() const { return (planes.y || argb) && width > 0 && height > 0; }

    std::unique_ptr<VideoCodecInstance> instance;
    std::unique_ptr<ColorTable> colorTable;
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t alphaWidth { 0 };
    int32_t alphaHeight { 0 };
    VideoPlanes planes;
    // A picture of 32-bit pixels (bytes B, G, R, 255), argbStride bytes a row, instead of planes:
    // what the screen video decoder composes. Null for planar pictures.
    uint8_t* argb { nullptr };
    int32_t argbStride { 0 };
    int32_t lumaStride { 0 };
    int32_t chromaStride { 0 };
    int32_t alphaStride { 0 };
    // Codec-private (VP6: the post-processing type last set).
    uint32_t codecWord { 0 };

private:
    bool contains(int32_t column, int32_t row, int32_t count) const;
};

} // namespace glimt::video
