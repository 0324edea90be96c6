#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/software/GradientRampCache.h"
#include "render/software/RColor.h"
#include "render/software/SpanPixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::bitmap {
class BandWorkers;
class Canvas;
class SBitmapCore;
}

namespace glimt::render {

// Fill rules of an edge.
enum FillRule : uint8_t { kTwoFill = 0, kEvenOdd = 1, kNonZero = 2 };

// One edge in sub-pixel device coordinates, oriented downward (y1 < y2) and monotonic
// in y. Producers allocate edges; the raster links and reads them.
struct REdge {
    REdge* next;
    REdge* nextInRow;
    RColor* fill1;
    RColor* fill2;
    int32_t x1, y1, cx, cy, x2, y2;
    uint8_t isLine;
    uint8_t fillRule;
    int8_t direction;
    // The width of a stroke's centre line kept as it is while outlines are collected; 0 for
    // every edge the raster paints.
    int32_t lineWidth;
};

struct EEdgeList {
    REdge* edges;
    RColor* fills;
};

// A curve's (or a line stepped in doubles') stepping state while it crosses the rows being
// scanned, kept aside from its active edge so that the active list moves small records.
struct RCurveState {
    // Forward differences in doubles: the x and y terms of a step (a line: x and y of its
    // start and x per row).
    double x, y, dx, dy, ddx, ddy;
    // The point before the last step: x on a row is read along that chord.
    double previousX, previousY;
    int32_t stepsLeft;
};

// An edge while it crosses the rows being scanned.
struct RActiveEdge {
    int32_t x;
    int32_t endRow;
    // 16.16 (64-bit so that far-off coordinates cannot overflow): a line stepped in fixed
    // point.
    int64_t xAccumulator;
    union {
        // The step of such a line.
        int64_t dx;
        // The stepping state of a curve or a line stepped in doubles, by index in the raster's
        // curve states.
        uint32_t curve;
    };
    RColor* fill1;
    RColor* fill2;
    uint32_t slot1, slot2;
    int8_t direction;
    uint8_t fillRule;
    uint8_t kind;
    // The fills' slots (slot1, slot2) are read instead of the fills: both fills (fill2 may be
    // null) count in this pass's slots, are no mask members and clip nothing.
    uint8_t plainCounts;
    // The kept stack of the gap before this edge in the last scanned sub-row, its top bit set
    // when the counts there were not exactly one for each of the stack's members.
    uint32_t gapState;
    // The edge's number in the paint pass (from 1), and the number of the edge before it in
    // the last scanned sub-row's list (0 when it was the first, kNewEdge when it entered since).
    uint32_t id;
    uint32_t previous;
    static constexpr uint32_t kInexactGap = 0x80000000u;
    static constexpr uint32_t kNewEdge = UINT32_MAX;
};
static_assert(sizeof(RActiveEdge) == 64);

// What the raster asks of the player that owns it.
class RasterPlayer {
public:
    virtual ~RasterPlayer() = default;
    // A producer handed over corrupt drawing data; the player stops.
    virtual void markTerminating() = 0;
    virtual int32_t contentVersion() const = 0;
};

// A destination rectangle and the source rectangle of a bitmap it shows, in pixels.
struct BitmapRect {
    int32_t xmin, xmax, ymin, ymax;
    int32_t sourceX1, sourceX2, sourceY1, sourceY2;
};

// Where the raster's pixels go.
struct RasterTarget {
    uint8_t* bits { nullptr };
    uint8_t* bitsEnd { nullptr };
    int32_t rowBytes { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    // 0 = 16-bit 555, 1 = 32-bit opaque, 2 = 32-bit premultiplied.
    uint32_t format { 2 };
};

// The scanline rasteriser: edges and fills of one pass, painted top to bottom with
// sub-sampled anti-aliasing into one target.
class CRaster {
public:
    static constexpr int32_t kMaxRows = 1 << 29;
    static constexpr int32_t kMaxCoordinate = 1 << 27;
    static constexpr uint32_t kQualitySmoothing = 1;
    static constexpr uint32_t kQualityHighMinification = 4;

