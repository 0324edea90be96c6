#pragma once

#include "foundation/geometry/Curve.h"
#include "foundation/geometry/Geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace movie {

// The display node that owns a list: told when its drawing changes.
class DrawingOwner {
public:
    virtual void drawingChanged() = 0;

protected:
    ~DrawingOwner() = default;
};

// A counted reference to a bitmap's data, owned by the bitmap subsystem.
class BitmapDataLink {
public:
    virtual void retain() = 0;
    virtual void release() = 0;

protected:
    ~BitmapDataLink() = default;
};

// A counted shader; nothing creates shader commands yet, but copy and clear handle them.
class CountedShader {
public:
    virtual void retain() = 0;
    virtual void release() = 0;

protected:
    ~CountedShader() = default;
};

enum class DrawingCommand : uint8_t {
    SolidFill = 0,
    GradientFill = 1,
    MoveTo = 2,
    LineTo = 3,
    CurveTo = 4,
    CubicCurveTo = 5,
    LineStyle = 6,
    EndFill = 7,
    BitmapFill = 8,
    ShaderFill = 9,
    DrawPath = 10,
    DrawTriangles = 11,
    Reserved = 12,
};

struct CommandHead {
    DrawingCommand type;
    uint8_t size; // in 4-byte words
    uint8_t extra0;
    uint8_t extra1;
};

struct GradientRecord {
    int count;
    uint32_t colors[16];
    uint8_t alphas[16];
    uint8_t ratios[16];
};

struct SolidFillCommand {
    CommandHead head;
    uint8_t noFill;
    uint8_t isLine;
    int16_t alpha; // percent × 255
    uint32_t color; // 0xRRGGBB
};

struct GradientFillCommand {
    CommandHead head;
    uint8_t noFill;
    uint8_t isLine;
    uint16_t gradientType; // 0 radial, 1 linear
    foundation::MATRIX* matrix;
    GradientRecord* gradient;
    uint32_t flags;
};

struct PointCommand {
    CommandHead head; // extra0 of a move: keepPen; extra1 of a line: advance
    int32_t x;
    int32_t y;
};

struct CurveToCommand {
    CommandHead head;
    int32_t controlX, controlY, anchorX, anchorY;
};

struct CubicCurveToCommand {
    CommandHead head;
    int32_t control1X, control1Y, control2X, control2Y, anchorX, anchorY;
};

struct LineStyleCommand {
    CommandHead head; // extra0: noLine
    uint16_t miterLimit;
    uint16_t flags;
    uint16_t thickness; // twips
    int16_t alpha;
    uint32_t color;
};

struct BitmapFillCommand {
    CommandHead head;
    uint8_t one;
    uint8_t isLine;
    uint8_t repeat;
    uint8_t smooth;
    foundation::MATRIX* matrix;
    BitmapDataLink* link;
};

struct ShaderFillCommand {
    CommandHead head;
    uint8_t one;
    uint8_t isLine;
    foundation::MATRIX* matrix;
    CountedShader* shader;
    void* data;
};

struct DrawPathCommand {
    CommandHead head;
    int32_t commandStart, commandCount, dataStart, dataCount;
    int32_t winding; // 1 even-odd, 2 non-zero
    uint8_t continuation;
};

// A paint of the GPU replay.
struct GpuPaint {
    enum class Kind { Solid, Gradient, Bitmap };
    Kind kind { Kind::Solid };
    uint32_t color { 0 }; // 0xAARRGGBB
    int gradientKind { 0 }; // 0 linear, 1 radial, 2 focal
    float focalPoint { 0 };
    const GradientRecord* gradient { nullptr };
    int spread { 0 }; // 0 pad, 1 repeat, 2 reflect
    bool linearRGB { false };
    foundation::MATRIX matrix {};
    BitmapDataLink* bitmap { nullptr };
    bool clamp { false };
    bool smooth { false };
};

struct GpuStroke {
    int32_t width;
    uint16_t miterLimit;
    int join; // 0 round, 1 bevel, 2 miter
    int startCap; // 0 round, 1 none, 2 square
    int endCap;
    int scaleFlags;
    GpuPaint paint;
};

// The GPU renderer's path builder: batches of path operations, each with its tables of fills and
// strokes referred to by 1-based index (0: none).
class GpuPathBuilder {
public:
    virtual void beginBatch() = 0;
    // The builder drops a batch that holds nothing.
    virtual void endBatch(const std::vector<GpuPaint>& fills, const std::vector<GpuStroke>& strokes) = 0;
    virtual void setFill(int index, bool evenOdd) = 0;
    virtual void setStroke(int index) = 0;
    virtual void moveTo(foundation::FloatPoint point) = 0;
    virtual void lineTo(foundation::FloatPoint point) = 0;
    virtual void curveTo(foundation::FloatPoint control, foundation::FloatPoint anchor) = 0;

protected:
    ~GpuPathBuilder() = default;
};

struct DrawTrianglesCommand {
    CommandHead head;
    int32_t vertexStart, vertexCount, indexStart, indexCount, uvtStart, uvtCount;
    int32_t culling;
};

// What the replay into edges produces: curves for the current fill and for the current line.
class DrawingReplaySink {
public:
    // fill is the fill command the curve belongs to.
    virtual void fillCurve(const foundation::CURVE& curve, const CommandHead* fill) = 0;
    // A stroke path begins with the line style, its paint command (or null) and device width.
    virtual void beginStroke(const LineStyleCommand& style, const CommandHead* paint, int32_t deviceWidth) = 0;
    virtual void strokeCurve(const foundation::CURVE& curve) = 0;
    virtual void endStroke() = 0;

protected:
    ~DrawingReplaySink() = default;
};

