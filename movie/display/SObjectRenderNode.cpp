#include "movie/display/SObjectRenderNode.h"

#include "movie/display/EditTextField.h"

#include "movie/ScriptPlayer.h"
#include "movie/ShapeRecordReader.h"
#include "movie/display/DisplayBitmaps.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "movie/display/StaticTextDrawing.h"
#include "render/software/Affine.h"
#include "render/software/CommandListRenderer.h"
#include "render/software/MorphInterpolation.h"
#include "render/software/Stroker.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace movie {

using glimt::render::Affine;
using glimt::render::DrawRequest;
using glimt::render::NodeDrawing;
using glimt::render::RColor;
using glimt::render::RenderNode;

// How a node's twips reach the raster: the draw request, and for a shape drawn through its
// parent's scale-9 grid, the node's own matrix applied before the parent's cells.
struct NodeMapping {
    const DrawRequest& request;
    const foundation::MATRIX* inner { nullptr };

    foundation::SPOINT map(foundation::SPOINT local) const { return request.map(inner ? inner->transformPoint(local) : local); }
};

namespace {

RenderNode* renderNodeOf(SObject* node)
{
    return node ? &node->renderNode() : nullptr;
}

// A paint's placement in device pixels: its paint-to-local map (read with an identity drawing
// matrix), then the node's concatenated matrix (local twips to sub-pixels), then sub-pixels
// to pixels.
Affine paintToPixels(const ShapePaint& paint, const NodeMapping& mapping)
{
    const DrawRequest& request = mapping.request;
    Affine local { { paint.toDevice[0], paint.toDevice[1], paint.toDevice[2], paint.toDevice[3], paint.toDevice[4],
        paint.toDevice[5] } };
    if (mapping.inner)
        local = local.then(Affine::of(*mapping.inner));
    const foundation::MATRIX& outer = request.scale9 ? request.scale9->nodeMatrix : request.matrix;
    return local.then(Affine::of(outer)).scaled(1.0 / std::max(request.factor, 1));
}

// A solid fill from the reader's colour, already colour-transformed and premultiplied.
void setPremultipliedSolid(RColor& fill, uint32_t argb)
{
    uint32_t alpha = argb >> 24;
    fill.setSolid(nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255);
    if (alpha >= 255)
        return;
    fill.colour = { static_cast<uint16_t>(argb & 0xFF), static_cast<uint16_t>((argb >> 8) & 0xFF),
        static_cast<uint16_t>((argb >> 16) & 0xFF), static_cast<uint16_t>(alpha) };
    fill.blend = glimt::render::kBlendNormal;
}

void setGradientFill(RColor& fill, const ShapePaint& paint, const NodeMapping& mapping)
{
    if (paint.gradientCount <= 0) {
        fill.setSolid(nullptr, 0, 0, 0, 0);
        return;
    }
    glimt::render::GradientStops stops {};
    stops.count = static_cast<uint8_t>(std::min(paint.gradientCount, 16));
    for (int i = 0; i < stops.count; i++) {
        stops.ratios[i] = paint.ratios[i];
        stops.colours[i] = paint.colors[i];
    }
    // The raster samples pixels at their top-left corner; half a pixel back samples centres.
    Affine placement = paintToPixels(paint, mapping);
    const double* m = placement.m;
    foundation::MATRIX toGradient = glimt::render::makeDeviceToGradient(m[0], m[1], m[2], m[3], m[4] - 0.5, m[5] - 0.5);
    int32_t focal = std::clamp<int32_t>(paint.focalPoint, -255, 255);
    fill.setGradient(nullptr, paint.fillType == 0x10, paint.spreadAndInterpolation, focal, paint.matrix, toGradient, stops);
}

void setBitmapFill(RColor& fill, const ShapePaint& paint, const NodeMapping& mapping, DisplayBitmaps& bitmaps)
{
    const DrawRequest& request = mapping.request;
    glimt::bitmap::SBitmapCore* bitmap = paint.bitmap ? bitmaps.bitmapFor(*paint.bitmap) : nullptr;
    foundation::MATRIX inverse;
    if (!bitmap || !glimt::render::invertToFixed(paintToPixels(paint, mapping), inverse)) {
        // A bitmap that cannot be decoded or placed leaves its area untouched.
        fill.setSolid(nullptr, 0, 0, 0, 0);
        return;
    }
    bool clipped = paint.fillType & 0x01;
    bool smoothed = !(paint.fillType & 0x02);
    fill.setBitmap(request.hasColourTransform() ? &request.colourTransform : nullptr, bitmap, paint.matrix, inverse,
        clipped ? glimt::render::kBitmapClipped : 0, smoothed);
}

// A line's width in sub-pixels: scaled with the node unless its no-scale flags say otherwise.
int32_t strokeWidth(const LineStyle& style, const DrawRequest& request)
{
    int32_t width = style.deviceWidth;
    int noScale = style.flags & 6;
    if (noScale == 6)
        return request.factor * width / 20;
    if (request.scale9)
        return request.scale9->mapThickness(width);
    if (!noScale)
        return request.matrix.transformThickness(width);
    foundation::SPOINT v = request.matrix.deltaTransformPoint({ width, width });
    return std::abs(noScale == 4 ? v.y : v.x);
}

// Mixes a start edge with the next edge of the end shape at the end reader's ratio (the
// moves between end edges are followed); false when the end shape has no edge left.
bool morphEdge(ShapeRecordReader& endReader, ShapeEdge& edge, int32_t ratio)
{
    ShapeEdge other;
    for (;;) {
        int flags = endReader.readShapeRecord(other);
        if (flags == ShapeRecordReader::endOfShape)
            return false;
        if (!flags)
            break;
    }
    auto mix = [ratio](foundation::SPOINT a, foundation::SPOINT b) {
        auto one = [ratio](int32_t p, int32_t q) {
            return foundation::wrap32(p + ((int64_t(q - int64_t(p)) * ratio + 0x8000) >> 16));
        };
        return foundation::SPOINT { one(a.x, b.x), one(a.y, b.y) };
    };
    edge.start = mix(edge.start, other.start);
    edge.control = mix(edge.control, other.control);
    edge.anchor = mix(edge.anchor, other.anchor);
    edge.isLine = edge.isLine && other.isLine;
    return true;
}

// How far the shape's widest line reaches out from its outline, in twips: half its width, times
// the miter limit at mitred joins, or times the square root of two at square caps and bevels.
int32_t strokeReach(const SCharacter& character)
{
    ScriptPlayer* movie = character.owner;
    if (!movie || !character.data || !movie->movieData() || character.dataLength <= 0)
        return 0;
    int64_t start = character.data - movie->movieData();
    if (start < 0 || start + character.dataLength > INT32_MAX)
        return 0;
    foundation::MATRIX identity;
    identity.setIdentity();
    ShapeRecordReader reader(movie, movie->movieData(), static_cast<int32_t>(start),
        static_cast<int32_t>(start + character.dataLength), identity, character.tagCode);
    reader.setLenient(true);
    if (!reader.readStyleArrays())
        return 0;
    double reach = 0;
    auto measure = [&] {
        for (int i = 1; i <= reader.lineCount(); i++) {
            const LineStyle& style = *reader.line(i);
            double factor = (style.flags & 0x30) == 0x20 ? std::max(style.miterLimit / 256.0, 1.4143) : 1.4143;
            reach = std::max(reach, style.deviceWidth / 2.0 * factor);
        }
    };
    measure();
    ShapeEdge edge;
    for (int flags; (flags = reader.readShapeRecord(edge)) != ShapeRecordReader::endOfShape;) {
        if (flags & ShapeRecordReader::newStylesFlag)
            measure();
    }
    return static_cast<int32_t>(std::min(std::ceil(reach) + 1, 1e7));
}

} // namespace

