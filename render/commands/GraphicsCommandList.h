#pragma once

#include "foundation/geometry/Curve.h"
#include "foundation/geometry/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace glimt::bitmap {
class SBitmapCore;
}

namespace glimt::render {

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
    // The pixels the renderer samples (premultiplied 32-bit); null when there are none. A
    // drawing that samples them holds them, so they outlive the link's release.
    virtual std::shared_ptr<glimt::bitmap::SBitmapCore> pixels() { return nullptr; }

protected:
    ~BitmapDataLink() = default;
};

// A counted shader of a shader fill record. The drawing natives record none (they have no
// program to fill with); renderers ask the shader itself what it runs.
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

// The ranges are first and end indices into the list's path buffer: commands in its ints,
// data (x, y twips pairs as single values) in its coordinates.
struct DrawPathCommand {
    CommandHead head;
    int32_t commandStart, commandEnd, dataStart, dataEnd;
    int32_t winding; // 1 even-odd, 2 non-zero
    uint8_t continuation;
};

// A paint of the GPU replay (a fill's, or a stroke's): a solid colour, a gradient of up to 16
// colours at their ratios, or a bitmap.
struct GPUPaint {
    enum class Kind { Solid, Gradient, Bitmap };
    static constexpr int kMaxGradientColours = 16;

    GPUPaint() = default;
    // A solid paint of the colour (0xAARRGGBB).
    explicit GPUPaint(uint32_t argb)
        : color(argb)
    {
    }
    // Makes the paint solid, of the colour (0xAARRGGBB).
    void setColour(uint32_t argb);
    // Makes the paint a gradient of the record's colours (0xRRGGBB, with their alphas) at their
    // ratios, of a kind (0 linear, 1 radial, 2 focal); false, the paint unchanged, for a count
    // below 0 or above 16.
    bool setGradient(int kind, const GradientRecord& record);

    Kind kind { Kind::Solid };
    uint32_t color { 0 }; // 0xAARRGGBB
    int gradientKind { 0 }; // 0 linear, 1 radial, 2 focal
    float focalPoint { 0 };
    GradientRecord gradient {};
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
    GPUPaint paint;
};

// The GPU renderer's path builder: batches of path operations, each with its tables of fills and
// strokes referred to by 1-based index (0: none).
class GpuPathBuilder {
public:
    virtual void beginBatch() = 0;
    // The builder drops a batch that holds nothing.
    virtual void endBatch(const std::vector<GPUPaint>& fills, const std::vector<GpuStroke>& strokes) = 0;
    virtual void setFill(int index, bool evenOdd) = 0;
    virtual void setStroke(int index) = 0;
    virtual void moveTo(foundation::FloatPoint point) = 0;
    virtual void lineTo(foundation::FloatPoint point) = 0;
    virtual void curveTo(foundation::FloatPoint control, foundation::FloatPoint anchor) = 0;

protected:
    ~GpuPathBuilder() = default;
};

// Vertices (single values, pairs) in the coordinates, indices in the ints (an empty range
// when none were given), uvt values in the uvt array.
struct DrawTrianglesCommand {
    CommandHead head;
    int32_t vertexStart, vertexEnd, indexStart, indexEnd, uvtStart, uvtEnd;
    int32_t culling; // 0 none, 1 positive, -1 negative
};

// The numbers of a list's drawPath and drawTriangles commands, kept in three flat arrays
// that the bulk command records index: ints (path commands and triangle indices),
// coordinates (twips as floats) and uvt values. Each array starts at 128 entries and grows
// by a quarter beyond what is asked.
class GraphicsPathBuffer {
public:
    static constexpr int32_t initialCapacity = 128;
    // Beyond this many entries an array refuses to grow (the append gives null).
    static constexpr int32_t maximumCapacity = 0x3FFFFFFF;

    // Path command codes and the coordinate pairs each one consumes.
    enum PathCode : int32_t {
        NoOperation = 0,
        MoveTo = 1,
        LineTo = 2,
        CurveTo = 3,
        WideMoveTo = 4,
        WideLineTo = 5,
        CubicCurveTo = 6,
    };
    static int pairsOf(int32_t code, uint32_t contentVersion);

    template <typename T> class Array {
    public:
        Array()
            : m_data(std::make_unique_for_overwrite<T[]>(initialCapacity))
            , m_capacity(initialCapacity)
        {
        }
        // Grows by n; the new entries' start (null when the array would pass its limit), and
        // the range they take.
        T* append(int32_t n, int32_t& first, int32_t& end);
        void clear() { m_length = 0; }
        const T* data() const { return m_data.get(); }
        int32_t length() const { return m_length; }
        int32_t capacity() const { return m_capacity; }
        void copyFrom(const Array& other);

    private:
        bool reserve(int64_t n);
        std::unique_ptr<T[]> m_data;
        int32_t m_length { 0 };
        int32_t m_capacity { 0 };
    };

    // One step of a path record's walk: the code and its points (already past the
    // ignored first pair of the wide codes).
    struct PathStep {
        int32_t code;
        const float* points;
        int pairs;
    };

    void clear();
    std::unique_ptr<GraphicsPathBuffer> clone() const;
    // Whether the three arrays can take that many more entries each.
    bool fits(int64_t ints, int64_t coordinates, int64_t uvt) const;

