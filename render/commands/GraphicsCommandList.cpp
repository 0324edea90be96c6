/*
 * Records vector drawing calls as variable-length records in one array of 32-bit words, and plays
 * them back. Drawing methods append a record, update the running pen, line style and bounds where
 * these apply, and end in afterAppend, which notifies the owner. Bulk paths and triangles keep
 * their numbers in a GraphicsPathBuffer, and their records hold index ranges into it. Playback
 * goes through forEach: replay feeds transformed curves to a sink, which computeBounds uses for
 * measuring, while emitPaths feeds a GPU path builder in batches. Since pen and line style carry
 * over, the order of calls decides the bounds.
 */
#include "render/commands/GraphicsCommandList.h"

#include "render/commands/FloatMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::render {

// Records are stored and stepped over in whole 4-byte words, and fillIsLine and fillIsNone read
// flags at fixed byte offsets, so a change to a command's layout has to keep these sizes and those
// offsets in step.
static_assert(sizeof(SolidFillCommand) == 3 * 4);
static_assert(sizeof(GradientFillCommand) == 8 * 4);
static_assert(sizeof(PointCommand) == 3 * 4);
static_assert(sizeof(CurveToCommand) == 5 * 4);
static_assert(sizeof(CubicCurveToCommand) == 7 * 4);
static_assert(sizeof(LineStyleCommand) == 4 * 4);
static_assert(sizeof(BitmapFillCommand) == 6 * 4);
static_assert(sizeof(ShaderFillCommand) == 8 * 4);
static_assert(sizeof(DrawPathCommand) == 7 * 4);
static_assert(sizeof(DrawTrianglesCommand) == 8 * 4);

namespace {

// Commands sit at 4-byte boundaries; those that hold pointers are copied in and out.
template <typename Command> Command load(const CommandHead& head)
{
    // The copy is shallow: its pointers still belong to the record, so freeing them frees the
    // record's own objects.
    Command command;
    memcpy(&command, &head, sizeof(Command));
    return command;
}

// Grows a box by the given amount on each side: with by = 10, x from 0 to 100 becomes -10 to 110.
// Sums are made in 64 bits and wrapped to 32; should that leave a minimum above its maximum, the
// result is the empty box rather than an inverted one.
foundation::SRECT expand(const foundation::SRECT& rect, int32_t by)
{
    // Growing an empty box could turn nothing drawn into an area, which a later rectUnion would
    // take in.
    if (rect.isEmpty())
        return rect;
    foundation::SRECT out = { foundation::wrap32(static_cast<int64_t>(rect.xmin) - by),
        foundation::wrap32(static_cast<int64_t>(rect.xmax) + by),
        foundation::wrap32(static_cast<int64_t>(rect.ymin) - by),
        foundation::wrap32(static_cast<int64_t>(rect.ymax) + by) };
    if (out.xmin > out.xmax || out.ymin > out.ymax)
        return foundation::SRECT::empty();
    return out;
}

// Byte 5 of every fill command is its isLine flag; byte 4 its noFill flag.
bool fillIsLine(const CommandHead& head)
{
    return reinterpret_cast<const uint8_t*>(&head)[5];
}

// A gradient, bitmap or shader record counts as a fill whatever its byte 4 holds.
bool fillIsNone(const CommandHead& head)
{
    return head.type == DrawingCommand::SolidFill && reinterpret_cast<const uint8_t*>(&head)[4];
}

foundation::FloatPoint mix(foundation::FloatPoint a, foundation::FloatPoint b, double t)
{
    return { static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t) };
}

// Splits a cubic into quadratics by recursion. The candidate quadratic shares the cubic's ends and
// midpoint; if it is close enough, or a depth limit is reached, it is emitted, otherwise both
// halves of the cubic are tried in order. Pieces thus come out from p[0] to p[3], each beginning
// where the one before ended, so emit gets just a control point and an anchor.
void approximate(const foundation::FloatPoint p[4], const foundation::MATRIX& device, double tolerance, int fixedDepth,
    int depth, const std::function<void(foundation::FloatPoint, foundation::FloatPoint)>& emit)
{
    // The cubic's midpoint and the control point of the quadratic through p0, M and p3.
    double mx = p[0].x / 8.0 + 3.0 * p[1].x / 8.0 + 3.0 * p[2].x / 8.0 + p[3].x / 8.0;
    double my = p[0].y / 8.0 + 3.0 * p[1].y / 8.0 + 3.0 * p[2].y / 8.0 + p[3].y / 8.0;
    // A quadratic's midpoint is p0/4 + q/2 + p3/4, so q = 2M - (p0 + p3)/2. For x values 0, 40,
    // 40, 0 the midpoint is 30 and q is 60.
    double qx = 2 * mx - (p[0].x + p[3].x) / 2.0;
    double qy = 2 * my - (p[0].y + p[3].y) / 2.0;
    // The quadratic's point at one third against the cubic's first control point, on screen.
    foundation::FloatPoint third
        = { static_cast<float>(p[0].x / 3.0 + 2 * qx / 3.0), static_cast<float>(p[0].y / 3.0 + 2 * qy / 3.0) };
    // Either matrix format: the fixed form is read as its float value.
    FloatMatrix m = matrixToFloat(device);
    // The translation drops out because a difference of two points is mapped. Testing one control
    // point is enough: as the midpoints agree, the other is off by the same amount in the opposite
    // direction.
    double dx = m.a * (third.x - p[1].x) + m.c * (third.y - p[1].y);
    double dy = m.b * (third.x - p[1].x) + m.d * (third.y - p[1].y);
    double error = dx * dx + dy * dy;
    // Both sides are squared distances, which spares a square root. A tolerance of 4 gives 64, so
    // the distance must be under 8 device units.
    double limit = (2 * tolerance) * (2 * tolerance);
    // A fixedDepth of -1 never matches, as depth starts at 0. The maximum depth also ends the
    // recursion when the error is NaN, which is never below the limit.
    if (depth == fixedDepth || depth >= GraphicsCommandList::maxCubicDepth || error < limit) {
        emit({ static_cast<float>(qx), static_cast<float>(qy) }, p[3]);
        return;
    }
    // De Casteljau's halving at t = 0.5: averages of neighbouring points give the control points
    // of both halves, and middle, the last average, lies on the curve and is shared by them.
    foundation::FloatPoint p01 = mix(p[0], p[1], 0.5), p12 = mix(p[1], p[2], 0.5), p23 = mix(p[2], p[3], 0.5);
    foundation::FloatPoint p012 = mix(p01, p12, 0.5), p123 = mix(p12, p23, 0.5);
    foundation::FloatPoint middle = mix(p012, p123, 0.5);
    const foundation::FloatPoint first[4] = { p[0], p01, p012, middle };
    const foundation::FloatPoint second[4] = { middle, p123, p23, p[3] };
    approximate(first, device, tolerance, fixedDepth, depth + 1, emit);
    approximate(second, device, tolerance, fixedDepth, depth + 1, emit);
}

// Rounds halves away from zero and keeps the result in 32 bits: 2.5 gives 3 and 3e9 gives
// 2147483647. NaN is answered first because clamp would let it through and llround has no defined
// result for it.
int32_t roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return foundation::wrap32(static_cast<int64_t>(std::llround(std::clamp(value, -2147483648.0, 2147483647.0))));
}

} // namespace

GraphicsCommandList::GraphicsCommandList(DrawingOwner* owner, uint32_t contentVersion)
    : m_owner(owner)
    , m_contentVersion(contentVersion)
{
}

GraphicsCommandList::~GraphicsCommandList()
{
    DrawingOwner* owner = m_owner;
    // With the owner unset, clear() frees what the records hold without calling drawingChanged in
    // the middle of destruction.
    m_owner = nullptr;
    clear();
    m_owner = owner;
}

