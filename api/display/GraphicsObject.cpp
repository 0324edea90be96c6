/*
 * Turns drawing calls given in pixels into commands in twips, twentieths of a pixel, on the
 * command list of one display node, and reads a node's drawing back as graphics data records in
 * pixels. A drawing method gets the list through ensureList, checks its arguments, appends
 * commands and marks the node with changed. An empty GraphicsError means the call was carried out
 * or quietly ignored; a filled one holds the error code and, for some errors, the argument's name.
 * Rectangles, ellipses and circles are built from moves, lines and quadratic curves. Reading
 * starts at readGraphicsData, which walks the node, and its children if asked, carrying a matrix
 * that maps each node's twips to those of the starting node.
 */
#include "api/display/GraphicsObject.h"

#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "movie/display/BitmapContent.h"
#include "movie/display/SObject.h"
#include "movie/display/SObjectRenderNode.h"
#include "render/software/Affine.h"
#include "render/software/EdgeChainer.h"
#include "render/software/RColor.h"
#include "render/software/RenderNode.h"
#include "vm/core/ErrorCodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace api::display {

namespace {


// lrint with NaN as 0 and values beyond 32 bits held at its ends.
int32_t roundClamped(double value)
{
    // This test has to come first: clamp would let NaN through, and converting it to an integer
    // has no defined result. The clamp in turn keeps the rounded value within what the cast can
    // hold.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::lrint(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// A percentage of an alpha given as a fraction; the list clamps it to 0..100.
int32_t alphaPercent(double alpha)
{
    // An alpha of 0.5 gives 50. NaN passes through the clamp and becomes 0 in roundClamped.
    return roundClamped(std::clamp(alpha * 100, -1000.0, 1000.0));
}

// An absent value matches no name, so a chain of these tests ends in its default just as for an
// unknown name. The comparison is case-sensitive.
bool equals(std::optional<std::string_view> value, std::string_view name)
{
    return value && *value == name;
}

} // namespace

// One pixel is 20 twips, so 1.23 pixels is 24.6 and becomes 25. NaN becomes 0 and huge values stop
// at the 32-bit ends.
int32_t GraphicsObject::twips(double pixels)
{
    return roundClamped(pixels * 20);
}

// Looks up the list without creating one, so the result can be null even with a node.
glimt::render::GraphicsCommandList* GraphicsObject::list() const
{
    return m_node ? m_node->graphics() : nullptr;
}

// Creates the list on first use. The result is null exactly when there is no node, so a null test
// on it stands for a test of the node.
glimt::render::GraphicsCommandList* GraphicsObject::ensureList()
{
    return m_node ? &m_node->ensureGraphicsCommandList() : nullptr;
}

// Has to follow a change to the list, as this is where the node gets its dirty flag. Without a
// node it does nothing, so callers need no test of their own.
void GraphicsObject::changed()
{
    if (m_node)
        m_node->markDirty(movie::SObject::changedFlag);
}

void GraphicsObject::clear()
{
    if (glimt::render::GraphicsCommandList* drawing = ensureList())
        drawing->clear();
    changed();
}

void GraphicsObject::beginFill(uint32_t color, double alpha)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (!drawing)
        return;
    // 0xFFFFFFFF is kept apart from white by the list's marker; both draw white.
    bool marker = color == 0xFFFFFFFFu;
    // A NaN alpha gives a fully transparent fill, not an opaque one.
    drawing->beginFill(marker ? 0xFFFFFF : color, marker, alphaPercent(std::isnan(alpha) ? 0 : alpha));
    changed();
}

