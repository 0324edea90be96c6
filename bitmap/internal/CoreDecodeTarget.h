/*
 * Lets the image decoders write into a bitmap of the store by forwarding each call of their target
 * interface to it. The adapter holds a reference and no state of its own, so the bitmap must
 * outlive it and the size and row bytes are read afresh on each call.
 */
#pragma once

#include "bitmap/SBitmapCore.h"
#include "codecs/image/decoders/DecodeTarget.h"

namespace glimt::bitmap {

// The decoders' view of a bitmap of the store.
class CoreDecodeTarget final : public codecs::DecodeTarget {
public:
    explicit CoreDecodeTarget(SBitmapCore& bitmap)
        : m_bitmap(bitmap)
    {
    }
    bool hasPixels() const override { return m_bitmap.hasPixels(); }
    bool allocBits(uint32_t format, int32_t width, int32_t height, const uint32_t* palette) override
    {
        return m_bitmap.allocBits(format, width, height, palette, false, false);
    }
    void describe(uint32_t format, int32_t width, int32_t height, int32_t rowBytes) override
    {
        m_bitmap.setHeader(format, width, height, rowBytes);
    }
    void setHasAlpha(bool hasAlpha) override { m_bitmap.hasAlpha = hasAlpha; }
    // No lock state is kept here, so the decoder itself has to pair this with unlock.
    void lockForWrite() override { m_bitmap.lockBits(true); }
    void unlock() override { m_bitmap.unlockBits(); }
    uint8_t* bits() override { return m_bitmap.getBits(); }
    int32_t width() const override { return m_bitmap.getWidth(); }
    int32_t height() const override { return m_bitmap.getHeight(); }
    int32_t rowBytes() const override { return m_bitmap.rowBytes(); }
    void freeBits() override { m_bitmap.freeBits(false); }

private:
    SBitmapCore& m_bitmap;
};

} // namespace glimt::bitmap
