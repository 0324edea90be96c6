#pragma once

#include <cstdint>

namespace glimt::jxr {

// OUTPUT_CLR_FMT values of the codestream.
enum JxrColorFormat : int32_t {
    JxrYOnly = 0,
    JxrYUV420 = 1,
    JxrYUV422 = 2,
    JxrYUV444 = 3,
    JxrCMYK = 4,
    JxrCMYKDirect = 5,
    JxrNComponent = 6,
    JxrRGB = 7,
    JxrRGBE = 8,
};

// INTERNAL_CLR_FMT values of the plane header.
enum JxrInternalFormat : uint8_t {
    JxrInternalYOnly = 0,
    JxrInternalYUV420 = 1,
    JxrInternalYUV422 = 2,
    JxrInternalYUV444 = 3,
    JxrInternalYUVK = 4,
    JxrInternalNComponent = 6,
};

// OUTPUT_BITDEPTH values.
enum JxrBitDepth : int32_t {
    JxrBD1White1 = 0,
    JxrBD8 = 1,
    JxrBD16 = 2,
    JxrBD16S = 3,
    JxrBD16F = 4,
    JxrBD32S = 6,
    JxrBD32F = 7,
    JxrBD5 = 8,
    JxrBD10 = 9,
    JxrBD565 = 10,
    JxrBD1Black1 = 15,
};

// One row of the container's pixel-format table: the GUID's last byte and what an image of
// that format carries. channelCount includes the alpha channel when hasAlpha is set.
struct JxrPixelFormatInfo {
    uint8_t guidLastByte;
    int32_t colorFormat;
    int32_t bitDepth;
    uint8_t channelCount;
    bool hasAlpha;
};

constexpr int JxrPixelFormatCount = 79;
constexpr int JxrPixelFormatNone = 80;

// The 15 bytes every pixel-format GUID of the container begins with.
extern const uint8_t JxrPixelFormatGuidPrefix[15];
extern const JxrPixelFormatInfo JxrPixelFormatTable[JxrPixelFormatCount];

// Indexes used by the texture container and the image loader.
constexpr int JxrPixelFormat24bppBGR = 1;
constexpr int JxrPixelFormat32bppBGRA = 11;
constexpr int JxrPixelFormat32bppPBGRA = 17;
constexpr int JxrPixelFormat8bppGray = 48;
constexpr int JxrPixelFormat16bppRGB555 = 55;
constexpr int JxrPixelFormat16bppRGB565 = 56;

} // namespace glimt::jxr