// Packs the gradient's options into one flags word, which fillRecord takes apart again: the low
// nine bits hold the focal point, 0x200 linear interpolation, 0x800 reflect and 0x1000 repeat. A
// change to this layout has to be made in both places. Missing type or colors are errors even when
// there is no node to draw on.
GraphicsError GraphicsObject::beginGradientFill(const GradientArguments& arguments, bool isLine)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (!arguments.type)
        return { pondrak::kNullParameterError, "type" };
    if (!arguments.hasColors)
        return { pondrak::kNullParameterError, "colors" };
    uint32_t flags = 0;
    // Names other than these, or none at all, leave the bits clear, which reads back as "pad" and
    // "rgb". Only the gradient type is checked strictly.
    if (equals(arguments.spreadMethod, "reflect"))
        flags |= 0x800;
    else if (equals(arguments.spreadMethod, "repeat"))
        flags |= 0x1000;
    if (equals(arguments.interpolationMethod, "linearRGB"))
        flags |= 0x200;
    bool linear = *arguments.type == "linear";
    if (*arguments.type == "radial") {
        // The focal point is kept as a signed nine-bit number. A ratio of -1 gives -255, stored as
        // 0x101; 0.5 gives 127.5, which rounds to 128. NaN ends as 0, the centre.
        int32_t focal = std::clamp(roundClamped(arguments.focalPointRatio * 255), -255, 255);
        flags |= static_cast<uint32_t>(focal) & 0x1FF;
    } else if (!linear) {
        return { pondrak::kInvalidEnumValueError, "type" };
    }
    // Lists of unequal length draw nothing and report no error. The full counts are compared,
    // before the cut to maximumStops below, so a mismatch beyond the last usable stop still
    // counts.
    if ((arguments.hasAlphas && arguments.alphaCount != arguments.colorCount)
        || (arguments.hasRatios && arguments.ratioCount != arguments.colorCount))
        return {};
    int count = static_cast<int>(std::min(arguments.colorCount, GradientArguments::maximumStops));
    int32_t alphas[GradientArguments::maximumStops], ratios[GradientArguments::maximumStops];
    for (int i = 0; i < count; ++i) {
        alphas[i] = arguments.hasAlphas ? alphaPercent(arguments.alphas[i]) : 100;
        // Without ratios the stops are spread evenly in whole numbers: three stops get 0, 127 and
        // 255. The max keeps a single stop from dividing by zero; it gets 0.
        ratios[i] = arguments.hasRatios ? arguments.ratios[i] : i * 255 / std::max(count - 1, 1);
    }
    foundation::MATRIX matrix {};
    matrix.format = foundation::MATRIX::floatFormat;
    if (arguments.matrix) {
        const ScriptMatrix& m = *arguments.matrix;
        // Only the translation is scaled to twips. The other four terms already map gradient units
        // to twips, as the default below shows: 32768 * 0.1220703125 is 4000 twips, or 200 pixels.
        matrix.setComponents(m.tx * 20, m.ty * 20, m.a, m.b, m.c, m.d);
    } else {
        // The gradient square (32768 units a side) spans 200 pixels.
        matrix.setComponents(0, 0, 0.1220703125, 0, 0, 0.1220703125);
    }
    // The list drops a gradient with a ratio above 255 (a negative one included).
    if (drawing
        && drawing->beginGradient(linear ? 1 : 0, count, ratios, alphas, arguments.colors, matrix, flags, isLine))
        changed();
    return {};
}

// Copies the bitmap into a snapshot and hands that to the list. The copy is made before the test
// for a node, so a bitmap that cannot be copied is reported even when nothing could be drawn.
GraphicsError GraphicsObject::beginBitmapFill(const glimt::bitmap::Canvas* pixels, bool transparent,
    const std::optional<ScriptMatrix>& matrix, bool repeat, bool smooth, bool isLine)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (!pixels)
        return { pondrak::kInvalidBitmapDataError, nullptr };
    auto* snapshot = new movie::BitmapSnapshot;
    // Until beginBitmap receives it, the snapshot belongs to this method, so each earlier way out
    // has to delete it.
    if (!snapshot->copy(*pixels, transparent)) {
        delete snapshot;
        return { pondrak::kInvalidBitmapDataError, nullptr };
    }
    // Bitmap pixels to twips.
    foundation::MATRIX placement {};
    placement.format = foundation::MATRIX::floatFormat;
    // All six terms are scaled here, unlike a gradient's, because the source unit is a bitmap
    // pixel: with no matrix, one bitmap pixel covers 20 twips, which is one pixel.
    if (matrix)
        placement.setComponents(
            matrix->tx * 20, matrix->ty * 20, matrix->a * 20, matrix->b * 20, matrix->c * 20, matrix->d * 20);
    else
        placement.setComponents(0, 0, 20, 0, 0, 20);
    if (!drawing) {
        delete snapshot;
        return {};
    }
    // From here on this method neither deletes nor touches the snapshot.
    drawing->beginBitmap(snapshot, placement, repeat, smooth, isLine);
    changed();
    return {};
}

// Packs the style's names into a flags word for the list. Unknown names are not errors: they set
// no bits, the same as leaving the argument out.
void GraphicsObject::lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting,
    std::optional<std::string_view> scaleMode, std::optional<std::string_view> caps,
    std::optional<std::string_view> joints, double miterLimit)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (!drawing)
        return;
    // NaN is how a caller asks for no line, so it is noted before the rounding, where it would
    // turn into 0 and look like a thickness of zero.
    bool noLine = std::isnan(thickness);
    // Unlike coordinates, the thickness is not multiplied by 20 here. It is rounded to a whole
    // number, so 1.6 is passed as 2 and 0.4 as 0.
    int32_t pixels = noLine ? 0 : roundClamped(std::clamp(thickness, -1e6, 1e6));
    uint16_t flags = pixelHinting ? 0x0001 : 0;
    // Two bits hold the scale mode, and "none" sets both: 0x0002 | 0x0004 is 0x0006.
    if (equals(scaleMode, "vertical"))
        flags |= 0x0002;
    else if (equals(scaleMode, "horizontal"))
        flags |= 0x0004;
    else if (equals(scaleMode, "none"))
        flags |= 0x0006;
    if (equals(caps, "none"))
        flags |= 0x0140;
    else if (equals(caps, "square"))
        flags |= 0x0280;
    if (equals(joints, "bevel"))
        flags |= 0x0010;
    else if (equals(joints, "miter"))
        flags |= 0x0020;
    // The limit is a fixed-point number with 8 fraction bits, so 768 is 3.0 and a given limit of
    // 3.5 becomes 896. The caller's limit is used only with miter joints; for others the 3.0
    // stands. The clamp keeps the cast within 32 bits.
    int32_t miter = 768;
    if (equals(joints, "miter"))
        miter = std::isnan(miterLimit) ? 0 : static_cast<int32_t>(std::trunc(std::clamp(miterLimit * 256, -1e9, 1e9)));
    drawing->lineStyle(pixels, color, noLine, flags, miter, alphaPercent(std::isnan(alpha) ? 0 : alpha));
    changed();
}

