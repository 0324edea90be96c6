/*
 * Holds one frame to draw beneath the stage, either as a 32-bit bitmap in memory or as the name of
 * a GL renderbuffer; taking up one kind drops the other. A writer calls beginFrame, fills rows
 * that lie rowPixels() apart and calls finishFrame. Until then, or while the placement is empty,
 * shownFrame answers null.
 */
#include "player/view/Stage3DLayer.h"

#include "bitmap/SBitmapCore.h"

namespace player {

Stage3DLayer::Stage3DLayer() = default;

Stage3DLayer::~Stage3DLayer()
{
    dropFrame();
}

uint32_t* Stage3DLayer::beginFrame(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (!m_frame || m_frame->getWidth() != width || m_frame->getHeight() != height) {
        dropFrame();
        auto frame = std::make_unique<glimt::bitmap::SBitmapCore>();
        if (!frame->allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true))
            return nullptr;
        // The bits stay locked for as long as the bitmap lives, and dropFrame undoes this lock
        // before it frees them.
        frame->lockBits(true);
        m_frame = std::move(frame);
    }
    // A bitmap of the same size is written over in place, so it must not show while half drawn.
    m_finished = false;
    return reinterpret_cast<uint32_t*>(m_frame->getBits());
}

size_t Stage3DLayer::rowPixels() const
{
    return m_frame ? size_t(m_frame->rowBytes()) / 4 : 0;
}

void Stage3DLayer::finishFrame()
{
    if (!m_frame)
        return;
    uint32_t* rows = reinterpret_cast<uint32_t*>(m_frame->getBits());
    size_t width = size_t(m_frame->getWidth());
    for (int32_t y = 0; y < m_frame->getHeight(); ++y) {
        uint32_t* row = rows + size_t(y) * rowPixels();
        // Forces alpha to 255: 0x00102030 becomes 0xFF102030. Padding beyond the width stays
        // untouched.
        for (size_t x = 0; x < width; ++x)
            row[x] |= 0xFF000000u;
    }
    m_frame->hasAlpha = false;
    // A cached copy of the old pixels (a texture, the border analysis) is stale now.
    if (glimt::bitmap::BitmapTexture* texture = m_frame->texture())
        texture->markStale();
    m_frame->borderAnalysed = false;
    m_finished = true;
}

void Stage3DLayer::dropFrame()
{
    m_finished = false;
    m_shared = {};
    if (!m_frame)
        return;
    m_frame->unlockBits();
    m_frame->freeBits(true);
    m_frame.reset();
}

void Stage3DLayer::showSharedFrame(const SharedFrame& frame)
{
    dropFrame();
    m_shared = frame;
}

const Stage3DLayer::SharedFrame* Stage3DLayer::shownSharedFrame() const
{
    // Zero names no renderbuffer in GL, so it stands for no frame.
    if (!m_shared.renderbuffer || m_placement.right <= m_placement.left || m_placement.bottom <= m_placement.top)
        return nullptr;
    return &m_shared;
}

glimt::bitmap::SBitmapCore* Stage3DLayer::shownFrame() const
{
    if (!m_finished || m_placement.right <= m_placement.left || m_placement.bottom <= m_placement.top)
        return nullptr;
    return m_frame.get();
}

} // namespace player
