/*
 * Holds the storage facts of the texture formats and turns uploaded pixels into the layout a
 * texture stores. One constant table, indexed by format id, feeds the size arithmetic, while the
 * pixel routines walk caller memory row by row using the strides they are given. convertPixels
 * either expands 16-bit pixels to 32-bit BGRA or repacks 32-bit BGRA into float, half-float or
 * 16-bit layouts. No state is kept between calls, so results depend on the arguments alone.
 */
#include "gpu3d/engine/TextureFormats.h"

#include <cstring>

namespace glimt::gpu3d {

namespace {

// The index is the format id, so rows must stay in the order of the TextureFormat enum. Row 0
// answers for invalid ids with 0 bytes and a block of 1. The last column sends an sRGB row to its
// plain counterpart, for example 12 to 6 and 13 to 8.
constexpr TextureFormatInfo kTextureFormats[16] = {
    { "", 0, 1, 0, false, 0, 0 },
    { "bgra", 4, 1, 0, true, 0, 1 },
    { "rgbaHalfFloat", 8, 1, 3, true, 0, 2 },
    { "rgFloat", 8, 1, 2, true, 5, 3 },
    { "rgbaFloat", 16, 1, 2, true, 0, 4 },
    { "rFloat", 4, 1, 2, true, 4, 5 },
    { "compressed", 8, 4, 0, false, 1, 6 },
    { "rgHalfFloat", 4, 1, 2, true, 5, 7 },
    { "compressedAlpha", 16, 4, 0, false, 2, 8 },
    { "bgrPacked565", 2, 1, 0, true, 0, 9 },
    { "bgraPacked4444", 2, 1, 0, true, 0, 10 },
    { "bgraSRGB", 4, 1, 2, false, 0, 1 },
    { "compressedSRGB", 8, 4, 2, false, 1, 6 },
    { "compressedAlphaSRGB", 16, 4, 2, false, 2, 8 },
    { "compressedYCoCgAlpha", 16, 4, 2, false, 6, 14 },
    { "compressedYCoCgAlphaSRGB", 16, 4, 2, false, 6, 14 },
};

constexpr float kByteScale = 0.003921569f;

// The half-precision bits of a value in [0, 1] from its single-precision bits, by rebiasing
// the exponent.
uint16_t halfBits(uint8_t component)
{
    float value = float(component) * kByteScale;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Dividing by 8192 drops 13 mantissa bits, and adding 0x4000 modulo 65536 lowers the exponent
    // bias from 127 to 15. For 1.0, 0x3F800000 becomes 0x1FC00, then 0x23C00, cut to 0x3C00. Zero
    // needs its own branch because rebiasing would give 0x4000, which is 2.0. The smallest nonzero
    // input, 1/255, is still a normal half, so denormals do not arise.
    return bits == 0 ? 0 : uint16_t(bits / 8192 + 0x4000);
}

void putFloat(std::vector<uint8_t>& out, size_t at, uint8_t component)
{
    float value = float(component) * kByteScale;
    std::memcpy(out.data() + at, &value, sizeof value);
}

// Writes the low byte first whatever the host's byte order; the caller must leave two bytes of
// room at the offset.
void putU16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

} // namespace

bool isValidTextureFormat(uint32_t format)
{
    return format >= 1 && format <= 15;
}

const TextureFormatInfo& textureFormatInfo(uint32_t format)
{
    // An id outside 1 to 15 is redirected to row 0, so the lookup stays inside the table.
    return kTextureFormats[isValidTextureFormat(format) ? format : 0];
}

bool isCountedCompressed(uint32_t format)
{
    // The two YCoCg formats are not counted, although their table rows also use 4 x 4 blocks.
    return format == TextureFormatCompressed || format == TextureFormatCompressedAlpha
        || format == TextureFormatCompressedSrgb || format == TextureFormatCompressedAlphaSrgb;
}

uint64_t textureByteSize(uint32_t width, uint32_t height, uint32_t format, bool withoutMips)
{
    const TextureFormatInfo& info = textureFormatInfo(format);
    uint64_t block = info.block ? info.block : 1;
    // Partial blocks round up: a 5 x 5 texture of 8-byte blocks takes 2 x 2 blocks, 32 bytes. The
    // 64-bit block value widens the whole product, so large sizes do not wrap at 32 bits.
    uint64_t size = ((width + block - 1) / block) * ((height + block - 1) / block) * info.bytes;
    // The mip chain is charged as a flat half of the base level, so 32 bytes become 48.
    return withoutMips ? size : size + size / 2;
}

uint32_t mipLevelCount(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t v = a | b | c;
    // The highest set bit of the OR is that of the largest size, so 16 and 4 give 5 levels. Zero
    // is split off because __builtin_clz is undefined for it.
    return v ? 32 - uint32_t(__builtin_clz(v)) : 0;
}

bool acceptsContainerFormat(uint32_t textureFormat, uint32_t containerFormat)
{
    // Container ids are a numbering of their own, not TextureFormat values. An sRGB format takes
    // the same containers as its plain counterpart.
    switch (textureFormat) {
    case TextureFormatBgra:
    case TextureFormatBgraSrgb:
        return containerFormat == 0 || containerFormat == 1;
    case TextureFormatCompressed:
    case TextureFormatCompressedSrgb:
        return containerFormat == 2 || containerFormat == 3 || containerFormat == 12;
    case TextureFormatCompressedAlpha:
    case TextureFormatCompressedAlphaSrgb:
        return containerFormat == 4 || containerFormat == 5 || containerFormat == 13;
    default:
        return false;
    }
}

// Any source format other than the two packed ones is read as 4 bytes per pixel in BGRA order. The
// caller must supply rows of that width at a stride of rowBytes. A refused conversion leaves
// outputRowBytes at 0, and a 32-bit source with a BGRA target is among those refused.
std::vector<uint8_t> convertPixels(const uint8_t* pixels, uint32_t sourceFormat, size_t rowBytes, uint32_t width,
    uint32_t height, uint32_t targetFormat, size_t& outputRowBytes)
{
    outputRowBytes = 0;
    if (!pixels)
        return {};
    if (sourceFormat == TextureFormatBgrPacked565 || sourceFormat == TextureFormatBgraPacked4444) {
        if (targetFormat != TextureFormatBgra)
            return {};
        outputRowBytes = size_t(width) * 4;
        std::vector<uint8_t> out(outputRowBytes * height);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = pixels + y * rowBytes;
            for (uint32_t x = 0; x < width; ++x) {
                // Assembling the pixel from bytes reads it as little-endian and needs no 16-bit
                // alignment of the row.
                unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                uint8_t* p = out.data() + y * outputRowBytes + 4 * x;
                if (sourceFormat == TextureFormatBgrPacked565) {
                    // The top bits of each channel are repeated in its empty low bits, so full
                    // intensity stays full: blue 31 gives 248 | 7 = 255. The narrowing cast
                    // discards the neighbouring channels.
                    p[0] = uint8_t(v << 3 | ((v >> 2) & 7));
                    p[1] = uint8_t((v >> 5) << 2 | ((v >> 9) & 3));
                    p[2] = uint8_t(((v >> 8) & 0xF8) | v >> 13);
                    p[3] = 255;
                } else {
                    // Each 4-bit channel lands in the high half of its byte with the low half
                    // zero, so 0xA becomes 0xA0.
                    p[0] = uint8_t((v & 0x000F) << 4);
                    p[1] = uint8_t(v & 0x00F0);
                    p[2] = uint8_t((v & 0x0F00) >> 4);
                    p[3] = uint8_t((v & 0xF000) >> 8);
                }
            }
        }
        return out;
    }
    unsigned bytes;
    switch (targetFormat) {
    case TextureFormatRgbaFloat: bytes = 16; break;
    case TextureFormatRFloat: bytes = 4; break;
    case TextureFormatRgFloat: bytes = 8; break;
    case TextureFormatRgbaHalfFloat: bytes = 8; break;
    case TextureFormatRgHalfFloat: bytes = 4; break;
    case TextureFormatBgrPacked565:
    case TextureFormatBgraPacked4444: bytes = 2; break;
    default:
        // FIXME: block compression of uploads into compressed formats needs the encoder of the
        // host, which the engine does not reach yet.
        return {};
    }
    outputRowBytes = size_t(width) * bytes;
    std::vector<uint8_t> out(outputRowBytes * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* s = row + 4 * x;
            uint8_t blue = s[0], green = s[1], red = s[2], alpha = s[3];
            size_t at = y * outputRowBytes + size_t(x) * bytes;
            switch (targetFormat) {
            case TextureFormatRgbaFloat:
                putFloat(out, at, red);
                putFloat(out, at + 4, green);
                putFloat(out, at + 8, blue);
                putFloat(out, at + 12, alpha);
                break;
            case TextureFormatRFloat:
                putFloat(out, at, red);
                break;
            case TextureFormatRgFloat:
                putFloat(out, at, red);
                putFloat(out, at + 4, green);
                break;
            case TextureFormatRgbaHalfFloat:
                putU16(out, at, halfBits(red));
                putU16(out, at + 2, halfBits(green));
                putU16(out, at + 4, halfBits(blue));
                putU16(out, at + 6, halfBits(alpha));
                break;
            case TextureFormatRgHalfFloat:
                putU16(out, at, halfBits(red));
                putU16(out, at + 2, halfBits(green));
                break;
            case TextureFormatBgrPacked565:
                // Low bits are cut off rather than rounded, and alpha is dropped. Red 255, green
                // 128 and blue 0 pack to 0xF800 | 0x0400 = 0xFC00.
                putU16(out, at, uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3)));
                break;
            case TextureFormatBgraPacked4444:
                putU16(out, at, uint16_t((alpha >> 4) << 12 | (red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4)));
                break;
            }
        }
    }
    return out;
}

// The destination stride must hold width plus padColumns pixels, or the padding of one row would
// run into the next. Source and destination must not overlap, since rows are moved with memcpy.
void copyRows(const uint8_t* source, unsigned bytesPerPixel, size_t sourceRowBytes, size_t destinationRowBytes,
    uint32_t width, uint32_t height, uint32_t padColumns, uint32_t padRows, uint8_t* destination, bool swapRedBlue)
{
    size_t rowLength = size_t(width) * bytesPerPixel;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* out = destination + y * destinationRowBytes;
        std::memcpy(out, source + y * sourceRowBytes, rowLength);
        // The exchange runs on the copied row, so the source stays unchanged; other pixel sizes
        // ignore the flag.
        if (swapRedBlue && bytesPerPixel == 4) {
            for (uint32_t x = 0; x < width; ++x)
                std::swap(out[4 * x], out[4 * x + 2]);
        }
        std::memset(out + rowLength, 0, size_t(padColumns) * bytesPerPixel);
    }
    for (uint32_t y = 0; y < padRows; ++y)
        std::memset(destination + (height + y) * destinationRowBytes, 0, rowLength + size_t(padColumns) * bytesPerPixel);
}

} // namespace glimt::gpu3d
