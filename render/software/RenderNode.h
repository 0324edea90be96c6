#pragma once

#include "foundation/geometry/Geometry.h"
#include "foundation/geometry/Matrix3D.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/RColor.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace glimt::render {

class RenderSurface;
struct Projection3D;

// The nine cell matrices of a node drawn with a scale-9 grid: a local point is mapped by
// the cell whose source rectangle holds it, then by the whole-node matrix.
struct Scale9Mapping {
    foundation::SRECT grid;
    // Row-major, top-left first: source cell (local twips) to destination cell (local
    // twips as scaled by the node's own matrix, without its translation).
    foundation::MATRIX cells[9];
    foundation::SRECT sourceCells[9];
    // Destination cell space to device sub-pixels: the node's translation, then the
    // parent's concatenated matrix.
    foundation::MATRIX whole;
    // The node's own matrix times the parent's: widths of lines are mapped by it.
    foundation::MATRIX nodeMatrix;
    // A child drawn through its parent's cells: its own matrix, applied first; null for the
    // node that has the grid.
    const foundation::MATRIX* inner { nullptr };

    foundation::SPOINT mapPoint(foundation::SPOINT local) const;
    int32_t mapThickness(int32_t width) const { return nodeMatrix.transformThickness(width); }
};

// Builds the mapping of a node with a grid: the borders between the bounds and the grid keep
// their size in the node's units, the centre stretches. Fails (false) for an empty grid,
// a border that is not positive, empty bounds, or a node matrix that rotates, skews or
// mirrors: such nodes are drawn without the grid.
bool buildScale9Mapping(Scale9Mapping& out, const foundation::SRECT& grid, const foundation::SRECT& bounds,
    const foundation::MATRIX& nodeMatrix, const foundation::MATRIX& parentMatrix);

// What a node is asked to draw with: its concatenated matrix and colour transform, the
// raster's antialias factor, and the scale-9 mapping when it is drawn through one.
struct DrawRequest {
    foundation::MATRIX matrix;
    ColorTransform colourTransform;
    int32_t factor;
    const Scale9Mapping* scale9 { nullptr };
    // The drawing is painted by a painter that draws each drawTriangles command's triangles
    // together: their fills keep the command's mapped triangles (RColor::mesh).
    bool keepsMeshes { false };

    foundation::SPOINT map(foundation::SPOINT local) const
    {
        return scale9 ? scale9->mapPoint(local) : matrix.transformPoint(local);
    }
    bool hasColourTransform() const { return !colourTransform.isIdentity(); }
};

// The edges and fills one node hands to the raster: fills in paint order (later above),
// edges by fill rule. Kept on the node until its caches are freed.
class NodeDrawing {
public:
    NodeDrawing();
    // A new fill above the ones before it.
    RColor* addFill();
    // The builder of the rule; set its fill before adding outlines.
    EdgeBuilder& edges(uint8_t fillRule = kNonZero);
    // The edges as one list over every fill.
    EEdgeList list();
    bool isEmpty() const { return m_fillCount == 0; }
    // Outline collection: edges are kept unsplit in their own direction and plain strokes as
    // centre lines (see EdgeBuilder and Stroker), to be read back as paths. Set before drawing.
    void setCollectingOutlines(bool on);
    bool collectingOutlines() const { return m_collecting; }
    // Every piece of an outline kept as the edges it was made of (see EdgeBuilder): the near
    // hit query offers their end points. Set before drawing.
    void setKeepingPieces(bool on);
    void clear();
    std::span<const std::unique_ptr<RColor>> fills() const { return { m_fills.data(), m_fillCount }; }
    // Keeps what the fills point into (a bitmap's pixels) as long as the drawing.
    void hold(std::shared_ptr<const void> resource) { m_held.push_back(std::move(resource)); }

private:
    // Declared before the fills: destroyed after them.
    std::vector<std::shared_ptr<const void>> m_held;
    // The first m_fillCount are the drawing's; the rest wait, made afresh, for the next one.
    std::vector<std::unique_ptr<RColor>> m_fills;
    size_t m_fillCount { 0 };
    std::unique_ptr<EdgeBuilder> m_builders[3];
    bool m_collecting { false };
    bool m_keepingPieces { false };
};

// How a bitmap's pixels meet device pixels: never moved, always moved to whole pixels, or
// moved when the bitmap is drawn at its own size.
enum class PixelSnapping : uint8_t { Never = 0, Always = 1, Auto = 2 };

