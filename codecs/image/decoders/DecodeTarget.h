#pragma once

#include <cstdint>

namespace glimt::codecs {

// Bitmap formats the decoders produce: 8-bit indexed with a colour table (GIF) and 32-bit
// premultiplied 0xAARRGGBB in native byte order, bytes B, G, R, A in memory.
constexpr uint32_t kTargetFormatIndexed8 = 3;
constexpr uint32_t kTargetFormat32 = 5;

// The bitmap a decoder writes into. The bitmap store implements it over its bitmaps; a
// plain memory buffer implements it for tools and tests.
class DecodeTarget {
public:
    virtual ~DecodeTarget() = default;

    // Own pixels, or pixels borrowed from a canvas.
    virtual bool hasPixels() const = 0;
    // palette: a count word then the entries, or null. False leaves the target without
    // pixels (a size of 0 or above 2147483647 bytes, or no memory).
    virtual bool allocBits(uint32_t format, int32_t width, int32_t height, const uint32_t* palette) = 0;
    // Records format, size and row bytes without pixels (a header read for a later decode).
    virtual void describe(uint32_t format, int32_t width, int32_t height, int32_t rowBytes) = 0;
    virtual void setHasAlpha(bool hasAlpha) = 0;
    virtual void lockForWrite() = 0;
    virtual void unlock() = 0;
    // The first row while locked.
    virtual uint8_t* bits() = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual int32_t rowBytes() const = 0;
    virtual void freeBits() = 0;
};

// What the decoders ask of the player: the content version and the bitmap size limit.
class DecodeHost {
public:
    explicit DecodeHost(int contentVersion = 13)
        : m_contentVersion(contentVersion)
    {
    }
    virtual ~DecodeHost() = default;
    virtual int contentVersion() const { return m_contentVersion; }
    // Negative sizes are refused; version 9 and below allow each side up to 2880; versions
    // 10 to 12 need each side below 8192 and fewer than 16777216 pixels; version 13 and
    // above need each side below 107374183 and fewer than 536870912 pixels.
    virtual bool isValidBitmapSize(int32_t width, int32_t height) const;

private:
    int m_contentVersion;
};

} // namespace glimt::codecs