    CRaster();
    // The owner's content version decides the stack limit and the sampling rules.
    explicit CRaster(RasterPlayer* owner);
    ~CRaster();
    CRaster(const CRaster&) = delete;
    CRaster& operator=(const CRaster&) = delete;

    // Attaches a canvas (locked while painting) with an optional clip in pixels.
    bool attach(bitmap::Canvas* canvas, const foundation::SRECT* clip, int32_t factor);
    // Attaches raw pixel memory; used by callers that own their pixels.
    void attachPixels(const RasterTarget& target, const foundation::SRECT* clip, int32_t factor);
    void setClipRects(const foundation::SRECT* rects, int n);
    bool intersectsDirty(const foundation::SRECT& rect) const;

    void beginPaint();
    // With a painter drawing the passes, bitmap fills leave deferred pixels where they are held
    // (SBitmapCore::lockBitsLeavingDeferred) and are noted; the raster makes them before it
    // paints a pass itself.
    void setLeavesDeferredPixels(bool leaves) { m_leavesDeferredPixels = leaves; }
    bool leavesDeferredPixels() const { return m_leavesDeferredPixels; }
    void noteDeferredPixels(bitmap::SBitmapCore* core) { m_deferredCores.push_back(core); }
    void makeDeferredPixels();
    bool addEdges(const EEdgeList& list, RColor* clipChain = nullptr);
    // Paints every row of the clip.
    void paint();
    // Scans sub-rows [firstRow, endRow), painting from firstPaintedRow on.
    void paint(int32_t firstRow, int32_t firstPaintedRow, int32_t endRow);

    // The paint pass: the rows the added edges reach, cut into bands painted by idle
    // workers beside the calling thread when the area is large enough (more than
    // kBandMinimumPixels device pixels and kBandRowsPerProcessor sub-rows per processor).
    // Without workers the calling thread paints everything; the pixels are the same.
    static constexpr int32_t kMaxBandWorkers = 15;
    static constexpr int32_t kBandMinimumPixels = 5000;
    static constexpr int32_t kBandRowsPerProcessor = 8;
    void paintBits(bitmap::BandWorkers* workers = nullptr, int32_t processorCount = 1);
    // Copies the paint state of the main raster into a clone that paints one band: the
    // clone reads the main raster's row buckets, edges and fills and writes only its own
    // scan state and its band's rows.
    void initBandClone(const CRaster& main);
    // Rows of the last paintBits: [top, bottom) in sub-rows, and how many workers took bands.
    int32_t lastBandCount() const { return m_lastBandCount; }
    int32_t lastBandHeight() const { return m_lastBandHeight; }
    // Where the paint area reaches: the paint bounds of the added edges in sub-pixels.
    foundation::SRECT paintBounds() const;
    bool hasEdges() const { return m_hasEdges; }
    // The edges added since beginPaint that reach the clip's rows, by the sub-row they start
    // on (linked through REdge::nextInRow): what the last pass painted, for tools that read
    // it back.
    const std::vector<REdge*>& rowBuckets() const { return m_buckets; }

    // An opaque background colour (0xRRGGBB) under everything, or an erase when erase is
    // set; without erase, the given rectangles (pixels) are erased above the background.
    void addBackground(uint32_t rgb, bool erase, const foundation::SRECT* eraseRects = nullptr, int n = 0);
    // Cached bitmaps copied into the scene: rects[i] maps its destination (pixels) onto the
    // source rectangle of bitmaps[i] (clamped at the bitmap's edges); a rectangle without a
    // bitmap is opaque black. They lie above what was added before and beneath what follows; a
    // bitmap without alpha (SBitmapCore::hasAlpha) hides what lies beneath.
    // At most kMaxBitmapRects of them.
    void addBitmapRects(const BitmapRect* rects, bitmap::SBitmapCore* const* bitmaps, int n, bool smoothing);
    void freeBitmapRects();
    static constexpr int kMaxBitmapRects = 16;