// The drawing calls of a display node, recorded as compact commands with their bounds kept up
// to date, and replayed by the renderers.
class GraphicsCommandList {
public:
    // The content version of a node without a timeline.
    static constexpr uint32_t noTimelineVersion = 44;
    static constexpr int maxCubicDepth = 5;

    explicit GraphicsCommandList(DrawingOwner* owner = nullptr, uint32_t contentVersion = noTimelineVersion);
    ~GraphicsCommandList();
    GraphicsCommandList(const GraphicsCommandList&) = delete;
    GraphicsCommandList& operator=(const GraphicsCommandList&) = delete;

    void clear();
    void beginFill(uint32_t color, bool noFill, int32_t alphaPercent);
    // False (nothing recorded) for more than 16 colours or a ratio above 255.
    bool beginGradient(int type, int count, const int32_t* ratios, const int32_t* alphas, const uint32_t* colors,
        const foundation::MATRIX& matrix, uint32_t flags, bool isLine);
    void beginBitmap(BitmapDataLink* link, const foundation::MATRIX& matrix, bool repeat, bool smooth, bool isLine);
    void lineStyle(int32_t thicknessPixels, uint32_t color, bool noLine, uint16_t flags, int32_t miter, int32_t alphaPercent);
    void moveTo(int32_t x, int32_t y, bool keepPen = false);
    void lineTo(int32_t x, int32_t y, bool advance = true);
    void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void cubicCurveTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay);
    void endFill();
    // Path commands and pixel coordinates (scaled to twips here).
    void drawPath(const int32_t* commands, int32_t count, const double* data, int32_t dataCount, int32_t winding);
    // Vertices in pixels (scaled to twips here), indices and uvt values.
    void drawTriangles(const double* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount,
        const double* uvt, int32_t uvtCount, int32_t culling);
    // A new list for owner with the same commands; owned data is duplicated.
    GraphicsCommandList* copy(DrawingOwner* owner) const;

    int32_t count() const { return m_count; }
    const foundation::SRECT& bounds() const { return m_bounds; }
    const foundation::SRECT& edgeBounds() const { return m_edgeBounds; }
    foundation::SPOINT pen() const { return m_pen; }
    int32_t maxMiter() const { return m_maxMiter; }
    bool exactBoundsPending() const { return m_exactBoundsPending; }
    // Bit 0: scaling strokes present; bit 1: non-scaling strokes present.
    int strokeKinds() const { return (m_usesScalingStrokes ? 1 : 0) | (m_usesNonScalingStrokes ? 2 : 0); }
    size_t capacityWords() const { return m_words.size(); }
    // Visits every command in order.
    void forEach(const std::function<void(const CommandHead&)>& visit) const;
    const std::vector<int32_t>& pathData() const { return m_pathData; }

    // Replays the commands into fill and stroke curves through matrix (twips to device).
    void replay(const foundation::MATRIX& matrix, DrawingReplaySink& sink) const;
    // Replays the commands into the GPU renderer's path builder.
    void emitPaths(GpuPathBuilder& builder) const;
    static GpuPaint paintFromFill(const CommandHead& fill);
    static GpuStroke strokeFromStyle(const LineStyleCommand& style, const CommandHead* paint);
    // The box of what the replay draws through matrix, strokes included.
    foundation::SRECT computeBounds(const foundation::MATRIX& matrix) const;
    void updateExactBounds();

    // The cubic's bounding box, rounded to integers.
    static foundation::SRECT cubicBounds(const foundation::FloatPoint points[4]);
    // Approximates a cubic by quadratics (control, anchor), splitting until the quadratic's
    // point at one third lies within tolerance of the cubic's first control point in device
    // space, or the depth reaches fixedDepth or 5.
    static void approximateCubic(const foundation::FloatPoint points[4], const foundation::MATRIX& device, double tolerance, int fixedDepth,
        const std::function<void(foundation::FloatPoint control, foundation::FloatPoint anchor)>& emit);
    // Device width of a line of the given thickness and flags under matrix.
    static int32_t lineDeviceWidth(int32_t thickness, uint16_t flags, const foundation::MATRIX& matrix, int antialiasFactor = 4);

private:
    template<typename Command> Command& append(DrawingCommand type);
    void afterAppend();
    void addSegmentBounds(const foundation::CURVE& curve);
    int32_t strokeHalfWidth() const;
    void releaseOwned(CommandHead& head);
    void reappend(const CommandHead& head);
    void addPathBounds(const foundation::SRECT& box);
    // Pixel pairs to twips at the end of the path data; their box.
    foundation::SRECT appendTwips(const double* pixels, int32_t count);
    // Draw path and draw triangles commands follow a pen-keeping move unless they continue a
    // draw path of the same winding.
    bool continuesDrawPath(int32_t winding) const;

    DrawingOwner* m_owner;
    uint32_t m_contentVersion;
    std::vector<uint32_t> m_words;
    size_t m_used { 0 };
    size_t m_current { 0 };
    std::vector<int32_t> m_pathData;
    std::vector<double> m_uvtData;
    int32_t m_count { 0 };
    foundation::SRECT m_bounds { foundation::SRECT::empty() };
    foundation::SRECT m_edgeBounds { foundation::SRECT::empty() };
    foundation::SPOINT m_pen { 0, 0 };
    int32_t m_lineWidth { 0 };
    int32_t m_lineMiter { 0 };
    int32_t m_maxMiter { 0 };
    bool m_exactBoundsPending { false };
    bool m_usesNonScalingStrokes { false };
    bool m_usesScalingStrokes { false };
};

} // namespace movie