// Coordinates are absolute, and each is rounded to twips by itself, so rounding errors do not
// build up along a path. A NaN coordinate counts as 0.
void GraphicsObject::moveTo(double x, double y)
{
    if (glimt::render::GraphicsCommandList* drawing = ensureList()) {
        drawing->moveTo(twips(x), twips(y));
        changed();
    }
}

void GraphicsObject::lineTo(double x, double y)
{
    if (glimt::render::GraphicsCommandList* drawing = ensureList()) {
        drawing->lineTo(twips(x), twips(y));
        changed();
    }
}

void GraphicsObject::curveTo(double controlX, double controlY, double anchorX, double anchorY)
{
    if (glimt::render::GraphicsCommandList* drawing = ensureList()) {
        drawing->curveTo(twips(controlX), twips(controlY), twips(anchorX), twips(anchorY));
        changed();
    }
}

void GraphicsObject::cubicCurveTo(
    double controlX1, double controlY1, double controlX2, double controlY2, double anchorX, double anchorY)
{
    if (glimt::render::GraphicsCommandList* drawing = ensureList()) {
        drawing->cubicCurveTo(
            twips(controlX1), twips(controlY1), twips(controlX2), twips(controlY2), twips(anchorX), twips(anchorY));
        changed();
    }
}

void GraphicsObject::endFill()
{
    if (glimt::render::GraphicsCommandList* drawing = ensureList()) {
        drawing->endFill();
        changed();
    }
}

// Takes twips, not pixels as lineTo does, and only rounds them. The list is used without a null
// test, so callers must have made sure there is a node. The node is not marked here: the shape
// methods do that once, after their last segment.
void GraphicsObject::line(double x, double y)
{
    ensureList()->lineTo(roundClamped(x), roundClamped(y));
}

// The same as line for a quadratic curve: values in twips, a node required, and changed left to
// the caller.
void GraphicsObject::curve(double controlX, double controlY, double anchorX, double anchorY)
{
    ensureList()->curveTo(roundClamped(controlX), roundClamped(controlY), roundClamped(anchorX), roundClamped(anchorY));
}

GraphicsError GraphicsObject::drawRect(double x, double y, double width, double height)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    // A NaN size is an error, with or without a node, while a NaN position is taken as 0 below.
    if (std::isnan(width) || std::isnan(height))
        return { pondrak::kInvalidParameterError, nullptr };
    if (!drawing)
        return {};
    double left = std::isnan(x * 20) ? 0 : x * 20, top = std::isnan(y * 20) ? 0 : y * 20;
    // The far edges are added up before rounding, so they land on the twip nearest their true
    // place. With x and width both 0.52, the left edge is 10.4, drawn at 10, and the right is
    // 20.8, drawn at 21; adding rounded parts would give 20.
    double right = left + width * 20, bottom = top + height * 20;
    drawing->moveTo(roundClamped(left), roundClamped(top));
    line(right, top);
    line(right, bottom);
    line(left, bottom);
    line(left, top);
    changed();
    return {};
}

// Draws a closed outline clockwise on screen, starting on the right side just above the bottom
// corner. The ellipse sizes are diameters, not radii. A NaN height falls back to the ellipse
// width, but a NaN ellipse width is an error.
GraphicsError GraphicsObject::drawRoundRect(
    double x, double y, double width, double height, double ellipseWidth, double ellipseHeight)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (std::isnan(width) || std::isnan(height) || std::isnan(ellipseWidth))
        return { pondrak::kInvalidParameterError, nullptr };
    if (!drawing)
        return {};
    if (std::isnan(ellipseHeight))
        ellipseHeight = ellipseWidth;
    double left = std::isnan(x * 20) ? 0 : x * 20, top = std::isnan(y * 20) ? 0 : y * 20;
    double w = width * 20, h = height * 20;
    // Cutting the diameters to the sides lets opposite corners meet at most in the middle.
    // drawEllipse relies on this limit case, where the straight parts shrink to zero length.
    double ew = std::min(ellipseWidth * 20, w), eh = std::min(ellipseHeight * 20, h);
    // A corner flat in one direction has no curve, so both sizes become 0 and the plain rectangle
    // below is drawn. It starts at the bottom right, not at the top left as drawRect does.
    if (ew == 0 || eh == 0)
        ew = eh = 0;
    double right = left + w, bottom = top + h;
    if (ew == 0) {
        drawing->moveTo(roundClamped(right), roundClamped(bottom));
        line(left, bottom);
        line(left, top);
        line(right, top);
        line(right, bottom);
        changed();
        return {};
    }
    // Each corner is two quadratic curves of 45 degrees, their controls on the tangents.
    const double c1 = 0.923879532511, s1 = 0.382683432365, c2 = 0.707106781187;
    double rx = ew / 2, ry = eh / 2;
    double xr = right - rx, xl = left + rx, yt = top + ry, yb = bottom - ry;
    double px = rx / c1, py = ry / c1;
    drawing->moveTo(roundClamped(right), roundClamped(yb));
    curve(xr + px * c1, yb + py * s1, xr + rx * c2, yb + ry * c2);
    curve(xr + px * s1, yb + py * c1, xr, bottom);
    line(xl, bottom);
    curve(xl - px * s1, yb + py * c1, xl - rx * c2, yb + ry * c2);
    curve(xl - px * c1, yb + py * s1, left, yb);
    line(left, yt);
    curve(xl - px * c1, yt - py * s1, xl - rx * c2, yt - ry * c2);
    curve(xl - px * s1, yt - py * c1, xl, top);
    line(xr, top);
    curve(xr + px * s1, yt - py * c1, xr + rx * c2, yt - ry * c2);
    curve(xr + px * c1, yt - py * s1, right, yt);
    line(right, yb);
    changed();
    return {};
}

