#pragma once

// The texture formats of the 3D interface (engine ids 1 to 15) with their storage sizes and
// rules, and the size arithmetic and pixel conversions of texture uploads.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimt::gpu3d {

enum TextureFormat : uint32_t {
    TextureFormatBgra = 1,
    TextureFormatRgbaHalfFloat = 2,
    TextureFormatRgFloat = 3,
    TextureFormatRgbaFloat = 4,
    TextureFormatRFloat = 5,
    TextureFormatCompressed = 6,
    TextureFormatRgHalfFloat = 7,
    TextureFormatCompressedAlpha = 8,
    TextureFormatBgrPacked565 = 9,
    TextureFormatBgraPacked4444 = 10,
    TextureFormatBgraSrgb = 11,
    TextureFormatCompressedSrgb = 12,
    TextureFormatCompressedAlphaSrgb = 13,
    TextureFormatCompressedYCoCgAlpha = 14,
    TextureFormatCompressedYCoCgAlphaSrgb = 15,
};

struct TextureFormatInfo {
    const char* name;
    uint8_t bytes; // Per pixel, or per 4 x 4 block for block formats.
    uint8_t block;
    uint8_t minimumProfile;
    bool renderable;
    uint8_t samplerFormat; // The read format a shader's sampler must declare.
    uint8_t baseFormat; // What the storage falls back to.
};

bool isValidTextureFormat(uint32_t format);
// The row of a valid format (1 to 15).
const TextureFormatInfo& textureFormatInfo(uint32_t format);
// Formats counted by the compressed-texture counters at creation.
bool isCountedCompressed(uint32_t format);

uint64_t textureByteSize(uint32_t width, uint32_t height, uint32_t format, bool withoutMips);
// The number of significant bits of a | b | c: the mip levels of a texture of that size.
uint32_t mipLevelCount(uint32_t a, uint32_t b = 0, uint32_t c = 0);
inline bool isPowerOfTwo(uint32_t v)
{
    return (v & (v - 1)) == 0;
}
// Whether a texture of `textureFormat` takes a compressed container of `containerFormat`.
bool acceptsContainerFormat(uint32_t textureFormat, uint32_t containerFormat);

// Converts 32-bit BGRA pixels (or 565 and 4444 sources into BGRA) into `targetFormat`, rows
// tightly packed. Empty when the conversion is not one the upload path knows.
std::vector<uint8_t> convertPixels(const uint8_t* pixels, uint32_t sourceFormat, size_t rowBytes, uint32_t width,
    uint32_t height, uint32_t targetFormat, size_t& outputRowBytes);

// Copies rows of pixels, optionally exchanging red and blue of 32-bit pixels, and pads each row
// with `padColumns` zero pixels and the whole with `padRows` zero rows.
void copyRows(const uint8_t* source, unsigned bytesPerPixel, size_t sourceRowBytes, size_t destinationRowBytes,
    uint32_t width, uint32_t height, uint32_t padColumns, uint32_t padRows, uint8_t* destination, bool swapRedBlue);

} // namespace glimt::gpu3d