    int32_t* appendInts(int32_t n, int32_t& first, int32_t& end) { return m_ints.append(n, first, end); }
    float* appendCoordinates(int32_t n, int32_t& first, int32_t& end) { return m_coordinates.append(n, first, end); }
    float* appendUVT(int32_t n, int32_t& first, int32_t& end) { return m_uvt.append(n, first, end); }

    const Array<int32_t>& ints() const { return m_ints; }
    const Array<float>& coordinates() const { return m_coordinates; }
    const Array<float>& uvt() const { return m_uvt; }

    // Walks a path record: codes in order while their pairs stay within the data range;
    // a code above 6 (or below 0) or one that would run past the data ends the walk. Code
    // 0 and, below content version 13, code 6 are visited with no pairs and consume none.
    void walkPath(const DrawPathCommand& record, uint32_t contentVersion,
        const std::function<void(const PathStep&)>& visit) const;
    // The fill bounds and the stroke bounds (grown by the stroke allowance) of the record's
    // segments; pen is where the previous command left the pen and where this one leaves it.
    void pathBounds(const DrawPathCommand& record, uint32_t contentVersion, int32_t lineWidth, int32_t miterLimit,
        foundation::SPOINT& pen, foundation::SRECT& fill, foundation::SRECT& stroke) const;
    void triangleBounds(const DrawTrianglesCommand& record, int32_t lineWidth, int32_t miterLimit,
        foundation::SRECT& fill, foundation::SRECT& stroke) const;
    // How far a stroke reaches beyond its centre line: half the width, or more at mitred joins.
    static int32_t strokeAllowance(int32_t width, int32_t miterLimit);

private:
    Array<int32_t> m_ints;
    Array<float> m_coordinates;
    Array<float> m_uvt;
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
    // The fill rule of the curves that follow: a draw path's own winding (1 even-odd, 2 non-zero)
    // for its curves, even-odd again after it.
    virtual void setWinding(int32_t winding) { (void)winding; }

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
    // A shader fill (or line fill): the matrix places the shader's coordinates as a bitmap
    // fill's places its pixels.
    void beginShader(CountedShader* shader, const foundation::MATRIX& matrix, bool isLine);
    void lineStyle(
        int32_t thicknessPixels, uint32_t color, bool noLine, uint16_t flags, int32_t miter, int32_t alphaPercent);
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
    uint32_t contentVersion() const { return m_contentVersion; }
    // Visits every command in order.
    void forEach(const std::function<void(const CommandHead&)>& visit) const;
    // Null until the first drawPath or drawTriangles.
    const GraphicsPathBuffer* pathBuffer() const { return m_pathBuffer.get(); }
    // A command's fields, copied out of the list (commands holding pointers sit at 4-byte
    // boundaries only).
    template <typename Command> static Command read(const CommandHead& head)
    {
        Command command;
        static_assert(std::is_trivially_copyable_v<Command>);
        __builtin_memcpy(&command, &head, sizeof(Command));
        return command;
    }

    // Replays the commands into fill and stroke curves through matrix (twips to device).
    void replay(const foundation::MATRIX& matrix, DrawingReplaySink& sink) const;
    // Replays the commands into the GPU renderer's path builder.
    void emitPaths(GpuPathBuilder& builder) const;
    static GPUPaint paintFromFill(const CommandHead& fill);
    static GpuStroke strokeFromStyle(const LineStyleCommand& style, const CommandHead* paint);
    // The box of what the replay draws through matrix, strokes included.
    foundation::SRECT computeBounds(const foundation::MATRIX& matrix) const;
    void updateExactBounds();

    // The cubic's bounding box, rounded to integers.
    static foundation::SRECT cubicBounds(const foundation::FloatPoint points[4]);
    // Approximates a cubic by quadratics (control, anchor), splitting until the quadratic's
    // point at one third lies within tolerance of the cubic's first control point in device
    // space, or the depth reaches fixedDepth or 5.
    static void approximateCubic(const foundation::FloatPoint points[4], const foundation::MATRIX& device,
        double tolerance, int fixedDepth,
        const std::function<void(foundation::FloatPoint control, foundation::FloatPoint anchor)>& emit);
    // Device width of a line of the given thickness and flags under matrix.
    static int32_t lineDeviceWidth(
        int32_t thickness, uint16_t flags, const foundation::MATRIX& matrix, int antialiasFactor = 4);

private:
    CommandHead& appendRecord(DrawingCommand type, size_t bytes);
    template <typename Command> Command& append(DrawingCommand type);
    void afterAppend();
    void addSegmentBounds(const foundation::CURVE& curve);
    int32_t strokeHalfWidth() const;
    void releaseOwned(CommandHead& head);
    void reappend(const CommandHead& head);
    void addPathBounds(const foundation::SRECT& box);
    GraphicsPathBuffer& ensurePathBuffer();
    // The segments of a drawPath record, or the box of a drawTriangles record's vertices,
    // through matrix (what the replay fills and strokes of them).
    void replayBulk(const CommandHead& head, const foundation::MATRIX& matrix,
        const std::function<void(const foundation::CURVE&)>& segment) const;
    static void toTwips(const double* pixels, int32_t count, float* out);
    // Draw path and draw triangles commands follow a pen-keeping move unless they continue a
    // draw path of the same winding.
    bool continuesDrawPath(int32_t winding) const;

    DrawingOwner* m_owner;
    uint32_t m_contentVersion;
    std::vector<uint32_t> m_words;
    size_t m_used { 0 };
    size_t m_current { 0 };
    std::unique_ptr<GraphicsPathBuffer> m_pathBuffer;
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

} // namespace glimt::render