// Frees what one record owns: matrices and gradients belong to it alone, while bitmap links and
// shaders are counted and have one reference released. The record's bytes keep the old pointers,
// so this may run once per record, which must then be dropped, as clear() does by setting m_used
// to 0.
void GraphicsCommandList::releaseOwned(CommandHead& head)
{
    switch (head.type) {
    case DrawingCommand::GradientFill: {
        auto command = load<GradientFillCommand>(head);
        delete command.matrix;
        delete command.gradient;
        break;
    }
    case DrawingCommand::BitmapFill: {
        auto command = load<BitmapFillCommand>(head);
        delete command.matrix;
        if (command.link)
            command.link->release();
        break;
    }
    case DrawingCommand::ShaderFill: {
        auto command = load<ShaderFillCommand>(head);
        delete command.matrix;
        if (command.shader)
            command.shader->release();
        break;
    }
    default:
        break;
    }
}

// Empties the list but keeps the word array's size, so that later drawing can reuse it. Pen and
// line style are reset too, since the bounds of the next segments are worked out from them. The
// owner is told last, when the list is already consistent.
void GraphicsCommandList::clear()
{
    for (size_t at = 0; at < m_used;) {
        auto& head = *reinterpret_cast<CommandHead*>(m_words.data() + at);
        at += head.size;
        releaseOwned(head);
    }
    m_used = 0;
    m_current = 0;
    m_count = 0;
    if (m_pathBuffer)
        m_pathBuffer->clear();
    m_bounds = foundation::SRECT::empty();
    m_edgeBounds = foundation::SRECT::empty();
    m_exactBoundsPending = false;
    m_usesNonScalingStrokes = m_usesScalingStrokes = false;
    m_pen = { 0, 0 };
    m_lineWidth = m_lineMiter = m_maxMiter = 0;
    if (m_owner)
        m_owner->drawingChanged();
}

// Reserves a zeroed record at the end and sets its type and its size in words, rounded up: 7 bytes
// would take 2 words. m_current marks its start so that callers can copy a finished command over
// it. Growing m_words can move the records, so a reference from an earlier append must not be used
// after this call. The size is kept in 8 bits, which limits a record to 255 words.
CommandHead& GraphicsCommandList::appendRecord(DrawingCommand type, size_t bytes)
{
    size_t words = (bytes + 3) / 4;
    if (m_used + words > m_words.size()) {
        // The first allocation is 280 words and later ones grow by half, to 420, then 630, unless
        // the new record needs more.
        size_t capacity = m_words.empty() ? 280 : m_words.size() * 3 / 2;
        m_words.resize(std::max(capacity, m_used + words));
    }
    m_current = m_used;
    uint32_t* at = m_words.data() + m_used;
    // Words from before a clear() may still be here; zeroing gives fields that the caller does not
    // set a known value.
    memset(at, 0, words * 4);
    auto* head = reinterpret_cast<CommandHead*>(at);
    head->type = type;
    head->size = static_cast<uint8_t>(words);
    m_used += words;
    return *head;
}

template <typename Command> Command& GraphicsCommandList::append(DrawingCommand type)
{
    // Records sit at 4-byte boundaries: those holding pointers are written with memcpy.
    static_assert(alignof(Command) <= 4);
    return *reinterpret_cast<Command*>(&appendRecord(type, sizeof(Command)));
}

// Has to run after the caller has merged its bounds, because for content below version 8 the edge
// bounds are copied from the stroked bounds here. Once a style with a miter limit has been set,
// each call marks the bounds as an estimate for updateExactBounds to recompute, until clear()
// resets m_maxMiter.
void GraphicsCommandList::afterAppend()
{
    m_count++;
    if (m_owner)
        m_owner->drawingChanged();
    if (m_contentVersion < 8)
        m_edgeBounds = m_bounds;
    if (m_maxMiter > 0)
        m_exactBoundsPending = true;
}

int32_t GraphicsCommandList::strokeHalfWidth() const
{
    return GraphicsPathBuffer::strokeAllowance(m_lineWidth, m_lineMiter);
}

// Merges one line or quadratic into both boxes. From version 8 the stroked box grows by
// strokeHalfWidth, miter included; older content grows it by the full line width. A 20-wide line
// without miter thus adds 10 on each side, or 20 in older content.
void GraphicsCommandList::addSegmentBounds(const foundation::CURVE& curve)
{
    foundation::SRECT box = curve.bounds();
    m_edgeBounds = foundation::rectUnion(m_edgeBounds, box);
    m_bounds = foundation::rectUnion(m_bounds, expand(box, m_contentVersion >= 8 ? strokeHalfWidth() : m_lineWidth));
}

void GraphicsCommandList::beginFill(uint32_t color, bool noFill, int32_t alphaPercent)
{
    auto& command = append<SolidFillCommand>(DrawingCommand::SolidFill);
    command.noFill = noFill;
    // Alpha is kept as percent times 255, at most 25500, which still fits int16_t. So 50 percent
    // is stored as 12750, and paintFromFill divides by 100 to get 127.
    command.alpha = static_cast<int16_t>(std::clamp(alphaPercent, 0, 100) * 255);
    command.color = color & 0xFFFFFF;
    afterAppend();
}

// Count and ratios are checked before anything is allocated or appended, so a refused gradient
// returns false and leaves the list untouched. Negative ratios are not refused but stored as 0.
bool GraphicsCommandList::beginGradient(int type, int count, const int32_t* ratios, const int32_t* alphas,
    const uint32_t* colors, const foundation::MATRIX& matrix, uint32_t flags, bool isLine)
{
    if (count > 16 || count < 0)
        return false;
    for (int i = 0; i < count; i++) {
        if (ratios[i] > 255)
            return false;
    }
    auto* gradient = new GradientRecord {};
    gradient->count = count;
    for (int i = 0; i < count; i++) {
        gradient->colors[i] = colors[i] & 0xFFFFFF;
        // Alpha goes from percent straight to a byte here, unlike a solid fill's: 50 becomes 127.
        gradient->alphas[i] = static_cast<uint8_t>(std::clamp(alphas[i], 0, 100) * 255 / 100);
        gradient->ratios[i] = static_cast<uint8_t>(std::max(ratios[i], 0));
    }
    // The command is built in a local and then copied over the record. Taking head from
    // appendRecord keeps the type and size, which the copy would otherwise overwrite with zeros.
    GradientFillCommand command {};
    command.head = appendRecord(DrawingCommand::GradientFill, sizeof(GradientFillCommand));
    command.isLine = isLine;
    command.gradientType = static_cast<uint16_t>(type);
    command.matrix = new foundation::MATRIX(matrix);
    command.gradient = gradient;
    command.flags = flags;
    memcpy(m_words.data() + m_current, &command, sizeof(command));
    afterAppend();
    return true;
}

void GraphicsCommandList::beginBitmap(
    BitmapDataLink* link, const foundation::MATRIX& matrix, bool repeat, bool smooth, bool isLine)
{
    BitmapFillCommand command {};
    command.head = appendRecord(DrawingCommand::BitmapFill, sizeof(BitmapFillCommand));
    command.one = 1;
    command.isLine = isLine;
    command.repeat = repeat;
    command.smooth = smooth;
    command.matrix = new foundation::MATRIX(matrix);
    command.link = link;
    // This reference belongs to the record and is given back by releaseOwned; copy() takes another
    // one for its own record.
    if (link)
        link->retain();
    memcpy(m_words.data() + m_current, &command, sizeof(command));
    afterAppend();
}

void GraphicsCommandList::beginShader(CountedShader* shader, const foundation::MATRIX& matrix, bool isLine)
{
    ShaderFillCommand command {};
    command.head = appendRecord(DrawingCommand::ShaderFill, sizeof(ShaderFillCommand));
    command.one = 1;
    command.isLine = isLine;
    command.matrix = new foundation::MATRIX(matrix);
    command.shader = shader;
    if (shader)
        shader->retain();
    memcpy(m_words.data() + m_current, &command, sizeof(command));
    afterAppend();
}

