/*
 * Turns a graphics command list into fills and edges of a NodeDrawing, for one draw request. The
 * renderer's run() walks the list while a pen, a current fill command and a line style carry state
 * from one command to the next. Points stay in the list's twips until map() rounds them to device
 * sub-pixels, and the resulting curves go to an edge builder as fill edges and to the Stroker as
 * outline. Fills and strokes are created only when their first segment arrives, and a later fill
 * paints above an earlier one, so the order in which they are made is the paint order. The two
 * triangle functions near the end compute how a bitmap is sampled across a textured triangle.
 */
#include "render/software/CommandListRenderer.h"

#include "bitmap/SBitmapCore.h"
#include "render/software/Affine.h"
#include "render/software/Stroker.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace glimt::render {

namespace {

// Saturates instead of overflowing, because converting an out-of-range double to int32_t is
// undefined: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN and NaN gives 0. Halves follow the current
// rounding mode, by default to even, so 2.5 becomes 2.
int32_t roundTwips(double value)
{
    // The comparison is negated so that NaN, which compares false with everything, enters this
    // branch too.
    if (!(std::fabs(value) < 2147483647.0))
        return std::isnan(value) ? 0 : (value < 0 ? INT32_MIN : INT32_MAX);
    return static_cast<int32_t>(std::lrint(value));
}

// Lets drawPath look one step ahead when it decides whether a fill subpath opens.
bool isDrawing(int32_t code)
{
    return code == GraphicsPathBuffer::LineTo || code == GraphicsPathBuffer::CurveTo
        || code == GraphicsPathBuffer::CubicCurveTo;
}

// Interprets one command list for one draw request.
class CommandListRenderer {
public:
    // Keeps references to the list, request and output, and a pointer to the request's colour
    // transform, so all of them must outlive the renderer.
    CommandListRenderer(
        const GraphicsCommandList& list, const DrawRequest& request, NodeDrawing& out, CommandListMode mode)
        : m_list(list)
        , m_request(request)
        , m_out(out)
        , m_mask(mode == CommandListMode::Mask)
        , m_transform(request.hasColourTransform() ? &request.colourTransform : nullptr)
        , m_device(Affine::of(request.matrix))
    {
        // A list may draw before its first move, so the device pen starts where the list's origin
        // lands, not at device zero. map() reads m_request and m_device, which the initialisers
        // have set by now.
        m_devicePen = map({ 0, 0 });
    }

    void run();
    bool drewAnything() const { return m_fillsMade > 0; }

private:
    using FloatPoint = foundation::FloatPoint;

    foundation::SPOINT map(FloatPoint p) const;
    // A new fill above every fill before it, from a fill command (null: the line style's colour).
    RColor* makeFill(const CommandHead* command, const glimt::render::LineStyleCommand* line);
    void setGradient(RColor& fill, const glimt::render::GradientFillCommand& command);
    bool setBitmap(RColor& fill, const glimt::render::BitmapFillCommand& command);
    // False when the shader has no program to fill with.
    bool setShader(RColor& fill, const glimt::render::ShaderFillCommand& command);
    // A fill's placement in device pixels: its own matrix, then (drawn through a parent's
    // scale-9 cells) the node's own matrix and the parent's whole matrix, or the request's.
    Affine fillPlacement(const foundation::MATRIX& fillMatrix) const;

    // The current fill's fill, made at its first edge; null when no fill is active.
    RColor* fill();
    // Looked up at each use because drawPath switches m_rule, and each winding rule has its own
    // builder.
    EdgeBuilder& fillEdges() { return m_out.edges(m_rule); }
    void addFillSegment(const foundation::CURVE& segment);
    void beginStroke();
    void addStrokeSegment(const foundation::CURVE& segment);
    void endStroke();
    // A segment of the list's own commands from the pen.
    void segment(const FloatPoint* control, FloatPoint end, bool advance);
    void closeFill();
    void restartSubpath();
    void cubic(
        FloatPoint c1, FloatPoint c2, FloatPoint end, const std::function<void(FloatPoint, FloatPoint)>& emit) const;

    void fillCommand(const CommandHead& head);
    void lineStyle(const CommandHead& head);
    void drawPath(const glimt::render::DrawPathCommand& record);
    void drawTriangles(const glimt::render::DrawTrianglesCommand& record);
    bool triangleFill(const double screen[6], const float* uvt, int stride, const int32_t corner[3]);

    const GraphicsCommandList& m_list;
    const DrawRequest& m_request;
    NodeDrawing& m_out;
    // In mask mode the outline is dropped and only fill edges are produced.
    bool m_mask;
    const ColorTransform* m_transform;
    // Twips to sub-pixels, in doubles: points are rounded only when a segment is built.
    Affine m_device;