// A bitmap drawn as a rectangle of its size, 20 twips a pixel, through the request's matrix:
// one clipped bitmap fill, smoothed or not, placed on whole pixels as the snapping says.
bool drawBitmapRectangle(const DrawRequest& request, bitmap::SBitmapCore* bitmap, int32_t width, int32_t height,
    bool smoothing, PixelSnapping snapping, NodeDrawing& out);

// The device scale of what a filter runs over (1 by 1 for bitmap data): blur sizes and
// distances are multiplied by it.
struct FilterScale {
    double x { 1 };
    double y { 1 };
};

// How a filter runs over bitmap data. A blur weighs the movie's content version, whether
// filters may run on background workers and how many of those are idle (counted, not taken)
// when it chooses between filtering the destination in place and filtering through a
// temporary; the other filters cut their rows into bands for the workers given (none: the
// calling thread alone).
struct FilterRouteContext {
    int32_t contentVersion { 10 };
    bool multiCore { false };
    int idleWorkers { 0 };
    bitmap::BandWorkers* workers { nullptr };
};

// Filters of a node cached through its own surface. The pixel code lives with the bitmap
// store; the renderer asks only how far a chain spreads and runs it over the cache.
class SurfaceFilter {
public:
    virtual ~SurfaceFilter() = default;
    // The rectangle the output covers for a source rectangle, every extension times
    // multiplier; false when an edge does not fit in 32 bits. clip is where the source holds
    // valid pixels. By default the source grows by outset() on every side.
    virtual bool computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale scale) const;
    // Runs from a rectangle of a source canvas into a destination canvas (bitmap data). The
    // destination rectangle is where the output's top-left would go, moved once more by the
    // offset of computeBounds (the output lands at destinationRect minus that offset); clip
    // is where the source holds valid pixels, what lies outside reads as transparent. False
    // when a canvas is missing or the output misses the destination. By default the source
    // rectangle is copied into a buffer of the output's size, filtered there and written.
    virtual bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
        const FilterRouteContext& context);
    // How many device pixels the output reaches beyond its input on each side.
    virtual int32_t outset() const = 0;
    // Runs over premultiplied 32-bit pixels in place.
    virtual void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) = 0;
    // The same, with the rows cut into bands for idle workers where the filter allows it;
    // the result is the same byte for byte.
    virtual void applyInBands(
        uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers)
    {
        (void)workers;
        apply(pixels, rowBytes, width, height);
    }
    // What a run over part of a cache needs to give the pixels of a run over the whole of
    // it: an output pixel depends on input pixels at most (x, y) away, and a run at least
    // (spanX, spanY) pixels wide and tall (or as wide or tall as the whole) weighs them alike.
    struct LocalReach {
        int64_t x { 0 };
        int64_t y { 0 };
        int64_t spanX { 0 };
        int64_t spanY { 0 };
    };
    // False when an output pixel may depend on any input pixel (a displacement wraps, a
    // shader samples anywhere): such a filter always runs whole.
    virtual bool localReach(FilterScale scale, LocalReach& out) const
    {
        (void)scale;
        (void)out;
        return false;
    }
    // One step of the renderer's chain over a cached node, in place: pixels is the output
    // (the filter's bounds for its input at the device scale, width x height), in which the
    // input lies at input, the rest transparent. The input is where the filter's source holds
    // valid pixels and where its coordinates start. By default the same as applyInBands over
    // the output.
    virtual void applyInCache(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
        const foundation::SRECT& input, FilterScale scale, bitmap::BandWorkers* workers)
    {
        (void)input;
        (void)scale;
        applyInBands(pixels, rowBytes, width, height, workers);
    }
};

// The render state the walks keep on every node: change bits, device bounds in the
// sub-pixels of the surface the node draws into, the node's cached drawing, and its own
// surface when it is cached as a bitmap or filtered.
struct RenderNodeState {
    static constexpr uint32_t kChanged = 0x1;
    static constexpr uint32_t kDescendantChanged = 0x2;
    // Only the node's matrix changed: a cached node is placed again without redrawing
    // its content when the move keeps the sub-pixel phase.
    static constexpr uint32_t kMoved = 0x40000;
    // Only the scroll rectangle's position changed: a cached node on an axis-aligned matrix
    // shifts its pixels by whole device pixels and draws only what came into view.
    static constexpr uint32_t kScrolled = 0x80000;
    static constexpr uint32_t kDrawn = 0x8;
    // Calc: the device bounds were invalidated and are on the surface.
    static constexpr uint32_t kPlaced = 0x40;
    // Update: nothing of the node was drawn in the last pass.
    static constexpr uint32_t kNotDrawn = 0x20;
    // Changed since the renderer last reported the node's region to telemetry: set with every
    // change mark, cleared when a report that named the node as changed ends.
    static constexpr uint32_t kChangedSinceReport = 0x800000;