void GraphicsCommandList::lineStyle(
    int32_t thicknessPixels, uint32_t color, bool noLine, uint16_t flags, int32_t miter, int32_t alphaPercent)
{
    // Join bits 0x20 are the ones that keep a miter limit, raised to at least 256 and capped to
    // what the record's 16 bits hold; other joins store 0, which strokeAllowance takes as no
    // miter.
    if ((flags & 0x30) != 0x20)
        miter = 0;
    else
        miter = std::clamp(miter, 256, 0xFFFF);
    m_maxMiter = std::max(m_maxMiter, miter);
    auto& command = append<LineStyleCommand>(DrawingCommand::LineStyle);
    command.head.extra0 = noLine;
    command.miterLimit = static_cast<uint16_t>(miter);
    command.flags = flags;
    // Pixels are limited to 0 to 255 and stored at 20 units each, so 3 becomes 60 and the largest,
    // 5100, fits 16 bits.
    command.thickness = static_cast<uint16_t>(std::clamp(thicknessPixels, 0, 255) * 20);
    command.alpha = static_cast<int16_t>(std::clamp(alphaPercent, 0, 100) * 255);
    command.color = color & 0xFFFFFF;
    m_lineWidth = command.thickness;
    m_lineMiter = miter;
    // With neither bit the stroke scales and with both it does not. With just one it follows a
    // single axis, so it counts as both kinds.
    if (!(flags & 6)) {
        m_usesScalingStrokes = true;
    } else {
        m_usesNonScalingStrokes = true;
        if ((flags & 6) != 6)
            m_usesScalingStrokes = true;
    }
    afterAppend();
}

// With keepPen the record separates what came before from what follows, while the pen stays put.
// drawPath and drawTriangles put such a move ahead of their own records.
void GraphicsCommandList::moveTo(int32_t x, int32_t y, bool keepPen)
{
    auto& command = append<PointCommand>(DrawingCommand::MoveTo);
    command.head.extra0 = keepPen;
    command.x = x;
    command.y = y;
    if (!keepPen)
        m_pen = { x, y };
    afterAppend();
}

void GraphicsCommandList::lineTo(int32_t x, int32_t y, bool advance)
{
    auto& command = append<PointCommand>(DrawingCommand::LineTo);
    command.head.extra1 = advance;
    command.x = x;
    command.y = y;
    foundation::CURVE curve;
    curve.setLine(m_pen, { x, y });
    // The box spans from the pen to the new point, so it is added before the pen moves.
    addSegmentBounds(curve);
    m_pen = { x, y };
    afterAppend();
}

void GraphicsCommandList::curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    auto& command = append<CurveToCommand>(DrawingCommand::CurveTo);
    command.controlX = cx;
    command.controlY = cy;
    command.anchorX = ax;
    command.anchorY = ay;
    foundation::CURVE curve;
    curve.set(m_pen, { cx, cy }, { ax, ay });
    addSegmentBounds(curve);
    m_pen = { ax, ay };
    afterAppend();
}

void GraphicsCommandList::cubicCurveTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay)
{
    auto& command = append<CubicCurveToCommand>(DrawingCommand::CubicCurveTo);
    command.control1X = c1x;
    command.control1Y = c1y;
    command.control2X = c2x;
    command.control2Y = c2y;
    command.anchorX = ax;
    command.anchorY = ay;
    const foundation::FloatPoint points[4] = { { float(m_pen.x), float(m_pen.y) }, { float(c1x), float(c1y) },
        { float(c2x), float(c2y) }, { float(ax), float(ay) } };
    // The cubic is stored whole and measured from its own equation; it is split into quadratics at
    // playback, when the scale is known.
    foundation::SRECT box = cubicBounds(points);
    addPathBounds(box);
    m_pen = { ax, ay };
    afterAppend();
}

void GraphicsCommandList::endFill()
{
    append<CommandHead>(DrawingCommand::EndFill);
    afterAppend();
}

GraphicsPathBuffer& GraphicsCommandList::ensurePathBuffer()
{
    if (!m_pathBuffer)
        m_pathBuffer = std::make_unique<GraphicsPathBuffer>();
    return *m_pathBuffer;
}

// There are 20 units to a pixel, so 1.5 becomes 30.
void GraphicsCommandList::toTwips(const double* pixels, int32_t count, float* out)
{
    for (int32_t i = 0; i < count; i++)
        out[i] = static_cast<float>(pixels[i] * 20);
}

// Copies codes and coordinates into the shared buffer and appends a record with their index
// ranges. No command, no whole pair or a path that the buffer cannot hold adds nothing. With 3
// commands and 6 values the buffer gains 4 codes and 8 coordinates, because of the extra move.
void GraphicsCommandList::drawPath(
    const int32_t* commands, int32_t count, const double* data, int32_t dataCount, int32_t winding)
{
    // Data come in whole pairs; a lone last value has no partner to form a point with.
    dataCount &= ~1;
    if (count < 1 || dataCount < 2)
        return;
    // Asked before moveTo below appends its record, which would then be the last one and hide a
    // preceding path.
    bool continues = continuesDrawPath(winding);
    GraphicsPathBuffer& buffer = ensurePathBuffer();
    // Testing the room in both arrays first means that neither append can fail and leave codes
    // without coordinates.
    if (!buffer.fits(int64_t(count) + 1, int64_t(dataCount) + 2, 0))
        return;
    DrawPathCommand command {};
    int32_t* codes = buffer.appendInts(count + 1, command.commandStart, command.commandEnd);
    std::copy(commands, commands + count, codes);
    // The extra move to (0, 0) closes the last subpath when edges are built.
    codes[count] = GraphicsPathBuffer::MoveTo;
    float* coordinates = buffer.appendCoordinates(dataCount + 2, command.dataStart, command.dataEnd);
    toTwips(data, dataCount, coordinates);
    coordinates[dataCount] = coordinates[dataCount + 1] = 0;
    if (!continues)
        moveTo(0, 0, true);
    command.winding = winding;
    command.continuation = continues;
    command.head = append<DrawPathCommand>(DrawingCommand::DrawPath).head;
    memcpy(m_words.data() + m_current, &command, sizeof(command));
    foundation::SRECT fill = foundation::SRECT::empty(), stroke = foundation::SRECT::empty();
    // The walk starts at m_pen and moves it to where the path ends, which is (0, 0) when the extra
    // move is reached.
    buffer.pathBounds(command, m_contentVersion, m_lineWidth, m_lineMiter, m_pen, fill, stroke);
    m_edgeBounds = foundation::rectUnion(m_edgeBounds, fill);
    m_bounds = foundation::rectUnion(m_bounds, stroke);
    afterAppend();
}

bool GraphicsCommandList::continuesDrawPath(int32_t winding) const
{
    // With no records m_current is 0 as well, but there is nothing there to read.
    if (!m_count)
        return false;
    const auto& last = *reinterpret_cast<const CommandHead*>(m_words.data() + m_current);
    return last.type == DrawingCommand::DrawPath && load<DrawPathCommand>(last).winding == winding;
}

// Unlike addSegmentBounds, this widens by strokeHalfWidth for every content version.
void GraphicsCommandList::addPathBounds(const foundation::SRECT& box)
{
    m_edgeBounds = foundation::rectUnion(m_edgeBounds, box);
    m_bounds = foundation::rectUnion(m_bounds, expand(box, strokeHalfWidth()));
}