RenderNode* SObjectRenderNode::parent() const
{
    return renderNodeOf(m_owner.parent());
}

RenderNode* SObjectRenderNode::firstChild() const
{
    return renderNodeOf(m_owner.firstChild());
}

RenderNode* SObjectRenderNode::nextSibling() const
{
    return renderNodeOf(m_owner.nextSibling());
}

int32_t SObjectRenderNode::depth() const
{
    return m_owner.depth();
}

const foundation::MATRIX& SObjectRenderNode::matrix() const
{
    return m_owner.matrix();
}

const glimt::render::ColorTransform* SObjectRenderNode::colourTransform() const
{
    const ColorTransform& transform = m_owner.colorTransform();
    return transform.isIdentity() ? nullptr : &transform;
}

uint8_t SObjectRenderNode::blendMode() const
{
    // The place tag's 0 and 1 both mean normal.
    uint8_t mode = m_owner.blendMode();
    return mode <= 1 ? glimt::render::kBlendNormal : mode;
}

glimt::render::BlendShader* SObjectRenderNode::blendShader() const
{
    return m_owner.blendShader();
}

bool SObjectRenderNode::isVisible() const
{
    return m_owner.isVisible();
}

bool SObjectRenderNode::drawsText() const
{
    return m_owner.isType(CharacterType::Text) || m_owner.isType(CharacterType::EditText) || m_owner.isType(CharacterType::TextLine);
}

