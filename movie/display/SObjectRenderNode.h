#pragma once

#include "render/software/RenderNode.h"
#include "render/software/SurfaceFilters.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::bitmap {
class SBitmapCore;
}

namespace movie {

class NodeContent;
class SObject;
class ShapeRecordReader;
struct NodeMapping;
struct SCharacter;
struct ShapePaint;

// What the software renderer's walks read of a display node: every SObject holds one, and its
// tree links, matrix, colour transform, mask, clip depth, blend mode, caching and scale-9 grid
// are the node's own. Shapes draw their records, static texts their glyph shapes; sprites,
// buttons and roots draw through their children.
class SObjectRenderNode final : public glimt::render::RenderNode {
public:
    explicit SObjectRenderNode(SObject& owner)
        : m_owner(owner)
    {
    }
    ~SObjectRenderNode() override;

    SObject& owner() const { return m_owner; }
    static SObject* ownerOf(glimt::render::RenderNode* node)
    {
        return node ? &static_cast<SObjectRenderNode*>(node)->m_owner : nullptr;
    }

    glimt::render::RenderNode* parent() const override;
    glimt::render::RenderNode* firstChild() const override;
    glimt::render::RenderNode* nextSibling() const override;
    int32_t depth() const override;
    const foundation::MATRIX& matrix() const override;
    const glimt::render::ColorTransform* colourTransform() const override;
    uint8_t blendMode() const override;
    glimt::render::BlendShader* blendShader() const override;
    bool isVisible() const override;
    // Static and edit texts and text lines.
    bool drawsText() const override;
    glimt::render::RenderNode* mask() const override;
    bool isUsedAsMask() const override;
    int32_t clipDepth() const override;
    bool cacheAsBitmap() const override;
    foundation::SRECT scale9Grid() const override;
    const foundation::MATRIX3D* matrix3D() const override;
    const glimt::render::Projection3D* projection() const override;
    // The filter list's bytes made into filters, again whenever the bytes change.
    const std::vector<glimt::render::SurfaceFilter*>* filters() const override;
    foundation::SRECT scrollRect() const override;
    // A grid lays out the node's own content and its children's together.
    foundation::SRECT scale9Bounds() const override { return scale9Bounds(m_owner); }
    bool opaqueBackground(uint32_t& rgb) const override;
    // The character's bounds, grown where its lines reach further (measured once per character).
    foundation::SRECT localBounds() const override;
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override;
    // A shape's (or a morph shape's, at its ratio) edges and fills in the node's own twips,
    // collected as outlines (NodeDrawing::setCollectingOutlines) to be read back as paths;
    // drawing commands and scale-9 grids are left out. False for other characters.
    bool collectOutlines(glimt::render::NodeDrawing& out);
    glimt::render::RenderNodeState& renderState() override { return m_state; }
    // Drops the pixels a static text keeps between draws (once the drawing that samples them went).
    void releaseTextPixels();

private:
    foundation::SRECT characterBounds() const;
    bool drawCharacter(const SCharacter& character, const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out);
    // A video stream: the frame wanted (decoded as needed) as a bitmap over the character's
    // bounds, its crop margins cut away.
    bool drawVideo(const SCharacter& character, const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out);
    // The content the script side gave the bound display object, drawn in place of a character.
    NodeContent* scriptContent() const;
    // Shapes and morph shapes: their records read in the node's twips.
    bool drawShape(const SCharacter& character, const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out);
    // The records' fills and lines (a morph's start edges mixed with morphEnd's).
    bool buildEdges(ShapeRecordReader& reader, ShapeRecordReader* morphEnd, const NodeMapping& mapping,
        glimt::render::NodeDrawing& out);
    // A shape or morph whose parent has a scale-9 grid (and that has none of its own) is drawn
    // through the parent's cells: the parent, the bounds that lay out its grid, its mapping.
    SObject* scale9Parent() const;
    static foundation::SRECT scale9Bounds(const SObject& parent);
    // The parent's whole grid bounds in this node's twips, when it draws through the cells.
    bool parentGridBounds(foundation::SRECT& out) const;
    bool buildParentScale9(const glimt::render::DrawRequest& request, glimt::render::Scale9Mapping& out) const;

    SObject& m_owner;
    glimt::render::RenderNodeState m_state;
    // The filters of the owner's list, in order, as the renderer walks them.
    mutable std::vector<glimt::render::SurfaceFilter*> m_filterPasses;
    // The character whose lines were last measured, and how far they reach (twips).
    // What a static text drew from distance fields, as the raster samples it; counted in the
    // display player's bitmap cache.
    std::unique_ptr<glimt::bitmap::SBitmapCore> m_textPixels;
    mutable const SCharacter* m_measured { nullptr };
    mutable int32_t m_strokeReach { 0 };
};

} // namespace movie
