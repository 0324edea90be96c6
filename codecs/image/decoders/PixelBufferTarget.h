/*
 * Declares an in-memory bitmap whose pixel vector doubles as its allocation state: while it is
 * empty there are no pixels and bits() yields null. Decoders write between lockForWrite and
 * unlock, and the remaining accessors let a caller inspect the result.
 */
#pragma once

#include "codecs/image/decoders/DecodeTarget.h"

#include <vector>

namespace glimt::codecs {

// A decode target over plain memory: rows of rowBytes bytes, 4-byte aligned, and the
// colour table of an indexed image.
class PixelBufferTarget final : public DecodeTarget {
public:
    bool hasPixels() const override { return !m_pixels.empty(); }
    bool allocBits(uint32_t format, int32_t width, int32_t height, const uint32_t* palette) override;
    void describe(uint32_t format, int32_t width, int32_t height, int32_t rowBytes) override;
    void setHasAlpha(bool hasAlpha) override { m_hasAlpha = hasAlpha; }
    // Locking only counts and excludes nobody; a balanced caller leaves lockCount() at zero.
    void lockForWrite() override { ++m_lockCount; }
    void unlock() override { --m_lockCount; }
    uint8_t* bits() override { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int32_t rowBytes() const override { return m_rowBytes; }
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    // Geometry, alpha flag and palette stay as they were.
    void freeBits() override { std::vector<uint8_t>().swap(m_pixels); }

    uint32_t format() const { return m_format; }
    bool hasAlpha() const { return m_hasAlpha; }
    int lockCount() const { return m_lockCount; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    // Count word then 256 entries.
    const std::vector<uint32_t>& palette() const { return m_palette; }
    uint32_t pixel32(int32_t x, int32_t y) const;

private:
    uint32_t m_format { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int32_t m_rowBytes { 0 };
    bool m_hasAlpha { false };
    int m_lockCount { 0 };
    std::vector<uint8_t> m_pixels;
    std::vector<uint32_t> m_palette;
};

} // namespace glimt::codecs