RenderNode* SObjectRenderNode::mask() const
{
    if (m_owner.hasFlag(SObject::isMaskFlag))
        return nullptr;
    SObject* mask = m_owner.maskPartner();
    // A node cannot be masked by itself or by one of its ancestors.
    if (!mask || mask->isAncestorOf(&m_owner))
        return nullptr;
    return &mask->renderNode();
}

bool SObjectRenderNode::isUsedAsMask() const
{
    return m_owner.hasFlag(SObject::isMaskFlag);
}

int32_t SObjectRenderNode::clipDepth() const
{
    return m_owner.clipDepth();
}

bool SObjectRenderNode::cacheAsBitmap() const
{
    const CacheSurface* surface = m_owner.cacheSurface();
    return surface && (surface->cachingFlags & CacheSurface::cacheAsBitmapBit);
}

foundation::SRECT SObjectRenderNode::scale9Grid() const
{
    return m_owner.aux().scale9Grid;
}

const foundation::MATRIX3D* SObjectRenderNode::matrix3D() const
{
    return m_owner.matrix3D();
}

const glimt::render::Projection3D* SObjectRenderNode::projection() const
{
    return m_owner.projection();
}

SObjectRenderNode::~SObjectRenderNode() = default;

foundation::SRECT SObjectRenderNode::scrollRect() const
{
    const CacheSurface* surface = m_owner.cacheSurface();
    if (!surface || !(surface->cachingFlags & CacheSurface::scrollRectBit))
        return foundation::SRECT::empty();
    return surface->scrollRect;
}

bool SObjectRenderNode::opaqueBackground(uint32_t& rgb) const
{
    const CacheSurface* surface = m_owner.cacheSurface();
    if (!surface || !(surface->cachingFlags & CacheSurface::opaqueBackgroundBit))
        return false;
    rgb = surface->backgroundColor & 0xFFFFFF;
    return true;
}

const std::vector<glimt::render::SurfaceFilter*>* SObjectRenderNode::filters() const
{
    const CacheSurface* surface = m_owner.cacheSurface();
    if (!surface || !(surface->cachingFlags & CacheSurface::filtersBit) || surface->filters.isEmpty())
        return nullptr;
    m_filterPasses.clear();
    for (glimt::render::BitmapFilterImpl* filter = surface->filters.head(); filter; filter = filter->next())
        m_filterPasses.push_back(filter);
    return &m_filterPasses;
}