// Each corner has a radius of its own, not a diameter as in drawRoundRect. NaN in a size or radius
// is an error; NaN in the position is taken as 0.
GraphicsError GraphicsObject::drawRoundRectComplex(double x, double y, double width, double height, double topLeft,
    double topRight, double bottomLeft, double bottomRight)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    for (double value : { width, height, topLeft, topRight, bottomLeft, bottomRight }) {
        if (std::isnan(value))
            return { pondrak::kInvalidParameterError, nullptr };
    }
    if (!drawing)
        return {};
    double left = std::isnan(x * 20) ? 0 : x * 20, top = std::isnan(y * 20) ? 0 : y * 20;
    double w = width * 20, h = height * 20;
    double tl = topLeft * 20, tr = topRight * 20, bl = bottomLeft * 20, br = bottomRight * 20;
    // Radii that do not fit are halved across, then down.
    if (tl + tr > w)
        tl = tr = w / 2;
    if (bl + br > w)
        bl = br = w / 2;
    if (tl + bl > h)
        tl = bl = h / 2;
    if (tr + br > h)
        tr = br = h / 2;
    double right = left + w, bottom = top + h;
    // Both are shares of the radius measured from the box's corner: k is 1 - tan(22.5), where the
    // control lies, and q is 1 - cos(45), where the two curves meet. For a radius of 100, that is
    // 58.6 along one side for the control, and 29.3 in from both sides for the meeting point.
    const double k = 0.585786437626905, q = 0.292893218813453;
    foundation::SPOINT start { roundClamped(right), roundClamped(bottom - br) };
    // The pen follows the last point in rounded twips, as the list received it. This lets straight
    // compare real end points and leave out lines of zero length.
    foundation::SPOINT pen = start;
    drawing->moveTo(start.x, start.y);
    auto straight = [&](double toX, double toY) {
        foundation::SPOINT to { roundClamped(toX), roundClamped(toY) };
        if (to != pen)
            drawing->lineTo(to.x, to.y);
        pen = to;
    };
    auto corner = [&](double r, double cx1, double cy1, double ax1, double ay1, double cx2, double cy2, double ax2,
                      double ay2) {
        // With no radius, the pen already stands at the square corner, so there is nothing to draw
        // and it stays there.
        if (r == 0)
            return;
        curve(cx1, cy1, ax1, ay1);
        curve(cx2, cy2, ax2, ay2);
        pen = { roundClamped(ax2), roundClamped(ay2) };
    };
    corner(br, right, bottom - k * br, right - q * br, bottom - q * br, right - k * br, bottom, right - br, bottom);
    straight(left + bl, bottom);
    corner(bl, left + k * bl, bottom, left + q * bl, bottom - q * bl, left, bottom - k * bl, left, bottom - bl);
    straight(left, top + tl);
    corner(tl, left, top + k * tl, left + q * tl, top + q * tl, left + k * tl, top, left + tl, top);
    straight(right - tr, top);
    corner(tr, right - k * tr, top, right - q * tr, top + q * tr, right, top + k * tr, right, top + tr);
    // Closes the outline. When the top right corner's curve, or the side before it, has already
    // come back to the start, no line is added.
    straight(start.x, start.y);
    changed();
    return {};
}

GraphicsError GraphicsObject::drawEllipse(double x, double y, double width, double height)
{
    // Corner diameters as large as the box leave no straight parts, so the eight curves alone form
    // the ellipse.
    return drawRoundRect(x, y, width, height, width, height);
}

GraphicsError GraphicsObject::drawCircle(double x, double y, double radius)
{
    // The box runs one radius out from the centre: a circle at (50, 50) with radius 10 is the box
    // at (40, 40) of size 20. A NaN radius makes the width NaN, which drawRoundRect reports.
    return drawRoundRect(x - radius, y - radius, radius * 2, radius * 2, radius * 2, radius * 2);
}

// Passes the arrays on in one command; the coordinates go unscaled, unlike those of moveTo and
// lineTo. Missing or empty arrays are ignored without error, but an odd number of coordinates is
// an error, since they come in pairs.
GraphicsError GraphicsObject::drawPath(
    const std::vector<int32_t>* commands, const std::vector<double>* data, std::optional<std::string_view> winding)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (!commands || commands->empty() || !data || data->empty())
        return {};
    if (data->size() & 1)
        return { pondrak::kInvalidParameterError, nullptr };
    int32_t rule = 1;
    if (equals(winding, "nonZero"))
        rule = 2;
    else if (winding && *winding != "evenOdd")
        return { pondrak::kInvalidEnumValueError, "winding" };
    // Sizes that do not fit a 32-bit count are ignored here, before the casts below could cut them
    // short.
    if (!drawing || commands->size() > INT32_MAX || data->size() > INT32_MAX)
        return {};
    drawing->drawPath(commands->data(), static_cast<int32_t>(commands->size()), data->data(),
        static_cast<int32_t>(data->size()), rule);
    changed();
    return {};
}

