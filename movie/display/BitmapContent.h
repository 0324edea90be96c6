#pragma once

#include "bitmap/SBitmapCore.h"
#include "movie/display/BitmapPixelData.h"
#include "movie/display/DisplayHost.h"
#include "render/commands/GraphicsCommandList.h"
#include "render/software/RenderNode.h"

#include <memory>

namespace movie {

class SObject;

using PixelSnapping = glimt::render::PixelSnapping;

// Copies a bitmap's canvas into a bitmap the raster samples (opaque ones with their alpha
// made whole), sized anew when the sizes differ, its mip levels brought up to date; false
// without pixels.
bool copyCanvasIntoCore(const glimt::bitmap::MemoryCanvas& pixels, bool opaque, glimt::bitmap::SBitmapCore& core);

// A copy of a bitmap's premultiplied pixels that a drawing's bitmap fill samples, counted by
// the lists that hold it (it starts at no count); the last release frees it.
class BitmapSnapshot final : public glimt::render::BitmapDataLink {
public:
    // False when the pixels cannot be had.
    bool copy(const glimt::bitmap::Canvas& canvas, bool transparent);
    void retain() override { ++m_count; }
    void release() override;
    std::shared_ptr<glimt::bitmap::SBitmapCore> pixels() override { return m_core; }

private:
    std::shared_ptr<glimt::bitmap::SBitmapCore> m_core { std::make_shared<glimt::bitmap::SBitmapCore>() };
    int m_count { 0 };
};

// The content of a Bitmap's node: the pixels of the BitmapData it shows, drawn as a
// bitmap-filled rectangle of the bitmap's size (20 twips a pixel). It holds the bitmap's
// pixels while it shows them and copies them into its own bitmap when they changed; every
// change of the bitmap marks the node for drawing again. A disposed bitmap shows nothing.
// While the bitmap's pixels are those of a movie's bitmap character, still pending, it draws
// the character's core itself (decoded on its first draw), which it keeps alive as long as it
// shows it, past the movie that defined it.
class BitmapContent final : public NodeContent,
                            public BitmapDataUser,
                            public std::enable_shared_from_this<BitmapContent> {
public:
    explicit BitmapContent(SObject& node);

    // Shows the bitmap's pixels (null shows nothing) and becomes one of its users.
    void show(BitmapPixelData* bitmap);
    void setSmoothing(bool smoothing);
    bool smoothing() const { return m_smoothing; }
    void setPixelSnapping(PixelSnapping snapping);
    PixelSnapping pixelSnapping() const { return m_snapping; }

    foundation::SRECT bounds() const override;
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override;
    void bitmapChanged(BitmapPixelData& bitmap) override;

private:
    void takePixelsOf(BitmapPixelData& bitmap);
    void markNodeChanged();
    bool copyPixels();

    std::weak_ptr<SObject> m_node;
    // The bitmap shown (only compared, never followed: it is collector memory).
    const BitmapPixelData* m_source { nullptr };
    std::shared_ptr<glimt::bitmap::MemoryCanvas> m_pixels;
    // The pending character's core, drawn in place of the pixels.
    std::shared_ptr<glimt::bitmap::SBitmapCore> m_character;
    bool m_opaque { false };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    // The pixels as the raster samples them, copied when stale.
    glimt::bitmap::SBitmapCore m_drawn;
    bool m_stale { true };
    bool m_smoothing { false };
    PixelSnapping m_snapping { PixelSnapping::Auto };
};

} // namespace movie