foundation::SRECT SObjectRenderNode::localBounds() const
{
    if (NodeContent* content = scriptContent())
        return content->bounds();
    if (EditTextField* text = m_owner.editText())
        return text->bounds();
    if (glimt::render::GraphicsCommandList* drawing = m_owner.graphics()) {
        // Mitred joins are measured exactly once the list holds them.
        drawing->updateExactBounds();
        foundation::SRECT own = drawing->bounds();
        if (m_owner.character())
            return foundation::rectUnion(own, characterBounds());
        foundation::SRECT whole;
        return parentGridBounds(whole) ? whole : own;
    }
    return characterBounds();
}

foundation::SRECT SObjectRenderNode::characterBounds() const
{
    const SCharacter* character = m_owner.character();
    if (!character)
        return foundation::SRECT::empty();
    // The outer bounds: they hold the lines' widths.
    foundation::SRECT whole;
    if (parentGridBounds(whole))
        return whole;
    if (m_owner.isType(CharacterType::Shape)) {
        if (m_measured != character) {
            m_measured = character;
            m_strokeReach = strokeReach(*character);
        }
        // Mitred corners and square caps reach beyond the bounds a movie states.
        const foundation::SRECT& edges = character->edgeBounds.isEmpty() ? character->bounds : character->edgeBounds;
        if (edges.isEmpty() || m_strokeReach <= 0)
            return character->bounds;
        foundation::SRECT grown { edges.xmin - m_strokeReach, edges.xmax + m_strokeReach, edges.ymin - m_strokeReach,
            edges.ymax + m_strokeReach };
        return foundation::rectUnion(character->bounds, grown);
    }
    if (m_owner.isType(CharacterType::MorphShape))
        return glimt::render::interpolateRect(character->bounds, character->typeData.endBounds, m_owner.ratio());
    if (m_owner.isType(CharacterType::Bitmap)) {
        glimt::bitmap::SBitmapCore* bitmap = m_owner.player().bitmaps().bitmapFor(*character);
        if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
            return foundation::SRECT::empty();
        return { 0, bitmap->getWidth() * 20, 0, bitmap->getHeight() * 20 };
    }
    // A video stream's frames and a static text's glyphs fill its stated bounds.
    if (m_owner.isType(CharacterType::VideoStream) || m_owner.isType(CharacterType::Text))
        return character->bounds;
    return foundation::SRECT::empty();
}

bool SObjectRenderNode::parentGridBounds(foundation::SRECT& out) const
{
    SObject* parent = scale9Parent();
    if (!parent)
        return false;
    // Drawn through the parent's cells, it may reach anywhere in the parent's grid bounds.
    const foundation::MATRIX& own = m_owner.matrix();
    foundation::SRECT whole = scale9Bounds(*parent);
    if (whole.isEmpty() || own.getA() != 1 || own.getB() != 0 || own.getC() != 0 || own.getD() != 1)
        return false;
    out = { whole.xmin - own.tx, whole.xmax - own.tx, whole.ymin - own.ty, whole.ymax - own.ty };
    return true;
}

NodeContent* SObjectRenderNode::scriptContent() const
{
    DisplayObject* object = m_owner.getDisplayObject();
    return object ? object->content.get() : nullptr;
}

void SObjectRenderNode::releaseTextPixels()
{
    m_textPixels.reset();
}

bool SObjectRenderNode::draw(const DrawRequest& request, NodeDrawing& out)
{
    if (NodeContent* content = scriptContent())
        return content->draw(request, out);
    if (EditTextField* text = m_owner.editText())
        return text->draw(request, out);
    const SCharacter* character = m_owner.character();
    const glimt::render::GraphicsCommandList* drawing = m_owner.graphics();
    if (!character && !drawing)
        return false;
    // A matrix that flattens the content onto a line draws nothing from version 8 on.
    if (m_owner.getContentVersion() >= 8) {
        const foundation::MATRIX& m = request.matrix;
        if ((m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0))
            return false;
    }
    // What scripts drew comes first, under the character's own content; a script shape in a
    // sprite with a grid draws through the sprite's cells as a shape character does.
    glimt::render::Scale9Mapping parentCells;
    DrawRequest commands = request;
    if (drawing && !request.scale9 && buildParentScale9(request, parentCells)) {
        parentCells.inner = &m_owner.matrix();
        commands.scale9 = &parentCells;
    }
    bool drew = drawing && glimt::render::drawCommandList(*drawing, commands, out,
                   m_owner.hasFlag(SObject::isMaskFlag) ? glimt::render::CommandListMode::Mask : glimt::render::CommandListMode::Content);
    if (!character)
        return drew;
    return drawCharacter(*character, request, out) || drew;
}