GraphicsError GraphicsObject::drawTriangles(const std::vector<double>* vertices, const std::vector<int32_t>* indices,
    const std::vector<double>* uvtData, std::optional<std::string_view> culling)
{
    glimt::render::GraphicsCommandList* drawing = ensureList();
    if (!vertices || vertices->empty())
        return {};
    size_t values = vertices->size();
    // Vertices are x, y pairs. Without indices, three pairs make a triangle, so the count must
    // divide by 6. Texture data has two or three values per vertex: 8 coordinates are 4 vertices
    // and allow 8 or 12 values. Indices come in threes.
    bool oddVertices = values & 1;
    bool badIndices = indices && indices->size() % 3;
    bool badUvt = uvtData && uvtData->size() != values && uvtData->size() != values / 2 * 3;
    bool partTriangle = !indices && values % 6;
    if (oddVertices || badIndices || badUvt || partTriangle)
        return { pondrak::kInvalidParameterError, nullptr };
    int32_t rule = 0;
    if (equals(culling, "positive"))
        rule = 1;
    else if (equals(culling, "negative"))
        rule = -1;
    else if (culling && *culling != "none")
        return { pondrak::kInvalidEnumValueError, "culling" };
    if (!drawing || values > INT32_MAX || (indices && indices->size() > INT32_MAX)
        || (uvtData && uvtData->size() > INT32_MAX))
        return {};
    drawing->drawTriangles(vertices->data(), static_cast<int32_t>(values), indices ? indices->data() : nullptr,
        indices ? static_cast<int32_t>(indices->size()) : 0, uvtData ? uvtData->data() : nullptr,
        uvtData ? static_cast<int32_t>(uvtData->size()) : 0, rule);
    changed();
    return {};
}

// Replaces this node's drawing with a copy of the source's. A missing source, or one without a
// drawing, leaves this node with no list at all.
void GraphicsObject::copyFrom(movie::SObject* source)
{
    if (!m_node)
        return;
    // The copy is made before the old list goes: a drawing copied onto itself stays.
    glimt::render::GraphicsCommandList* copy = source && source->graphics() ? source->graphics()->copy(nullptr) : nullptr;
    m_node->ensureAuxiliaryData().graphics.reset(copy);
    changed();
}