    // The pen on the device and in the list's twips; the subpath's start in twips.
    foundation::SPOINT m_devicePen {};
    // Kept unrounded beside the device pen because cubics are subdivided from it; code that moves
    // one pen has to move the other.
    FloatPoint m_pen { 0, 0 };
    FloatPoint m_start { 0, 0 };
    // These two decide whether closeFill has a gap to close: the subpath has fill edges, and its
    // last segment did not end exactly on m_start.
    bool m_subpathHasEdges { false };
    bool m_returned { true };

    // Points into the command list's own records, so the list must not change during run().
    const CommandHead* m_fillCommand { nullptr };
    // Null while m_fillCommand is set means that the next edge makes a fresh fill on top.
    // Resetting it is how paths and triangles get their own place in the paint order.
    RColor* m_fill { nullptr };
    uint8_t m_rule { kEvenOdd };

    bool m_lineActive { false };
    glimt::render::LineStyleCommand m_line {};
    // Null when the stroke takes the plain colour of m_line.
    const CommandHead* m_lineFill { nullptr };
    int32_t m_lineWidth { 0 };
    // Made at the first stroke and kept for the next ones; m_stroking while one is open.
    std::optional<Stroker> m_stroker;
    bool m_stroking { false };
    // The open stroke's fill, set on the shared non-zero builder again before the stroker adds
    // edges.
    RColor* m_strokeFill { nullptr };