bool SObjectRenderNode::drawCharacter(const SCharacter& character, const DrawRequest& request, NodeDrawing& out)
{
    if (m_owner.isType(CharacterType::Shape) || m_owner.isType(CharacterType::MorphShape))
        return drawShape(character, request, out);
    if (m_owner.isType(CharacterType::Bitmap)) {
        // A bitmap placed alone: its pixels unsmoothed, on whole pixels when drawn at their size.
        glimt::bitmap::SBitmapCore* bitmap = m_owner.player().bitmaps().bitmapFor(character);
        if (!bitmap)
            return false;
        return glimt::render::drawBitmapRectangle(request, bitmap, bitmap->getWidth(), bitmap->getHeight(), false,
            glimt::render::PixelSnapping::Auto, out);
    }
    if (m_owner.isType(CharacterType::VideoStream))
        return drawVideo(character, request, out);
    if (m_owner.isType(CharacterType::Text))
        return drawStaticText(m_owner, character, request, out, m_textPixels);
    return false;
}

bool SObjectRenderNode::drawVideo(const SCharacter& character, const DrawRequest& request, NodeDrawing& out)
{
    VideoNodeState* video = m_owner.videoState();
    if (!video || !video->source || out.collectingOutlines())
        return false;
    VideoFrameSource& source = *video->source;
    glimt::bitmap::SBitmapCore& bitmap = *video->bitmap;
    // A source that must start again while its decoder is not ready drops the frame shown.
    if (source.hasDecoder() && source.resetRequested() && bitmap.getWidth() > 0 && bitmap.getHeight() > 0
        && !source.isReady()) {
        bitmap.freeBits(true);
        source.reset();
        video->decodedFrame = VideoNodeState::noFrame;
    }
    uint8_t codec = character.typeData.codecId;
    if (codec >= 2 && codec <= 6 && !character.typeData.videoFrames.empty()) {
        uint16_t fixed = character.typeData.videoLastFrame;
        decodeVideoFrames(character, fixed != VideoNodeState::noFrame ? fixed : m_owner.ratio(), *video);
    }
    if (source.hasDecoder()) {
        int64_t bytes = 0;
        int32_t width = bitmap.getWidth();
        int32_t height = bitmap.getHeight();
        if (source.showFrame(m_owner.player().host().videoSurfaceDisplay(), bitmap, bytes)) {
            source.clearBusy();
            source.addBytes(bytes);
            // A picture of a new size (the first one too) was set up: the node's display object
            // hears how it is rendered.
            if (bitmap.getWidth() != width || bitmap.getHeight() != height)
                m_owner.player().host().videoRenderState(m_owner, source.decoderDescription());
        }
    }
    if (source.isBusy())
        return false;
    return drawVideoFrameBitmap(video->bitmap, character.bounds, false, request, out);
}