// vertexCount counts values, not points: 7 is cut to 6, which is three vertices. A null indices or
// uvt pointer counts as no data, whatever length was passed with it. Like drawPath, it checks the
// room for all arrays before it appends to one.
void GraphicsCommandList::drawTriangles(const double* vertices, int32_t vertexCount, const int32_t* indices,
    int32_t indexCount, const double* uvt, int32_t uvtCount, int32_t culling)
{
    vertexCount &= ~1;
    if (vertexCount < 2)
        return;
    indexCount = indices ? std::max(indexCount, 0) : 0;
    uvtCount = uvt ? std::max(uvtCount, 0) : 0;
    GraphicsPathBuffer& buffer = ensurePathBuffer();
    if (!buffer.fits(indexCount, vertexCount, uvtCount))
        return;
    DrawTrianglesCommand command {};
    toTwips(vertices, vertexCount, buffer.appendCoordinates(vertexCount, command.vertexStart, command.vertexEnd));
    int32_t* indexOut = buffer.appendInts(indexCount, command.indexStart, command.indexEnd);
    float* uvtOut = buffer.appendUVT(uvtCount, command.uvtStart, command.uvtEnd);
    std::copy(indices, indices + (command.indexEnd - command.indexStart), indexOut);
    for (int32_t i = 0; i < command.uvtEnd - command.uvtStart; i++)
        uvtOut[i] = static_cast<float>(uvt[i]);
    moveTo(0, 0, true);
    command.culling = culling;
    command.head = append<DrawTrianglesCommand>(DrawingCommand::DrawTriangles).head;
    memcpy(m_words.data() + m_current, &command, sizeof(command));
    foundation::SRECT fill = foundation::SRECT::empty(), stroke = foundation::SRECT::empty();
    buffer.triangleBounds(command, m_lineWidth, m_lineMiter, fill, stroke);
    m_edgeBounds = foundation::rectUnion(m_edgeBounds, fill);
    m_bounds = foundation::rectUnion(m_bounds, stroke);
    afterAppend();
}

// Appends a raw copy of another list's record. Its pointers are copied as they are, so copy() has
// to replace or retain them at once; otherwise both lists would free the same objects. The record
// is not counted and the owner not notified here.
void GraphicsCommandList::reappend(const CommandHead& head)
{
    size_t words = head.size;
    if (m_used + words > m_words.size())
        m_words.resize(std::max(m_words.empty() ? size_t(280) : m_words.size() * 3 / 2, m_used + words));
    m_current = m_used;
    memcpy(m_words.data() + m_used, &head, words * 4);
    m_used += words;
}

// Makes a deep copy that the caller owns. The path buffer is cloned whole, so the index ranges in
// the copied records stay valid. The new owner gets no drawingChanged call, because records go in
// through reappend and the totals are assigned at the end.
GraphicsCommandList* GraphicsCommandList::copy(DrawingOwner* owner) const
{
    auto* list = new GraphicsCommandList(owner, m_contentVersion);
    if (m_pathBuffer)
        list->m_pathBuffer = m_pathBuffer->clone();
    forEach([&](const CommandHead& head) {
        list->reappend(head);
        // Taken after reappend, which may have moved the words.
        void* at = list->m_words.data() + list->m_current;
        switch (head.type) {
        case DrawingCommand::GradientFill: {
            auto command = load<GradientFillCommand>(head);
            command.matrix = new foundation::MATRIX(*command.matrix);
            command.gradient = new GradientRecord(*command.gradient);
            memcpy(at, &command, sizeof(command));
            break;
        }
        case DrawingCommand::BitmapFill: {
            auto command = load<BitmapFillCommand>(head);
            command.matrix = new foundation::MATRIX(*command.matrix);
            if (command.link)
                command.link->retain();
            memcpy(at, &command, sizeof(command));
            break;
        }
        case DrawingCommand::ShaderFill: {
            auto command = load<ShaderFillCommand>(head);
            command.matrix = new foundation::MATRIX(*command.matrix);
            if (command.shader)
                command.shader->retain();
            memcpy(at, &command, sizeof(command));
            break;
        }
        default:
            break;
        }
    });
    list->m_count = m_count;
    list->m_bounds = m_bounds;
    list->m_edgeBounds = m_edgeBounds;
    list->m_pen = m_pen;
    list->m_lineWidth = m_lineWidth;
    list->m_lineMiter = m_lineMiter;
    list->m_maxMiter = m_maxMiter;
    list->m_exactBoundsPending = m_exactBoundsPending;
    list->m_usesNonScalingStrokes = m_usesNonScalingStrokes;
    list->m_usesScalingStrokes = m_usesScalingStrokes;
    return list;
}

// Visits records in drawing order, stepping by each one's size in words. The references point into
// m_words; replay and emitPaths keep some of them across visits, which holds as long as nothing is
// appended meanwhile.
void GraphicsCommandList::forEach(const std::function<void(const CommandHead&)>& visit) const
{
    for (size_t at = 0; at < m_used;) {
        const auto& head = *reinterpret_cast<const CommandHead*>(m_words.data() + at);
        visit(head);
        at += head.size;
    }
}

