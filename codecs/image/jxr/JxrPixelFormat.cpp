/*
 * Ties the GUID that names a pixel format in the container to the colour format, bit depth and
 * channel count of the image. The GUID is split in two: a fixed prefix and, in each table row, the
 * one byte that varies. A row's position is itself the format index that callers pass around, as
 * the fuzzers do with setContainerInfo, so it carries as much meaning as the fields. The header
 * must be included here, since its extern declarations give these const arrays external linkage,
 * which they would otherwise lack.
 */
#include "codecs/image/jxr/JxrPixelFormat.h"

namespace glimt::jxr {

// A whole GUID is 16 bytes: these 15 followed by the guidLastByte of a row. One that ends in 0x0C
// names row 1, and one that ends in 0x0F names row 11. As the prefix is shared, the last byte
// alone tells the rows apart and must stay unique in the table.
const uint8_t JxrPixelFormatGuidPrefix[15] = {
    0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B, 0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9
};

// The index constants in the header, such as 11 for 32bppBGRA and 48 for 8bppGray, rely on this
// row order, so inserting or moving a row changes what an index means. A row too many fails to
// compile, but a row too few leaves a zeroed last one, which reads as JxrYOnly with no channels.
// The last bytes are not sorted, so a GUID has to be searched for. Padding is not a channel:
// 32bppBGR has 3, 32bppBGRA has 4. Rows 0 and 1, like 11 and 17, differ in the last byte alone, so
// only the index separates them.
const JxrPixelFormatInfo JxrPixelFormatTable[JxrPixelFormatCount] = {
    { 0x0D, JxrRGB, JxrBD8, 3, false }, // 0 24bppRGB
    { 0x0C, JxrRGB, JxrBD8, 3, false }, // 1 24bppBGR
    { 0x0E, JxrRGB, JxrBD8, 3, false }, // 2 32bppBGR
    { 0x15, JxrRGB, JxrBD16, 3, false }, // 3 48bppRGB
    { 0x12, JxrRGB, JxrBD16S, 3, false }, // 4 48bppRGBFixedPoint
    { 0x3B, JxrRGB, JxrBD16F, 3, false }, // 5 48bppRGBHalf
    { 0x18, JxrRGB, JxrBD32S, 3, false }, // 6 96bppRGBFixedPoint
    { 0x40, JxrRGB, JxrBD16S, 3, false }, // 7 64bppRGBFixedPoint
    { 0x42, JxrRGB, JxrBD16F, 3, false }, // 8 64bppRGBHalf
    { 0x41, JxrRGB, JxrBD32S, 3, false }, // 9 128bppRGBFixedPoint
    { 0x1B, JxrRGB, JxrBD32F, 3, false }, // 10 128bppRGBFloat
    { 0x0F, JxrRGB, JxrBD8, 4, true }, // 11 32bppBGRA
    { 0x16, JxrRGB, JxrBD16, 4, true }, // 12 64bppRGBA
    { 0x1D, JxrRGB, JxrBD16S, 4, true }, // 13 64bppRGBAFixedPoint
    { 0x3A, JxrRGB, JxrBD16F, 4, true }, // 14 64bppRGBAHalf
    { 0x1E, JxrRGB, JxrBD32S, 4, true }, // 15 128bppRGBAFixedPoint
    { 0x19, JxrRGB, JxrBD32F, 4, true }, // 16 128bppRGBAFloat
    { 0x10, JxrRGB, JxrBD8, 4, true }, // 17 32bppPBGRA
    { 0x17, JxrRGB, JxrBD16, 4, true }, // 18 64bppPRGBA
    { 0x1A, JxrRGB, JxrBD32F, 4, true }, // 19 128bppPRGBAFloat
    { 0x1C, JxrCMYK, JxrBD8, 4, false }, // 20 32bppCMYK
    { 0x2C, JxrCMYK, JxrBD8, 5, true }, // 21 40bppCMYKAlpha
    { 0x1F, JxrCMYK, JxrBD16, 4, false }, // 22 64bppCMYK
    { 0x2D, JxrCMYK, JxrBD16, 5, true }, // 23 80bppCMYKAlpha
    { 0x20, JxrNComponent, JxrBD8, 3, false }, // 24 24bpp3Channels
    { 0x21, JxrNComponent, JxrBD8, 4, false },
    { 0x22, JxrNComponent, JxrBD8, 5, false },
    { 0x23, JxrNComponent, JxrBD8, 6, false },
    { 0x24, JxrNComponent, JxrBD8, 7, false },
    { 0x25, JxrNComponent, JxrBD8, 8, false }, // 29
    { 0x2E, JxrNComponent, JxrBD8, 4, true }, // 30 32bpp3ChannelsAlpha
    { 0x2F, JxrNComponent, JxrBD8, 5, true },
    { 0x30, JxrNComponent, JxrBD8, 6, true },
    { 0x31, JxrNComponent, JxrBD8, 7, true },
    { 0x32, JxrNComponent, JxrBD8, 8, true },
    { 0x33, JxrNComponent, JxrBD8, 9, true }, // 35
    { 0x26, JxrNComponent, JxrBD16, 3, false }, // 36 48bpp3Channels
    { 0x27, JxrNComponent, JxrBD16, 4, false },
    { 0x28, JxrNComponent, JxrBD16, 5, false },
    { 0x29, JxrNComponent, JxrBD16, 6, false },
    { 0x2A, JxrNComponent, JxrBD16, 7, false },
    { 0x2B, JxrNComponent, JxrBD16, 8, false }, // 41
    { 0x34, JxrNComponent, JxrBD16, 4, true }, // 42 64bpp3ChannelsAlpha
    { 0x35, JxrNComponent, JxrBD16, 5, true },
    { 0x36, JxrNComponent, JxrBD16, 6, true },
    { 0x37, JxrNComponent, JxrBD16, 7, true },
    { 0x38, JxrNComponent, JxrBD16, 8, true },
    { 0x39, JxrNComponent, JxrBD16, 9, true }, // 47
    { 0x08, JxrYOnly, JxrBD8, 1, false }, // 48 8bppGray
    { 0x0B, JxrYOnly, JxrBD16, 1, false }, // 49 16bppGray
    { 0x13, JxrYOnly, JxrBD16S, 1, false }, // 50 16bppGrayFixedPoint
    { 0x3E, JxrYOnly, JxrBD16F, 1, false }, // 51 16bppGrayHalf
    { 0x3F, JxrYOnly, JxrBD32S, 1, false }, // 52 32bppGrayFixedPoint
    { 0x11, JxrYOnly, JxrBD32F, 1, false }, // 53 32bppGrayFloat
    { 0x05, JxrYOnly, JxrBD1White1, 1, false }, // 54 BlackWhite
    { 0x09, JxrRGB, JxrBD5, 3, false }, // 55 16bppBGR555
    { 0x0A, JxrRGB, JxrBD565, 3, false }, // 56 16bppBGR565
    { 0x14, JxrRGB, JxrBD10, 3, false }, // 57 32bppBGR101010
    { 0x3D, JxrRGBE, JxrBD8, 3, false }, // 58 32bppRGBE
    { 0x54, JxrCMYKDirect, JxrBD8, 4, false }, // 59
    { 0x55, JxrCMYKDirect, JxrBD16, 4, false }, // 60
    { 0x56, JxrCMYKDirect, JxrBD8, 5, true }, // 61
    { 0x43, JxrCMYKDirect, JxrBD16, 5, true }, // 62
    { 0x44, JxrYUV420, JxrBD8, 3, false }, // 63
    { 0x45, JxrYUV422, JxrBD8, 3, false }, // 64
    { 0x46, JxrYUV422, JxrBD10, 3, false }, // 65
    { 0x47, JxrYUV422, JxrBD16, 3, false }, // 66
    { 0x48, JxrYUV444, JxrBD8, 3, false }, // 67
    { 0x49, JxrYUV444, JxrBD10, 3, false }, // 68
    { 0x4A, JxrYUV444, JxrBD16, 3, false }, // 69
    { 0x4B, JxrYUV444, JxrBD16S, 3, false }, // 70
    { 0x4C, JxrYUV420, JxrBD8, 4, true }, // 71
    { 0x4D, JxrYUV422, JxrBD8, 4, true }, // 72
    { 0x4E, JxrYUV422, JxrBD10, 4, true }, // 73
    { 0x4F, JxrYUV422, JxrBD16, 4, true }, // 74
    { 0x50, JxrYUV444, JxrBD8, 4, true }, // 75
    { 0x51, JxrYUV444, JxrBD10, 4, true }, // 76
    { 0x52, JxrYUV444, JxrBD16, 4, true }, // 77
    { 0x53, JxrYUV444, JxrBD16S, 4, true }, // 78
};

} // namespace glimt::jxr