bool drawVideoFrameBitmap(const std::shared_ptr<glimt::bitmap::SBitmapCore>& frame, const foundation::SRECT& bounds,
    bool smoothing, const DrawRequest& request, NodeDrawing& out)
{
    glimt::bitmap::SBitmapCore& bitmap = *frame;
    bool platformImage = bitmap.format() == glimt::bitmap::kBitmapFormatFrameSource;
    if (!platformImage && !bitmap.hasPixels())
        return false;
    glimt::bitmap::CropInsets crop = bitmap.cropInsets;
    double visibleWidth = double(bitmap.getWidth()) - crop.left - crop.right;
    double visibleHeight = double(bitmap.getHeight()) - crop.top - crop.bottom;
    if (bounds.isEmpty() || visibleWidth <= 0 || visibleHeight <= 0)
        return false;
    // Frame pixels to the node's twips (the visible part fills the bounds), then to device
    // pixels.
    double sx = (double(bounds.xmax) - bounds.xmin) / visibleWidth;
    double sy = (double(bounds.ymax) - bounds.ymin) / visibleHeight;
    Affine frameToNode { { sx, 0, 0, sy, bounds.xmin - crop.left * sx, bounds.ymin - crop.top * sy } };
    Affine frameToPixels = frameToNode.then(Affine::of(request.matrix)).scaled(1.0 / std::max(request.factor, 1));
    foundation::MATRIX inverse;
    if (!glimt::render::invertToFixed(frameToPixels, inverse))
        return false;
    RColor* fill = out.addFill();
    fill->setBitmap(request.hasColourTransform() ? &request.colourTransform : nullptr, &bitmap, {}, inverse,
        glimt::render::kBitmapClipped, smoothing);
    out.hold(frame);
    const foundation::SPOINT corners[4] = { request.map({ bounds.xmin, bounds.ymin }),
        request.map({ bounds.xmax, bounds.ymin }), request.map({ bounds.xmax, bounds.ymax }),
        request.map({ bounds.xmin, bounds.ymax }) };
    glimt::render::EdgeBuilder& edges = out.edges(glimt::render::kNonZero);
    edges.setFill(fill);
    return edges.addPolygon(corners, 4);
}

SObject* SObjectRenderNode::scale9Parent() const
{
    SObject* parent = m_owner.parent();
    if (!parent || parent->aux().scale9Grid.isEmpty() || !m_owner.aux().scale9Grid.isEmpty())
        return nullptr;
    if (m_owner.isType(CharacterType::Shape) || m_owner.isType(CharacterType::MorphShape))
        return parent;
    // A shape made by a script: only its drawing commands.
    DisplayObject* object = m_owner.getDisplayObject();
    bool scriptShape = !m_owner.character() && object && object->kind == DisplayObject::Kind::Shape;
    return scriptShape ? parent : nullptr;
}

foundation::SRECT SObjectRenderNode::scale9Bounds(const SObject& parent)
{
    // The parent's own content and each child's, through the child's matrix from version 12
    // on (and for nodes without a timeline); older content contributes unmapped bounds.
    foundation::SRECT bounds = parent.getLocalBounds(false);
    for (SObject* child = parent.firstChild(); child; child = child->nextSibling()) {
        foundation::SRECT own = child->getLocalBounds(false);
        if (own.isEmpty())
            continue;
        uint32_t version = child->getContentVersion();
        bool mapped = version >= 12 || version == SObject::versionWithoutTimeline || !child->thread();
        bounds = foundation::rectUnion(bounds, mapped ? child->matrix().transformRect(own) : own);
    }
    return bounds;
}

bool SObjectRenderNode::buildParentScale9(const DrawRequest& request, glimt::render::Scale9Mapping& out) const
{
    SObject* parent = scale9Parent();
    if (!parent)
        return false;
    // The request's matrix is this node's, then the parent's, then the ancestors': the
    // ancestors' part is what remains once the first two are undone.
    Affine own = Affine::of(m_owner.matrix()).then(Affine::of(parent->matrix()));
    const double* f = own.m;
    double det = f[0] * f[3] - f[1] * f[2];
    if (det == 0 || !std::isfinite(det))
        return false;
    Affine inverse { { f[3] / det, -f[1] / det, -f[2] / det, f[0] / det, 0, 0 } };
    inverse.m[4] = -(inverse.m[0] * f[4] + inverse.m[2] * f[5]);
    inverse.m[5] = -(inverse.m[1] * f[4] + inverse.m[3] * f[5]);
    Affine remaining = inverse.then(Affine::of(request.matrix));
    const double* a = remaining.m;
    foundation::MATRIX ancestors = request.matrix;
    ancestors.setComponents(std::nearbyint(a[4]), std::nearbyint(a[5]), a[0], a[1], a[2], a[3]);
    return glimt::render::buildScale9Mapping(out, parent->aux().scale9Grid, scale9Bounds(*parent), parent->matrix(), ancestors);
}

