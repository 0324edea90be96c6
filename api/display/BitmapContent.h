#pragma once

#include "api/display/BitmapDataObject.h"
#include "bitmap/SBitmapCore.h"
#include "movie/display/DisplayHost.h"
#include "render/software/RenderNode.h"

#include <memory>

namespace movie {
class SObject;
}

namespace api::display {

using PixelSnapping = glimt::render::PixelSnapping;

// Copies a bitmap's canvas into a bitmap the raster samples (opaque ones with their alpha
// made whole), sized anew when the sizes differ, its mip levels brought up to date; false
// without pixels.
bool copyCanvasIntoCore(const glimt::bitmap::MemoryCanvas& pixels, bool opaque, glimt::bitmap::SBitmapCore& core);
// The other way: a decoded bitmap's pixels (premultiplied as stored) into a BitmapData of the
// same size as straight colours; false when the sizes differ or the bitmap has no pixels.
bool copyCoreIntoBitmap(glimt::bitmap::SBitmapCore& core, BitmapDataObject& bitmap);

// The content of a Bitmap's node: the pixels of the BitmapData it shows, drawn as a
// bitmap-filled rectangle of the bitmap's size (20 twips a pixel). It holds the bitmap's
// pixels while it shows them and copies them into its own bitmap when they changed; every
// change of the bitmap marks the node for drawing again. A disposed bitmap shows nothing.
class BitmapContent final : public movie::NodeContent,
                            public BitmapDataUser,
                            public std::enable_shared_from_this<BitmapContent> {
public:
    explicit BitmapContent(movie::SObject& node);

    // Shows the bitmap's pixels (null shows nothing) and becomes one of its users.
    void show(BitmapDataObject* bitmap);
    void setSmoothing(bool smoothing);
    bool smoothing() const { return m_smoothing; }
    void setPixelSnapping(PixelSnapping snapping);
    PixelSnapping pixelSnapping() const { return m_snapping; }

    foundation::SRECT bounds() const override;
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override;
    void bitmapChanged(BitmapDataObject& bitmap) override;

private:
    void takePixelsOf(BitmapDataObject& bitmap);
    void markNodeChanged();
    bool copyPixels();

    std::weak_ptr<movie::SObject> m_node;
    // The bitmap shown (only compared, never followed: it is collector memory).
    const BitmapDataObject* m_source { nullptr };
    std::shared_ptr<glimt::bitmap::MemoryCanvas> m_pixels;
    bool m_opaque { false };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    // The pixels as the raster samples them, copied when stale.
    glimt::bitmap::SBitmapCore m_drawn;
    bool m_stale { true };
    bool m_smoothing { false };
    PixelSnapping m_snapping { PixelSnapping::Auto };
};

} // namespace api::display
