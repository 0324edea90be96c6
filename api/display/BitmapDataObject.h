#pragma once

#include "foundation/geometry/Geometry.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::bitmap {
class MemoryCanvas;
}

namespace glimt::render {
class SurfaceFilter;
}

namespace api::display {

class BitmapDataObject;

// What shows a bitmap's pixels (a Bitmap's node): told after every change of them, and
// when the bitmap is disposed.
class BitmapDataUser {
public:
    virtual ~BitmapDataUser() = default;
    virtual void bitmapChanged(BitmapDataObject& bitmap) = 0;
};

// The class object of BitmapData: its instances are BitmapDataObjects.
class BitmapDataClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of BitmapData: a canvas of 32-bit pixels, premultiplied when the bitmap is
// transparent (canvas format 2), opaque otherwise (format 1). Colours that come in or go out
// are straight 0xAARRGGBB. A disposed bitmap has no canvas; every operation on it but
// dispose is refused with error 2015 by the callers (valid() is false).
class BitmapDataObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    // The size rule of new bitmaps: both sides above 0, each at most 107,374,182, and fewer
    // than 536,870,912 pixels.
    static bool isSizeAllowed(int32_t width, int32_t height);
    // False when the size is not allowed or the memory cannot be had.
    bool create(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    // A copy of another bitmap's pixels.
    bool copyFrom(BitmapDataObject& other);
    // Shows pixels another holder keeps (a displacement filter's map): changes are shared.
    // Transparent when the canvas is premultiplied (format 2).
    void sharePixels(std::shared_ptr<glimt::bitmap::MemoryCanvas> canvas);
    void dispose();
    bool valid() const { return m_canvas != nullptr; }

    int32_t width() const;
    int32_t height() const;
    bool transparent() const { return m_transparent; }
    foundation::SRECT bounds() const { return { 0, width(), 0, height() }; }

    uint32_t getPixel32(int32_t x, int32_t y) const;
    uint32_t getPixel(int32_t x, int32_t y) const { return getPixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    // Keeps the alpha already there (a fully transparent pixel stays 0).
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void fillRect(const foundation::SRECT& rect, uint32_t color);
    // The destination rectangle changed, empty when nothing was copied.
    foundation::SRECT copyPixels(BitmapDataObject& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, BitmapDataObject* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha);

    // The rectangle a filter makes of a source rectangle: grown by the filter's reach.
    static foundation::SRECT filterRect(const foundation::SRECT& sourceRect, const glimt::render::SurfaceFilter& filter);
    // The filter run over the source's rectangle (what lies outside the source reads as
    // transparent); its output replaces this bitmap's pixels from the destination moved by
    // the filter's reach. False when the output is larger than a bitmap may be.
    bool applyFilter(BitmapDataObject& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        glimt::render::SurfaceFilter& filter);

    // Moves the content right by dx and down by dy; what is uncovered keeps its pixels.
    void scroll(int32_t dx, int32_t dy);

    // While locked, the users are told of changes once, at unlock.
    void setLocked(bool locked);
    bool locked() const { return m_locked; }

    glimt::bitmap::MemoryCanvas* canvas() const { return m_canvas.get(); }
    // The pixels, for a user that shows them: they stay while the user holds them.
    std::shared_ptr<glimt::bitmap::MemoryCanvas> sharedCanvas() const { return m_canvas; }
    // A user is held weakly and told of every change until it goes.
    void addUser(const std::shared_ptr<BitmapDataUser>& user);
    size_t bytesUsed() const override;

private:
    uint32_t* pixelAt(int32_t x, int32_t y) const;
    void notifyUsers();

    std::shared_ptr<glimt::bitmap::MemoryCanvas> m_canvas;
    std::vector<std::weak_ptr<BitmapDataUser>> m_users;
    bool m_transparent { true };
    bool m_locked { false };
    bool m_changedWhileLocked { false };
};

} // namespace api::display