    int m_fillsMade { 0 };
};

// Maps list twips to device sub-pixels. With m = {2, 0, 0, 2, 10, 0} the point (3, 4) becomes (16,
// 8).
foundation::SPOINT CommandListRenderer::map(FloatPoint p) const
{
    // The scale-9 mapping takes whole twips, so here the point is rounded before it is mapped; the
    // matrix path below rounds only the result.
    if (m_request.scale9)
        return m_request.scale9->mapPoint({ roundTwips(p.x), roundTwips(p.y) });
    const double* m = m_device.m;
    return { roundTwips(m[0] * p.x + m[2] * p.y + m[4]), roundTwips(m[1] * p.x + m[3] * p.y + m[5]) };
}

// Adds the fill before its paint is known, so a bitmap or shader that cannot be set up still
// yields a fully transparent fill. Callers therefore get a fill to hang edges on and need no null
// check.
RColor* CommandListRenderer::makeFill(const CommandHead* command, const glimt::render::LineStyleCommand* line)
{
    RColor* made = m_out.addFill();
    m_fillsMade++;
    if (!command) {
        made->setSolid(
            m_transform, (line->color >> 16) & 0xFF, (line->color >> 8) & 0xFF, line->color & 0xFF, line->alpha / 100);
        return made;
    }
    switch (command->type) {
    case DrawingCommand::SolidFill: {
        auto solid = GraphicsCommandList::read<glimt::render::SolidFillCommand>(*command);
        // The marker of a fill given as 0xFFFFFFFF draws white: the colour as it was meant.
        made->setSolid(
            m_transform, (solid.color >> 16) & 0xFF, (solid.color >> 8) & 0xFF, solid.color & 0xFF, solid.alpha / 100);
        break;
    }
    case DrawingCommand::GradientFill:
        setGradient(*made, GraphicsCommandList::read<glimt::render::GradientFillCommand>(*command));
        break;
    case DrawingCommand::BitmapFill:
        if (!setBitmap(*made, GraphicsCommandList::read<glimt::render::BitmapFillCommand>(*command)))
            made->setSolid(nullptr, 0, 0, 0, 0);
        break;
    case DrawingCommand::ShaderFill:
        if (!setShader(*made, GraphicsCommandList::read<glimt::render::ShaderFillCommand>(*command)))
            made->setSolid(nullptr, 0, 0, 0, 0);
        break;
    default:
        made->setSolid(nullptr, 0, 0, 0, 0);
        break;
    }
    return made;
}

// Composes left to right, the fill's own matrix first. Dividing by the antialias factor brings
// sub-pixels back to pixels, since the raster samples fills per pixel. Under scale-9 the outline
// bends through the cells, but the paint is placed by one affine map.
Affine CommandListRenderer::fillPlacement(const foundation::MATRIX& fillMatrix) const
{
    Affine placement = Affine::of(fillMatrix);
    if (m_request.scale9 && m_request.scale9->inner)
        placement = placement.then(Affine::of(*m_request.scale9->inner));
    const foundation::MATRIX& outer = m_request.scale9 ? m_request.scale9->nodeMatrix : m_request.matrix;
    return placement.then(Affine::of(outer)).scaled(1.0 / std::max(m_request.factor, 1));
}

void CommandListRenderer::setGradient(RColor& fill, const glimt::render::GradientFillCommand& command)
{
    const glimt::render::GradientRecord& record = *command.gradient;
    GradientStops stops {};
    // A GradientStops is given 1 to 16 stops: a record of 20 keeps its first 16, and an empty one
    // becomes a single transparent stop.
    stops.count = static_cast<uint8_t>(std::clamp(record.count, 1, 16));
    // The tests on record.count keep an empty record's arrays from being read. Alpha goes in the
    // top byte: alpha 255 with colour 0x336699 gives 0xFF336699.
    for (int i = 0; i < stops.count; i++) {
        int at = std::min(i, std::max(record.count - 1, 0));
        stops.ratios[i] = record.count ? record.ratios[at] : 0;
        stops.colours[i] = record.count ? uint32_t(record.alphas[at]) << 24 | (record.colors[at] & 0xFFFFFF) : 0;
    }
    Affine placement = fillPlacement(*command.matrix);
    const double* m = placement.m;
    // The raster samples pixels at their top-left corner; half a pixel back samples centres.
    foundation::MATRIX toGradient = makeDeviceToGradient(m[0], m[1], m[2], m[3], m[4] - 0.5, m[5] - 0.5);
    // The flags pack the focal value in the low nine bits and the spread in the four above: 0x205
    // gives spread 1 and focal 5.
    uint8_t spread = static_cast<uint8_t>((command.flags >> 9) & 0x0F);
    int32_t focal = static_cast<int32_t>(command.flags & 0x1FF);
    fill.setGradient(m_transform, command.gradientType == 1, spread, focal, *command.matrix, toGradient, stops);
}

// Returns false when the link has no pixels or the placement has no inverse, for example when it
// is scaled to zero width; makeFill then paints transparent.
bool CommandListRenderer::setBitmap(RColor& fill, const glimt::render::BitmapFillCommand& command)
{
    std::shared_ptr<bitmap::SBitmapCore> pixels = command.link ? command.link->pixels() : nullptr;
    if (!pixels)
        return false;
    // The fill receives only a raw pointer, so the drawing has to share ownership of the pixels
    // for as long as it is painted.
    m_out.hold(pixels);
    Affine placement = fillPlacement(*command.matrix);
    foundation::MATRIX inverse;
    if (!invertToFixed(placement, inverse))
        return false;
    fill.setBitmap(
        m_transform, pixels.get(), *command.matrix, inverse, command.repeat ? 0 : kBitmapClipped, command.smooth);
    return true;
}

// The cast fails for a null shader as well as for one of another kind. The inputs are moved into
// the fill last, after the checks that still need them.
bool CommandListRenderer::setShader(RColor& fill, const glimt::render::ShaderFillCommand& command)
{
    const auto* source = dynamic_cast<const ShaderFillSource*>(command.shader);
    if (!source)
        return false;
    ShaderFillInputs inputs = source->shaderFillInputs();
    if (!inputs.program)
        return false;
    foundation::MATRIX inverse;
    if (!invertToFixed(fillPlacement(*command.matrix), inverse))
        return false;
    fill.setShader(m_transform, inverse, std::move(inputs));
    return true;
}

// Making the fill at its first edge means a fill command followed by no drawing adds nothing and
// does not count in drewAnything().
RColor* CommandListRenderer::fill()
{
    if (!m_fillCommand)
        return nullptr;
    if (!m_fill)
        m_fill = makeFill(m_fillCommand, nullptr);
    return m_fill;
}

// Sets the fill for each segment, because a non-zero path shares its builder with the strokes,
// which may have left their own fill on it.
void CommandListRenderer::addFillSegment(const foundation::CURVE& segment)
{
    RColor* current = fill();
    if (!current)
        return;
    EdgeBuilder& edges = fillEdges();
    edges.setFill(current);
    edges.addSegment(segment);
}

// Each stroke gets a new fill, and so paints above what was made before it, even when the line
// style is unchanged.
void CommandListRenderer::beginStroke()
{
    m_strokeFill = makeFill(m_lineFill, &m_line);
    // Bit 0x0008 only says the line has a fill style.
    auto flags = static_cast<uint16_t>(m_line.flags & ~0x0008);
    // A limit of zero counts as unset and is replaced by 768.
    uint16_t miterLimit = m_line.miterLimit ? m_line.miterLimit : 3 * 256;
    // The stroker is bound to its builder and antialias factor once; later strokes change only the
    // style, and begin() passes the width and fill.
    if (m_stroker)
        m_stroker->setStyle(flags, miterLimit);
    else
        m_stroker.emplace(m_out.edges(kNonZero), flags, miterLimit, m_request.factor);
    m_stroking = true;
    m_stroker->begin(m_lineWidth, m_strokeFill);
}

// Opens the stroke at its first segment, so a line style or a move without drawing leaves no empty
// fill behind.
void CommandListRenderer::addStrokeSegment(const foundation::CURVE& segment)
{
    if (!m_lineActive || m_mask)
        return;
    if (!m_stroking)
        beginStroke();
    // The fill edges share the non-zero builder with the strokes of drawPath.
    m_out.edges(kNonZero).setFill(m_strokeFill);
    m_stroker->addSegment(segment);
}

// Does nothing when no stroke is open, so callers need not check. The fill is set again because
// fill segments may have changed the builder's since the last stroke segment, and edges added by
// end() belong to the stroke.
void CommandListRenderer::endStroke()
{
    if (!m_stroking)
        return;
    m_out.edges(kNonZero).setFill(m_strokeFill);
    m_stroker->end();
    m_stroking = false;
}

// Draws one line (null control) or quadratic curve from the pen. A curve always moves the pen; a
// line does so only when advance is set, otherwise the next segment starts from the same point
// again.
void CommandListRenderer::segment(const FloatPoint* control, FloatPoint end, bool advance)
{
    foundation::SPOINT deviceEnd = map(end);
    foundation::CURVE curve;
    if (control)
        curve.set(m_devicePen, map(*control), deviceEnd);
    else
        curve.setLine(m_devicePen, deviceEnd);
    // The fill edge goes first, so when this segment creates both the fill and the stroke, the
    // stroke lies above. The return to the start is tested on unrounded twips, not on device
    // points.
    if (m_fillCommand) {
        addFillSegment(curve);
        m_subpathHasEdges = true;
        m_returned = end.x == m_start.x && end.y == m_start.y;
    }
    addStrokeSegment(curve);
    if (advance || control) {
        m_devicePen = deviceEnd;
        m_pen = end;
    }
}

// Closes an open fill outline with a straight edge: after (0, 0), (100, 0), (100, 100) it adds the
// line from (100, 100) back to (0, 0). The pen does not move. It must run before m_fillCommand or
// m_start changes, or the edge would go to the wrong fill or point.
void CommandListRenderer::closeFill()
{
    if (!m_fillCommand || !m_subpathHasEdges || m_returned)
        return;
    // The closing line is a fill edge only: an open outline is not stroked shut.
    foundation::SPOINT start = map(m_start);
    foundation::CURVE curve;
    curve.setLine(m_devicePen, start);
    addFillSegment(curve);
    // Marks the gap as closed, so a second call adds no duplicate edge.
    m_returned = true;
}

// Emits the cubic as quadratic pieces, each given as control and anchor; the start is the pen.
void CommandListRenderer::cubic(
    FloatPoint c1, FloatPoint c2, FloatPoint end, const std::function<void(FloatPoint, FloatPoint)>& emit) const
{
    // Copied up front because emit moves m_pen while the pieces are still being produced.
    const FloatPoint points[4] = { m_pen, c1, c2, end };
    // The precision is the raster's antialias factor: one sub-pixel.
    GraphicsCommandList::approximateCubic(points, m_request.matrix, std::max(m_request.factor, 1), -1, emit);
}

void CommandListRenderer::fillCommand(const CommandHead& head)
{
    // Byte 5 of every fill command says it styles the line.
    bool isLine = reinterpret_cast<const uint8_t*>(&head)[5];
    if (isLine) {
        // Ending the stroke makes the next segment open a new one with this fill. A stroke that is
        // already open keeps the fill it began with.
        if (head.type == DrawingCommand::SolidFill || head.type == DrawingCommand::GradientFill)
            endStroke();
        m_lineFill = &head;
        return;
    }
    // The old outline is closed while its command is still current. Clearing m_fill then makes the
    // next edge create the new fill.
    closeFill();
    m_fillCommand = &head;
    m_fill = nullptr;
    m_rule = kEvenOdd;
    restartSubpath();
}

void CommandListRenderer::restartSubpath()
{
    // The next fill's outline starts at the pen: closing it back to where an earlier subpath
    // began would leave its first edge open.
    m_start = m_pen;
    m_subpathHasEdges = false;
    m_returned = true;
}

// Finishes the open stroke first, since it was begun with the old width and style. The line fill
// is dropped as well, so a gradient or bitmap for the line must follow its line style in the list.
void CommandListRenderer::lineStyle(const CommandHead& head)
{
    endStroke();
    m_lineActive = false;
    m_lineFill = nullptr;
    // A set extra0 means no line: m_lineActive stays false and segments are not stroked.
    if (head.extra0)
        return;
    m_line = GraphicsCommandList::read<glimt::render::LineStyleCommand>(head);
    m_lineActive = true;
    // If either bit is set, the scale-9 thickness mapping is bypassed and the width comes from the
    // request's matrix.
    int noScale = m_line.flags & 6;
    m_lineWidth = m_request.scale9 && !noScale
        ? m_request.scale9->mapThickness(m_line.thickness)
        : GraphicsCommandList::lineDeviceWidth(m_line.thickness, m_line.flags, m_request.matrix, m_request.factor);
}

void CommandListRenderer::run()
{
    m_list.forEach([&](const CommandHead& head) {
        switch (head.type) {
        case DrawingCommand::SolidFill:
        case DrawingCommand::GradientFill:
        case DrawingCommand::BitmapFill:
        case DrawingCommand::ShaderFill:
            fillCommand(head);
            break;
        case DrawingCommand::LineStyle:
            lineStyle(head);
            break;
        case DrawingCommand::EndFill:
            // Close before clearing the command, since closeFill does nothing without one. An open
            // stroke is left running, so an outline can continue past the end of its fill.
            closeFill();
            m_fillCommand = nullptr;
            m_fill = nullptr;
            restartSubpath();
            break;
        case DrawingCommand::MoveTo: {
            closeFill();
            endStroke();
            m_subpathHasEdges = false;
            m_returned = true;
            // A break only ends the subpath.
            if (head.extra0)
                break;
            auto command = GraphicsCommandList::read<glimt::render::PointCommand>(head);
            // A real move sets both pens and the subpath start, so later closing lines return
            // here.
            m_pen = m_start = { float(command.x), float(command.y) };
            m_devicePen = map(m_pen);
            break;
        }
        case DrawingCommand::LineTo: {
            auto command = GraphicsCommandList::read<glimt::render::PointCommand>(head);
            // For a line, extra1 says whether the pen moves to its end.
            segment(nullptr, { float(command.x), float(command.y) }, head.extra1);
            break;
        }
        case DrawingCommand::CurveTo: {
            auto command = GraphicsCommandList::read<glimt::render::CurveToCommand>(head);
            FloatPoint control { float(command.controlX), float(command.controlY) };
            segment(&control, { float(command.anchorX), float(command.anchorY) }, true);
            break;
        }
        case DrawingCommand::CubicCurveTo: {
            auto command = GraphicsCommandList::read<glimt::render::CubicCurveToCommand>(head);
            cubic({ float(command.control1X), float(command.control1Y) },
                { float(command.control2X), float(command.control2Y) },
                { float(command.anchorX), float(command.anchorY) },
                [&](FloatPoint control, FloatPoint anchor) { segment(&control, anchor, true); });
            break;
        }
        case DrawingCommand::DrawPath:
            drawPath(GraphicsCommandList::read<glimt::render::DrawPathCommand>(head));
            break;
        case DrawingCommand::DrawTriangles:
            drawTriangles(GraphicsCommandList::read<glimt::render::DrawTrianglesCommand>(head));
            break;
        default:
            break;
        }
    });
    // The end of the list closes and finishes whatever is still open, as a move would.
    closeFill();
    endStroke();
}

// Draws one recorded path from the path buffer. It tracks its subpaths in local variables rather
// than through segment() and closeFill(), because here a subpath opens only after a look ahead,
// and "closed" is judged on rounded device points.
void CommandListRenderer::drawPath(const glimt::render::DrawPathCommand& record)
{
    const GraphicsPathBuffer* buffer = m_list.pathBuffer();
    if (!buffer)
        return;
    // Each path begins and ends its own strokes; a new path (not one continuing the last of
    // its winding) paints above what came before it.
    endStroke();
    // A continuation keeps the current fill, so its edges join those of the previous path instead
    // of painting above them.
    if (!record.continuation)
        m_fill = nullptr;
    // Winding 2 selects the non-zero builder, other values the even-odd one. addFillSegment reads
    // the rule through fillEdges().
    m_rule = record.winding == 2 ? kNonZero : kEvenOdd;
    // Collected first so the loop can look at the following step. No-operations are left out, or
    // one between two lines would hide that they follow each other.
    std::vector<GraphicsPathBuffer::PathStep> steps;
    buffer->walkPath(record, m_list.contentVersion(), [&](const GraphicsPathBuffer::PathStep& step) {
        if (step.code != GraphicsPathBuffer::NoOperation)
            steps.push_back(step);
    });
    bool subpathOpen = false;
    foundation::SPOINT subpathStart = m_devicePen;
    // Moves only the device pen; the code below sets m_pen itself, since it still has the
    // unrounded point.
    auto addSegment = [&](const foundation::CURVE& curve) {
        if (subpathOpen)
            addFillSegment(curve);
        addStrokeSegment(curve);
        m_devicePen = curve.anchor2;
    };
    for (size_t i = 0; i < steps.size(); i++) {
        const GraphicsPathBuffer::PathStep& step = steps[i];
        const float* p = step.points;
        if (step.code == GraphicsPathBuffer::MoveTo) {
            // The closing line is a fill edge only and is added when the next move arrives.
            if (subpathOpen && m_devicePen != subpathStart) {
                foundation::CURVE closing;
                closing.setLine(m_devicePen, subpathStart);
                addFillSegment(closing);
            }
            endStroke();
            m_pen = { p[0], p[1] };
            m_devicePen = map(m_pen);
            subpathOpen = false;
            continue;
        }
        // A fill subpath opens only where two drawing commands follow each other: one segment
        // alone encloses nothing.
        if (m_fillCommand && !subpathOpen && i + 1 < steps.size() && isDrawing(steps[i + 1].code)) {
            // With move, line, move nothing is opened; with move, line, line the subpath opens at
            // the first line and starts at the pen before it. It then stays open until the next
            // move.
            subpathOpen = true;
            subpathStart = m_devicePen;
        }
        if (step.code == GraphicsPathBuffer::LineTo) {
            FloatPoint end { p[0], p[1] };
            foundation::CURVE line;
            line.setLine(m_devicePen, map(end));
            addSegment(line);
            m_pen = end;
        } else if (step.code == GraphicsPathBuffer::CurveTo) {
            FloatPoint end { p[2], p[3] };
            foundation::CURVE curve;
            curve.set(m_devicePen, map({ p[0], p[1] }), map(end));
            addSegment(curve);
            m_pen = end;
        } else {
            // Each piece starts from the device pen left by the one before, so the pieces meet
            // exactly despite rounding.
            cubic({ p[0], p[1] }, { p[2], p[3] }, { p[4], p[5] }, [&](FloatPoint control, FloatPoint anchor) {
                foundation::CURVE curve;
                curve.set(m_devicePen, map(control), map(anchor));
                addSegment(curve);
                m_pen = anchor;
            });
        }
    }
    endStroke();
    // The list's own segments fill even-odd, so the path's rule must not leak into them.
    m_rule = kEvenOdd;
    // The path's last move leaves the list's subpath empty at the pen.
    restartSubpath();
}

// Draws indexed triangles, each with its own fill and, if a line is active, its own outline. The
// pen and the subpath start are left as they were.
void CommandListRenderer::drawTriangles(const glimt::render::DrawTrianglesCommand& record)
{
    const GraphicsPathBuffer* buffer = m_list.pathBuffer();
    if (!buffer)
        return;
    endStroke();
    // Ranges are clipped to the buffer. Positions count single floats, two per vertex: a range
    // from 10 to 17 holds seven floats and gives three vertices, the last float being ignored.
    int32_t vertexEnd = std::min(record.vertexEnd, buffer->coordinates().length());
    int32_t vertexStart = std::max(record.vertexStart, 0);
    int32_t vertexCount = std::max(vertexEnd - vertexStart, 0) / 2;
    const float* vertices = buffer->coordinates().data() + vertexStart;
    int32_t indexStart = std::max(record.indexStart, 0);
    int32_t indexCount = std::max(std::min(record.indexEnd, buffer->ints().length()) - indexStart, 0);
    const int32_t* indices = buffer->ints().data() + indexStart;
    int32_t uvtStart = std::max(record.uvtStart, 0);
    int32_t uvtCount = std::max(std::min(record.uvtEnd, buffer->uvt().length()) - uvtStart, 0);

    // uvt values are (u, v) or (u, v, t) per vertex, and only a bitmap fill reads them.
    bool bitmapFill = m_fillCommand && m_fillCommand->type == DrawingCommand::BitmapFill;
    int stride = 0;
    if (uvtCount) {
        // Texture coordinates with any other kind of fill, or none, draw nothing at all, not even
        // outlines.
        if (!bitmapFill)
            return;
        // With four vertices, 8 values mean (u, v) and 12 mean (u, v, t). Another count leaves the
        // stride at 0, and the triangles use the bitmap fill by its own matrix.
        if (uvtCount == vertexCount * 2)
            stride = 2;
        else if (uvtCount == vertexCount * 3)
            stride = 3;
    }
    const float* uvt = stride ? buffer->uvt().data() + uvtStart : nullptr;

    // Every vertex is mapped once. A painter drawing the command's triangles together finds
    // them through each triangle's fill.
    std::shared_ptr<TriangleMesh> mesh;
    std::vector<foundation::SPOINT> local;
    // With keepsMeshes the points are written straight into the mesh, otherwise into a local
    // vector; the loop below does not care which.
    std::vector<foundation::SPOINT>& mapped = m_request.keepsMeshes ? (mesh = std::make_shared<TriangleMesh>())->vertices : local;
    mapped.resize(static_cast<size_t>(vertexCount));
    for (int32_t i = 0; i < vertexCount; i++)
        mapped[i] = map({ vertices[2 * i], vertices[2 * i + 1] });
    // The fills refer to the mesh by raw pointer, so the drawing must hold it.
    if (mesh) {
        mesh->indices.assign(indices, indices + indexCount);
        mesh->culling = record.culling;
        m_out.hold(mesh);
    }

    forEachDrawnTriangle(mapped.data(), vertexCount, indices, indexCount, record.culling, [&](int32_t t, const int32_t corner[3]) {
        foundation::SPOINT a = mapped[corner[0]], b = mapped[corner[1]], c = mapped[corner[2]];
        // Each triangle paints above the ones before it.
        m_fill = nullptr;
        // Corners go from sub-pixels to pixels, 10 at factor 4 becoming 2.5. triangleFill must set
        // m_fill before the sides are added, or fill() would make an untextured one from the
        // command. When it fails, the triangle is skipped together with its outline.
        if (uvt) {
            double factor = std::max(m_request.factor, 1);
            double screen[6] = { a.x / factor, a.y / factor, b.x / factor, b.y / factor, c.x / factor, c.y / factor };
            if (!triangleFill(screen, uvt, stride, corner))
                return;
        }
        foundation::CURVE sides[3];
        sides[0].setLine(a, b);
        sides[1].setLine(b, c);
        sides[2].setLine(c, a);
        for (const foundation::CURVE& side : sides)
            addFillSegment(side);
        // Without an active fill no fill was made, and there is nothing to tie to the mesh.
        if (m_fill && mesh) {
            m_fill->mesh = mesh.get();
            m_fill->meshTriangle = t;
        }
        // Ending the stroke per triangle lets the next triangle's fill and outline paint above
        // this one.
        if (m_lineActive && !m_mask) {
            for (const foundation::CURVE& side : sides)
                addStrokeSegment(side);
            endStroke();
        }
    });
    // Whatever is filled next must start a new fill above the triangles, not add edges to the last
    // one.
    m_fill = nullptr;
}

// Gives m_fill a bitmap fill placed by the triangle's corners. The fill is added only once the
// mapping has succeeded, so a rejected triangle leaves none behind.
bool CommandListRenderer::triangleFill(const double screen[6], const float* uvt, int stride, const int32_t corner[3])
{
    auto command = GraphicsCommandList::read<glimt::render::BitmapFillCommand>(*m_fillCommand);
    std::shared_ptr<bitmap::SBitmapCore> pixels = command.link ? command.link->pixels() : nullptr;
    if (!pixels)
        return false;
    m_out.hold(pixels);
    double width = pixels->getWidth(), height = pixels->getHeight();
    double texture[6];
    double depth[3] = { 1, 1, 1 };
    // Scales u and v to bitmap pixels: u = 0.5 in a bitmap 64 wide is 32. Without a t value the
    // depth stays 1.
    for (int k = 0; k < 3; k++) {
        const float* at = uvt + static_cast<ptrdiff_t>(corner[k]) * stride;
        texture[2 * k] = at[0] * width;
        texture[2 * k + 1] = at[1] * height;
        if (stride == 3)
            depth[k] = at[2];
    }
    RColor* made = nullptr;
    uint8_t mode = command.repeat ? 0 : kBitmapClipped;
    // Any equal depths take this route, not just 1. A NaN is unequal even to itself, so it goes to
    // the perspective branch, which rejects it.
    if (depth[0] == depth[1] && depth[1] == depth[2]) {
        // One depth for the three corners: the map is affine.
        foundation::MATRIX inverse;
        if (!triangleBitmapInverse(screen, texture, inverse))
            return false;
        made = m_out.addFill();
        made->setBitmap(m_transform, pixels.get(), *command.matrix, inverse, mode, command.smooth);
    } else {
        double mapping[9];
        if (!perspectiveTriangleMapping(screen, texture, depth, mapping))
            return false;
        made = m_out.addFill();
        made->setTriangleBitmap(m_transform, pixels.get(), mapping, mode, command.smooth);
    }
    m_fillsMade++;
    m_fill = made;
    return true;
}

} // namespace