    int32_t antialiasFactor() const { return m_factor; }
    void setAntialiasFactor(int32_t factor);
    uint32_t qualityFlags() const { return m_quality; }
    void setQualityFlags(uint32_t flags) { m_quality = flags; }
    int32_t contentVersion() const { return m_contentVersion; }
    void setContentVersion(int32_t version);
    bool compositeWithTarget() const { return m_compositeWithTarget; }
    void setCompositeWithTarget(bool on) { m_compositeWithTarget = on; }
    void setDither(bool on) { m_dither = on; }
    void setLinearLight(bool on) { m_linearLight = on; }
    // Lines stepped in floating point (content version 13 and later).
    void setFloatEdges(bool on) { m_floatEdges = on; }
    // Sub-rows take the stacks between their edges from the stacks met before (each stack
    // kept once for the pass, with the stack each edge leads to from it), and sub-rows whose
    // active edges are those of the sub-row before, in the same order, take the sub-row's
    // stacks whole (on by default). Off, every sub-row crosses its edges anew and works out
    // each stack again: the tests compare the two.
    void setSubRowReplay(bool on) { m_subRowReplay = on; }
    // Pixels a stack of varying colours covers whole go into the target as its colours when
    // the row is flushed, rather than through the row's sums (on by default). Off, every pixel
    // is summed and resolved: the tests compare the two.
    void setWholePixelWrites(bool on) { m_wholePixelWrites = on; }
    // Replayed sub-rows go through 256-bit vectors where the processor has them (on by
    // default). Off, they take the baseline's: the tests compare the two.
    void setWideReplay(bool on) { m_wideReplay = on; }
    bool hasTarget() const { return m_target.bits != nullptr || m_canvas != nullptr; }
    const RasterTarget& target() const { return m_target; }
    const foundation::SRECT& clip() const { return m_clip; }
    // The colour tables of the gradient fills built for this raster.
    GradientRampCache& rampCache() { return m_rampCache; }
    bool isEmpty() const { return m_empty; }
    int32_t currentDeviceRow() const { return m_deviceRow; }

    // Target writers of the current device row (pixel columns).
    void writeSpan(const SpanPixel* pixels, int32_t x1, int32_t x2, bool opaque);
    void readSpan(SpanPixel* pixels, int32_t x1, int32_t x2);
    void compositeSpan(const SpanPixel* pixels, int32_t x1, int32_t x2);

    // A point against an edge list without painting.
    static bool hitTestEdges(const EEdgeList& list, foundation::SPOINT point);

    // The four 32-bit lanes of one pixel's sums, as one vector.
    using Lanes = uint32_t __attribute__((vector_size(16)));

