/*
 * Gives the JPEG XR and compressed-texture loaders a bitmap to fill and the player limits to obey.
 * The target forwards to the bitmap and remembers just the storage height and whether it holds the
 * lock. Both adapters keep references, so the bitmap and the host must outlive them.
 */
#pragma once

#include "bitmap/SBitmapCore.h"
#include "codecs/image/decoders/DecodeTarget.h"
#include "codecs/image/jxr/ImageLoadTarget.h"

namespace glimt::bitmap {

// The JPEG XR and compressed-texture loaders' view of a bitmap of the store: 32-bit
// premultiplied pixels, stored padded where the loader asks for it.
class CoreImageLoadTarget final : public jxr::ImageLoadTarget {
public:
    explicit CoreImageLoadTarget(SBitmapCore& bitmap)
        : m_bitmap(bitmap)
    {
    }
    bool hasBits() const override { return m_bitmap.hasPixels(); }
    bool allocBits(int width, int height) override
    {
        m_storageHeight = height;
        return m_bitmap.allocBits(kBitmapFormat32, width, height, nullptr, false, false);
    }
    bool allocBitsPadded(int storageWidth, int storageHeight, int width, int height) override
    {
        // Remembered here for storageHeight(): a picture 6 rows high stored in 8 answers 8 there,
        // while the bitmap is given 6 as its height.
        m_storageHeight = storageHeight;
        return m_bitmap.allocBitsWithStorage(kBitmapFormat32, width, height, storageWidth, storageHeight, nullptr, false,
            false);
    }
    void setHasAlpha(bool hasAlpha) override { m_bitmap.hasAlpha = hasAlpha; }
    bool lockForWriting() override
    {
        // A second lock is refused, not nested, so a single unlock always balances the bitmap's
        // lock.
        if (m_locked)
            return false;
        m_bitmap.lockBits(true);
        m_locked = true;
        return true;
    }
    void unlock() override
    {
        // Without a lock this does nothing, so calling it twice does not unlock the bitmap twice.
        if (m_locked)
            m_bitmap.unlockBits();
        m_locked = false;
    }
    bool isLocked() const override { return m_locked; }
    uint32_t* pixels() override { return reinterpret_cast<uint32_t*>(m_bitmap.getBits()); }
    // Loaders count the pitch in 32-bit pixels, not bytes: a row of 40 bytes is a pitch of 10.
    int rowPitch() const override { return m_bitmap.rowBytes() / 4; }
    int storageWidth() const override { return m_bitmap.rowBytes() / 4; }
    int storageHeight() const override { return m_storageHeight; }

private:
    SBitmapCore& m_bitmap;
    int m_storageHeight { 0 };
    bool m_locked { false };
};

// The loaders' view of the player: its content version and bitmap size limit.
class DecodeHostLimits final : public jxr::ImageLoadPlayer {
public:
    explicit DecodeHostLimits(const codecs::DecodeHost& host)
        : m_host(host)
    {
    }
    bool isValidBitmapSize(int width, int height) const override { return m_host.isValidBitmapSize(width, height); }
    int contentVersion() const override { return m_host.contentVersion(); }

private:
    const codecs::DecodeHost& m_host;
};

} // namespace glimt::bitmap