namespace {

// A paint's matrix (to the node's twips) carried on to the owner's twips, for scripts: the
// translation in pixels.
ScriptMatrix scriptMatrixOf(const foundation::MATRIX& matrix, const glimt::render::Affine& toOwner)
{
    // Kept whole: its terms must outlive the return below.
    glimt::render::Affine placed = glimt::render::Affine::of(matrix).then(toOwner);
    const double* m = placed.m;
    return { m[0], m[1], m[2], m[3], m[4] / 20, m[5] / 20 };
}

// A bitmap's placement (bitmap pixels to the node's twips) carried on to the owner, for
// scripts: bitmap pixels to pixels.
ScriptMatrix bitmapScriptMatrixOf(const foundation::MATRIX& matrix, const glimt::render::Affine& toOwner)
{
    // Undoes the scaling of beginBitmapFill: a placement of 20 twips per bitmap pixel reads as 1.
    // The translation is already in pixels, so it is left alone.
    ScriptMatrix m = scriptMatrixOf(matrix, toOwner);
    return { m.a / 20, m.b / 20, m.c / 20, m.d / 20, m.tx, m.ty };
}

// A fill command as graphics data; false for kinds that have none (shaders).
bool fillRecord(const glimt::render::CommandHead& head, const glimt::render::Affine& toOwner, GraphicsDataRecord& record)
{
    using glimt::render::GraphicsCommandList;
    switch (head.type) {
    case glimt::render::DrawingCommand::SolidFill: {
        auto command = GraphicsCommandList::read<glimt::render::SolidFillCommand>(head);
        record.kind = GraphicsDataRecord::Kind::SolidFill;
        record.color = command.color & 0xFFFFFF;
        // The stored alpha is a hundredfold of 0..255, so 25500 reads as 1.0.
        record.alpha = (command.alpha / 100) / 255.0;
        return true;
    }
    case glimt::render::DrawingCommand::GradientFill: {
        auto command = GraphicsCommandList::read<glimt::render::GradientFillCommand>(head);
        const glimt::render::GradientRecord& gradient = *command.gradient;
        record.kind = GraphicsDataRecord::Kind::GradientFill;
        record.linear = command.gradientType == 1;
        for (int i = 0; i < gradient.count; ++i) {
            // The colour carries its alpha in the top byte as well as in the separate list:
            // half-transparent red is 0x80FF0000 here and 128 / 255 there.
            record.colors.push_back(uint32_t(gradient.alphas[i]) << 24 | (gradient.colors[i] & 0xFFFFFF));
            record.alphas.push_back(gradient.alphas[i] / 255.0);
            record.ratios.push_back(gradient.ratios[i]);
        }
        record.matrix = scriptMatrixOf(*command.matrix, toOwner);
        // Reads the flags as beginGradientFill packs them: after the shift, 0x200 is 1, 0x800 is 4
        // and 0x1000 is 8.
        uint32_t kind = command.flags >> 9;
        record.spreadMethod = kind & 4 ? "reflect" : kind & 8 ? "repeat" : "pad";
        record.interpolationMethod = kind & 1 ? "linearRGB" : "rgb";
        // Shifting up by 23 and back spreads the sign of the nine-bit focal point over the whole
        // number: 0x101 becomes -255, a ratio of -1.
        int32_t focal = static_cast<int32_t>(command.flags << 23) >> 23;
        record.focalPointRatio = focal / 255.0;
        return true;
    }
    case glimt::render::DrawingCommand::BitmapFill: {
        auto command = GraphicsCommandList::read<glimt::render::BitmapFillCommand>(head);
        record.pixels = command.link ? command.link->pixels() : nullptr;
        if (!record.pixels)
            return false;
        record.kind = GraphicsDataRecord::Kind::BitmapFill;
        record.matrix = bitmapScriptMatrixOf(*command.matrix, toOwner);
        record.repeat = command.repeat;
        record.smooth = command.smooth;
        return true;
    }
    default:
        return false;
    }
}

// A fill of a shape's collected outlines as graphics data; false for kinds scripts cannot
// draw (the style is then skipped with its paths).
bool outlineFillRecord(const glimt::render::RColor& fill, const glimt::render::Affine& toOwner,
    GraphicsDataRecord& record)
{
    using glimt::render::RColor;
    switch (fill.kind) {
    case RColor::kSolid: {
        // The fill keeps its colour premultiplied; scripts see it straight.
        uint32_t alpha = fill.colour.alpha;
        auto straight = [alpha](uint32_t channel) {
            return alpha ? std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha) : 0;
        };
        record.kind = GraphicsDataRecord::Kind::SolidFill;
        record.color = straight(fill.colour.red) << 16 | straight(fill.colour.green) << 8 | straight(fill.colour.blue);
        record.alpha = alpha / 255.0;
        return true;
    }
    case RColor::kGradient: {
        const glimt::render::GradientFillData& gradient = *fill.gradientData();
        record.kind = GraphicsDataRecord::Kind::GradientFill;
        record.linear = gradient.type == glimt::render::kGradientLinear;
        for (int i = 0; i < gradient.stops.count; ++i) {
            record.colors.push_back(gradient.stops.colours[i]);
            record.alphas.push_back((gradient.stops.colours[i] >> 24) / 255.0);
            record.ratios.push_back(gradient.stops.ratios[i]);
        }
        record.matrix = scriptMatrixOf(gradient.fillMatrix, toOwner);
        record.spreadMethod = gradient.spread & glimt::render::kSpreadReflect ? "reflect"
            : gradient.spread & glimt::render::kSpreadRepeat                  ? "repeat"
                                                                              : "pad";
        record.interpolationMethod = gradient.spread & glimt::render::kGradientLinearLight ? "linearRGB" : "rgb";
        record.focalPointRatio = gradient.focal / 255.0;
        return true;
    }
    case RColor::kBitmap: {
        const glimt::render::BitmapFillData& bitmap = *fill.bitmapData();
        if (!bitmap.bitmap)
            return false;
        record.kind = GraphicsDataRecord::Kind::BitmapFill;
        // Not owned: the display list's bitmap store keeps the pixels while they are read.
        record.pixels = std::shared_ptr<glimt::bitmap::SBitmapCore>(std::shared_ptr<void>(), bitmap.bitmap);
        record.matrix = bitmapScriptMatrixOf(bitmap.fillMatrix, toOwner);
        record.repeat = !(bitmap.fillType & glimt::render::kBitmapClipped);
        record.smooth = !(bitmap.fillType & glimt::render::kBitmapNotSmoothed);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Adds records to the end of out without clearing it. The walk starts with the identity, so
// results are in this node's own space: its own matrix is not applied, only those of its
// descendants.
void GraphicsObject::readGraphicsData(std::vector<GraphicsDataRecord>& out, bool recurse) const
{
    if (!m_node)
        return;
    glimt::render::Affine identity { { 1, 0, 0, 1, 0, 0 } };
    readNodeData(*m_node, identity, recurse, out);
}

void GraphicsObject::readNodeData(const movie::SObject& node, const glimt::render::Affine& toOwner, bool recurse,
    std::vector<GraphicsDataRecord>& out)
{
    // A node's own records come before its children's, and children follow in sibling order.
    if (const glimt::render::GraphicsCommandList* drawing = node.graphics())
        readListData(*drawing, toOwner, out);
    // Collecting outlines draws into a drawing of its own: the node is left as it was.
    readOutlineData(const_cast<movie::SObject&>(node), toOwner, out);
    if (!recurse)
        return;
    // The child's matrix applies first, then the way to the owner. If the owner's side scales by
    // 2, a child moved by 100 twips lands at 200; the other order would leave it at 100.
    for (const movie::SObject* child = node.firstChild(); child; child = child->nextSibling())
        readNodeData(*child, glimt::render::Affine::of(child->matrix()).then(toOwner), true, out);
}

// Chains the node's collected edges into outlines and turns them into records. The chained result
// is three streams read side by side: points, with separators between styles; commands, which tell
// how many points to take; and fills, one per separator.
void GraphicsObject::readOutlineData(
    movie::SObject& node, const glimt::render::Affine& toOwner, std::vector<GraphicsDataRecord>& out)
{
    glimt::render::NodeDrawing drawing;
    if (!node.renderNode().collectOutlines(drawing))
        return;
    glimt::render::ChainedOutlines chained;
    foundation::MATRIX identity;
    identity.setIdentity();
    glimt::render::EdgeChainer chainer(identity, chained);
    chainer.addEdges(drawing.list());
    chainer.chain();

    using Kind = GraphicsDataRecord::Kind;
    const double* m = toOwner.m;
    bool filling = false, stroking = false;
    // The path the commands go to; none while a skipped style is current.
    size_t path = SIZE_MAX;
    size_t style = 0;
    size_t command = 0;
    // At most one of the two flags is set here, as an outline is either filled or stroked. Ending
    // the open style before the next keeps beginnings and ends paired.
    auto close = [&] {
        if (stroking)
            out.emplace_back().kind = Kind::EndStroke;
        else if (filling)
            out.emplace_back().kind = Kind::EndFill;
        stroking = filling = false;
    };
    const std::vector<foundation::SPOINT>& points = chained.points;
    for (size_t i = 0; i < points.size();) {
        // A separator takes two points: the first only marks it, the second holds the winding rule
        // in x and the line width in y. A width of 0 means a fill.
        if (points[i].x == glimt::render::ChainedOutlines::kSeparator && i + 1 < points.size()) {
            close();
            int32_t rule = points[i + 1].x;
            int32_t width = points[i + 1].y;
            i += 2;
            path = SIZE_MAX;
            GraphicsDataRecord fill;
            // The fill is used up even if it cannot be turned into a record, so later styles still
            // meet their own. The path stays unset, which drops the skipped style's segments.
            if (style >= chained.fills.size() || !outlineFillRecord(*chained.fills[style++], toOwner, fill))
                continue;
            if (width) {
                // This reference holds only until out grows again, so the stroke is filled in
                // completely before the paint is added.
                GraphicsDataRecord& stroke = out.emplace_back();
                stroke.kind = Kind::Stroke;
                stroke.thickness = width / 20.0;
                // Only strokes with round caps and joins are kept as centre lines.
                stroke.caps = "round";
                fill.forStroke = true;
                stroking = true;
            } else {
                filling = true;
            }
            out.push_back(std::move(fill));
            out.emplace_back().kind = Kind::Path;
            out.back().nonZero = rule == 2;
            // Kept as an index, because growing out may move its records in memory.
            path = out.size() - 1;
            continue;
        }
        if (command >= chained.commands.size())
            break;
        // Commands and points are consumed even for a skipped style; otherwise the streams would
        // drift apart and the next style would read the wrong ones.
        int32_t code = chained.commands[command++];
        size_t count = code == glimt::render::ChainedOutlines::kCurveTo ? 2 : 1;
        if (path != SIZE_MAX) {
            GraphicsDataRecord& record = out[path];
            record.commands.push_back(code);
            for (size_t k = 0; k < count && i + k < points.size(); ++k) {
                double x = points[i + k].x, y = points[i + k].y;
                record.data.push_back((m[0] * x + m[2] * y + m[4]) / 20);
                record.data.push_back((m[1] * x + m[3] * y + m[5]) / 20);
            }
        }
        i += count;
    }
    close();
}

// Replays the list as records while tracking what is open. Unlike in readOutlineData, a fill and a
// stroke can be open together, and each is ended separately. A style change closes the current
// path, so later segments go into a new one behind the new style.
void GraphicsObject::readListData(
    const glimt::render::GraphicsCommandList& list, const glimt::render::Affine& toOwner, std::vector<GraphicsDataRecord>& out)
{
    const glimt::render::GraphicsCommandList* drawing = &list;
    const double* m = toOwner.m;
    auto pushPoint = [&](GraphicsDataRecord& record, double x, double y) {
        record.data.push_back((m[0] * x + m[2] * y + m[4]) / 20);
        record.data.push_back((m[1] * x + m[3] * y + m[5]) / 20);
    };
    using glimt::render::GraphicsCommandList;
    using Kind = GraphicsDataRecord::Kind;
    bool filling = false, stroking = false;
    double lineThickness = 0;
    // The path that moves and segments add to; none after a style changes.
    size_t path = SIZE_MAX;
    auto push = [&](Kind kind) -> GraphicsDataRecord& {
        out.emplace_back();
        out.back().kind = kind;
        return out.back();
    };
    // Starts a path only when a segment needs it, so style changes with nothing drawn between them
    // leave no empty paths. The reference holds only until the next record is added.
    auto currentPath = [&]() -> GraphicsDataRecord& {
        if (path == SIZE_MAX) {
            push(Kind::Path);
            path = out.size() - 1;
        }
        return out[path];
    };
    auto addPoints = [&](int32_t code, std::initializer_list<int32_t> twips) {
        GraphicsDataRecord& record = currentPath();
        record.commands.push_back(code);
        for (const int32_t* value = twips.begin(); value + 1 < twips.end(); value += 2)
            pushPoint(record, value[0], value[1]);
    };
    drawing->forEach([&](const glimt::render::CommandHead& head) {
        switch (head.type) {
        case glimt::render::DrawingCommand::SolidFill:
        case glimt::render::DrawingCommand::GradientFill:
        case glimt::render::DrawingCommand::BitmapFill:
        case glimt::render::DrawingCommand::ShaderFill: {
            // The line mark is read straight from byte 5 of the command, for all four fill kinds
            // alike, before the kind is looked at. This ties the code to the commands' memory
            // layout, which must keep the mark there.
            bool isLine = reinterpret_cast<const uint8_t*>(&head)[5];
            GraphicsDataRecord fill;
            bool made = fillRecord(head, toOwner, fill);
            path = SIZE_MAX;
            if (isLine) {
                // A line's paint without an open stroke, or one with no record form, is dropped,
                // and the stroke keeps its earlier paint. Otherwise the stroke is repeated with
                // the new paint and no end between: stroke, solid, stroke, gradient, then a single
                // end later.
                if (!stroking || !made)
                    break;
                // The line's new paint: the stroke again with it.
                push(Kind::Stroke).thickness = lineThickness;
                fill.forStroke = true;
                out.push_back(std::move(fill));
                break;
            }
            if (filling)
                push(Kind::EndFill);
            // A fill that has no record still ends the one before it. Its segments are then
            // recorded without a fill, and no end is written for it.
            filling = made;
            if (made)
                out.push_back(std::move(fill));
            break;
        }
        case glimt::render::DrawingCommand::EndFill:
            if (filling)
                push(Kind::EndFill);
            filling = false;
            path = SIZE_MAX;
            break;
        case glimt::render::DrawingCommand::LineStyle: {
            if (stroking)
                push(Kind::EndStroke);
            // A set extra0 means the style draws no line: the old stroke is ended and no new one
            // begins.
            stroking = !head.extra0;
            path = SIZE_MAX;
            if (!stroking)
                break;
            auto style = GraphicsCommandList::read<glimt::render::LineStyleCommand>(head);
            lineThickness = style.thickness / 20.0;
            // The thickness is kept in lineThickness too, for a later line paint that has to
            // repeat the stroke. Scale mode, caps, joints and miter limit are not copied to the
            // record.
            push(Kind::Stroke).thickness = lineThickness;
            GraphicsDataRecord& paint = push(Kind::SolidFill);
            paint.forStroke = true;
            paint.color = style.color & 0xFFFFFF;
            paint.alpha = (style.alpha / 100) / 255.0;
            break;
        }
        case glimt::render::DrawingCommand::MoveTo: {
            auto command = GraphicsCommandList::read<glimt::render::PointCommand>(head);
            // A move with extra0 set is left out: it adds no point and starts no path.
            if (!head.extra0)
                addPoints(1, { command.x, command.y });
            break;
        }
        case glimt::render::DrawingCommand::LineTo: {
            auto command = GraphicsCommandList::read<glimt::render::PointCommand>(head);
            addPoints(2, { command.x, command.y });
            break;
        }
        case glimt::render::DrawingCommand::CurveTo: {
            auto command = GraphicsCommandList::read<glimt::render::CurveToCommand>(head);
            addPoints(3, { command.controlX, command.controlY, command.anchorX, command.anchorY });
            break;
        }
        case glimt::render::DrawingCommand::CubicCurveTo: {
            auto command = GraphicsCommandList::read<glimt::render::CubicCurveToCommand>(head);
            addPoints(6,
                { command.control1X, command.control1Y, command.control2X, command.control2Y, command.anchorX,
                    command.anchorY });
            break;
        }
        case glimt::render::DrawingCommand::DrawPath: {
            auto command = GraphicsCommandList::read<glimt::render::DrawPathCommand>(head);
            const glimt::render::GraphicsPathBuffer* buffer = drawing->pathBuffer();
            if (!buffer)
                break;
            // A stored path gets a record of its own because it has its own winding rule. For the
            // same reason the current path is unset afterwards, so later segments do not join it.
            GraphicsDataRecord& record = push(Kind::Path);
            record.nonZero = command.winding == 2;
            // The buffer's trailing move and its pair are the list's own.
            for (int32_t i = command.commandStart; i + 1 < command.commandEnd; ++i)
                record.commands.push_back(buffer->ints().data()[i]);
            // The bound leaves out the last pair: with data from 0 to 6, pairs at 0 and 2 are read
            // and the one at 4 is not.
            for (int32_t i = command.dataStart; i + 3 < command.dataEnd; i += 2)
                pushPoint(record, buffer->coordinates().data()[i], buffer->coordinates().data()[i + 1]);
            path = SIZE_MAX;
            break;
        }
        default:
            break;
        }
    });
    // Ends what the list left open, so that each begun fill or stroke has its end in the records.
    if (stroking)
        push(Kind::EndStroke);
    if (filling)
        push(Kind::EndFill);
}

} // namespace api::display
