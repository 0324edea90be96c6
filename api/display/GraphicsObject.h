#pragma once

#include "render/commands/GraphicsCommandList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace glimt::bitmap {
class Canvas;
class SBitmapCore;
}

namespace movie {
class SObject;
}

namespace glimt::render {
struct Affine;
}

namespace api::display {

// What a drawing call refuses: the ArgumentError number and the parameter it names (null
// for none). Zero is success.
struct GraphicsError {
    int32_t id { 0 };
    const char* name { nullptr };

    explicit operator bool() const { return id != 0; }
};

// A script Matrix's values.
struct ScriptMatrix {
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };
};

// The arguments of beginGradientFill and lineGradientStyle once read from the script values:
// each array's length and its first 16 elements converted (colours with ToInt32, alphas with
// ToNumber, ratios with ToInt32); an absent array has its flag clear. Nothing here has a
// destructor, so a conversion that throws leaves nothing behind.
struct GradientArguments {
    static constexpr uint32_t maximumStops = 16;

    std::optional<std::string_view> type;
    bool hasColors { false };
    uint32_t colorCount { 0 };
    uint32_t colors[maximumStops] {};
    bool hasAlphas { false };
    uint32_t alphaCount { 0 };
    double alphas[maximumStops] {};
    bool hasRatios { false };
    uint32_t ratioCount { 0 };
    int32_t ratios[maximumStops] {};
    std::optional<ScriptMatrix> matrix;
    std::optional<std::string_view> spreadMethod;
    std::optional<std::string_view> interpolationMethod;
    double focalPointRatio { 0 };
};

// One item of a drawing read back (readGraphicsData): fills, strokes and their ends, and
// paths in pixels. A stroke's paint is the fill record that follows it (forStroke set).
struct GraphicsDataRecord {
    enum class Kind { SolidFill, GradientFill, BitmapFill, EndFill, Stroke, EndStroke, Path };
    Kind kind { Kind::EndFill };
    bool forStroke { false };
    // Solid fills: 0xRRGGBB and alpha 0..1.
    uint32_t color { 0 };
    double alpha { 1 };
    // Gradient fills; colours carry their alpha in bits 24 to 31.
    bool linear { true };
    std::vector<uint32_t> colors;
    std::vector<double> alphas;
    std::vector<int32_t> ratios;
    const char* spreadMethod { "pad" };
    const char* interpolationMethod { "rgb" };
    double focalPointRatio { 0 };
    // Gradient and bitmap fills: the paint's matrix in script units.
    ScriptMatrix matrix;
    // Bitmap fills: the pixels (read at once: they may belong to the display list's store)
    // and how they are sampled.
    std::shared_ptr<glimt::bitmap::SBitmapCore> pixels;
    bool repeat { true };
    bool smooth { false };
    // Strokes: pixels, and the caps when they are not the class's default ("none").
    double thickness { 0 };
    const char* caps { nullptr };
    // Paths.
    std::vector<int32_t> commands;
    std::vector<double> data;
    bool nonZero { false };
};

// The native half of the drawing interface of one display node: converts script values
// (pixels, alphas as fractions, names) into the commands of the node's drawing command list
// (twips, percentages, flag bits) and marks the node changed. A node that is null takes
// nothing. The list is made on the first call.
class GraphicsObject {
public:
    explicit GraphicsObject(movie::SObject* node)
        : m_node(node)
    {
    }

    // Twips of a script coordinate: times 20, NaN as 0, rounded to the nearest integer.
    static int32_t twips(double pixels);

    void clear();
    void beginFill(uint32_t color, double alpha);
    GraphicsError beginGradientFill(const GradientArguments& arguments, bool isLine);
    // The bitmap's pixels are copied when the fill begins.
    GraphicsError beginBitmapFill(const glimt::bitmap::Canvas* pixels, bool transparent,
        const std::optional<ScriptMatrix>& matrix, bool repeat, bool smooth, bool isLine);
    void lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting,
        std::optional<std::string_view> scaleMode, std::optional<std::string_view> caps,
        std::optional<std::string_view> joints, double miterLimit);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void cubicCurveTo(
        double controlX1, double controlY1, double controlX2, double controlY2, double anchorX, double anchorY);
    void endFill();
    GraphicsError drawRect(double x, double y, double width, double height);
    GraphicsError drawRoundRect(
        double x, double y, double width, double height, double ellipseWidth, double ellipseHeight);
    GraphicsError drawRoundRectComplex(double x, double y, double width, double height, double topLeft, double topRight,
        double bottomLeft, double bottomRight);
    GraphicsError drawEllipse(double x, double y, double width, double height);
    GraphicsError drawCircle(double x, double y, double radius);
    // Null vectors are absent ones.
    GraphicsError drawPath(
        const std::vector<int32_t>* commands, const std::vector<double>* data, std::optional<std::string_view> winding);
    GraphicsError drawTriangles(const std::vector<double>* vertices, const std::vector<int32_t>* indices,
        const std::vector<double>* uvtData, std::optional<std::string_view> culling);
    // The enumerated names scripts pass (at most this long) are compared as Latin-1 text.
    static constexpr size_t maximumNameLength = 31;
    // The receiver's drawing becomes a copy of the source's (empty for a null source).
    void copyFrom(movie::SObject* source);

    // The node's drawing as graphics data, in order (drawing commands, then a timeline shape's
    // own outlines); with recurse the drawings of its descendants follow, each in the node's
    // coordinates.
    void readGraphicsData(std::vector<GraphicsDataRecord>& out, bool recurse) const;

    // The node's list, null until something was drawn.
    glimt::render::GraphicsCommandList* list() const;

private:
    static void readNodeData(const movie::SObject& node, const glimt::render::Affine& toOwner, bool recurse,
        std::vector<GraphicsDataRecord>& out);
    static void readListData(const glimt::render::GraphicsCommandList& list, const glimt::render::Affine& toOwner,
        std::vector<GraphicsDataRecord>& out);
    // A timeline shape's outlines chained back into fills, strokes and paths.
    static void readOutlineData(
        movie::SObject& node, const glimt::render::Affine& toOwner, std::vector<GraphicsDataRecord>& out);
    glimt::render::GraphicsCommandList* ensureList();
    void changed();
    // A corner of a round rectangle as two quadratic curves, in twips (rounded at the end).
    void curve(double controlX, double controlY, double anchorX, double anchorY);
    void line(double x, double y);

    movie::SObject* m_node;
};

} // namespace api::display
