#pragma once

#include "bitmap/GuardedField.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::bitmap {

class BitmapCacheItem;
class IGPUCompositing;
class SBitmapCore;
class View;

// {xmin, xmax, ymin, ymax} with exclusive maxima.
struct SRECT {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;
};

enum CanvasFormat : uint32_t {
    kCanvasFormat555 = 0,
    kCanvasFormatOpaque32 = 1,
    kCanvasFormatPremultiplied32 = 2,
};

// Bits per pixel of canvas formats 0, 1 and 2; no range check.
int bitmapFormatBitsPerPixel(uint32_t format);

// Flag of a canvas whose pixels live in ordinary memory.
constexpr uint32_t kCanvasFlagCpuSurface = 0x100;
// Flag of a request for a GPU surface: a canvas whose pixels live in a GPU texture.
constexpr uint32_t kCanvasFlagGPUSurface = 0x400;

// A rectangle of directly addressable pixels. Every access happens between lock and
// unlock: the first lock maps the pixels (lockPixels), nested locks only count, and the
// last unlock unmaps them (unlockPixels). Subclasses supply the memory.
class Canvas {
public:
    Canvas(View* owner, int32_t width, int32_t height, uint32_t format, uint32_t flags);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    virtual bool isSpecial() const { return false; }
    virtual uint64_t getByteSize() const;
    virtual void* platformContext() const { return nullptr; }
    virtual bool hasSurface() const = 0;
    // Rows of every canvas of this system run top-down.
    virtual bool isBottomUp() const { return false; }
    virtual bool isRoot() const { return true; }
    virtual void notifyChanged() { }
    virtual bool describeBitmap(SBitmapCore& core);
    virtual bool lockPixels();
    virtual void unlockPixels(int argument) { }
    virtual bool isGPUBacked() const { return false; }
    virtual IGPUCompositing* getGPUCompositing() { return nullptr; }

    // False for an empty or fully clipped rectangle, or when the pixels cannot be mapped;
    // the caller then must not unlock.
    bool lock(const SRECT* rect);
    void unlock(int argument);
    // Null unless locked.
    uint8_t* getBits() const;
    int32_t getRowBytes() const { return m_rowBytes.get(); }
    uint8_t* getBitsEnd() const { return m_bitsEnd.get(); }
    void clearRect(const SRECT* rect);

    int32_t identity() const { return m_identity; }
    int32_t width() const { return m_width.get(); }
    int32_t height() const { return m_height.get(); }
    uint32_t format() const { return m_format.get(); }
    uint32_t flags() const { return m_flags; }
    View* owner() const { return m_owner; }
    int32_t lockCount() const { return m_lockCount; }
    const SRECT& lockRect() const { return m_lockRect; }

    // Counts the changes of the pixels made through a bitmap's operations, so that copies
    // derived from them (a displacement map's scaled copy) know when to be made again.
    uint64_t pixelGeneration() const { return m_pixelGeneration; }
    void notePixelsChanged() { ++m_pixelGeneration; }

    // The canvas owns the item that accounts its bytes in the bitmap cache.
    void setAccountingItem(std::unique_ptr<BitmapCacheItem> item);
    BitmapCacheItem* accountingItem() const { return m_accountingItem.get(); }

    // Test hook: a stray write to the plain width.
    void corruptWidthForTesting(int32_t width) { m_width.corruptForTesting(width); }

protected:
    void setBits(uint8_t* bits) { m_bits.set(bits); }
    void setRowBytes(int32_t rowBytes) { m_rowBytes.set(rowBytes); }
    void setBitsEnd(uint8_t* end) { m_bitsEnd.set(end); }
    uint8_t* mappedBits() const { return m_bits.get(); }

private:
    int32_t m_identity;
    Guarded<int32_t> m_height;
    Guarded<int32_t> m_width;
    Guarded<uint32_t> m_format;
    View* m_owner;
    uint32_t m_flags;
    Guarded<uint8_t*> m_bits;
    Guarded<int32_t> m_rowBytes;
    Guarded<uint8_t*> m_bitsEnd;
    SRECT m_lockRect { 0, 0, 0, 0 };
    int32_t m_lockCount { 0 };
    uint64_t m_pixelGeneration { 0 };
    std::unique_ptr<BitmapCacheItem> m_accountingItem;
};

// A canvas over pixels of its own in ordinary memory (rows top-down, 4-byte aligned).
class MemoryCanvas final : public Canvas {
public:
    MemoryCanvas(View* owner, int32_t width, int32_t height, uint32_t format);

    bool hasSurface() const override { return mappedBits() != nullptr; }

    // Counts of the mapping calls, for the tests of lock nesting.
    int lockPixelsCalls { 0 };
    int unlockPixelsCalls { 0 };
    bool lockPixels() override;
    void unlockPixels(int argument) override;

private:
    std::vector<uint8_t> m_memory;
};

// A canvas that views a rectangle of another canvas without copying. It keeps its parent
// locked from construction to destruction; the parent must outlive it.
class SubCanvas final : public Canvas {
public:
    SubCanvas(Canvas& parent, const SRECT* rect);
    ~SubCanvas() override;

    bool hasSurface() const override { return m_parent.hasSurface(); }
    bool isRoot() const override { return false; }
    bool lockPixels() override;
    const SRECT& rect() const { return m_rect; }

private:
    Canvas& m_parent;
    SRECT m_rect;
    bool m_parentLocked { false };
};

} // namespace glimt::bitmap
