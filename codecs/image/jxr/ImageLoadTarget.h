#pragma once

#include <cstdint>

namespace glimt::jxr {

// What the image loaders of this folder need of the bitmap store: a bitmap of 32-bit
// premultiplied 0xAARRGGBB pixels (format 5) that they allocate, lock and fill. The bitmap
// store implements it for its bitmaps; tests implement it over plain memory.
class ImageLoadTarget {
public:
    virtual ~ImageLoadTarget() = default;
    virtual bool hasBits() const = 0;
    virtual bool allocBits(int width, int height) = 0;
    // Storage of storageWidth x storageHeight pixels showing width x height of them.
    virtual bool allocBitsPadded(int storageWidth, int storageHeight, int width, int height) = 0;
    virtual void setHasAlpha(bool) = 0;
    virtual bool lockForWriting() = 0;
    virtual void unlock() = 0;
    virtual bool isLocked() const = 0;
    virtual uint32_t* pixels() = 0;
    // Pixels from one row to the next.
    virtual int rowPitch() const = 0;
    virtual int storageWidth() const = 0;
    virtual int storageHeight() const = 0;
};

// What the image loaders need of the player that loads the file.
class ImageLoadPlayer {
public:
    virtual ~ImageLoadPlayer() = default;
    virtual bool isValidBitmapSize(int width, int height) const = 0;
    // The content version of the player's movie, which governs the ZRP long header.
    virtual int contentVersion() const = 0;
};

} // namespace glimt::jxr