bool SObjectRenderNode::collectOutlines(NodeDrawing& out)
{
    const SCharacter* character = m_owner.character();
    if (!character || !(m_owner.isType(CharacterType::Shape) || m_owner.isType(CharacterType::MorphShape)))
        return false;
    DrawRequest request { {}, ColorTransform::identity(), 1 };
    request.matrix.setIdentity();
    out.setCollectingOutlines(true);
    return drawShape(*character, request, out);
}

bool SObjectRenderNode::drawShape(const SCharacter& character, const DrawRequest& request, NodeDrawing& out)
{
    // A shape inside a sprite with a scale-9 grid is drawn through the sprite's cells (not
    // when its outlines are read back: they are the shape's own).
    glimt::render::Scale9Mapping parentCells;
    DrawRequest throughParent = request;
    const foundation::MATRIX* inner = nullptr;
    if (!request.scale9 && !out.collectingOutlines() && buildParentScale9(request, parentCells)) {
        throughParent.scale9 = &parentCells;
        inner = &m_owner.matrix();
    }
    NodeMapping mapping { inner ? throughParent : request, inner };
    ScriptPlayer* movie = character.owner;
    if (!movie || !character.data || !movie->movieData() || character.dataLength <= 0)
        return false;
    int64_t start = character.data - movie->movieData();
    if (start < 0 || start + character.dataLength > INT32_MAX)
        return false;
    int32_t end = static_cast<int32_t>(start + character.dataLength);
    // Records are read in the node's own twips and mapped here, so that a scale-9 grid can
    // map every point by its cell.
    foundation::MATRIX identity;
    identity.setIdentity();
    ShapeRecordReader reader(movie, movie->movieData(), static_cast<int32_t>(start), end, identity, character.tagCode);
    if (request.hasColourTransform())
        reader.setColorTransform(request.colourTransform);
    reader.setAntialiasFactor(request.factor);
    if (character.type != CharacterType::MorphShape) {
        if (!reader.readStyleArrays())
            return false;
        return buildEdges(reader, nullptr, mapping, out);
    }
    // A morph shape: the offset of the end edges, the style pairs (mixed at the node's ratio
    // by the reader), then the start edges; the end edges pair with them one for one.
    int32_t ratio = m_owner.ratio();
    reader.setMorphRatio(ratio);
    uint32_t offset = reader.parser().getDWord();
    int64_t endEdges = int64_t(reader.parser().pos()) + offset;
    if (reader.parser().hasError() || endEdges >= end)
        return false;
    if (!reader.readMorphStyleArrays(static_cast<int32_t>(endEdges)))
        return false;
    reader.startGlyph();
    ShapeRecordReader endReader(movie, movie->movieData(), static_cast<int32_t>(endEdges), end, identity, character.tagCode);
    endReader.setLenient(true);
    endReader.startGlyph();
    return buildEdges(reader, &endReader, mapping, out);
}