// Solves for the affine map from two edge vectors of each triangle. Bitmap corners (0, 0), (10,
// 0), (0, 10) on screen corners (0, 0), (20, 0), (0, 20) give det 100, a = d = 2 and b = c = 0.
bool triangleBitmapInverse(const double screen[6], const double bitmap[6], foundation::MATRIX& inverse)
{
    // The map from bitmap to screen carries the bitmap triangle onto the screen one; its
    // inverse is what the fill samples with.
    double ux = bitmap[2] - bitmap[0], uy = bitmap[3] - bitmap[1];
    double vx = bitmap[4] - bitmap[0], vy = bitmap[5] - bitmap[1];
    double det = ux * vy - uy * vx;
    // Zero when the bitmap corners lie on one line or coincide, which leaves no unique map.
    if (det == 0 || !std::isfinite(det))
        return false;
    double sx1 = screen[2] - screen[0], sy1 = screen[3] - screen[1];
    double sx2 = screen[4] - screen[0], sy2 = screen[5] - screen[1];
    // Screen = M (bitmap - b0) + s0, with M [u v] = [s1 s2].
    double a = (sx1 * vy - sx2 * uy) / det, c = (sx2 * ux - sx1 * vx) / det;
    double b = (sy1 * vy - sy2 * uy) / det, d = (sy2 * ux - sy1 * vx) / det;
    Affine forward { { a, b, c, d, screen[0] - (a * bitmap[0] + c * bitmap[1]),
        screen[1] - (b * bitmap[0] + d * bitmap[1]) } };
    return invertToFixed(forward, inverse);
}