    uint32_t flags { kChanged | kChangedSinceReport };
    foundation::SRECT deviceBounds { foundation::SRECT::empty() };
    NodeDrawing drawing;
    bool drawingBuilt { false };
    std::shared_ptr<RenderSurface> cacheSurface;

    RenderNodeState();
    ~RenderNodeState();
    void freeCache();
};

// What the render walks read of a display node. The display list implements it; the
// walks never change a node beyond its RenderNodeState.
class RenderNode {
public:
    virtual ~RenderNode() = default;

    virtual RenderNode* parent() const = 0;
    virtual RenderNode* firstChild() const = 0;
    virtual RenderNode* nextSibling() const = 0;
    virtual int32_t depth() const = 0;

    // Relative to the parent, in twips (the root's matrix is under the stage matrix).
    virtual const foundation::MATRIX& matrix() const = 0;
    // Null for the identity.
    virtual const ColorTransform* colourTransform() const = 0;
    virtual uint8_t blendMode() const { return kBlendNormal; }
    // What the shader blend mode (kBlendShader) runs; null blends it normally.
    virtual BlendShader* blendShader() const { return nullptr; }
    virtual bool isVisible() const { return true; }
    // Whether the node's own content is text (its region is reported as a text update).
    virtual bool drawsText() const { return false; }
    // The node that masks this one, or null.
    virtual RenderNode* mask() const { return nullptr; }
    // Set on a node another node uses as its mask: it is never drawn as content.
    virtual bool isUsedAsMask() const { return false; }
    // Non-zero for a clip layer: it clips the following siblings up to this depth.
    virtual int32_t clipDepth() const { return 0; }
    virtual bool cacheAsBitmap() const { return false; }
    // Empty when the node has no grid.
    virtual foundation::SRECT scale9Grid() const { return foundation::SRECT::empty(); }
    // The bounds (node twips) the grid's borders are measured against.
    virtual foundation::SRECT scale9Bounds() const { return localBounds(); }
    virtual const std::vector<SurfaceFilter*>* filters() const { return nullptr; }
    // The scroll rectangle in the node's twips: its content and children are moved by minus
    // the rectangle's corner and clipped to its size. Empty for none.
    virtual foundation::SRECT scrollRect() const { return foundation::SRECT::empty(); }
    // True, with the colour as 0xRRGGBB, when the node paints an opaque background under its
    // content: over its scroll rectangle, or else over its content and children's bounds.
    virtual bool opaqueBackground(uint32_t& rgb) const
    {
        (void)rgb;
        return false;
    }
    // A 3D transform in the parent's twips (z in twips), used instead of matrix(): the
    // subtree is drawn flat into the node's surface and projected onto the stage.
    virtual const foundation::MATRIX3D* matrix3D() const { return nullptr; }
    // The node's own perspective for its 3D descendants; null takes the nearest
    // ancestor's, or the stage's default.
    virtual const Projection3D* projection() const { return nullptr; }

    // The node's own content bounds in its twips (children excluded); empty for none.
    virtual foundation::SRECT localBounds() const = 0;
    // Builds the node's own edges and fills; false when it draws nothing.
    virtual bool draw(const DrawRequest& request, NodeDrawing& out) = 0;

    virtual RenderNodeState& renderState() = 0;
};

// The matrix a node's content and children are drawn with under its parent's: the scroll
// offset first, then the node's own matrix, then the parent's.
foundation::MATRIX contentMatrixOf(const RenderNode& node, const foundation::MATRIX& parentMatrix);
// Where a node's scroll window clips, in the units of its content matrix; empty without one.
foundation::SRECT scrollWindowOf(const RenderNode& node);
// Whether a point lies in a rectangle mapped by a matrix (a parallelogram), edges included.
bool mappedRectContains(const foundation::MATRIX& matrix, const foundation::SRECT& rect, foundation::SPOINT point);

// Marks a node changed and its ancestors as holding a change, so that the next calc walk
// re-measures it.
void markRenderChanged(RenderNode* node);
// Marks a node whose matrix alone changed.
void markRenderMoved(RenderNode* node);
// Marks a node whose scroll rectangle changed (moved or resized, set or removed).
void markRenderScrolled(RenderNode* node);

} // namespace glimt::render