bool SObjectRenderNode::buildEdges(ShapeRecordReader& reader, ShapeRecordReader* morphEnd, const NodeMapping& mapping, NodeDrawing& out)
{
    const DrawRequest& request = mapping.request;
    DisplayBitmaps& bitmaps = m_owner.player().bitmaps();
    auto makeFill = [&](const ShapePaint& paint) {
        RColor* fill = out.addFill();
        switch (paint.kind) {
        case ShapePaint::Kind::Solid:
            setPremultipliedSolid(*fill, paint.color);
            break;
        case ShapePaint::Kind::Gradient:
            setGradientFill(*fill, paint, mapping);
            break;
        case ShapePaint::Kind::Bitmap:
            setBitmapFill(*fill, paint, mapping, bitmaps);
            break;
        }
        return fill;
    };
    // Each style array's fills, then its lines, above everything of the arrays before it.
    std::vector<RColor*> fills;
    std::vector<RColor*> lines;
    auto makeStyles = [&] {
        fills.assign(static_cast<size_t>(std::max(reader.fillCount(), 0)) + 1, nullptr);
        lines.assign(static_cast<size_t>(std::max(reader.lineCount(), 0)) + 1, nullptr);
        for (int i = 1; i <= reader.fillCount(); i++)
            fills[static_cast<size_t>(i)] = makeFill(*reader.fill(i));
        for (int i = 1; i <= reader.lineCount(); i++)
            lines[static_cast<size_t>(i)] = makeFill(*reader.line(i)->paint);
    };
    makeStyles();
    auto styleAt = [](const std::vector<RColor*>& styles, int index) {
        return index > 0 && static_cast<size_t>(index) < styles.size() ? styles[static_cast<size_t>(index)] : nullptr;
    };

    glimt::render::EdgeBuilder& areas = out.edges(glimt::render::kTwoFill);
    glimt::render::EdgeBuilder& strokes = out.edges(glimt::render::kNonZero);
    // The stroke being built: consecutive edges of one line style join into one path.
    std::unique_ptr<glimt::render::Stroker> stroker;
    int strokeLine = 0;
    foundation::SPOINT strokeEnd {};
    auto endStroke = [&] {
        if (stroker)
            stroker->end();
        stroker.reset();
        strokeLine = 0;
    };
    // A clip layer's content only marks coverage: its lines are not outlined.
    bool outlineLines = !m_owner.clipDepth() && !m_owner.hasFlag(SObject::isMaskFlag);
    bool drewAnything = false;
    for (;;) {
        ShapeEdge edge;
        int flags = reader.readShapeRecord(edge);
        if (flags == ShapeRecordReader::endOfShape)
            break;
        if (flags) {
            if (flags & ShapeRecordReader::newStylesFlag) {
                endStroke();
                makeStyles();
            }
            continue;
        }
        if (morphEnd && !morphEdge(*morphEnd, edge, m_owner.ratio()))
            break;
        foundation::CURVE curve;
        curve.set(mapping.map(edge.start), mapping.map(edge.control), mapping.map(edge.anchor));
        curve.isLine = edge.isLine;
        RColor* fill0 = styleAt(fills, reader.fill0());
        RColor* fill1 = styleAt(fills, reader.fill1());
        // Each fill's area is bounded by the edges that carry it: an edge with the same fill on
        // both sides lies inside it and bounds nothing.
        if (fill0 != fill1 && (fill0 || fill1)) {
            areas.setFill(fill0 ? fill0 : fill1, fill0 ? fill1 : nullptr);
            if (!areas.addSegment(curve))
                break;
            drewAnything = true;
        }
        RColor* lineFill = outlineLines ? styleAt(lines, reader.lineIndex()) : nullptr;
        if (!lineFill) {
            endStroke();
            continue;
        }
        if (!stroker || strokeLine != reader.lineIndex() || !(strokeEnd == curve.anchor1)) {
            endStroke();
            const LineStyle& style = *reader.line(reader.lineIndex());
            stroker = std::make_unique<glimt::render::Stroker>(strokes, style.flags, style.miterLimit, request.factor);
            stroker->begin(strokeWidth(style, request), lineFill);
            strokeLine = reader.lineIndex();
        }
        if (!stroker->addSegment(curve))
            break;
        strokeEnd = curve.anchor2;
        drewAnything = true;
    }
    endStroke();
    if (reader.parser().hasError())
        m_owner.player().host().setTerminating();
    return drewAnything;
}

} // namespace movie