// Fills three rows of plane coefficients for u t, v t and t; dividing the first two by the third
// recovers u and v at a pixel. Take screen corners (0, 0), (10, 0), (0, 10), depths 1, 0.5, 1 and
// u of 0, 64, 0. At x = 5, y = 0 the planes give 16 and 0.75, so u is about 21.3, where an affine
// map would give 32.
bool perspectiveTriangleMapping(const double screen[6], const double bitmap[6], const double depth[3], double mapping[9])
{
    // u t, v t and t vary linearly over the screen triangle: each is the plane through its
    // three corner values. A depth of zero or less, or none at all, has no image.
    for (int k = 0; k < 3; k++) {
        // Negated so that a NaN depth is refused along with zero and negative ones.
        if (!(depth[k] > 0) || !std::isfinite(depth[k]))
            return false;
    }
    double x1 = screen[2] - screen[0], y1 = screen[3] - screen[1];
    double x2 = screen[4] - screen[0], y2 = screen[5] - screen[1];
    double det = x1 * y2 - x2 * y1;
    // A screen triangle without area defines no plane through its corner values.
    if (det == 0 || !std::isfinite(det))
        return false;
    double values[3][3];
    for (int k = 0; k < 3; k++) {
        values[0][k] = bitmap[2 * k] * depth[k];
        values[1][k] = bitmap[2 * k + 1] * depth[k];
        values[2][k] = depth[k];
    }
    // Solves for the slopes in x and y from the differences to corner 0, then picks the constant
    // so that the plane passes through corner 0.
    for (int row = 0; row < 3; row++) {
        double d1 = values[row][1] - values[row][0], d2 = values[row][2] - values[row][0];
        double qx = (d1 * y2 - d2 * y1) / det;
        double qy = (d2 * x1 - d1 * x2) / det;
        mapping[3 * row] = qx;
        mapping[3 * row + 1] = qy;
        mapping[3 * row + 2] = values[row][0] - qx * screen[0] - qy * screen[1];
    }
    // Very large inputs or a tiny determinant can still overflow to infinity, so the result is
    // checked as well.
    return std::all_of(mapping, mapping + 9, [](double v) { return std::isfinite(v); });
}

// Uses a fresh renderer for each call, so no pen, fill or line style carries over between lists.
// Returns true once a fill was made, whether or not it is visible.
bool drawCommandList(
    const glimt::render::GraphicsCommandList& list, const DrawRequest& request, NodeDrawing& out, CommandListMode mode)
{
    CommandListRenderer renderer(list, request, out, mode);
    renderer.run();
    return renderer.drewAnything();
}

} // namespace glimt::render