    // Two winding edges down the sides of a rectangle (sub-pixels) on the fill.
    static void rectangleEdges(REdge* edges, const foundation::SRECT& rect, RColor* fill);

private:
    struct StackEntry;
    // An edge that entered at startRow (its bucket row), stepped to row.
    void setupActiveEdge(const REdge* edge, int32_t startRow, int32_t row);
    // A stepping state for the edge (its index noted in the edge).
    RCurveState& takeCurve(RActiveEdge& edge);
    uint8_t& countOf(const RColor* fill);
    // Locks the attached canvas and reads its pixel access; false when it cannot be locked.
    bool lockCanvas(bool& locked);
    void advanceEdges(int32_t row);
    void sortActive();
    // Whether sub-rows [row, rowEnd) of a device row cross the same edges at the same places:
    // no edge enters below row, and every active edge is vertical and reaches rowEnd.
    bool subRowsRepeat(int32_t row, int32_t rowEnd) const;
    void scanSubRow(int32_t row);
    // A sub-row crossing the stacks the last scanned one met, gap by gap, at its own places.
    void replaySubRow();
    // replaySubRow's loop, inlined into both: compiled for the baseline, and in replayGapsWide
    // for 256-bit vectors.
    void replayGaps();
    void replayGapsWide();
    void crossEdge(const RActiveEdge& edge);
    void changeCount(RColor* fill, int delta);
    // crossEdge moving m_state through the kept stacks instead of changing m_stack.
    void crossEdgeBetweenStates(const RActiveEdge& edge);
    // What changeCount does there for a fill that counts in its slot and is no mask member.
    void changePlainCount(uint32_t slot, RColor* fill, int delta);
    // A clip's count changed from before to after: the kept stack notes whether it is inside.
    void noteClipCount(const RColor* fill, uint8_t before, uint8_t after);
    bool isFillVisible(const RColor* fill);
    void recordSpan(int32_t x1, int32_t x2);
    // The fills of the stack (n fills, lowest order key first) that show, top first, down to
    // the first opaque one: their count, whether all are constant along rows and whether any
    // blends with what lies beneath.
    int shownFills(RColor* const* stack, size_t n, RColor** shown, bool& uniform, bool& blends);
    // Paints sub-pixels [x1, x2) of the sub-row with the shown fills.
    void paintShown(int32_t x1, int32_t x2, RColor* const* shown, int depth, bool uniform, bool blends);
    // A sub-row crossing its edges through the kept stacks, noting each gap's stack for the
    // sub-rows that replay it.
    void scanSubRowThroughStates();
    // The gaps' stacks of the sub-row, crossing every edge (gapState of each active edge and
    // m_lastGapState).
    void crossAllGaps();
    // The same from the last sub-row's, crossing only where the list changed; false (the
    // stacks then made again by crossAllGaps) when an edge does not count plainly.
    bool crossChangedGaps();
    // Counts for the stack of a gap whose counts are exact: one for each member.
    void setExactCounts(uint32_t state);
    // Sets the counts changed while crossing back to zero.
    void clearTouchedCounts();
    struct GapStack;
    struct StackState;
    enum class StateStepKind : uint32_t { kEnter = 0, kLeave = 1, kClipInside = 2, kClipOutside = 3 };
    // The kept stack that one step (a fill entering or leaving the stack, or the clip of
    // slot `what` turning inside or outside) leads to from stack from.
    uint32_t stateAfter(uint32_t from, StateStepKind kind, uint64_t what, RColor* fill)
    {
        const uint64_t code = what << 2 | static_cast<uint64_t>(kind);
        const StackState& state = m_states[from];
        if (state.stepCodes[0] == code)
            return state.stepTargets[0];
        if (state.stepCodes[1] == code)
            return state.stepTargets[1];
        return stateAfterStep(from, kind, what, fill);
    }
    // stateAfter past the two steps the stack keeps: the stack found by its members, or made.
    uint32_t stateAfterStep(uint32_t from, StateStepKind kind, uint64_t what, RColor* fill);
    // The kept stack of these members (made when it is new).
    uint32_t internState(uint64_t key, RColor* const* fills, uint32_t depth, const uint32_t* clips,
        uint32_t clipCount);
    // Drops every kept stack (the start of a pass, or too many kept), the table of them made
    // small again or kept at its size.
    enum class StateTableSize : uint8_t { Small, Kept };
    void clearStates(StateTableSize tableSize);
    // Readies the kept stacks for a paint pass: the clip slots of its chains, no stack kept.
    void prepareStates();
    // Paints sub-pixels [x1, x2) of the sub-row with a stack whose colours vary along the row,
    // through the colour cache the gap kept from the sub-rows before.
    void paintGap(int32_t x1, int32_t x2, GapStack& gap);
    // A uniform stack's colour on this device row (summed form), worked out once a row.
    const SpanPixel& uniformColour(GapStack& gap);
    // The colour of a stack of fills constant along rows on this device row, in summed form.
    SpanPixel stackRowColour(RColor* const* shown, int depth);
    // The colour cache of a stack on the current device row (a new one replaces the
    // least recently used, its coverage summed first).
    struct StackColourCache;
    StackColourCache& stackCache(RColor* const* stack, int depth);
    // The cache readied for the current device row and pass.
    StackColourCache& prepareStackCache(StackColourCache& cache);
    // Adds the cells of sub-pixels [x1, x2) of one sub-row times one colour (in summed
    // form) to the row's sums: the stacks whose colours do not vary along the row.
    void addSolidRun(int32_t x1, int32_t x2, const SpanPixel& colour);
    // The colour of a fill that is constant along rows (RColor::isConstantAlongRows) on the
    // current device row, computed once a row.
    SpanPixel rowColourOf(RColor* fill);
    // Computes the stack's colours of pixels [first, last] (indices from m_sumFirst) that no
    // earlier sub-row of the row asked for.
    void stackColoursOfRow(StackColourCache& cache, int32_t first, int32_t last);
    // Adds the cells of sub-pixels [x1, x2) of one sub-row to the stack's coverage.
    void addCoverage(StackColourCache& cache, int32_t x1, int32_t x2);
    // Adds coverage times colour of every pixel the stack covered into the row's sums; a
    // stretch of pixels it covers whole goes straight into the target row.
    void flushCoverage(StackColourCache& cache);
    // Whether the current device row resolves into a 32-bit target row (resolveRowInto32).
    bool resolvesInto32() const { return m_row && m_target.format != 0 && !m_linearRow; }
    // Pixel indices (from m_sumFirst) below this one lie in the target and its memory.
    int32_t targetIndexEnd() const;
    // Pixels [first, end) (indices from m_sumFirst) whose every cell the stack with these
    // colours covers: their totals are the colours themselves, written (or composited) into
    // the target row at once and marked in m_written, which the row's resolve passes over.
    void writeWholePixels(const SpanPixel* colours, int32_t first, int32_t end);
    // The colour as summed: in linear light when the pass averages that way.
    SpanPixel sumColour(const SpanPixel& colour) const;
    void stackColours(RColor* const* stack, int depth, int32_t x1, int32_t x2, SpanPixel* out);
    void resolveRow();
    // The row's sums into a 32-bit target row, pixels between two touched ones at once.
    void resolveRowInto32();
    // The row's sums through span buffers and the target's span writer: 16-bit targets,
    // linear light, a row outside the target.
    void resolveRowBySpans();
    void markTouched(int32_t index) { m_touched[static_cast<size_t>(index) >> 6] |= uint64_t(1) << (index & 63); }
    // The first touched pixel index from index on, or end when none is before it.
    int32_t nextTouched(int32_t index, int32_t end) const;
    void selectRow(int32_t deviceRow);
    void addBucketEdges(int32_t row);
    void mergeNewEdges(size_t firstNew);
    // Lays the added edges out by the sub-row they start on (m_rowEdges, m_rowStart), once
    // for the edges added since the last layout.
    void layOutRowEdges();
    // How many sub-rows ahead entering edges are fetched into the cache.
    static constexpr int32_t kRowEdgePrefetchRows = 2;
    // The edges of bucket index (a sub-row less the clip's top) in the buckets a paint reads.
    const REdge* const* rowEdgesBegin(int32_t index) const { return m_paintRowEdges + m_paintRowStart[index]; }
    const REdge* const* rowEdgesEnd(int32_t index) const { return m_paintRowEdges + m_paintRowStart[index + 1]; }
    bool rowHasEdges(int32_t index) const { return m_paintRowStart[index] != m_paintRowStart[index + 1]; }