// Finds the tight box of a cubic from its ends and the points where x or y turns. For x values 0,
// 40, 40, 0 the control points reach 40, but the curve turns at t = 0.5 with x = 30, so the box
// ends at 30.
foundation::SRECT GraphicsCommandList::cubicBounds(const foundation::FloatPoint p[4])
{
    double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    auto include = [&](double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    auto at = [&](double t, int axis) {
        double u = 1 - t;
        auto c = [&](int i) { return axis ? static_cast<double>(p[i].y) : static_cast<double>(p[i].x); };
        return u * u * u * c(0) + 3 * u * u * t * c(1) + 3 * u * t * t * c(2) + t * t * t * c(3);
    };
    auto addRoot = [&](double t) {
        // Turning points outside this range are not on the drawn part, and the two ends are
        // included separately.
        if (t > 0 && t < 1)
            include(at(t, 0), at(t, 1));
    };
    for (int axis = 0; axis < 2; axis++) {
        double p0 = axis ? p[0].y : p[0].x, p1 = axis ? p[1].y : p[1].x, p2 = axis ? p[2].y : p[2].x,
               p3 = axis ? p[3].y : p[3].x;
        // Coefficients of the derivative a*t*t + b*t + c on this axis. For 0, 40, 40, 0 they are
        // 0, -240 and 120, which gives t = 0.5.
        double a = -3 * p0 + 9 * p1 - 9 * p2 + 3 * p3;
        double b = 6 * p0 - 12 * p1 + 6 * p2;
        double c = 3 * p1 - 3 * p0;
        // The quadratic formula would divide by zero here. The derivative is linear, or constant
        // when b is 0 too, and then there is no turning point to add.
        if (a == 0) {
            if (b != 0)
                addRoot(-c / b);
            continue;
        }
        double discriminant = b * b - 4 * a * c;
        if (discriminant < 0)
            continue;
        double root = std::sqrt(discriminant);
        addRoot((-b + root) / (2 * a));
        addRoot((-b - root) / (2 * a));
    }
    include(p[3].x, p[3].y);
    return { roundToInt(minX), roundToInt(maxX), roundToInt(minY), roundToInt(maxY) };
}

// The pieces reach emit in the caller's own coordinates; device serves just to measure the error.
// With a fixedDepth of 0 or more, splitting stops at that depth at the latest.
void GraphicsCommandList::approximateCubic(const foundation::FloatPoint points[4], const foundation::MATRIX& device,
    double tolerance, int fixedDepth, const std::function<void(foundation::FloatPoint, foundation::FloatPoint)>& emit)
{
    approximate(points, device, tolerance, fixedDepth, 0, emit);
}

// Works out a line's width after the matrix, by the two scaling bits of flags. With thickness 40
// and a matrix that scales x by 3 and y by 1, flags 2 follows x and gives 120, while flags 4
// follows y and gives 40.
int32_t GraphicsCommandList::lineDeviceWidth(
    int32_t thickness, uint16_t flags, const foundation::MATRIX& matrix, int antialiasFactor)
{
    // Thickness 0 stays 0. The minimum of 1 at the end is for real widths that shrink to nothing,
    // such as 4 * 3 / 20 for thickness 3 and a factor of 4.
    if (thickness == 0)
        return 0;
    int noScale = (flags >> 1) & 3;
    if (!noScale)
        return matrix.transformThickness(thickness);
    int32_t width;
    if (noScale == 3) {
        width = antialiasFactor * thickness / 20;
    } else {
        foundation::SPOINT v = matrix.deltaTransformPoint({ thickness, thickness });
        width = std::abs(noScale == 2 ? v.y : v.x);
    }
    return std::max(width, 1);
}

// Replays one path or triangle record as curves in device space. For triangles the sink gets the
// four sides of one box and not the triangles themselves. Coordinates are rounded to whole list
// units before the matrix is applied.
void GraphicsCommandList::replayBulk(const CommandHead& head, const foundation::MATRIX& matrix,
    const std::function<void(const foundation::CURVE&)>& segment) const
{
    if (!m_pathBuffer)
        return;
    auto map = [&](foundation::FloatPoint p) { return matrix.transformPoint({ roundToInt(p.x), roundToInt(p.y) }); };
    if (head.type == DrawingCommand::DrawTriangles) {
        auto command = load<DrawTrianglesCommand>(head);
        const float* vertices = m_pathBuffer->coordinates().data();
        int32_t end = std::min(command.vertexEnd, m_pathBuffer->coordinates().length());
        // The triangles lie within the polygon of all their vertices' box: its four sides.
        foundation::SRECT box = foundation::SRECT::empty();
        for (int32_t i = std::max(command.vertexStart, 0); i + 1 < end; i += 2)
            box.include({ roundToInt(vertices[i]), roundToInt(vertices[i + 1]) });
        if (box.isEmpty())
            return;
        const foundation::SPOINT corners[4]
            = { { box.xmin, box.ymin }, { box.xmax, box.ymin }, { box.xmax, box.ymax }, { box.xmin, box.ymax } };
        for (int k = 0; k < 4; k++) {
            foundation::CURVE side;
            side.setLine(matrix.transformPoint(corners[k]), matrix.transformPoint(corners[(k + 1) % 4]));
            segment(side);
        }
        return;
    }
    auto command = load<DrawPathCommand>(head);
    foundation::FloatPoint pen { 0, 0 };
    m_pathBuffer->walkPath(command, m_contentVersion, [&](const GraphicsPathBuffer::PathStep& step) {
        const float* p = step.points;
        foundation::CURVE curve;
        switch (step.code) {
        case GraphicsPathBuffer::LineTo:
            curve.setLine(map(pen), map({ p[0], p[1] }));
            segment(curve);
            break;
        case GraphicsPathBuffer::CurveTo:
            curve.set(map(pen), map({ p[0], p[1] }), map({ p[2], p[3] }));
            segment(curve);
            break;
        case GraphicsPathBuffer::CubicCurveTo: {
            const foundation::FloatPoint points[4] = { pen, { p[0], p[1] }, { p[2], p[3] }, { p[4], p[5] } };
            // The callback gets no start point, so the last anchor is remembered as the start of
            // the next piece.
            foundation::FloatPoint from = pen;
            approximateCubic(
                points, matrix, 4.0, -1, [&](foundation::FloatPoint control, foundation::FloatPoint anchor) {
                    foundation::CURVE piece;
                    piece.set(map(from), map(control), map(anchor));
                    segment(piece);
                    from = anchor;
                });
            break;
        }
        default:
            break;
        }
        // The last pair of a step is where the path now stands, after moves as well; steps without
        // points leave the pen alone.
        if (step.pairs)
            pen = { p[2 * step.pairs - 2], p[2 * step.pairs - 1] };
    });
}

// Walks the list as a state machine: fill, line style and line paint are remembered, and each
// segment goes to the sink as a device-space curve, first as stroke and then as fill. The pen is
// held twice, in current for the device and in penInList in list units, because a cubic is
// approximated from its list points.
void GraphicsCommandList::replay(const foundation::MATRIX& matrix, DrawingReplaySink& sink) const
{
    const CommandHead* fill = nullptr;
    foundation::SPOINT current = matrix.transformPoint({ 0, 0 });
    foundation::SPOINT pathStart = { 0, 0 };
    foundation::SPOINT penInList = { 0, 0 };
    bool hasEdges = false;
    bool closed = false;
    const LineStyleCommand* activeLine = nullptr;
    LineStyleCommand lineCopy {};
    const CommandHead* linePaint = nullptr;
    bool strokeBegun = false;

    // The first segment begins a stroke, so a style or paint that no segment uses causes no
    // beginStroke, and each beginStroke is matched by one endStroke.
    auto endStroke = [&] {
        if (strokeBegun)
            sink.endStroke();
        strokeBegun = false;
    };
    auto segment = [&](bool isCurve, foundation::SPOINT control, foundation::SPOINT end, bool advance) {
        foundation::SPOINT deviceControl = isCurve ? matrix.transformPoint(control) : foundation::SPOINT {};
        // Compared in list units, so that rounding by the matrix cannot make an open path look
        // closed.
        closed = end == pathStart;
        foundation::SPOINT deviceEnd = matrix.transformPoint(end);
        foundation::CURVE curve;
        if (isCurve)
            curve.set(current, deviceControl, deviceEnd);
        else
            curve.setLine(current, deviceEnd);
        if (activeLine) {
            if (!strokeBegun) {
                sink.beginStroke(
                    *activeLine, linePaint, lineDeviceWidth(activeLine->thickness, activeLine->flags, matrix));
                strokeBegun = true;
            }
            sink.strokeCurve(curve);
        }
        if (fill) {
            sink.fillCurve(curve, fill);
            hasEdges = true;
        }
        // A line recorded without advance leaves the pen, and the next segment starts from the
        // same point.
        if (advance || isCurve) {
            current = deviceEnd;
            penInList = end;
        }
    };
    // With a fill active, a path from (0, 0) over (100, 0) to (100, 100) gets a line back to (0,
    // 0). That line sets closed, so a second call adds nothing, and a path that ended at its start
    // gets none.
    auto closeFill = [&] {
        if (fill && hasEdges && !closed)
            segment(false, {}, pathStart, false);
    };

    forEach([&](const CommandHead& head) {
        switch (head.type) {
        case DrawingCommand::SolidFill:
        case DrawingCommand::GradientFill:
        case DrawingCommand::BitmapFill:
        case DrawingCommand::ShaderFill:
            if (fillIsLine(head)) {
                // Ending the stroke makes the next segment begin a new one with this paint.
                endStroke();
                linePaint = &head;
                break;
            }
            closeFill();
            fill = fillIsNone(head) ? nullptr : &head;
            break;
        case DrawingCommand::LineStyle:
            endStroke();
            activeLine = nullptr;
            // A line paint belongs to the style before it and has to be recorded again after a new
            // style.
            linePaint = nullptr;
            if (!head.extra0) {
                lineCopy = load<LineStyleCommand>(head);
                activeLine = &lineCopy;
            }
            break;
        case DrawingCommand::EndFill:
            closeFill();
            fill = nullptr;
            break;
        case DrawingCommand::MoveTo: {
            // This has to run while pathStart and hasEdges still describe the old subpath.
            closeFill();
            hasEdges = false;
            closed = false;
            endStroke();
            auto command = load<PointCommand>(head);
            if (!head.extra0) {
                current = matrix.transformPoint({ command.x, command.y });
                pathStart = penInList = { command.x, command.y };
            }
            break;
        }
        case DrawingCommand::LineTo: {
            auto command = load<PointCommand>(head);
            segment(false, {}, { command.x, command.y }, head.extra1);
            break;
        }
        case DrawingCommand::CurveTo: {
            auto command = load<CurveToCommand>(head);
            segment(true, { command.controlX, command.controlY }, { command.anchorX, command.anchorY }, true);
            break;
        }
        case DrawingCommand::CubicCurveTo: {
            auto command = load<CubicCurveToCommand>(head);
            const foundation::FloatPoint points[4]
                = { { float(penInList.x), float(penInList.y) }, { float(command.control1X), float(command.control1Y) },
                      { float(command.control2X), float(command.control2Y) },
                      { float(command.anchorX), float(command.anchorY) } };
            approximateCubic(
                points, matrix, 4.0, -1, [&](foundation::FloatPoint control, foundation::FloatPoint anchor) {
                    segment(true, { roundToInt(control.x), roundToInt(control.y) },
                        { roundToInt(anchor.x), roundToInt(anchor.y) }, true);
                });
            break;
        }
        case DrawingCommand::DrawPath:
        case DrawingCommand::DrawTriangles:
            // Their segments as the other commands' are: filled and stroked by the current styles.
            endStroke();
            // The winding applies to this path's curves and is set back to 1 after them.
            if (head.type == DrawingCommand::DrawPath)
                sink.setWinding(load<DrawPathCommand>(head).winding);
            replayBulk(head, matrix, [&](const foundation::CURVE& curve) {
                if (activeLine) {
                    if (!strokeBegun) {
                        sink.beginStroke(
                            *activeLine, linePaint, lineDeviceWidth(activeLine->thickness, activeLine->flags, matrix));
                        strokeBegun = true;
                    }
                    sink.strokeCurve(curve);
                }
                // hasEdges is not set here, so closeFill adds no line for these curves; the move
                // recorded ahead of them has already cleared it.
                if (fill)
                    sink.fillCurve(curve, fill);
            });
            endStroke();
            if (head.type == DrawingCommand::DrawPath)
                sink.setWinding(1);
            break;
        default:
            break;
        }
    });
    closeFill();
    endStroke();
}

void GPUPaint::setColour(uint32_t argb)
{
    kind = Kind::Solid;
    color = argb;
}

// Refuses a colour count outside 0 to kMaxGradientColours, in which case the paint keeps its
// former kind and colours.
bool GPUPaint::setGradient(int gradientKindOf, const GradientRecord& record)
{
    if (record.count < 0 || record.count > kMaxGradientColours)
        return false;
    kind = Kind::Gradient;
    gradientKind = gradientKindOf;
    gradient = record;
    return true;
}

// Turns a fill record into a paint, for fills and for line paints alike. Matrix and gradient
// pointers are not null here, as the begin methods allocate them for each record.
GPUPaint GraphicsCommandList::paintFromFill(const CommandHead& fill)
{
    GPUPaint paint;
    switch (fill.type) {
    case DrawingCommand::SolidFill: {
        auto command = load<SolidFillCommand>(fill);
        // Undoes the scale of beginFill: 12750 / 100 = 127. The cast comes before the shift, since
        // 255 << 24 does not fit a signed int.
        paint.setColour(static_cast<uint32_t>(command.alpha / 100) << 24 | command.color);
        break;
    }
    case DrawingCommand::GradientFill: {
        auto command = load<GradientFillCommand>(fill);
        // The focal ratio is a 9-bit two's-complement value.
        int32_t focal = static_cast<int32_t>(command.flags << 23) >> 23;
        bool reflect = command.flags & 0x800;
        bool repeat = command.flags & 0x1000;
        // Kind 2 below is chosen for a focal value other than 0 and for a radial gradient that
        // reflects or repeats; otherwise a radial gradient is kind 1 and a different one kind 0.
        bool radial = command.gradientType == 0;
        // beginGradient records no more than 16 colours.
        paint.setGradient(focal != 0 || (radial && (reflect || repeat)) ? 2 : radial ? 1 : 0, *command.gradient);
        // focal runs from -256 to 255. Flags 0x080 give 128 and so 0.5, while 0x180 has the sign
        // bit set and gives -128, or -0.5.
        paint.focalPoint = focal / 256.0f;
        // Reflect wins when both bits are set.
        paint.spread = reflect ? 2 : repeat ? 1 : 0;
        paint.linearRGB = command.flags & 0x200;
        paint.matrix = *command.matrix;
        break;
    }
    case DrawingCommand::BitmapFill: {
        auto command = load<BitmapFillCommand>(fill);
        paint.kind = GPUPaint::Kind::Bitmap;
        paint.bitmap = command.link;
        paint.matrix = *command.matrix;
        paint.clamp = !command.repeat;
        paint.smooth = command.smooth;
        break;
    }
    default:
        // Shader fills draw as a solid colour on this path.
        paint.setColour(0xFF00FFFF);
        break;
    }
    return paint;
}

// Unpacks the style's flags. Join, start cap and end cap are two-bit fields in which 1 and 2 keep
// their value, while 0 and 3 both give 0. The width stays in list units. A line paint replaces the
// style's own colour and alpha.
GpuStroke GraphicsCommandList::strokeFromStyle(const LineStyleCommand& style, const CommandHead* paint)
{
    GpuStroke stroke {};
    stroke.width = style.thickness;
    stroke.miterLimit = style.miterLimit;
    stroke.join = (style.flags & 0x30) == 0x10 ? 1 : (style.flags & 0x30) == 0x20 ? 2 : 0;
    stroke.startCap = (style.flags & 0xC0) == 0x40 ? 1 : (style.flags & 0xC0) == 0x80 ? 2 : 0;
    stroke.endCap = (style.flags & 0x300) == 0x100 ? 1 : (style.flags & 0x300) == 0x200 ? 2 : 0;
    stroke.scaleFlags = style.flags & 6;
    if (paint) {
        stroke.paint = paintFromFill(*paint);
    } else {
        stroke.paint.setColour(static_cast<uint32_t>(style.alpha / 100) << 24 | style.color);
    }
    return stroke;
}

// Sends the drawing to the builder in list coordinates, with no matrix applied. Paints are
// gathered in fills and strokes, which endBatch hands over, and the builder is given 1-based
// indices into them, with 0 for none. counter limits how many fills and unfilled stroked subpaths
// gather in one batch.
void GraphicsCommandList::emitPaths(GpuPathBuilder& builder) const
{
    const CommandHead* fill = nullptr;
    bool lineActive = false;
    LineStyleCommand line {};
    const CommandHead* linePaint = nullptr;
    foundation::FloatPoint start { 0, 0 };
    foundation::FloatPoint current { 0, 0 };
    bool evenOdd = true;
    bool afterEndFill = false;
    int counter = 0;
    std::vector<GPUPaint> fills;
    std::vector<GpuStroke> strokes;

    // Each call adds a copy of the active fill, which is therefore the last entry, with
    // fills.size() as its index; DrawPath relies on this.
    auto setFill = [&] {
        int index = 0;
        if (fill) {
            fills.push_back(paintFromFill(*fill));
            index = static_cast<int>(fills.size());
        }
        builder.setFill(index, evenOdd);
    };
    auto setStroke = [&] {
        int index = 0;
        if (lineActive) {
            strokes.push_back(strokeFromStyle(line, linePaint));
            index = static_cast<int>(strokes.size());
        }
        builder.setStroke(index);
    };
    // Just filled outlines are closed; an unfilled line path stays open.
    auto closeFill = [&] {
        if (fill && (current.x != start.x || current.y != start.y)) {
            builder.lineTo(start);
            current = start;
        }
    };
    // The old outline is closed before its batch ends. Indices start over afterwards, so whoever
    // calls this must register fill and stroke again through setFill and setStroke.
    auto newBatch = [&] {
        closeFill();
        builder.endBatch(fills, strokes);
        fills.clear();
        strokes.clear();
        builder.beginBatch();
        counter = 0;
    };
    // The approximation's error is measured at a fifth of the list's scale.
    foundation::MATRIX fifth;
    // A tolerance of 4 allows 8 units after this scaling, which is 40 list units, or 2 pixels,
    // before it.
    fifth.setScaleFloat(0.2f, 0.2f);

    builder.beginBatch();
    forEach([&](const CommandHead& head) {
        switch (head.type) {
        case DrawingCommand::MoveTo: {
            closeFill();
            // A keepPen move has no point of its own to go to, so it ends here after closing the
            // fill.
            if (head.extra0)
                break;
            // Without a fill, each stroked subpath counts toward the batch; once counter is above
            // 512 the next one opens a new batch.
            if (lineActive && !fill) {
                if (counter > 512)
                    newBatch();
                else
                    counter++;
                setFill();
            }
            setStroke();
            auto command = load<PointCommand>(head);
            start = current = { float(command.x), float(command.y) };
            builder.moveTo(current);
            break;
        }
        case DrawingCommand::LineTo: {
            auto command = load<PointCommand>(head);
            current = { float(command.x), float(command.y) };
            builder.lineTo(current);
            break;
        }
        case DrawingCommand::CurveTo: {
            auto command = load<CurveToCommand>(head);
            current = { float(command.anchorX), float(command.anchorY) };
            builder.curveTo({ float(command.controlX), float(command.controlY) }, current);
            break;
        }
        case DrawingCommand::CubicCurveTo: {
            auto command = load<CubicCurveToCommand>(head);
            const foundation::FloatPoint points[4] = { current, { float(command.control1X), float(command.control1Y) },
                { float(command.control2X), float(command.control2Y) },
                { float(command.anchorX), float(command.anchorY) } };
            approximateCubic(
                points, fifth, 4.0, -1, [&](foundation::FloatPoint control, foundation::FloatPoint anchor) {
                    builder.curveTo(control, anchor);
                    current = anchor;
                });
            break;
        }
        case DrawingCommand::LineStyle:
            // Index 0 ends the old stroke, and its paint is dropped with it so that it does not
            // colour the next style.
            if (lineActive) {
                builder.setStroke(0);
                linePaint = nullptr;
            }
            lineActive = !head.extra0;
            if (lineActive) {
                line = load<LineStyleCommand>(head);
                setStroke();
            }
            break;
        case DrawingCommand::EndFill:
            // The outline is closed while fill is still set. The move further down makes later
            // lines start a new subpath instead of extending the filled one.
            closeFill();
            builder.setFill(0, evenOdd);
            afterEndFill = true;
            fill = nullptr;
            builder.moveTo(current);
            evenOdd = true;
            break;
        case DrawingCommand::SolidFill:
        case DrawingCommand::GradientFill:
        case DrawingCommand::BitmapFill:
        case DrawingCommand::ShaderFill:
            // A line paint takes effect just while a line style is active, and then registers a
            // new stroke from here on.
            if (fillIsLine(head)) {
                if (lineActive) {
                    linePaint = &head;
                    setStroke();
                }
                break;
            }
            // A first fill with no line active has nothing to be separated from. Later ones close
            // the old outline and open a new batch if a line is active or counter has passed 511.
            if (fill || lineActive || afterEndFill) {
                afterEndFill = false;
                if (counter > 511 || lineActive) {
                    newBatch();
                } else {
                    closeFill();
                    counter++;
                }
            }
            // The new outline begins at the start of the last subpath, even if the pen has moved
            // on.
            builder.moveTo(start);
            current = start;
            fill = &head;
            setFill();
            setStroke();
            break;
        case DrawingCommand::DrawPath: {
            if (!m_pathBuffer)
                break;
            // The active fill is reused by its index, and winding 2 is the one value that turns
            // even-odd filling off for this path.
            auto command = load<DrawPathCommand>(head);
            // The path's own winding; its last move (the buffer's extra one) leaves the pen.
            builder.setFill(fill ? static_cast<int>(fills.size()) : 0, command.winding != 2);
            m_pathBuffer->walkPath(command, m_contentVersion, [&](const GraphicsPathBuffer::PathStep& step) {
                const float* p = step.points;
                switch (step.code) {
                case GraphicsPathBuffer::MoveTo:
                    current = { p[0], p[1] };
                    builder.moveTo(current);
                    break;
                case GraphicsPathBuffer::LineTo:
                    current = { p[0], p[1] };
                    builder.lineTo(current);
                    break;
                case GraphicsPathBuffer::CurveTo:
                    current = { p[2], p[3] };
                    builder.curveTo({ p[0], p[1] }, current);
                    break;
                case GraphicsPathBuffer::CubicCurveTo: {
                    const foundation::FloatPoint points[4]
                        = { current, { p[0], p[1] }, { p[2], p[3] }, { p[4], p[5] } };
                    approximateCubic(
                        points, fifth, 4.0, -1, [&](foundation::FloatPoint control, foundation::FloatPoint anchor) {
                            builder.curveTo(control, anchor);
                            current = anchor;
                        });
                    break;
                }
                default:
                    break;
                }
            });
            // With start at the path's end, closeFill finds nothing to close afterwards.
            start = current;
            builder.setFill(fill ? static_cast<int>(fills.size()) : 0, evenOdd);
            break;
        }
        case DrawingCommand::DrawTriangles: {
            if (!m_pathBuffer)
                break;
            auto command = load<DrawTrianglesCommand>(head);
            const float* vertices = m_pathBuffer->coordinates().data();
            // The range is cut to what the buffer holds, and a vertex is two floats, hence the
            // division.
            int32_t vertexCount
                = std::max(std::min(command.vertexEnd, m_pathBuffer->coordinates().length()) - command.vertexStart, 0)
                / 2;
            int32_t indexCount
                = std::max(std::min(command.indexEnd, m_pathBuffer->ints().length()) - command.indexStart, 0);
            const int32_t* indices = m_pathBuffer->ints().data() + command.indexStart;
            // Whole triples count: 7 indices make 2 triangles. Without indices, vertices 0, 1, 2
            // form the first triangle and 3, 4, 5 the second.
            int32_t triangles = indexCount ? indexCount / 3 : vertexCount / 3;
            auto vertex = [&](int32_t index) {
                const float* at = vertices + command.vertexStart + 2 * index;
                return foundation::FloatPoint { at[0], at[1] };
            };
            // FIXME: uvt values (textured triangles) are not replayed to the GPU builder.
            for (int32_t t = 0; t < triangles; t++) {
                int32_t corner[3];
                for (int k = 0; k < 3; k++)
                    corner[k] = indexCount ? indices[3 * t + k] : 3 * t + k;
                // An index outside the record's own vertices ends this record, and the triangles
                // before it remain. Without the test, vertex() would read other records'
                // coordinates or beyond the buffer.
                if (std::any_of(corner, corner + 3, [&](int32_t index) { return index < 0 || index >= vertexCount; }))
                    break;
                builder.moveTo(vertex(corner[0]));
                builder.lineTo(vertex(corner[1]));
                builder.lineTo(vertex(corner[2]));
                builder.lineTo(vertex(corner[0]));
            }
            start = current;
            builder.moveTo(current);
            break;
        }
        default:
            break;
        }
    });
    // Comes first so that the closing line still falls within the last batch.
    closeFill();
    builder.endBatch(fills, strokes);
}

namespace {

// Sink that draws nothing and gathers the box of the curves it is given, stroked ones widened by
// half the device width. Joins add nothing to it, so its box can be smaller than the estimate made
// with strokeAllowance.
class BoundsSink final : public DrawingReplaySink {
public:
    void fillCurve(const foundation::CURVE& curve, const CommandHead*) override
    {
        bounds = foundation::rectUnion(bounds, curve.tightBounds());
    }
    void beginStroke(const LineStyleCommand&, const CommandHead*, int32_t deviceWidth) override
    {
        // Rounded up, so that a width of 5 adds 3 on each side.
        half = (deviceWidth + 1) / 2;
    }
    void strokeCurve(const foundation::CURVE& curve) override
    {
        bounds = foundation::rectUnion(bounds, expand(curve.tightBounds(), half));
    }
    void endStroke() override { }

    foundation::SRECT bounds { foundation::SRECT::empty() };
    int32_t half { 0 };
};

} // namespace

// Replays the whole list for each call and stores nothing, so its cost grows with the drawing.
foundation::SRECT GraphicsCommandList::computeBounds(const foundation::MATRIX& matrix) const
{
    BoundsSink sink;
    replay(matrix, sink);
    return sink.bounds;
}

// Replaces estimated bounds by measured ones when a miter style has made them pending. If the
// measured box is empty the estimate stays, and the flag is cleared all the same. Edge bounds are
// not touched.
void GraphicsCommandList::updateExactBounds()
{
    if (!m_exactBoundsPending)
        return;
    m_exactBoundsPending = false;
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::SRECT exact = computeBounds(identity);
    if (!exact.isEmpty())
        m_bounds = exact;
}

// --- GraphicsPathBuffer

template <typename T> bool GraphicsPathBuffer::Array<T>::reserve(int64_t n)
{
    if (n <= m_capacity)
        return true;
    // Refused before anything changes, so the array keeps its contents.
    if (n > maximumCapacity)
        return false;
    int64_t value = std::max<int64_t>(n, 4);
    // A quarter is added to the request, so 100 gives 125, and requests under 4 count as 4 and
    // give 5. The new elements are uninitialised, and growth makes pointers from earlier appends
    // invalid.
    int64_t capacity = std::min<int64_t>(value + value / 4, maximumCapacity);
    auto grown = std::make_unique_for_overwrite<T[]>(static_cast<size_t>(capacity));
    if (m_length)
        std::copy(m_data.get(), m_data.get() + m_length, grown.get());
    m_data = std::move(grown);
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

// Adds n uninitialised elements and reports their range, end not included: with 10 held and n = 4
// it is 10 to 14. A refusal returns null and leaves first and end as they were; drawPath and
// drawTriangles ask fits() beforehand so that they do not meet it.
template <typename T> T* GraphicsPathBuffer::Array<T>::append(int32_t n, int32_t& first, int32_t& end)
{
    n = std::max(n, 0);
    if (!reserve(int64_t(m_length) + n))
        return nullptr;
    first = m_length;
    m_length += n;
    end = m_length;
    return m_data.get() + first;
}

template <typename T> void GraphicsPathBuffer::Array<T>::copyFrom(const Array& other)
{
    // With length 0, reserve does not copy old elements that are about to be overwritten.
    m_length = 0;
    reserve(other.m_length);
    std::copy(other.m_data.get(), other.m_data.get() + other.m_length, m_data.get());
    m_length = other.m_length;
}

// The member templates are defined in this source file, so other sources can link them just for
// the element types instantiated here.
template class GraphicsPathBuffer::Array<int32_t>;
template class GraphicsPathBuffer::Array<float>;

// Tells how many coordinate pairs a code takes. Before version 13 a cubic takes none, so walkPath
// passes it on as NoOperation, and the next command reads the pairs the cubic would have used.
int GraphicsPathBuffer::pairsOf(int32_t code, uint32_t contentVersion)
{
    switch (code) {
    case MoveTo:
    case LineTo:
        return 1;
    case CurveTo:
    case WideMoveTo:
    case WideLineTo:
        return 2;
    case CubicCurveTo:
        return contentVersion >= 13 ? 3 : 0;
    default:
        return 0;
    }
}

void GraphicsPathBuffer::clear()
{
    m_ints.clear();
    m_coordinates.clear();
    m_uvt.clear();
}

std::unique_ptr<GraphicsPathBuffer> GraphicsPathBuffer::clone() const
{
    auto copy = std::make_unique<GraphicsPathBuffer>();
    copy->m_ints.copyFrom(m_ints);
    copy->m_coordinates.copyFrom(m_coordinates);
    copy->m_uvt.copyFrom(m_uvt);
    return copy;
}

// The sums are made in 64 bits, so they cannot overflow before the comparison with 32-bit counts.
bool GraphicsPathBuffer::fits(int64_t ints, int64_t coordinates, int64_t uvt) const
{
    return ints >= 0 && coordinates >= 0 && uvt >= 0 && m_ints.length() + ints <= maximumCapacity
        && m_coordinates.length() + coordinates <= maximumCapacity && m_uvt.length() + uvt <= maximumCapacity;
}

// Decodes the record's codes and passes each to visit with its points and number of pairs. It
// stops at the first unknown code or when coordinates run out, and the steps already visited
// stand. A visitor may read 2 * pairs values and sees the wide codes as plain moves and lines.
void GraphicsPathBuffer::walkPath(
    const DrawPathCommand& record, uint32_t contentVersion, const std::function<void(const PathStep&)>& visit) const
{
    int32_t commandEnd = std::min(record.commandEnd, m_ints.length());
    int32_t dataEnd = std::min(record.dataEnd, m_coordinates.length());
    int32_t data = std::max(record.dataStart, 0);
    for (int32_t i = std::max(record.commandStart, 0); i < commandEnd; i++) {
        int32_t code = m_ints.data()[i];
        if (code < NoOperation || code > CubicCurveTo)
            return;
        int pairs = pairsOf(code, contentVersion);
        // With 2 values left, a CurveTo, which needs 4, ends the walk before its points are read.
        if (int64_t(data) + pairs * 2 > dataEnd)
            return;
        const float* points = m_coordinates.data() + data;
        data += pairs * 2;
        // WideLineTo with the values 0, 0, 50, 60 reaches the visitor as LineTo (50, 60), while
        // data has already moved on by all four.
        if (code == WideMoveTo || code == WideLineTo) {
            // The first pair of the wide codes is padding.
            points += 2;
            pairs = 1;
            code = code == WideMoveTo ? MoveTo : LineTo;
        }
        if (!pairs)
            code = NoOperation;
        visit({ code, points, pairs });
    }
}

// How far a stroke may reach beyond its path: half the width rounded up, or more with a miter
// limit. Width 20 with limit 768 gives (768 + 256) * 20 / 512 = 40 instead of 10.
int32_t GraphicsPathBuffer::strokeAllowance(int32_t width, int32_t miterLimit)
{
    int32_t half = (width + 1) / 2;
    if (miterLimit <= 0)
        return half;
    return std::max<int32_t>(half, static_cast<int32_t>((int64_t(miterLimit) + 256) * width / 512));
}

// Merges the path's extent into fill and, widened by strokeAllowance, into stroke. pen is input
// and output: the walk starts there, and it is left at the last point reached, rounded to whole
// units. Moves shift the point but add no area.
void GraphicsPathBuffer::pathBounds(const DrawPathCommand& record, uint32_t contentVersion, int32_t lineWidth,
    int32_t miterLimit, foundation::SPOINT& pen, foundation::SRECT& fill, foundation::SRECT& stroke) const
{
    int32_t allowance = strokeAllowance(lineWidth, miterLimit);
    foundation::FloatPoint at { float(pen.x), float(pen.y) };
    auto add = [&](const foundation::SRECT& box) {
        fill = foundation::rectUnion(fill, box);
        stroke = foundation::rectUnion(stroke, expand(box, allowance));
    };
    walkPath(record, contentVersion, [&](const PathStep& step) {
        const float* p = step.points;
        foundation::FloatPoint end
            = step.pairs ? foundation::FloatPoint { p[2 * step.pairs - 2], p[2 * step.pairs - 1] } : at;
        switch (step.code) {
        case LineTo: {
            foundation::CURVE line;
            line.setLineFromFloats(at, end);
            add(line.bounds());
            break;
        }
        case CurveTo: {
            foundation::CURVE curve;
            curve.setFromFloats(at, { p[0], p[1] }, end);
            add(curve.tightBounds());
            break;
        }
        case CubicCurveTo: {
            const foundation::FloatPoint points[4] = { at, { p[0], p[1] }, { p[2], p[3] }, end };
            add(GraphicsCommandList::cubicBounds(points));
            break;
        }
        default:
            break;
        }
        // Set after the switch, because the cases need the step's starting point.
        at = end;
    });
    pen = { roundToInt(at.x), roundToInt(at.y) };
}

// Boxes the record's vertices without looking at the indices, so a vertex that no triangle uses
// counts as well.
void GraphicsPathBuffer::triangleBounds(const DrawTrianglesCommand& record, int32_t lineWidth, int32_t miterLimit,
    foundation::SRECT& fill, foundation::SRECT& stroke) const
{
    int32_t end = std::min(record.vertexEnd, m_coordinates.length());
    foundation::SRECT box = foundation::SRECT::empty();
    for (int32_t i = std::max(record.vertexStart, 0); i + 1 < end; i += 2)
        box.include({ roundToInt(m_coordinates.data()[i]), roundToInt(m_coordinates.data()[i + 1]) });
    fill = foundation::rectUnion(fill, box);
    stroke = foundation::rectUnion(stroke, expand(box, strokeAllowance(lineWidth, miterLimit)));
}

} // namespace glimt::render