    RasterPlayer* m_owner { nullptr };
    RasterTarget m_target;
    bitmap::Canvas* m_canvas { nullptr };
    uint8_t* m_row { nullptr };
    int32_t m_deviceRow { -1 };

    int32_t m_factor { 2 };
    int32_t m_shift { 1 };
    uint32_t m_quality { kQualitySmoothing };
    int32_t m_contentVersion { 13 };
    int32_t m_stackLimit { 24 };
    bool m_dither { true };
    bool m_linearLight { false };
    bool m_linearRow { false };
    bool m_floatEdges { false };
    bool m_compositeWithTarget { true };
    bool m_hasEdges { false };
    bool m_empty { true };
    bool m_usesLayers { false };

    foundation::SRECT m_clip { foundation::SRECT::empty() };
    GradientRampCache m_rampCache;
    foundation::SRECT m_bounds { foundation::SRECT::empty() };
    foundation::SRECT m_clipRects[3] {};
    int m_clipRectCount { 0 };
    uint32_t m_order { 0 };

    std::vector<REdge*> m_buckets;
    // Each added edge that reaches the clip's rows with its bucket, in the order added.
    struct RowEntry {
        REdge* edge;
        uint32_t bucket;
    };
    std::vector<RowEntry> m_rowEntries;
    // The same edges in one array by bucket, each bucket's in the order its linked list holds
    // them (the last added first): bucket b is [m_rowStart[b], m_rowStart[b + 1]). Entering
    // edges are read from consecutive pointers rather than by following each edge's link, so
    // that their loads do not wait on one another.
    std::vector<const REdge*> m_rowEdges;
    std::vector<uint32_t> m_rowStart;
    bool m_rowEdgesLaidOut { false };
    // The buckets a paint reads: this raster's own, or the main raster's for a band clone.
    const REdge* const* m_paintRowEdges { nullptr };
    const uint32_t* m_paintRowStart { nullptr };
    const CRaster* m_bandSource { nullptr };
    std::vector<std::unique_ptr<CRaster>> m_bandClones;
    int32_t m_lastBandCount { 0 };
    int32_t m_lastBandHeight { 0 };
    // Inside counts of the pass's fills, by slot: each painting raster keeps its own, so
    // that bands never write shared fills.
    uint32_t m_slotCount { 0 };
    bool m_leavesDeferredPixels { false };
    // The pass's fill bitmaps whose deferred pixels were left where they are held.
    std::vector<bitmap::SBitmapCore*> m_deferredCores;
    std::vector<uint8_t> m_counts;
    uint8_t m_noCount { 0 };
    int32_t m_rows { 0 };
    int32_t m_yMin { 0x7FFFFFFF }, m_yMax { 0 };
    std::vector<RActiveEdge> m_active;
    // The stepping states of the active curves and lines stepped in doubles, and the free ones.
    std::vector<RCurveState> m_curves;
    std::vector<uint32_t> m_freeCurves;
    // Empties the active list.
    void clearActive();
    // Changes whenever an edge joins or leaves the active list or the list's order changes.
    uint64_t m_activeVersion { 0 };
    std::vector<RActiveEdge> m_mergeBuffer;
    // The places of the curves and the lines stepped in doubles among the active edges, noted
    // while the lines step.
    std::vector<uint32_t> m_steppedApart;
    // What a stack between two edges shows: its shown fills (from first in m_gapFills).
    struct GapStack {
        uint32_t first;
        int32_t depth;
        bool uniform;
        bool blends;
        // Every shown fill a solid colour: the colour is that of every row of the pass.
        bool solid;
        // A uniform stack's colour (summed form) on device row colourRow.
        uint32_t colourRow;
        SpanPixel colour;
        // The colour cache the stack took, while it still holds the stack (its assignment).
        StackColourCache* cache;
        uint32_t cacheAssignment;
    };
    // The shown fills of the kept stacks, one run each.
    std::vector<RColor*> m_gapFills;
    // A stack met while scanning, kept once for the paint pass (until too many are kept):
    // what it shows, its colours on the current row and the last two steps taken from it, in
    // one cache line, so that a sub-row stepping through the stacks the sub-row before met
    // reads one record per edge. Its members (StateMembers, by the same index) are the fills
    // as changeCount keeps them in m_stack (lowest order key first) and the clips that count
    // as inside.
    struct alignas(64) StackState {
        // A step's kind in the low two bits over the fill's address or the clip's slot.
        uint64_t stepCodes[2];
        uint32_t stepTargets[2];
        GapStack gap;
    };
    struct StateMembers {
        // The sum of the members' keys: equal stacks have equal keys.
        uint64_t key;
        uint32_t fillsFirst, depth;
        uint32_t clipsFirst, clipCount;
    };
    static constexpr uint32_t kMaxStates = 4096;
    std::vector<StackState> m_states;
    std::vector<StateMembers> m_stateMembers;
    std::vector<RColor*> m_stateFills;
    std::vector<uint32_t> m_stateClips;
    // Open-addressed: the kept stacks by key (index + 1 under the key's hash, 0 free).
    std::vector<uint64_t> m_stateTable;
    // The stack between the edges crossed so far in the current sub-row, and whether
    // changeCount moves it (rather than m_stack).
    uint32_t m_state { 0 };
    bool m_crossingStates { false };
    // Per slot: a fill of the pass is clipped by the fill of this slot, so whether its count
    // is zero decides what shows.
    std::vector<uint8_t> m_clipSlots;
    // Whether this pass's sub-rows go through kept stacks (its clip chains could be followed).
    bool m_statesUsable { false };
    // The fills added with a clip chain, whose chains name the clip slots.
    std::vector<RColor*> m_clippedFills;
    // Members and clips of a stack being made.
    std::vector<RColor*> m_scratchFills;
    std::vector<uint32_t> m_scratchClips;
    // The stack of the gap after the last active edge of the last scanned sub-row (those
    // before each edge are in the edge, RActiveEdge::gapState), for the sub-rows that replay it
    // while m_activeVersion stays.
    uint32_t m_lastGapState { 0 };
    uint64_t m_gapStacksVersion { ~uint64_t(0) };
    // Whether the active edges' gapState and previous and m_lastGapState describe the last
    // scanned sub-row through the kept stacks in force, every edge counting plainly: a sub-row
    // whose edges changed then crosses only from the last gap of exact counts before a change
    // until its stacks meet the last sub-row's again.
    bool m_gapsKept { false };
    // The number of the last edge of the last scanned sub-row's list (0 when it was empty),
    // and the last number given to an active edge this pass.
    uint32_t m_lastEdge { 0 };
    uint32_t m_edgeNumbers { 0 };
    // How many slots hold a count other than 0 and 1 while a sub-row is crossed by plain counts.
    int32_t m_countsAboveOne { 0 };
    bool m_subRowReplay { true };
    bool m_wholePixelWrites { true };
    bool m_wideReplay { true };
    // The visible stack, lowest order key first.
    std::vector<RColor*> m_stack;
    std::vector<RColor*> m_touchedFills;
    // Per slot of a plain count: the last kept stack the fill entered from, and the stack it
    // led to.
    struct SlotStep {
        uint32_t from, to;
    };
    std::vector<SlotStep> m_enterSteps;
    // The slots of plain counts (RActiveEdge::plainCounts) that left zero in this sub-row.
    std::vector<uint32_t> m_touchedSlots;
    int32_t m_spanStart { 0 };
    // How many identical sub-rows the sub-row being scanned stands for.
    int32_t m_subRowWeight { 1 };

    // Per device row: coverage-weighted colour sums of each pixel of the clip's columns.
    std::vector<uint32_t> m_sums;
    // Whole-pixel solid runs of the row as differences from the pixel before (one pixel
    // longer than the sums), summed into them when the row resolves.
    std::vector<uint32_t> m_solidSteps;
    // One bit per pixel of the sums: set where a sum or a solid step was written this row.
    // Between two set bits every pixel's total is the running sum of the steps alone, so the
    // row resolves such a stretch as one colour.
    std::vector<uint64_t> m_touched;
    // One bit per pixel of the sums: set (with its touched bit) where writeWholePixels put the
    // pixel into the target this row. Nothing else adds to such a pixel: the cells of a pixel
    // are painted once each per sub-row, and one stack took them all.
    std::vector<uint64_t> m_written;
    bool m_rowHasWritten { false };
    int32_t m_sumFirst { 0 };
    int32_t m_dirtyMin { 0 };
    int32_t m_dirtyMax { 0 };
    int32_t m_pixelOrigin { 0 };

    // A stack of fills whose colours vary along the row, met on the current device row:
    // its colours by pixel of the clip's columns (a fill's pixels depend on the device row
    // only, so the sub-rows of a row that cross the same stack share them; a pixel is
    // computed when it lies in the valid run or its stamp is the row's generation), and the
    // cells it covers per pixel, as differences from the pixel before, until the row is
    // resolved. Colours are kept in summed form (linear light when the row sums that way).
    struct StackColourCache {
        RColor* fills[32];
        int depth { 0 };
        // Counts the stacks the cache has been given.
        uint32_t assignment { 0 };
        // Every row takes the same colours of the stack (its fills' pixels do not depend on the
        // device row and none reads the target): the colours computed on one row of a paint
        // pass serve the rows after it.
        bool sameEveryRow { false };
        uint32_t lastUse { 0 };
        uint32_t row { 0 };
        uint32_t pass { 0 };
        uint32_t generation { 0 };
        int32_t validFirst { 0 }, validEnd { 0 };
        // Where pixels outside the valid run may carry this generation's stamp.
        int32_t stampFirst { INT32_MAX }, stampEnd { INT32_MIN };
        int32_t coverFirst { INT32_MAX }, coverEnd { INT32_MIN };
        std::vector<SpanPixel> colours;
        std::vector<uint32_t> stamps;
        std::vector<int32_t> coverage;
    };
    static constexpr int kStackCaches = 8;
    std::vector<std::unique_ptr<StackColourCache>> m_stackCaches;
    uint32_t m_rowStamp { 0 };
    uint32_t m_passStamp { 0 };
    uint32_t m_generations { 0 };
    uint32_t m_cacheUses { 0 };
    StackColourCache* m_lastCache { nullptr };
    // The own pixels of gradient fills that are the same on every row (RColor::
    // isConstantDownColumns), by pixel of the clip's columns, kept for the paint pass: a stack
    // that also holds fills varying down the device composites them row after row without
    // producing them again.
    struct ColumnPixels {
        const RColor* fill { nullptr };
        uint32_t pass { 0 };
        int32_t validFirst { 0 }, validEnd { 0 };
        std::vector<SpanPixel> pixels;
    };
    static constexpr int kColumnPixelFills = 8;
    std::vector<ColumnPixels> m_columnPixels;
    uint32_t m_columnPixelsNext { 0 };
    // The fill's own pixels [x1, x2) (pixel columns) when it is kept that way, else null.
    const SpanPixel* columnPixelsOf(RColor* fill, int32_t x1, int32_t x2);
    // The colours of the current device row's row-constant fills met so far.
    struct RowColour {
        const RColor* fill;
        SpanPixel colour;
    };
    std::vector<RowColour> m_rowColours;
    uint32_t m_rowColoursStamp { 0 };

    // A pixel rectangle in sub-pixels, clamped far inside 32 bits; empty stays empty.
    foundation::SRECT scaleRect(const foundation::SRECT& rect) const;

    RColor m_background;
    REdge m_backgroundEdges[2] {};
    RColor m_erase;
    std::vector<REdge> m_eraseEdges;
    std::vector<std::unique_ptr<RColor>> m_bitmapFills;
    std::vector<REdge> m_bitmapEdges;
};

} // namespace glimt::render
