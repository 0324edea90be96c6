#include "render/software/CRaster.h"

#include "bitmap/Canvas.h"
#include "bitmap/VideoFrames.h"
#include "render/software/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glimt::render {

namespace {

constexpr int kDither[4][4] = { { 7, 0, 5, 1 }, { 2, 6, 4, 3 }, { 4, 3, 7, 2 }, { 0, 6, 1, 5 } };
constexpr uint8_t kExpand5[32] = { 0, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 103, 111, 119, 127, 135, 143, 151,
    159, 167, 175, 183, 191, 199, 207, 215, 223, 231, 239, 247, 255 };

enum EdgeKind : uint8_t { kVertical = 0, kFixedLine = 1, kCurve = 2, kFloatLine = 4 };

int32_t validFactor(int32_t factor)
{
    switch (factor) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return factor;
    default:
        return 2;
    }
}

int32_t log2Factor(int32_t factor)
{
    int32_t shift = 0;
    while ((1 << shift) < factor)
        ++shift;
    return shift;
}

int32_t clampToInt(double v)
{
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return nearbyInt32(v);
}

// Steps a curve until it reaches the row (or its steps run out) and gives its x there,
// measured along the chord of the last step.
double stepCurveTo(RCurveState& c, double row)
{
    // Stepped in locals and stored once: through the record, each step would wait on the
    // store of the step before.
    double x = c.x, y = c.y, px = c.previousX, py = c.previousY;
    if (c.stepsLeft > 0 && y < row) {
        double dx = c.dx, dy = c.dy;
        const double ddx = c.ddx, ddy = c.ddy;
        int32_t stepsLeft = c.stepsLeft;
        do {
            px = x;
            py = y;
            x += dx;
            y += dy;
            dx += ddx;
            dy += ddy;
            --stepsLeft;
        } while (stepsLeft > 0 && y < row);
        c.x = x;
        c.y = y;
        c.dx = dx;
        c.dy = dy;
        c.previousX = px;
        c.previousY = py;
        c.stepsLeft = stepsLeft;
    }
    // Read along the last step's chord whichever row asked first, so that an edge set up
    // at a band's first row gives the same x as one stepped there row by row.
    if (y > py && y > row && row >= py)
        return px + (row - py) * (x - px) / (y - py);
    return x;
}

// sRGB channel values to 12-bit linear light and back, for averaging coverage in linear
// light at factors 8 and 16.
struct LinearLightTables {
    uint16_t toLinear[256];
    uint8_t fromLinear[4096];

    LinearLightTables()
    {
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            toLinear[i] = static_cast<uint16_t>(std::lround(linear * 4095.0));
        }
        for (int i = 0; i < 4096; ++i) {
            double l = i / 4095.0;
            double c = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            fromLinear[i] = static_cast<uint8_t>(std::clamp<long>(std::lround(c * 255.0), 0, 255));
        }
    }
};

const LinearLightTables& linearLight()
{
    static const LinearLightTables tables;
    return tables;
}

using Lanes = CRaster::Lanes;

Lanes loadLanes(const uint32_t* at)
{
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

void storeLanes(uint32_t* at, Lanes lanes)
{
    std::memcpy(at, &lanes, sizeof lanes);
}

// A pixel's four 16-bit lanes widened to 32 bits.
Lanes widenLanes(const SpanPixel& pixel)
{
    using WideLanes = uint16_t __attribute__((vector_size(8)));
    WideLanes lanes;
    std::memcpy(&lanes, &pixel, sizeof lanes);
    return __builtin_convertvector(lanes, Lanes);
}

// Each lane of n span pixels cut to its low byte, two pixels a step.
void keepLowBytes(SpanPixel* pixels, int32_t n)
{
    using PairLanes = uint16_t __attribute__((vector_size(16)));
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        PairLanes lanes;
        std::memcpy(&lanes, pixels + i, sizeof lanes);
        lanes &= 0xFF;
        std::memcpy(pixels + i, &lanes, sizeof lanes);
    }
    for (; i < n; ++i)
        pixels[i] = { uint16_t(pixels[i].blue & 0xFF), uint16_t(pixels[i].green & 0xFF), uint16_t(pixels[i].red & 0xFF),
            uint16_t(pixels[i].alpha & 0xFF) };
}

// The active list's order: by x, left to right.
bool activeEdgeBefore(const RActiveEdge& a, const RActiveEdge& b)
{
    return a.x < b.x;
}

} // namespace

CRaster::CRaster()
{
    m_background.setSolid(nullptr, 255, 255, 255, 255);
}

CRaster::CRaster(RasterPlayer* owner)
    : CRaster()
{
    m_owner = owner;
    if (owner)
        setContentVersion(owner->contentVersion());
}

CRaster::~CRaster() = default;

void CRaster::setAntialiasFactor(int32_t factor)
{
    m_factor = validFactor(factor);
    m_shift = log2Factor(m_factor);
}

void CRaster::setContentVersion(int32_t version)
{
    m_contentVersion = version;
    m_stackLimit = version < 8 ? 12 : 24;
}

bool CRaster::attach(bitmap::Canvas* canvas, const foundation::SRECT* clip, int32_t factor)
{
    // Only the three canvas formats have writers.
    if (canvas && canvas->format() > 2)
        canvas = nullptr;
    m_canvas = canvas;
    RasterTarget target;
    if (canvas) {
        target.width = canvas->width();
        target.height = canvas->height();
        target.format = canvas->format();
    }
    attachPixels(target, clip, factor);
    return canvas != nullptr;
}

void CRaster::attachPixels(const RasterTarget& target, const foundation::SRECT* clip, int32_t factor)
{
    m_target = target;
    if (factor)
        setAntialiasFactor(factor);
    if (m_target.width <= 0 || m_target.height <= 0) {
        m_bounds = foundation::SRECT::empty();
    } else {
        m_bounds = { 0, m_target.width, 0, m_target.height };
    }
    foundation::SRECT area = m_bounds;
    if (clip && !area.isEmpty())
        area = foundation::SRECT::intersect(area, *clip);
    // Sub-pixel coordinates of the clip must stay far inside 32 bits.
    int64_t limit = kMaxCoordinate >> m_shift;
    if (!area.isEmpty()
        && (area.xmax > limit || area.ymax > limit || area.xmin < 0 || area.ymin < 0 || area.xmax <= area.xmin
            || area.ymax <= area.ymin))
        area = foundation::SRECT::empty();
    if (area.isEmpty()) {
        m_clip = foundation::SRECT::empty();
        m_rows = 0;
    } else {
        m_clip = { area.xmin << m_shift, area.xmax << m_shift, area.ymin << m_shift, area.ymax << m_shift };
        m_rows = m_clip.ymax - m_clip.ymin;
    }
    m_clipRects[0] = m_clip;
    m_clipRectCount = 1;
}

void CRaster::setClipRects(const foundation::SRECT* rects, int n)
{
    m_clipRectCount = std::clamp(n, 0, 3);
    for (int i = 0; i < m_clipRectCount; ++i) {
        m_clipRects[i] = scaleRect(rects[i]);
    }
}

bool CRaster::intersectsDirty(const foundation::SRECT& rect) const
{
    if (rect.isEmpty())
        return false;
    for (int i = 0; i < m_clipRectCount; ++i) {
        const foundation::SRECT& c = m_clipRects[i];
        if (!c.isEmpty() && rect.xmin <= c.xmax && c.xmin <= rect.xmax && rect.ymin <= c.ymax && c.ymin <= rect.ymax)
            return true;
    }
    return false;
}

void CRaster::beginPaint()
{
    if (m_rows < 0 || m_rows >= kMaxRows)
        m_rows = 0;
    m_buckets.assign(static_cast<size_t>(m_rows), nullptr);
    m_rowEntries.clear();
    m_rowEdgesLaidOut = false;
    m_stack.clear();
    clearActive();
    m_yMin = 0x7FFFFFFF;
    m_yMax = 0;
    m_hasEdges = false;
    m_empty = true;
    m_order = 0;
    m_usesLayers = false;
    m_slotCount = 0;
    m_deferredCores.clear();
    m_clippedFills.clear();
}

void CRaster::makeDeferredPixels()
{
    for (bitmap::SBitmapCore* core : m_deferredCores)
        core->makeDeferredPixels();
    m_deferredCores.clear();
}

bool CRaster::addEdges(const EEdgeList& list, RColor* clipChain)
{
    if (list.fills) {
        bool allClear = true;
        for (RColor* fill = list.fills; fill && allClear; fill = fill->next)
            allClear = fill->kind == RColor::kSolid && fill->colour.alpha == 0;
        if (allClear)
            return false;
    }
    if (m_rows == 0)
        return false;
    for (REdge* edge = list.edges; edge; edge = edge->next) {
        if (!edge->fill1) {
            if (m_owner)
                m_owner->markTerminating();
            return false;
        }
    }
    for (REdge* edge = list.edges; edge; edge = edge->next) {
        // Producers orient edges downward; a flat or upside-down edge crosses no row.
        if (edge->y1 >= edge->y2 || edge->y1 >= m_clip.ymax || edge->y2 <= m_clip.ymin)
            continue;
        int32_t bucket = static_cast<int32_t>(std::clamp<int64_t>(int64_t(edge->y1) - m_clip.ymin, 0, m_rows - 1));
        edge->nextInRow = m_buckets[bucket];
        m_buckets[bucket] = edge;
        m_rowEntries.push_back({ edge, static_cast<uint32_t>(bucket) });
        m_rowEdgesLaidOut = false;
        m_yMin = std::min(m_yMin, edge->y1);
        m_yMax = std::max(m_yMax, edge->y2);
        m_hasEdges = true;
        m_empty = false;
    }
    for (RColor* fill = list.fills; fill; fill = fill->next) {
        fill->orderKey = m_order | (fill->orderKey & 0xFFFF);
        fill->clipLink = clipChain;
        fill->visibleCount = 0;
        fill->slot = m_slotCount++;
        fill->buildCache(this);
    }
    m_order += 0x10000;
    // The fills edges bring into the stack whose clip chains decide whether they show (the
    // chains' slots are read when the pass paints: a clip may be added after what it clips).
    auto noteClipped = [&](RColor* fill) {
        if (fill && fill->clipLink && fill->clipLink != kClipChainEnd
            && (m_clippedFills.empty() || m_clippedFills.back() != fill))
            m_clippedFills.push_back(fill);
    };
    for (REdge* edge = list.edges; edge; edge = edge->next) {
        noteClipped(edge->fill1);
        noteClipped(edge->fill2);
    }
    // A fill taken again with a chain clips the edges of its earlier lists too.
    for (RColor* fill = list.fills; fill; fill = fill->next)
        noteClipped(fill);
    return true;
}

foundation::SRECT CRaster::scaleRect(const foundation::SRECT& r) const
{
    if (r.isEmpty())
        return r;
    auto scale = [&](int32_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) * m_factor, -kMaxCoordinate, kMaxCoordinate));
    };
    return { scale(r.xmin), scale(r.xmax), scale(r.ymin), scale(r.ymax) };
}

void CRaster::rectangleEdges(REdge* edges, const foundation::SRECT& r, RColor* fill)
{
    edges[0] = { &edges[1], nullptr, fill, nullptr, r.xmin, r.ymin, r.xmin, r.ymin, r.xmin, r.ymax, 1, kNonZero, 1, 0 };
    edges[1] = { nullptr, nullptr, fill, nullptr, r.xmax, r.ymin, r.xmax, r.ymin, r.xmax, r.ymax, 1, kNonZero, -1, 0 };
}

void CRaster::addBackground(uint32_t rgb, bool erase, const foundation::SRECT* eraseRects, int n)
{
    m_compositeWithTarget = false;
    if (erase)
        m_background.setErase();
    else
        m_background.setSolid(nullptr, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
    m_background.freeCache();
    if (m_clip.isEmpty())
        return;
    rectangleEdges(m_backgroundEdges, m_clip, &m_background);
    m_background.next = nullptr;
    addEdges({ m_backgroundEdges, &m_background });
    m_background.orderKey = 0;
    if (erase || !eraseRects || n <= 0)
        return;
    m_erase.setErase();
    m_erase.next = nullptr;
    m_erase.orderKey = 0;
    m_eraseEdges.assign(static_cast<size_t>(2 * n + 1), REdge {});
    REdge* head = nullptr;
    REdge* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        const foundation::SRECT& r = eraseRects[i];
        if (r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin)
            continue;
        foundation::SRECT scaled = scaleRect(r);
        REdge* pair = &m_eraseEdges[static_cast<size_t>(2 * i)];
        rectangleEdges(pair, scaled, &m_erase);
        if (tail)
            tail->next = pair;
        else
            head = pair;
        tail = &pair[1];
    }
    if (head)
        addEdges({ head, &m_erase });
}

void CRaster::addBitmapRects(const BitmapRect* rects, bitmap::SBitmapCore* const* bitmaps, int n, bool smoothing)
{
    freeBitmapRects();
    n = std::clamp(n, 0, kMaxBitmapRects);
    m_bitmapEdges.assign(static_cast<size_t>(2 * n + 1), REdge {});
    for (int i = 0; i < n; ++i) {
        const BitmapRect& r = rects[i];
        int64_t width = int64_t(r.xmax) - r.xmin, height = int64_t(r.ymax) - r.ymin;
        if (width <= 0 || height <= 0)
            continue;
        auto fill = std::make_unique<RColor>();
        if (bitmaps && bitmaps[i]) {
            int64_t a = ((int64_t(r.sourceX2) - r.sourceX1) << 16) / width;
            int64_t d = ((int64_t(r.sourceY2) - r.sourceY1) << 16) / height;
            int64_t tx = (int64_t(r.sourceX1) << 16) - a * r.xmin;
            int64_t ty = (int64_t(r.sourceY1) << 16) - d * r.ymin;
            // A placement the 16.16 inverse cannot hold is not drawn.
            auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
            if (!fits(a) || !fits(d) || !fits(tx) || !fits(ty))
                continue;
            foundation::MATRIX inverse {};
            inverse.fixed = { static_cast<int32_t>(a), 0, 0, static_cast<int32_t>(d) };
            inverse.tx = static_cast<int32_t>(tx);
            inverse.ty = static_cast<int32_t>(ty);
            inverse.format = foundation::MATRIX::fixedFormat;
            // Clamped at the bitmap's edges: a smoothed edge pixel must not blend in the
            // opposite edge.
            fill->setBitmap(nullptr, bitmaps[i], {}, inverse, kBitmapClipped, smoothing);
            // A bitmap without alpha hides what lies beneath: nothing under it is composited.
            if (!bitmaps[i]->hasAlpha && fill->blend == kBlendNormal)
                fill->blend = kBlendOpaque;
        } else {
            fill->setSolid(nullptr, 0, 0, 0, 255);
        }
        REdge* pair = &m_bitmapEdges[static_cast<size_t>(2 * i)];
        rectangleEdges(pair, scaleRect({ r.xmin, r.xmax, r.ymin, r.ymax }), fill.get());
        // Above what was added before (the background), beneath what comes after.
        addEdges({ pair, fill.get() });
        m_bitmapFills.push_back(std::move(fill));
    }
}

void CRaster::freeBitmapRects()
{
    m_bitmapFills.clear();
    m_bitmapEdges.clear();
}

void CRaster::setupActiveEdge(const REdge* edge, int32_t startRow, int32_t row)
{
    RActiveEdge active {};
    active.endRow = edge->y2;
    active.fill1 = edge->fill1;
    active.fill2 = edge->fill2;
    active.direction = edge->direction < 0 ? -1 : 1;
    active.fillRule = edge->fillRule;
    auto plain = [&](const RColor* fill) {
        return fill->slot < m_counts.size() && !fill->clipTarget
            && (fill->slot >= m_clipSlots.size() || !m_clipSlots[fill->slot]);
    };
    active.slot1 = edge->fill1->slot;
    active.slot2 = edge->fill2 ? edge->fill2->slot : 0;
    active.plainCounts = plain(edge->fill1) && (!edge->fill2 || plain(edge->fill2));
    active.id = ++m_edgeNumbers;
    active.previous = RActiveEdge::kNewEdge;
    int64_t height = int64_t(edge->y2) - edge->y1;
    if (edge->isLine || (edge->cx == edge->x1 && edge->cx == edge->x2)) {
        int64_t dx = int64_t(edge->x2) - edge->x1;
        active.dx = (dx * 65536) / height;
        // Exact at the entry row, then whole steps: what stepping row by row from the
        // entry row gives, so a band that starts lower paints the same pixels.
        // An edge entering at its own first row has travelled nothing: no 128-bit division.
        __int128 travelled = startRow == edge->y1
            ? 0
            : (static_cast<__int128>(dx) * (int64_t(startRow) - edge->y1) * 65536) / height;
        active.xAccumulator
            = (int64_t(edge->x1) << 16) + static_cast<int64_t>(travelled) + active.dx * (int64_t(row) - startRow);
        active.kind = active.dx == 0 ? kVertical : kFixedLine;
        active.x = static_cast<int32_t>((active.xAccumulator + 0x8000) >> 16);
        if (m_floatEdges && dx != 0) {
            // Recomputed from the start on every row: no error accumulates.
            active.kind = kFloatLine;
            RCurveState& line = takeCurve(active);
            line = { double(edge->x1), double(edge->y1), double(dx) / double(height), 0, 0, 0, 0, 0, 0 };
            active.x = clampToInt(line.x + line.dx * (row - line.y));
        }
    } else {
        active.kind = kCurve;
        int32_t steps = static_cast<int32_t>(std::clamp<int64_t>(2 * height, 1, 512));
        double h = 1.0 / steps;
        double ax = double(edge->x1) + edge->x2 - 2.0 * edge->cx;
        double ay = double(edge->y1) + edge->y2 - 2.0 * edge->cy;
        RCurveState& c = takeCurve(active);
        c.x = edge->x1;
        c.y = edge->y1;
        c.dx = 2.0 * h * (double(edge->cx) - edge->x1) + h * h * ax;
        c.dy = 2.0 * h * (double(edge->cy) - edge->y1) + h * h * ay;
        c.ddx = 2.0 * h * h * ax;
        c.ddy = 2.0 * h * h * ay;
        c.previousX = c.x;
        c.previousY = c.y;
        c.stepsLeft = steps;
        active.x = clampToInt(stepCurveTo(c, row));
    }
    m_active.push_back(active);
    ++m_activeVersion;
}

RCurveState& CRaster::takeCurve(RActiveEdge& edge)
{
    if (m_freeCurves.empty()) {
        edge.curve = static_cast<uint32_t>(m_curves.size());
        return m_curves.emplace_back();
    }
    edge.curve = m_freeCurves.back();
    m_freeCurves.pop_back();
    return m_curves[edge.curve];
}

void CRaster::clearActive()
{
    m_active.clear();
    m_edgeNumbers = 0;
    m_gapsKept = false;
    m_curves.clear();
    m_freeCurves.clear();
    ++m_activeVersion;
}

void CRaster::layOutRowEdges()
{
    // Buckets sized for other rows (attached again since beginPaint) paint nothing.
    if (m_buckets.size() != static_cast<size_t>(m_rows)) {
        m_rowEdgesLaidOut = false;
        return;
    }
    if (m_rowEdgesLaidOut && m_rowStart.size() == static_cast<size_t>(m_rows) + 1)
        return;
    // A counting sort by bucket: each bucket's count, then its end, then the entries placed
    // from each end downward in the order added, so that the last added comes first.
    // Only the rows from the first bucket with edges to the last are summed; those after it
    // all end where the last does.
    m_rowStart.assign(static_cast<size_t>(m_rows) + 1, 0);
    uint32_t first = UINT32_MAX, last = 0;
    for (const RowEntry& entry : m_rowEntries) {
        ++m_rowStart[entry.bucket];
        first = std::min(first, entry.bucket);
        last = std::max(last, entry.bucket);
    }
    uint32_t end = 0;
    for (size_t bucket = first; bucket <= last && !m_rowEntries.empty(); ++bucket) {
        end += m_rowStart[bucket];
        m_rowStart[bucket] = end;
    }
    if (!m_rowEntries.empty())
        std::fill(m_rowStart.begin() + last + 1, m_rowStart.end(), end);
    m_rowEdges.resize(m_rowEntries.size());
    for (const RowEntry& entry : m_rowEntries)
        m_rowEdges[--m_rowStart[entry.bucket]] = entry.edge;
    m_rowEdgesLaidOut = true;
}

void CRaster::addBucketEdges(int32_t row)
{
    int32_t index = row - m_clip.ymin;
    if (index < 0 || index >= m_rows)
        return;
    size_t before = m_active.size();
    for (const REdge* const* edge = rowEdgesBegin(index); edge != rowEdgesEnd(index); ++edge) {
        if ((*edge)->y2 > row)
            setupActiveEdge(*edge, row, row);
    }
    mergeNewEdges(before);
    // The edges that enter a few sub-rows down are fetched while those sub-rows are scanned:
    // they were written when their lists were added and are seldom still in the cache. Their
    // fills, read when they enter, are fetched a sub-row ahead, from edges fetched before.
    int32_t ahead = index + kRowEdgePrefetchRows;
    if (ahead < m_rows) {
        for (const REdge* const* edge = rowEdgesBegin(ahead); edge != rowEdgesEnd(ahead); ++edge)
            __builtin_prefetch(*edge);
    }
    if (index + 1 < m_rows) {
        for (const REdge* const* edge = rowEdgesBegin(index + 1); edge != rowEdgesEnd(index + 1); ++edge) {
            __builtin_prefetch((*edge)->fill1);
            if ((*edge)->fill2)
                __builtin_prefetch((*edge)->fill2);
        }
    }
}

void CRaster::mergeNewEdges(size_t firstNew)
{
    if (firstNew == m_active.size())
        return;
    // New edges go after the edges whose x is not greater: sorted among themselves, then
    // merged into the list (stable, so that earlier edges stay first at equal x).
    auto byX = activeEdgeBefore;
    auto middle = m_active.begin() + static_cast<ptrdiff_t>(firstNew);
    // A bucket usually holds few edges: insertion sort, and a merge through a kept buffer,
    // so that nothing is allocated per row. A crowded bucket (a long stroke flattened into
    // many segments on one row) takes the n log n stable sort instead.
    constexpr ptrdiff_t kInsertionSortLimit = 32;
    if (m_active.end() - middle > kInsertionSortLimit) {
        std::stable_sort(middle, m_active.end(), byX);
    } else {
        for (auto it = middle + 1; it < m_active.end(); ++it) {
            RActiveEdge moving = *it;
            auto hole = it;
            while (hole > middle && byX(moving, *(hole - 1))) {
                *hole = *(hole - 1);
                --hole;
            }
            *hole = moving;
        }
    }
    if (firstNew == 0 || !byX(*middle, *(middle - 1)))
        return;
    // Merged from the back in place: the new edges wait in the kept buffer, and only the
    // older edges right of the leftmost new one move, each run of them between two new edges
    // in one copy. At equal x an older edge stays first, as a stable merge leaves it. (The
    // older edges have stepped since they were sorted: the run is found from the back, as a
    // merge takes them, so that the order the sort then makes is the merge's.)
    m_mergeBuffer.assign(middle, m_active.end());
    RActiveEdge* edges = m_active.data();
    size_t olderEnd = firstNew;
    size_t write = m_active.size();
    for (size_t newer = m_mergeBuffer.size(); newer-- > 0;) {
        const RActiveEdge& moving = m_mergeBuffer[newer];
        size_t at = olderEnd;
        while (at > 0 && byX(moving, edges[at - 1]))
            --at;
        const size_t run = olderEnd - at;
        write -= run;
        if (run)
            std::memmove(static_cast<void*>(edges + write), edges + at, run * sizeof(RActiveEdge));
        olderEnd = at;
        edges[--write] = moving;
    }
}

void CRaster::advanceEdges(int32_t row)
{
    int32_t nextRow = row + 1;
    // Lines step first, in a pass without a branch on the kind of edge (lines and curves lie
    // mixed along the list, as good as random to a branch); the curves and the lines stepped
    // in doubles it notes step after it. The few edges that end leave the list in the same
    // pass, which moves only the edges behind the first of them.
    // The edges kept are moved down over those that end a run at a time: [runStart, i) are
    // kept edges not yet moved, write where they go.
    RActiveEdge* edges = m_active.data();
    const size_t count = m_active.size();
    if (m_steppedApart.size() < count)
        m_steppedApart.resize(count);
    uint32_t* apart = m_steppedApart.data();
    size_t apartCount = 0;
    size_t write = 0, runStart = 0;
    bool ending = false;
    for (size_t i = 0; i < count; ++i) {
        RActiveEdge& edge = edges[i];
        if (edge.endRow <= nextRow) {
            ending = true;
            if (edge.kind == kFloatLine || edge.kind == kCurve)
                m_freeCurves.push_back(edge.curve);
            const size_t run = i - runStart;
            if (run && write != runStart)
                std::memmove(static_cast<void*>(edges + write), edges + runStart, run * sizeof(RActiveEdge));
            write += run;
            runStart = i + 1;
            continue;
        }
        // A vertical edge steps as a line whose step is 0 (its x is the rounded accumulator
        // too). The others keep their accumulator and x here; where the edge will lie once the
        // list is closed up is noted for them.
        // Masks rather than conditions, which the compiler may turn into branches.
        const bool line = edge.kind <= kFixedLine;
        const int64_t lineMask = -static_cast<int64_t>(line);
        edge.xAccumulator += edge.dx & lineMask;
        const int32_t lineX = static_cast<int32_t>((edge.xAccumulator + 0x8000) >> 16);
        edge.x = (lineX & static_cast<int32_t>(lineMask)) | (edge.x & ~static_cast<int32_t>(lineMask));
        apart[apartCount] = static_cast<uint32_t>(i - (runStart - write));
        apartCount += !line;
    }
    if (ending) {
        const size_t run = count - runStart;
        if (run && write != runStart)
            std::memmove(static_cast<void*>(edges + write), edges + runStart, run * sizeof(RActiveEdge));
        m_active.erase(m_active.begin() + static_cast<ptrdiff_t>(write + run), m_active.end());
        ++m_activeVersion;
        edges = m_active.data();
    }
    for (size_t k = 0; k < apartCount; ++k) {
        RActiveEdge& edge = edges[apart[k]];
        if (edge.kind == kCurve) {
            edge.x = clampToInt(stepCurveTo(m_curves[edge.curve], nextRow));
        } else {
            const RCurveState& line = m_curves[edge.curve];
            edge.x = clampToInt(line.x + line.dx * (nextRow - line.y));
        }
    }
}

bool CRaster::subRowsRepeat(int32_t row, int32_t rowEnd) const
{
    if (rowEnd - row < 2 || m_active.empty())
        return false;
    // No edge starts below this sub-row within the device row...
    for (int32_t next = row + 1; next < rowEnd; ++next) {
        if (rowHasEdges(next - m_clip.ymin))
            return false;
    }
    // ...and every active edge is vertical and crosses each of its sub-rows.
    for (const RActiveEdge& edge : m_active) {
        if (edge.kind != kVertical || edge.endRow < rowEnd)
            return false;
    }
    return true;
}

void CRaster::sortActive()
{
    // Edges move little between sub-rows: an insertion pass is close to linear. Edges that
    // cross in bulk (many long edges fanning through one row) would make it quadratic, so
    // past a budget of moves the rest is left to the stable sort, which orders the list
    // exactly as the insertion pass would have.
    RActiveEdge* edges = m_active.data();
    const size_t count = m_active.size();
    size_t budget = 8 * count + 64;
    for (size_t i = 1; i < count; ++i) {
        if (edges[i - 1].x <= edges[i].x)
            continue;
        RActiveEdge moving = edges[i];
        size_t j = i;
        while (j > 0 && edges[j - 1].x > moving.x) {
            edges[j] = edges[j - 1];
            --j;
        }
        edges[j] = moving;
        size_t moved = i - j;
        if (moved > 0)
            ++m_activeVersion;
        if (moved >= budget) {
            std::stable_sort(m_active.begin(), m_active.end(), activeEdgeBefore);
            return;
        }
        budget -= moved;
    }
}

uint8_t& CRaster::countOf(const RColor* fill)
{
    if (fill->slot < m_counts.size())
        return m_counts[fill->slot];
    // A fill this pass never took (a stale clip link) is outside everywhere.
    m_noCount = 0;
    return m_noCount;
}

namespace {

// The stack is short: it is kept in order by moving entries one at a time, rather than by
// library calls that copy through memmove. A fill goes after every fill whose key is not
// greater, as an upper bound places it.
void enterStack(std::vector<RColor*>& stack, RColor* fill)
{
    const uint32_t key = fill->orderKey;
    stack.push_back(fill);
    RColor** entries = stack.data();
    size_t at = stack.size() - 1;
    for (; at > 0 && key < entries[at - 1]->orderKey; --at)
        entries[at] = entries[at - 1];
    entries[at] = fill;
}

// Takes the fill's first entry out of the stack, if it has one.
bool leaveStack(std::vector<RColor*>& stack, RColor* fill)
{
    RColor** entries = stack.data();
    size_t size = stack.size();
    size_t at = 0;
    while (at < size && entries[at] != fill)
        ++at;
    if (at == size)
        return false;
    for (; at + 1 < size; ++at)
        entries[at] = entries[at + 1];
    stack.pop_back();
    return true;
}

} // namespace

void CRaster::changeCount(RColor* fill, int delta)
{
    if (!fill)
        return;
    uint8_t& count = countOf(fill);
    uint8_t before = count;
    uint8_t after = static_cast<uint8_t>(before + delta);
    count = after;
    // Through kept stacks the stack moves to the kept one that m_stack would become.
    const bool states = m_crossingStates;
    if (states)
        noteClipCount(fill, before, after);
    if (fill->clipTarget) {
        // A mask member: only the mask's own count matters, and members are never drawn.
        if ((before == 0) == (after == 0))
            return;
        uint8_t& inside = countOf(fill->clipTarget);
        uint8_t insideBefore = inside;
        if (before == 0) {
            m_touchedFills.push_back(fill);
            if (inside++ == 0)
                m_touchedFills.push_back(fill->clipTarget);
        } else {
            --inside;
        }
        if (states)
            noteClipCount(fill->clipTarget, insideBefore, inside);
        return;
    }
    if (before == 0 && after != 0) {
        m_touchedFills.push_back(fill);
        if (states)
            m_state = stateAfter(m_state, StateStepKind::kEnter, reinterpret_cast<uintptr_t>(fill), fill);
        else
            enterStack(m_stack, fill);
    } else if (before != 0 && after == 0) {
        if (states)
            m_state = stateAfter(m_state, StateStepKind::kLeave, reinterpret_cast<uintptr_t>(fill), fill);
        else
            leaveStack(m_stack, fill);
    }
}

namespace {

// Crossing an edge changes the count of its fill1 (side 0), and of its fill2 (side 1) on a
// two-fill edge, as its fill rule says: count(side) reads a count, change(side, delta)
// changes one.
template <typename Count, typename Change>
void crossUnderRule(const RActiveEdge& edge, Count count, Change change)
{
    switch (edge.fillRule) {
    case kTwoFill:
        change(0, edge.fill1 && count(0) ? -1 : 1);
        if (edge.fill2)
            change(1, count(1) ? -1 : 1);
        break;
    case kEvenOdd:
        change(0, count(0) ? -1 : 1);
        break;
    default:
        change(0, edge.direction);
        break;
    }
}

} // namespace

void CRaster::crossEdge(const RActiveEdge& edge)
{
    crossUnderRule(
        edge, [&](int side) { return countOf(side ? edge.fill2 : edge.fill1); },
        [&](int side, int delta) { changeCount(side ? edge.fill2 : edge.fill1, delta); });
}

void CRaster::changePlainCount(uint32_t slot, RColor* fill, int delta)
{
    uint8_t& count = m_counts[slot];
    uint8_t before = count;
    uint8_t after = static_cast<uint8_t>(before + delta);
    count = after;
    m_countsAboveOne += int32_t(after > 1) - int32_t(before > 1);
    if (before == 0 && after != 0) {
        m_touchedSlots.push_back(slot);
        // A stack that many fills enter (what lies between shapes) keeps too few steps for
        // them all: each fill remembers the last stack it entered from.
        SlotStep& entered = m_enterSteps[slot];
        if (entered.from != m_state) {
            entered.from = m_state;
            entered.to = stateAfter(m_state, StateStepKind::kEnter, reinterpret_cast<uintptr_t>(fill), fill);
        }
        m_state = entered.to;
    } else if (before != 0 && after == 0) {
        m_state = stateAfter(m_state, StateStepKind::kLeave, reinterpret_cast<uintptr_t>(fill), fill);
    }
}

void CRaster::crossEdgeBetweenStates(const RActiveEdge& edge)
{
    if (edge.plainCounts) {
        // The counts by the slots the edge keeps, without reading the fills.
        crossUnderRule(
            edge, [&](int side) { return m_counts[side ? edge.slot2 : edge.slot1]; },
            [&](int side, int delta) {
                changePlainCount(side ? edge.slot2 : edge.slot1, side ? edge.fill2 : edge.fill1, delta);
            });
        return;
    }
    m_crossingStates = true;
    crossEdge(edge);
    m_crossingStates = false;
}

void CRaster::noteClipCount(const RColor* fill, uint8_t before, uint8_t after)
{
    if ((before == 0) == (after == 0) || fill->slot >= m_clipSlots.size() || !m_clipSlots[fill->slot])
        return;
    m_state = stateAfter(m_state, after ? StateStepKind::kClipInside : StateStepKind::kClipOutside, fill->slot, nullptr);
}

namespace {

// Spreads the bits of a value over a 64-bit key.
uint64_t mixBits(uint64_t v)
{
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

uint64_t memberKey(const RColor* fill)
{
    return mixBits(reinterpret_cast<uintptr_t>(fill));
}

uint64_t clipKey(uint32_t slot)
{
    return mixBits(uint64_t(slot) | uint64_t(1) << 63);
}

} // namespace

void CRaster::clearStates(StateTableSize tableSize)
{
    static_assert(sizeof(StackState) == 64);
    m_states.clear();
    m_stateMembers.clear();
    m_stateFills.clear();
    m_stateClips.clear();
    m_gapFills.clear();
    // Dropped for too many kept stacks, the rows after keep as many again: the table keeps
    // its size rather than growing through every size once more.
    m_stateTable.assign(tableSize == StateTableSize::Kept ? std::max<size_t>(m_stateTable.size(), 256) : 256, 0);
    m_gapStacksVersion = ~uint64_t(0);
    m_gapsKept = false;
    m_enterSteps.assign(m_slotCount, SlotStep { UINT32_MAX, 0 });
    // Stack 0 is the empty one every sub-row starts with.
    internState(0, nullptr, 0, nullptr, 0);
}

uint32_t CRaster::internState(
    uint64_t key, RColor* const* fills, uint32_t depth, const uint32_t* clips, uint32_t clipCount)
{
    if ((m_states.size() + 1) * 2 > m_stateTable.size()) {
        // Grown by placing every entry again: an entry carries its key's hash, so the kept
        // stacks are not read.
        std::vector<uint64_t> old(m_stateTable.size() * 2, 0);
        old.swap(m_stateTable);
        size_t mask = m_stateTable.size() - 1;
        for (uint64_t entry : old) {
            if (!entry)
                continue;
            size_t at = (entry >> 32) & mask;
            while (m_stateTable[at])
                at = (at + 1) & mask;
            m_stateTable[at] = entry;
        }
    }
    // An entry: the low 32 bits of the key's hash over the index + 1 (0 free). Entries of
    // other hashes are passed over without reading their stacks' members.
    const uint64_t hash = mixBits(key) & 0xFFFFFFFFu;
    size_t mask = m_stateTable.size() - 1;
    size_t at = hash & mask;
    for (; m_stateTable[at]; at = (at + 1) & mask) {
        const uint64_t entry = m_stateTable[at];
        if ((entry >> 32) != hash)
            continue;
        const uint32_t found = static_cast<uint32_t>(entry) - 1;
        const StateMembers& known = m_stateMembers[found];
        if (known.key == key && known.depth == depth && known.clipCount == clipCount
            && std::equal(fills, fills + depth, m_stateFills.begin() + known.fillsFirst)
            && std::equal(clips, clips + clipCount, m_stateClips.begin() + known.clipsFirst))
            return found;
    }
    uint32_t index = static_cast<uint32_t>(m_states.size());
    m_stateTable[at] = hash << 32 | (index + 1);
    StackState& state = m_states.emplace_back();
    state.stepCodes[0] = state.stepCodes[1] = ~uint64_t(0);
    state.stepTargets[0] = state.stepTargets[1] = 0;
    StateMembers& members = m_stateMembers.emplace_back();
    members.key = key;
    members.fillsFirst = static_cast<uint32_t>(m_stateFills.size());
    members.depth = depth;
    members.clipsFirst = static_cast<uint32_t>(m_stateClips.size());
    members.clipCount = clipCount;
    m_stateFills.insert(m_stateFills.end(), fills, fills + depth);
    m_stateClips.insert(m_stateClips.end(), clips, clips + clipCount);
    // What it shows: the counts are those of the stack now, and the only counts that decide
    // whether a member shows are those of the clips it notes.
    GapStack& gap = state.gap;
    gap.first = static_cast<uint32_t>(m_gapFills.size());
    gap.uniform = true;
    gap.blends = false;
    gap.depth = 0;
    if (depth > 0) {
        RColor* shown[256];
        gap.depth = shownFills(m_stateFills.data() + members.fillsFirst, depth, shown, gap.uniform, gap.blends);
        m_gapFills.insert(m_gapFills.end(), shown, shown + gap.depth);
    }
    gap.colourRow = m_rowStamp - 1;
    gap.colour = {};
    // Solid colours give the same colour on every row: worked out once.
    gap.solid = gap.depth > 0 && gap.uniform && !gap.blends
        && std::all_of(m_gapFills.begin() + gap.first, m_gapFills.end(),
            [](const RColor* fill) { return fill->kind == RColor::kSolid; });
    if (gap.solid)
        gap.colour = stackRowColour(m_gapFills.data() + gap.first, gap.depth);
    gap.cache = nullptr;
    gap.cacheAssignment = 0;
    return index;
}

uint32_t CRaster::stateAfterStep(uint32_t from, StateStepKind kind, uint64_t what, RColor* fill)
{
    // A step the stack does not keep: the members its m_stack would hold after it, found
    // among the kept stacks or made one.
    const StateMembers& source = m_stateMembers[from];
    // The table slot of the stack it most likely leads to is fetched while its members are
    // gathered: slots are read at random, and the table seldom stays in the nearest cache.
    if (kind == StateStepKind::kEnter || kind == StateStepKind::kLeave) {
        const uint64_t likely = kind == StateStepKind::kEnter ? source.key + memberKey(fill) : source.key - memberKey(fill);
        __builtin_prefetch(&m_stateTable[mixBits(likely) & 0xFFFFFFFFu & (m_stateTable.size() - 1)]);
    }
    m_scratchFills.assign(m_stateFills.begin() + source.fillsFirst, m_stateFills.begin() + source.fillsFirst + source.depth);
    m_scratchClips.assign(m_stateClips.begin() + source.clipsFirst, m_stateClips.begin() + source.clipsFirst + source.clipCount);
    uint64_t key = source.key;
    switch (kind) {
    case StateStepKind::kEnter:
        enterStack(m_scratchFills, fill);
        key += memberKey(fill);
        break;
    case StateStepKind::kLeave:
        if (leaveStack(m_scratchFills, fill))
            key -= memberKey(fill);
        break;
    case StateStepKind::kClipInside:
    case StateStepKind::kClipOutside: {
        uint32_t slot = static_cast<uint32_t>(what);
        auto place = std::lower_bound(m_scratchClips.begin(), m_scratchClips.end(), slot);
        bool noted = place != m_scratchClips.end() && *place == slot;
        if (kind == StateStepKind::kClipInside && !noted) {
            m_scratchClips.insert(place, slot);
            key += clipKey(slot);
        } else if (kind == StateStepKind::kClipOutside && noted) {
            m_scratchClips.erase(place);
            key -= clipKey(slot);
        }
        break;
    }
    }
    uint32_t to = internState(key, m_scratchFills.data(), static_cast<uint32_t>(m_scratchFills.size()),
        m_scratchClips.data(), static_cast<uint32_t>(m_scratchClips.size()));
    // The step becomes the stack's latest kept one.
    StackState& state = m_states[from];
    state.stepCodes[1] = state.stepCodes[0];
    state.stepTargets[1] = state.stepTargets[0];
    state.stepCodes[0] = what << 2 | static_cast<uint64_t>(kind);
    state.stepTargets[0] = to;
    return to;
}

bool CRaster::isFillVisible(const RColor* fill)
{
    if (fill->kind == RColor::kClip)
        return false;
    for (const RColor* clip = fill->clipLink; clip && clip != kClipChainEnd; clip = clip->clipLink) {
        if (countOf(clip) == 0)
            return false;
    }
    return true;
}

void CRaster::scanSubRow(int32_t row)
{
    (void)row;
    if (m_subRowReplay && m_statesUsable) {
        if (m_gapStacksVersion == m_activeVersion)
            replaySubRow();
        else
            scanSubRowThroughStates();
        return;
    }
    m_stack.clear();
    int32_t previous = m_clip.xmin;
    for (const RActiveEdge& edge : m_active) {
        int32_t x = std::clamp(edge.x, m_clip.xmin, m_clip.xmax);
        if (x > previous && !m_stack.empty())
            recordSpan(previous, x);
        previous = std::max(previous, x);
        crossEdge(edge);
    }
    if (previous < m_clip.xmax && !m_stack.empty())
        recordSpan(previous, m_clip.xmax);
    // Unbalanced input can leave fills inside at the row's end; they start the next
    // sub-row outside again.
    for (RColor* fill : m_touchedFills)
        countOf(fill) = 0;
    m_touchedFills.clear();
    m_stack.clear();
}

void CRaster::scanSubRowThroughStates()
{
    // The stack between two edges depends only on the edges crossed before it (every fill
    // starts the sub-row outside), and the stacks a row meets recur from sub-row to sub-row:
    // each is kept once with what it shows and its colours on the row, and every edge steps
    // from one kept stack to the next. The next sub-rows with the same edges in the same
    // order replay the gaps' stacks; those whose edges changed here and there keep the last
    // sub-row's stacks where the list did not change.
    // Kept stacks no longer met pile up as the rows go down: past a few thousand beyond what
    // one sub-row can make, they are dropped and the rows after make theirs again.
    if (m_states.size() > kMaxStates + 4 * m_active.size())
        clearStates(StateTableSize::Kept);
    if (!m_gapsKept || !crossChangedGaps())
        crossAllGaps();
    m_gapStacksVersion = m_activeVersion;
    replaySubRow();
}

void CRaster::clearTouchedCounts()
{
    for (RColor* fill : m_touchedFills)
        countOf(fill) = 0;
    m_touchedFills.clear();
    for (uint32_t slot : m_touchedSlots)
        m_counts[slot] = 0;
    m_touchedSlots.clear();
}

void CRaster::setExactCounts(uint32_t state)
{
    const StateMembers& members = m_stateMembers[state];
    for (uint32_t k = 0; k < members.depth; ++k) {
        uint32_t slot = m_stateFills[members.fillsFirst + k]->slot;
        m_counts[slot] = 1;
        m_touchedSlots.push_back(slot);
    }
    m_countsAboveOne = 0;
    m_state = state;
}

void CRaster::crossAllGaps()
{
    const size_t count = m_active.size();
    RActiveEdge* edges = m_active.data();
    bool plain = true;
    m_state = 0;
    m_countsAboveOne = 0;
    for (size_t i = 0; i < count; ++i) {
        RActiveEdge& edge = edges[i];
        plain = plain && edge.plainCounts;
        edge.gapState = m_state | (plain && m_countsAboveOne == 0 ? 0 : RActiveEdge::kInexactGap);
        edge.previous = i ? edges[i - 1].id : 0;
        crossEdgeBetweenStates(edge);
    }
    m_lastGapState = m_state | (plain && m_countsAboveOne == 0 ? 0 : RActiveEdge::kInexactGap);
    m_lastEdge = count ? edges[count - 1].id : 0;
    clearTouchedCounts();
    m_state = 0;
    m_gapsKept = plain;
}

bool CRaster::crossChangedGaps()
{
    // Each edge keeps the stack of the gap before it in the last sub-row and the edge that
    // came before it there. Walking the list, a gap is synced while it has the counts of that
    // gap of the last sub-row (its edge's stack is then its own), and the gap after its edge
    // is synced too when the next edge followed this one in the last sub-row (or both lists
    // end with it). Where that fails, the counts are set to those of the last synced gap whose
    // counts were exact (one for each member of its stack; a run of synced gaps starts with
    // one) and the edges are crossed from there; a gap reached with exact counts whose edge was
    // in the last sub-row with that same stack before it has the counts it had then, and the
    // walk is synced again from there.
    const size_t count = m_active.size();
    RActiveEdge* edges = m_active.data();
    if (count == 0) {
        m_lastGapState = 0;
        m_lastEdge = 0;
        return true;
    }
    const uint32_t lastEdge = m_lastEdge;
    m_lastEdge = edges[count - 1].id;
    size_t gap = 0;
    bool synced = edges[0].previous == 0;
    m_state = 0;
    m_countsAboveOne = 0;
    bool plain = true;
    while (true) {
        if (synced) {
            size_t next = gap + 1;
            while (next < count && edges[next].previous == edges[next - 1].id)
                ++next;
            if (next == count && lastEdge == edges[count - 1].id)
                break;
            size_t restart = next - 1;
            while (edges[restart].gapState & RActiveEdge::kInexactGap)
                --restart;
            setExactCounts(edges[restart].gapState);
            for (size_t k = restart; k < next; ++k)
                crossEdgeBetweenStates(edges[k]);
            gap = next;
            synced = false;
        }
        const bool exact = m_countsAboveOne == 0;
        const uint32_t stored = m_state | (exact ? 0 : RActiveEdge::kInexactGap);
        if (gap == count) {
            m_lastGapState = stored;
            break;
        }
        RActiveEdge& edge = edges[gap];
        const uint32_t previous = gap ? edges[gap - 1].id : 0;
        if (exact && edge.previous != RActiveEdge::kNewEdge && edge.gapState == m_state) {
            edge.previous = previous;
            clearTouchedCounts();
            synced = true;
            continue;
        }
        if (!edge.plainCounts) {
            plain = false;
            break;
        }
        edge.gapState = stored;
        edge.previous = previous;
        crossEdgeBetweenStates(edge);
        ++gap;
    }
    clearTouchedCounts();
    m_state = 0;
    return plain;
}

void CRaster::paintGap(int32_t x1, int32_t x2, GapStack& gap)
{
    StackColourCache* cache = gap.cache;
    if (cache && cache->assignment == gap.cacheAssignment) {
        m_lastCache = cache;
        prepareStackCache(*cache);
    } else {
        cache = &stackCache(m_gapFills.data() + gap.first, gap.depth);
        gap.cache = cache;
        gap.cacheAssignment = cache->assignment;
    }
    stackColoursOfRow(*cache, (x1 >> m_shift) - m_sumFirst, ((x2 - 1) >> m_shift) - m_sumFirst);
    addCoverage(*cache, x1, x2);
}

namespace {

// A span pixel's four lanes as one word, for comparing colours.
uint64_t pixelBits(const SpanPixel& pixel)
{
    uint64_t bits;
    std::memcpy(&bits, &pixel, sizeof bits);
    return bits;
}

} // namespace

namespace {

// Adds a sub-row's changes of colour into the row's sums and differences, what the raster
// reads for them taken once.
struct ColourSteps {
    uint32_t* sums;
    uint32_t* steps;
    uint64_t* touched;
    int32_t shift, factor, sumFirst;
    uint32_t weight;

    // Marks the pixel touched when changed is 1 (0 leaves the marks as they were).
    void mark(int32_t index, uint64_t changed = 1) const
    {
        touched[static_cast<size_t>(index) >> 6] |= changed << (index & 63);
    }

    // From sub-pixel x on the sub-row's colour changes by step: the cells of x's pixel from x
    // on take it, and every pixel after it. The row's differences take the whole pixel's
    // change from x's pixel on, and the cells of that pixel before x give theirs back in its
    // sum (wrapping arithmetic: every pixel's total is the sum of the colours of its cells).
    // changed: 1, or 0 for a step of nothing, which leaves every word and mark as it was (so
    // that a caller need not branch on whether the colour changed).
    [[gnu::always_inline]] void add(int32_t x, Lanes step, uint64_t changed = 1) const
    {
        const int32_t index = (x >> shift) - sumFirst;
        const int32_t within = x & (factor - 1);
        mark(index, changed);
        uint32_t* at = steps + static_cast<size_t>(index) * 4;
        Lanes whole = step << shift;
        if (weight != 1)
            whole *= weight;
        storeLanes(at, loadLanes(at) + whole);
        // Without a branch on whether x cuts its pixel: that is as good as random from edge to
        // edge, and a cell count of 0 leaves the sum as it was.
        uint32_t* sum = sums + static_cast<size_t>(index) * 4;
        storeLanes(sum, loadLanes(sum) - step * (static_cast<uint32_t>(within) * weight));
    }
};

} // namespace

[[gnu::always_inline]] inline void CRaster::replayGaps()
{
    // Gaps of stacks whose colours do not vary along the row are painted as the changes of
    // colour from one gap to the next; the others through their colour caches.
    const ColourSteps steps { m_sums.data(), m_solidSteps.data(), m_touched.data(), m_shift, m_factor, m_sumFirst,
        static_cast<uint32_t>(m_subRowWeight) };
    const RActiveEdge* edges = m_active.data();
    const size_t count = m_active.size();
    StackState* states = m_states.data();
    const int32_t xmin = m_clip.xmin, xmax = m_clip.xmax;
    int32_t previous = xmin;
    // The colour (summed form) of the last gap painted, as lanes and as one word; clear where
    // the stack shows nothing or its colours vary.
    Lanes current {};
    uint64_t currentBits = 0;
    // Where the gaps that show something begin and end: the row's pixels from the first to the
    // last are resolved (written when the raster does not composite), clear ones too.
    int32_t shownFirst = INT32_MAX, shownEnd = INT32_MIN;
    // The gaps before each edge, then the one after the last, in one loop.
    for (size_t i = 0; i <= count; ++i) {
        // Clamped in registers (std::clamp works through references to the bounds).
        int32_t x = xmax;
        if (i < count) {
            x = edges[i].x < xmin ? xmin : edges[i].x;
            x = x > xmax ? xmax : x;
        }
        if (x <= previous)
            continue;
        GapStack& gap = states[(i < count ? edges[i].gapState : m_lastGapState) & ~RActiveEdge::kInexactGap].gap;
        SpanPixel colour {};
        if (gap.depth > 0) {
            shownFirst = std::min(shownFirst, previous);
            shownEnd = x;
            if (gap.solid)
                colour = gap.colour;
            else if (gap.uniform && !gap.blends)
                colour = uniformColour(gap);
            else
                paintGap(previous, x, gap);
        }
        // Whether the colour changed from the gap before is as good as random from edge to
        // edge (shapes that touch, a stroke over its fill): the step is added either way, of
        // nothing when it did not change.
        const uint64_t bits = pixelBits(colour);
        const Lanes lanes = widenLanes(colour);
        steps.add(previous, lanes - current, bits != currentBits);
        current = lanes;
        currentBits = bits;
        previous = x;
    }
    if (currentBits != 0)
        steps.add(xmax, Lanes {} - current);
    if (shownFirst < shownEnd) {
        m_dirtyMin = std::min(m_dirtyMin, (shownFirst >> m_shift) - m_sumFirst);
        m_dirtyMax = std::max(m_dirtyMax, ((shownEnd - 1) >> m_shift) - m_sumFirst + 1);
    }
}

void CRaster::replaySubRow()
{
    // With 256-bit vectors the steps' lane products are single multiplies rather than the
    // pairs of 64-bit ones the baseline builds them from; the words are the same.
    if (m_wideReplay && hasWideVectors())
        replayGapsWide();
    else
        replayGaps();
}

#if defined(__x86_64__)
__attribute__((target("avx2")))
#endif
void CRaster::replayGapsWide()
{
    replayGaps();
}

const SpanPixel& CRaster::uniformColour(GapStack& gap)
{
    if (!gap.solid && gap.colourRow != m_rowStamp) {
        gap.colour = stackRowColour(m_gapFills.data() + gap.first, gap.depth);
        gap.colourRow = m_rowStamp;
    }
    return gap.colour;
}

SpanPixel CRaster::stackRowColour(RColor* const* shown, int depth)
{
    // The colours the stack's spans give, one per row.
    SpanPixel colour = rowColourOf(shown[depth - 1]);
    for (int i = depth - 2; i >= 0; --i)
        colour = sourceOver(rowColourOf(shown[i]), colour);
    return sumColour(colour);
}

void CRaster::recordSpan(int32_t x1, int32_t x2)
{
    RColor* shown[256];
    bool uniform = true;
    bool blends = false;
    int depth = shownFills(m_stack.data(), m_stack.size(), shown, uniform, blends);
    if (depth == 0)
        return;
    paintShown(x1, x2, shown, depth, uniform, blends);
}

int CRaster::shownFills(RColor* const* stack, size_t n, RColor** shown, bool& uniform, bool& blends)
{
    int depth = 0;
    uniform = true;
    blends = false;
    for (size_t i = n; i-- > 0;) {
        RColor* fill = stack[i];
        if (!isFillVisible(fill))
            continue;
        if (depth == m_stackLimit)
            --depth;
        shown[depth++] = fill;
        uniform = uniform && fill->isConstantAlongRows();
        blends = blends || fill->blend > kBlendLayer || fill->kind == RColor::kErase;
        if (fill->isOpaque())
            break;
    }
    return depth;
}

void CRaster::paintShown(int32_t x1, int32_t x2, RColor* const* shown, int depth, bool uniform, bool blends)
{
    if (uniform && !blends) {
        addSolidRun(x1, x2, stackRowColour(shown, depth));
        return;
    }
    StackColourCache& cache = stackCache(shown, depth);
    stackColoursOfRow(cache, (x1 >> m_shift) - m_sumFirst, ((x2 - 1) >> m_shift) - m_sumFirst);
    addCoverage(cache, x1, x2);
}

SpanPixel CRaster::rowColourOf(RColor* fill)
{
    if (fill->kind == RColor::kSolid)
        return fill->colour;
    if (m_rowColoursStamp != m_rowStamp) {
        m_rowColoursStamp = m_rowStamp;
        m_rowColours.clear();
    }
    for (const RowColour& known : m_rowColours) {
        if (known.fill == fill)
            return known.colour;
    }
    SpanPixel colour;
    fill->produceSpan(m_sumFirst, m_sumFirst + 1, m_deviceRow, &colour);
    m_rowColours.push_back({ fill, colour });
    return colour;
}

void CRaster::addSolidRun(int32_t x1, int32_t x2, const SpanPixel& colour)
{
    int32_t first = x1 >> m_shift;
    int32_t last = (x2 - 1) >> m_shift;
    int32_t f = first - m_sumFirst;
    int32_t l = last - m_sumFirst;
    m_dirtyMin = std::min(m_dirtyMin, f);
    m_dirtyMax = std::max(m_dirtyMax, l + 1);
    const uint32_t weight = static_cast<uint32_t>(m_subRowWeight);
    const Lanes lanes = widenLanes(colour);
    auto add = [&](int32_t index, uint32_t cells) {
        markTouched(index);
        uint32_t* sum = &m_sums[static_cast<size_t>(index) * 4];
        storeLanes(sum, loadLanes(sum) + lanes * (cells * weight));
    };
    if (f == l) {
        add(f, static_cast<uint32_t>(x2 - x1));
        return;
    }
    int32_t mask = m_factor - 1;
    int32_t from = f;
    int32_t to = l + 1;
    if (x1 & mask) {
        add(f, static_cast<uint32_t>(((first + 1) << m_shift) - x1));
        from = f + 1;
    }
    if (x2 & mask) {
        add(l, static_cast<uint32_t>(x2 - (last << m_shift)));
        to = l;
    }
    // Whole pixels: every cell of the sub-row covered. The run is kept as differences along
    // the row (two writes whatever its length); resolveRow sums them into the pixels.
    if (from >= to)
        return;
    const Lanes whole = lanes * (static_cast<uint32_t>(m_factor) * weight);
    markTouched(from);
    markTouched(to);
    uint32_t* enter = &m_solidSteps[static_cast<size_t>(from) * 4];
    uint32_t* leave = &m_solidSteps[static_cast<size_t>(to) * 4];
    storeLanes(enter, loadLanes(enter) + whole);
    storeLanes(leave, loadLanes(leave) - whole);
}

CRaster::StackColourCache& CRaster::stackCache(RColor* const* stack, int depth)
{
    StackColourCache* cache = nullptr;
    auto same = [&](const StackColourCache& entry) {
        if (entry.depth != depth)
            return false;
        for (int i = 0; i < depth; ++i) {
            if (entry.fills[i] != stack[i])
                return false;
        }
        return true;
    };
    if (m_lastCache && same(*m_lastCache)) {
        cache = m_lastCache;
    } else {
        StackColourCache* oldest = nullptr;
        for (auto& entry : m_stackCaches) {
            if (same(*entry)) {
                cache = entry.get();
                break;
            }
            if (!oldest || entry->lastUse < oldest->lastUse)
                oldest = entry.get();
        }
        if (!cache) {
            if (m_stackCaches.size() < kStackCaches) {
                m_stackCaches.push_back(std::make_unique<StackColourCache>());
                cache = m_stackCaches.back().get();
            } else {
                cache = oldest;
                flushCoverage(*cache);
            }
            std::copy(stack, stack + depth, cache->fills);
            cache->depth = depth;
            ++cache->assignment;
            // Fills taken afresh: nothing computed before is theirs.
            cache->pass = m_passStamp - 1;
        }
        m_lastCache = cache;
    }
    return prepareStackCache(*cache);
}

CRaster::StackColourCache& CRaster::prepareStackCache(StackColourCache& kept)
{
    StackColourCache* cache = &kept;
    cache->lastUse = ++m_cacheUses;
    size_t width = m_sums.size() / 4;
    if (cache->coverage.size() != width + 1) {
        cache->coverage.assign(width + 1, 0);
        cache->colours.assign(width, SpanPixel {});
        cache->stamps.assign(width, 0);
    }
    bool newPass = cache->pass != m_passStamp;
    if (newPass) {
        // The fills are built for this pass: whether their colours vary down the device is
        // asked again.
        cache->pass = m_passStamp;
        cache->sameEveryRow = std::all_of(cache->fills, cache->fills + cache->depth, [](const RColor* fill) {
            return fill->isConstantDownColumns() && fill->blend <= kBlendLayer && fill->kind != RColor::kGlyphOver;
        });
    }
    if (newPass || (cache->row != m_rowStamp && !cache->sameEveryRow)) {
        // A new device row: none of the colours computed before are this row's, unless every
        // row of this pass takes the same ones.
        cache->row = m_rowStamp;
        if (++m_generations == 0) {
            // The stamps wrapped: no pixel of any cache may look current.
            for (auto& entry : m_stackCaches)
                std::fill(entry->stamps.begin(), entry->stamps.end(), 0);
            m_generations = 1;
        }
        cache->generation = m_generations;
        cache->validFirst = cache->validEnd = 0;
        cache->stampFirst = INT32_MAX;
        cache->stampEnd = INT32_MIN;
    }
    return *cache;
}

void CRaster::stackColoursOfRow(StackColourCache& cache, int32_t first, int32_t last)
{
    if (first >= cache.validFirst && last < cache.validEnd)
        return;
    uint32_t generation = cache.generation;
    uint32_t* stamps = cache.stamps.data();
    SpanPixel* colours = cache.colours.data();
    bool hasValid = cache.validFirst < cache.validEnd;
    auto isStamped = [&](int32_t p) { return p >= cache.stampFirst && p < cache.stampEnd && stamps[p] == generation; };
    for (int32_t p = first; p <= last;) {
        if (p >= cache.validFirst && p < cache.validEnd) {
            p = cache.validEnd;
            continue;
        }
        if (isStamped(p)) {
            ++p;
            continue;
        }
        // A chunk up to the next pixel computed before.
        int32_t limit = std::min(last + 1, p + kSpanChunk);
        if (hasValid && p < cache.validFirst)
            limit = std::min(limit, cache.validFirst);
        int32_t end = p + 1;
        if (cache.stampFirst < limit && cache.stampEnd > end) {
            while (end < limit && !isStamped(end))
                ++end;
        } else {
            end = limit;
        }
        stackColours(cache.fills, cache.depth, p + m_sumFirst, end + m_sumFirst, colours + p);
        if (m_linearRow) {
            for (int32_t x = p; x < end; ++x)
                colours[x] = sumColour(colours[x]);
        }
        p = end;
    }
    // Pixels known computed: the run asked for, joined to the known run when they touch;
    // otherwise whichever is left out of the known run is stamped.
    auto stamp = [&](int32_t from, int32_t to) {
        std::fill(stamps + from, stamps + to, generation);
        cache.stampFirst = std::min(cache.stampFirst, from);
        cache.stampEnd = std::max(cache.stampEnd, to);
    };
    if (first <= cache.validEnd && last + 1 >= cache.validFirst && hasValid) {
        cache.validFirst = std::min(cache.validFirst, first);
        cache.validEnd = std::max(cache.validEnd, last + 1);
    } else if (last + 1 - first > cache.validEnd - cache.validFirst) {
        if (hasValid)
            stamp(cache.validFirst, cache.validEnd);
        cache.validFirst = first;
        cache.validEnd = last + 1;
    } else {
        stamp(first, last + 1);
    }
}

void CRaster::addCoverage(StackColourCache& cache, int32_t x1, int32_t x2)
{
    // Coverage is kept as differences along the row: a run of whole pixels costs two
    // writes, and flushCoverage sums them once per device row.
    int32_t first = x1 >> m_shift;
    int32_t last = (x2 - 1) >> m_shift;
    int32_t f = first - m_sumFirst;
    int32_t l = last - m_sumFirst;
    int32_t* d = cache.coverage.data();
    cache.coverFirst = std::min(cache.coverFirst, f);
    cache.coverEnd = std::max(cache.coverEnd, l + 1);
    const int32_t weight = m_subRowWeight;
    if (f == l) {
        d[f] += (x2 - x1) * weight;
        d[f + 1] -= (x2 - x1) * weight;
        return;
    }
    int32_t from = f;
    int32_t to = l + 1;
    int32_t mask = m_factor - 1;
    if (x1 & mask) {
        int32_t cells = (((first + 1) << m_shift) - x1) * weight;
        d[f] += cells;
        d[f + 1] -= cells;
        from = f + 1;
    }
    if (x2 & mask) {
        int32_t cells = (x2 - (last << m_shift)) * weight;
        d[l] += cells;
        d[l + 1] -= cells;
        to = l;
    }
    // Whole pixels: every cell of the sub-row covered.
    if (from < to) {
        d[from] += m_factor * weight;
        d[to] -= m_factor * weight;
    }
}

namespace {

// The first index from index on whose value is not zero, or end when none is before it:
// sixteen values a step while they are all zero.
int32_t nextNonZero(const int32_t* values, int32_t index, int32_t end)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; index + 16 <= end; index += 16) {
        const __m128i* at = reinterpret_cast<const __m128i*>(values + index);
        __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
            _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) != 0xFFFF)
            break;
    }
#endif
    while (index < end && values[index] == 0)
        ++index;
    return index;
}

} // namespace

void CRaster::flushCoverage(StackColourCache& cache)
{
    if (cache.coverFirst >= cache.coverEnd)
        return;
    int32_t* d = cache.coverage.data();
    const SpanPixel* colours = cache.colours.data();
    // Every cell of a pixel covered: its total is the colour times the cell count.
    const int32_t whole = m_wholePixelWrites && resolvesInto32() ? m_factor * m_factor : -1;
    int32_t cells = 0;
    for (int32_t i = cache.coverFirst; i < cache.coverEnd; ++i) {
        cells += d[i];
        d[i] = 0;
        if (cells == 0)
            continue;
        if (cells == whole) {
            // The pixels after it stay whole until the coverage changes.
            int32_t end = nextNonZero(d, i + 1, cache.coverEnd);
            writeWholePixels(colours, i, end);
            i = end - 1;
            continue;
        }
        markTouched(i);
        // The four lanes at once: the colour's lanes widened, times the cells, added.
        uint32_t* sum = &m_sums[static_cast<size_t>(i) * 4];
        storeLanes(sum, loadLanes(sum) + widenLanes(colours[i]) * static_cast<uint32_t>(cells));
    }
    d[cache.coverEnd] = 0;
    m_dirtyMin = std::min(m_dirtyMin, cache.coverFirst);
    m_dirtyMax = std::max(m_dirtyMax, cache.coverEnd);
    cache.coverFirst = INT32_MAX;
    cache.coverEnd = INT32_MIN;
}

void CRaster::stackColours(RColor* const* stack, int depth, int32_t x1, int32_t x2, SpanPixel* out)
{
    int n = x2 - x1;
    RColor* bottom = stack[depth - 1];
    bool readsTarget = false;
    for (int i = 0; i < depth; ++i)
        readsTarget = readsTarget || stack[i]->blend > kBlendLayer || stack[i]->kind == RColor::kGlyphOver;
    // An opaque bottom fill other than a solid colour produces every pixel of the span over
    // whatever the buffer holds, so the buffer need not start clear.
    bool bottomCovers = bottom->isOpaque() && bottom->kind != RColor::kSolid;
    int i = depth - 1;
    if (readsTarget && bottom->kind != RColor::kErase && m_compositeWithTarget) {
        readSpan(out, x1, x2);
    } else if (!bottomCovers && bottom->blend != kBlendOpaque && bottom->blend <= kBlendLayer
        && (bottom->kind == RColor::kBitmap || bottom->kind == RColor::kGradient
            || bottom->kind == RColor::kTriangleBitmap || bottom->kind == RColor::kShader)) {
        // Over a clear span source-over gives the fill's own pixels, each lane's low byte:
        // they are produced into the span itself.
        if (const SpanPixel* own = columnPixelsOf(bottom, x1, x2))
            std::copy(own, own + n, out);
        else
            bottom->produceSpan(x1, x2, m_deviceRow, out);
        if (!bottom->producesBytes())
            keepLowBytes(out, n);
        --i;
    } else if (!bottomCovers) {
        std::fill(out, out + n, SpanPixel {});
    }
    for (; i >= 0; --i) {
        RColor* fill = stack[i];
        if (const SpanPixel* own = columnPixelsOf(fill, x1, x2)) {
            // What buildSpan does with the pixels it would produce.
            if (fill->blend == kBlendOpaque)
                std::copy(own, own + n, out);
            else
                sourceOverSpan(own, out, n);
            continue;
        }
        fill->buildSpan(x1, x2, m_deviceRow, out);
    }
}

const SpanPixel* CRaster::columnPixelsOf(RColor* fill, int32_t x1, int32_t x2)
{
    if (fill->kind != RColor::kGradient || !(fill->flags & RColor::kConstantDownColumns) || fill->blend > kBlendLayer)
        return nullptr;
    int32_t first = x1 - m_sumFirst, end = x2 - m_sumFirst;
    size_t width = m_sums.size() / 4;
    if (first < 0 || end > static_cast<int32_t>(width) || first >= end)
        return nullptr;
    ColumnPixels* entry = nullptr;
    for (ColumnPixels& known : m_columnPixels) {
        if (known.fill == fill && known.pass == m_passStamp) {
            entry = &known;
            break;
        }
    }
    if (!entry) {
        // A new fill takes the next entry in turn.
        if (m_columnPixels.size() < kColumnPixelFills) {
            entry = &m_columnPixels.emplace_back();
        } else {
            entry = &m_columnPixels[m_columnPixelsNext];
            m_columnPixelsNext = (m_columnPixelsNext + 1) % kColumnPixelFills;
        }
        entry->fill = fill;
        entry->pass = m_passStamp;
        entry->validFirst = entry->validEnd = 0;
        if (entry->pixels.size() != width)
            entry->pixels.assign(width, SpanPixel {});
    }
    if (first >= entry->validFirst && end <= entry->validEnd)
        return entry->pixels.data() + first;
    // The run asked for is produced whole, and joined to the known run when they touch.
    fill->produceSpan(x1, x2, m_deviceRow, entry->pixels.data() + first);
    if (entry->validFirst < entry->validEnd && first <= entry->validEnd && end >= entry->validFirst) {
        entry->validFirst = std::min(entry->validFirst, first);
        entry->validEnd = std::max(entry->validEnd, end);
    } else if (end - first > entry->validEnd - entry->validFirst) {
        entry->validFirst = first;
        entry->validEnd = end;
    }
    return entry->pixels.data() + first;
}

SpanPixel CRaster::sumColour(const SpanPixel& colour) const
{
    if (!m_linearRow)
        return colour;
    const uint16_t* table = linearLight().toLinear;
    return { table[colour.blue & 0xFF], table[colour.green & 0xFF], table[colour.red & 0xFF], colour.alpha };
}

namespace {

// Lanes of bytes (each below 256) packed as one 32-bit pixel, blue in the low byte.
uint32_t packLanes(Lanes lanes)
{
#if defined(__SSE2__)
    // Two saturating packs: every lane is below 256, so neither saturates.
    __m128i words;
    std::memcpy(&words, &lanes, sizeof words);
    words = _mm_packs_epi32(words, words);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    using PackedBytes = uint8_t __attribute__((vector_size(4)));
    PackedBytes bytes = __builtin_convertvector(lanes, PackedBytes);
    uint32_t pixel;
    std::memcpy(&pixel, &bytes, sizeof pixel);
    return pixel;
#endif
}

// Fills n pixels with one value, four a store. The last few go in one store that overlaps
// the one before (or, under four, two pairs that may overlap): runs of every length come
// through, and a loop over the rest would end at a different count each time.
void fillPixels(uint32_t* out, int32_t n, uint32_t value)
{
    const Lanes four = { value, value, value, value };
    if (n >= 4) {
        for (int32_t i = 0; i + 4 < n; i += 4)
            storeLanes(out + i, four);
        storeLanes(out + n - 4, four);
        return;
    }
    if (n >= 2) {
        const uint64_t two = uint64_t(value) << 32 | value;
        std::memcpy(out, &two, sizeof two);
        std::memcpy(out + n - 2, &two, sizeof two);
        return;
    }
    if (n == 1)
        out[0] = value;
}

// Two 32-bit pixels as bytes, and as eight 16-bit lanes (blue, green, red, alpha each).
using PixelBytes = uint8_t __attribute__((vector_size(8)));
using PixelLanes = uint16_t __attribute__((vector_size(16)));

// sourceOver of one colour onto n target pixels, two at a time: target bytes are below 256,
// so 16-bit lanes hold every product and sum sourceOver forms. An opaque target's pixels are
// read with alpha 255.
void colourOverPixels(SpanPixel colour, uint32_t* out, int32_t n, bool opaqueTarget)
{
    const PixelLanes source = { colour.blue, colour.green, colour.red, colour.alpha, colour.blue, colour.green,
        colour.red, colour.alpha };
    const PixelLanes inverse = 256 - __builtin_shufflevector(source, source, 3, 3, 3, 3, 7, 7, 7, 7);
    const uint16_t alpha = opaqueTarget ? 0xFF : 0;
    const PixelLanes forced = { 0, 0, 0, alpha, 0, 0, 0, alpha };
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        PixelBytes bytes;
        std::memcpy(&bytes, out + i, sizeof bytes);
        PixelLanes destination = __builtin_convertvector(bytes, PixelLanes) | forced;
        PixelLanes result = (source + ((destination * inverse) >> 8)) & 0xFF;
        bytes = __builtin_convertvector(result, PixelBytes);
        std::memcpy(out + i, &bytes, sizeof bytes);
    }
    for (; i < n; ++i) {
        SpanPixel destination = SpanPixel::fromArgb(out[i]);
        if (opaqueTarget)
            destination.alpha = 255;
        out[i] = sourceOver(colour, destination).toArgb();
    }
}

// The first pixel index from index on whose bit is set, or end when none is before it.
int32_t nextSet(const std::vector<uint64_t>& bits, int32_t index, int32_t end)
{
    size_t word = static_cast<size_t>(index) >> 6;
    uint64_t set = bits[word] & (~uint64_t(0) << (index & 63));
    while (!set) {
        ++word;
        if (static_cast<int64_t>(word) * 64 >= end)
            return end;
        set = bits[word];
    }
    return std::min<int32_t>(end, static_cast<int32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(set))));
}

// Sets the bits of pixel indices [first, end).
void setBits(std::vector<uint64_t>& bits, int32_t first, int32_t end)
{
    size_t firstWord = static_cast<size_t>(first) >> 6;
    size_t lastWord = static_cast<size_t>(end - 1) >> 6;
    uint64_t head = ~uint64_t(0) << (first & 63);
    uint64_t tail = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (firstWord == lastWord) {
        bits[firstWord] |= head & tail;
        return;
    }
    bits[firstWord] |= head;
    for (size_t word = firstWord + 1; word < lastWord; ++word)
        bits[word] = ~uint64_t(0);
    bits[lastWord] |= tail;
}

// A translucent pixel composited over a target pixel; an opaque target's pixel is read with
// alpha 255, as the span reader gives it.
uint32_t pixelOverTarget(uint32_t pixel, uint32_t target, bool opaqueTarget)
{
    SpanPixel destination = SpanPixel::fromArgb(target);
    if (opaqueTarget)
        destination.alpha = 255;
    return sourceOver(SpanPixel::fromArgb(pixel), destination).toArgb();
}

#if defined(__x86_64__)
// Span colours from i on to end as 32-bit pixels, each lane's low byte, eight a step through
// 256-bit vectors: stored at once unless compositing and some of them are translucent, which
// write takes one by one. Gives where it stopped (fewer than eight left).
template <class Write>
__attribute__((target("avx2"))) int32_t writeWholePixelsWide(
    const SpanPixel* colours, uint32_t* out, int32_t i, int32_t end, bool composite, Write& write)
{
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 8 <= end; i += 8) {
        const __m256i* from = reinterpret_cast<const __m256i*>(colours + i);
        // The pack works within 128-bit halves: pixels 0, 1, 4, 5 | 2, 3, 6, 7, put back in order.
        __m256i pixels = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_and_si256(_mm256_loadu_si256(from), lowBytes),
                                                      _mm256_and_si256(_mm256_loadu_si256(from + 1), lowBytes)),
            0xD8);
        // Every alpha byte 255: no pixel is composited.
        if (!composite || _mm256_testc_si256(pixels, alphas)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixels);
            continue;
        }
        alignas(32) uint32_t eight[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(eight), pixels);
        for (int k = 0; k < 8; ++k)
            write(i + k, eight[k]);
    }
    return i;
}

// What writeWholePixelsWide does sixteen a step through 512-bit vectors, each lane narrowed
// to its low byte.
template <class Write>
__attribute__((target("avx512f,avx512bw"))) int32_t writeWholePixelsWidest(
    const SpanPixel* colours, uint32_t* out, int32_t i, int32_t end, bool composite, Write& write)
{
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= end; i += 16) {
        const __m512i* from = reinterpret_cast<const __m512i*>(colours + i);
        __m512i pixels = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(_mm512_loadu_si512(from))),
            _mm512_cvtepi16_epi8(_mm512_loadu_si512(from + 1)), 1);
        if (!composite || _mm512_cmpge_epu32_mask(pixels, opaque) == 0xFFFF) {
            _mm512_storeu_si512(out + i, pixels);
            continue;
        }
        alignas(64) uint32_t sixteen[16];
        _mm512_store_si512(sixteen, pixels);
        for (int k = 0; k < 16; ++k)
            write(i + k, sixteen[k]);
    }
    return i;
}
#endif

// The first pixel index from index on whose bit is clear, or end when none is before it.
int32_t nextClear(const std::vector<uint64_t>& bits, int32_t index, int32_t end)
{
    size_t word = static_cast<size_t>(index) >> 6;
    uint64_t clear = ~bits[word] & (~uint64_t(0) << (index & 63));
    while (!clear) {
        ++word;
        if (static_cast<int64_t>(word) * 64 >= end)
            return end;
        clear = ~bits[word];
    }
    return std::min<int32_t>(end, static_cast<int32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(clear))));
}

} // namespace

void CRaster::resolveRow()
{
    for (auto& cache : m_stackCaches)
        flushCoverage(*cache);
    if (m_dirtyMin >= m_dirtyMax)
        return;
    if (m_row && m_target.format != 0 && !m_linearRow)
        resolveRowInto32();
    else
        resolveRowBySpans();
    // The last run's leaving step lies just past the dirty pixels.
    uint32_t* past = &m_solidSteps[static_cast<size_t>(m_dirtyMax) * 4];
    past[0] = past[1] = past[2] = past[3] = 0;
    size_t lastWord = static_cast<size_t>(m_dirtyMax) >> 6;
    for (size_t word = static_cast<size_t>(m_dirtyMin) >> 6; word <= lastWord; ++word)
        m_touched[word] = 0;
    if (m_rowHasWritten) {
        for (size_t word = static_cast<size_t>(m_dirtyMin) >> 6; word <= lastWord; ++word)
            m_written[word] = 0;
        m_rowHasWritten = false;
    }
    m_dirtyMin = INT32_MAX;
    m_dirtyMax = INT32_MIN;
}

int32_t CRaster::nextTouched(int32_t index, int32_t end) const
{
    return nextSet(m_touched, index, end);
}

int32_t CRaster::targetIndexEnd() const
{
    int32_t end = m_target.width;
    if (m_target.bitsEnd)
        end = static_cast<int32_t>(std::min<ptrdiff_t>(end, std::max<ptrdiff_t>((m_target.bitsEnd - m_row) / 4, 0)));
    return end - m_sumFirst;
}

void CRaster::writeWholePixels(const SpanPixel* colours, int32_t first, int32_t end)
{
    setBits(m_touched, first, end);
    setBits(m_written, first, end);
    m_rowHasWritten = true;
    m_dirtyMin = std::min(m_dirtyMin, first);
    m_dirtyMax = std::max(m_dirtyMax, end);
    int32_t i = std::max(first, -m_sumFirst);
    end = std::min(end, targetIndexEnd());
    uint32_t* out = reinterpret_cast<uint32_t*>(m_row) + m_sumFirst;
    const bool composite = m_compositeWithTarget;
    const bool opaqueTarget = m_target.format == 1 && m_usesLayers;
    // A pixel's total is its colour times factor squared, averaged back to the colour: each
    // lane's low byte, as the resolve keeps it.
    auto write = [&](int32_t at, uint32_t pixel) {
        const SpanPixel& colour = colours[at];
        if (composite) {
            if ((colour.blue | colour.green | colour.red | colour.alpha) == 0)
                return;
            if (pixel < 0xFF000000u) {
                out[at] = pixelOverTarget(pixel, out[at], opaqueTarget);
                return;
            }
        }
        out[at] = pixel;
    };
#if defined(__x86_64__)
    if (hasWidestVectors())
        i = writeWholePixelsWidest(colours, out, i, end, composite, write);
    if (hasWideVectors())
        i = writeWholePixelsWide(colours, out, i, end, composite, write);
#endif
#if defined(__SSE2__)
    // Four pixels a step, stored at once unless some of them must be composited.
    const __m128i lowBytes = _mm_set1_epi16(0xFF);
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 4 <= end; i += 4) {
        const __m128i* from = reinterpret_cast<const __m128i*>(colours + i);
        __m128i pixels = _mm_packus_epi16(
            _mm_and_si128(_mm_loadu_si128(from), lowBytes), _mm_and_si128(_mm_loadu_si128(from + 1), lowBytes));
        if (!composite || (_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, opaque)) & 0x8888) == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), pixels);
            continue;
        }
        alignas(16) uint32_t four[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(four), pixels);
        for (int k = 0; k < 4; ++k)
            write(i + k, four[k]);
    }
#endif
    for (; i < end; ++i) {
        const SpanPixel& colour = colours[i];
        write(i, SpanPixel { uint16_t(colour.blue & 0xFF), uint16_t(colour.green & 0xFF), uint16_t(colour.red & 0xFF),
                     uint16_t(colour.alpha & 0xFF) }
                     .toArgb());
    }
}

void CRaster::resolveRowInto32()
{
    const int32_t shift = m_shift * 2;
    uint32_t* row = reinterpret_cast<uint32_t*>(m_row);
    // Pixel indices (from m_sumFirst) whose pixels lie in the target and its memory.
    const int32_t writeFirst = std::max(m_dirtyMin, -m_sumFirst);
    const int32_t writeEnd = std::min(m_dirtyMax, targetIndexEnd());
    const bool composite = m_compositeWithTarget;
    const bool opaqueTarget = m_target.format == 1 && m_usesLayers;
    // Pixels [first, end) of one total: written, or composited over the target where some
    // pixel lets it show through; nothing covered leaves the target as it is.
    auto emit = [&](int32_t first, int32_t end, Lanes total) {
        first = std::max(first, writeFirst);
        end = std::min(end, writeEnd);
        if (first >= end)
            return;
        bool covered = (total[0] | total[1] | total[2] | total[3]) != 0;
        Lanes average = (total >> shift) & 0xFF;
        SpanPixel pixel { static_cast<uint16_t>(average[0]), static_cast<uint16_t>(average[1]),
            static_cast<uint16_t>(average[2]), static_cast<uint16_t>(average[3]) };
        uint32_t* out = row + m_sumFirst;
        if (composite) {
            if (!covered)
                return;
            if (pixel.alpha < 255) {
                colourOverPixels(pixel, out + first, end - first, opaqueTarget);
                return;
            }
        }
        fillPixels(out + first, end - first, pixel.toArgb());
    };
    // The running sum of the whole-pixel runs' differences (wrapping arithmetic: every
    // pixel's total is what adding each run to it gives).
    Lanes run {};
    for (int32_t i = m_dirtyMin; i < m_dirtyMax;) {
        int32_t touched = nextTouched(i, m_dirtyMax);
        if (touched > i) {
            // Nothing written to these pixels' sums or steps: each is the running sum.
            emit(i, touched, run);
            i = touched;
            continue;
        }
        // Touched pixels one after another, each its own total: what emit does for one
        // pixel, without a call per pixel. Those written whole are in the target already.
        uint32_t* out = row + m_sumFirst;
        int32_t end = nextClear(m_touched, i, m_dirtyMax);
        int32_t written = m_rowHasWritten ? nextSet(m_written, i, end) : end;
        for (; i < end; ++i) {
            if (i == written) {
                // No whole-pixel run covers a pixel written whole: of a stretch of them, only
                // the first may hold a step, that of a run ending there.
                uint32_t* steps = &m_solidSteps[static_cast<size_t>(i) * 4];
                run += loadLanes(steps);
                storeLanes(steps, Lanes {});
                i = nextClear(m_written, i, end);
                written = nextSet(m_written, i, end);
                if (i == end)
                    break;
            }
            uint32_t* sum = &m_sums[static_cast<size_t>(i) * 4];
            uint32_t* steps = &m_solidSteps[static_cast<size_t>(i) * 4];
            run += loadLanes(steps);
            Lanes total = loadLanes(sum) + run;
            storeLanes(steps, Lanes {});
            storeLanes(sum, Lanes {});
            if (i < writeFirst || i >= writeEnd)
                continue;
            uint32_t pixel = packLanes((total >> shift) & 0xFF);
            if (composite) {
                if ((total[0] | total[1] | total[2] | total[3]) == 0)
                    continue;
                if (pixel < 0xFF000000u) {
                    out[i] = pixelOverTarget(pixel, out[i], opaqueTarget);
                    continue;
                }
            }
            out[i] = pixel;
        }
    }
}

void CRaster::resolveRowBySpans()
{
    int32_t shift = m_shift * 2;
    SpanPixel source[kSpanChunk];
    SpanPixel destination[kSpanChunk];
    // The running sum of the whole-pixel runs' differences (wrapping arithmetic: every
    // pixel's total is what adding each run to it gives).
    Lanes run {};
    for (int32_t start = m_dirtyMin; start < m_dirtyMax; start += kSpanChunk) {
        int32_t end = std::min(m_dirtyMax, start + kSpanChunk);
        int32_t n = end - start;
        int32_t x1 = start + m_sumFirst;
        // The target is read once some pixel of the chunk lets it show through.
        bool destinationRead = false;
        int32_t runStart = -1;
        auto flush = [&](int32_t i) {
            if (runStart >= 0)
                writeSpan(source + runStart, x1 + runStart, x1 + i, false);
            runStart = -1;
        };
        uint32_t* sum = &m_sums[static_cast<size_t>(start) * 4];
        uint32_t* steps = &m_solidSteps[static_cast<size_t>(start) * 4];
        for (int32_t i = 0; i < n; ++i, sum += 4, steps += 4) {
            // The four lanes at once: one vector add, shift and mask each.
            Lanes total = loadLanes(sum);
            run += loadLanes(steps);
            storeLanes(steps, Lanes {});
            total += run;
            storeLanes(sum, total);
            Lanes average = (total >> shift) & 0xFF;
            SpanPixel pixel { static_cast<uint16_t>(average[0]), static_cast<uint16_t>(average[1]),
                static_cast<uint16_t>(average[2]), static_cast<uint16_t>(average[3]) };
            if (m_linearRow) {
                const uint8_t* table = linearLight().fromLinear;
                auto average = [&](uint32_t lane) {
                    return static_cast<uint16_t>(table[std::min<uint32_t>(lane >> shift, 4095)]);
                };
                pixel = { average(sum[0]), average(sum[1]), average(sum[2]), pixel.alpha };
                // Keep the colour within its alpha after the round trip.
                pixel.blue = std::min(pixel.blue, pixel.alpha);
                pixel.green = std::min(pixel.green, pixel.alpha);
                pixel.red = std::min(pixel.red, pixel.alpha);
            }
            bool covered = (sum[0] | sum[1] | sum[2] | sum[3]) != 0;
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
            if (m_compositeWithTarget) {
                if (!covered) {
                    flush(i);
                    continue;
                }
                if (pixel.alpha < 255) {
                    if (!destinationRead) {
                        readSpan(destination + i, x1 + i, x1 + n);
                        destinationRead = true;
                    }
                    pixel = sourceOver(pixel, destination[i]);
                }
            }
            source[i] = pixel;
            if (runStart < 0)
                runStart = i;
        }
        flush(n);
    }
}

void CRaster::prepareStates()
{
    // The slots whose counts decide whether a clipped fill shows. A chain too long to be one
    // (a loop) leaves the pass to cross every sub-row anew.
    m_clipSlots.assign(m_slotCount, 0);
    m_statesUsable = true;
    const CRaster& source = m_bandSource ? *m_bandSource : *this;
    for (const RColor* fill : source.m_clippedFills) {
        uint32_t links = 0;
        for (const RColor* clip = fill->clipLink; clip && clip != kClipChainEnd; clip = clip->clipLink) {
            if (++links > m_slotCount + 64) {
                m_statesUsable = false;
                return;
            }
            if (clip->slot < m_slotCount)
                m_clipSlots[clip->slot] = 1;
        }
    }
    clearStates(StateTableSize::Small);
}

void CRaster::selectRow(int32_t deviceRow)
{
    m_deviceRow = deviceRow;
    ++m_rowStamp;
    m_row = nullptr;
    if (!m_target.bits || deviceRow < 0 || deviceRow >= m_target.height)
        return;
    m_row = m_target.bits + static_cast<ptrdiff_t>(m_target.rowBytes) * deviceRow;
}

void CRaster::paint()
{
    makeDeferredPixels();
    if (m_clip.isEmpty())
        return;
    paint(m_clip.ymin, m_clip.ymin, m_clip.ymax);
}

void CRaster::paint(int32_t firstRow, int32_t firstPaintedRow, int32_t endRow)
{
    // A band clone reads the main raster's layout, made before its bands began.
    if (!m_bandSource)
        layOutRowEdges();
    const CRaster& source = m_bandSource ? *m_bandSource : *this;
    if (source.m_buckets.size() != static_cast<size_t>(m_rows) || !source.m_rowEdgesLaidOut
        || source.m_rowStart.size() != static_cast<size_t>(m_rows) + 1)
        return;
    m_paintRowEdges = source.m_rowEdges.data();
    m_paintRowStart = source.m_rowStart.data();
    if (m_clip.isEmpty() || m_rows == 0)
        return;
    firstRow = std::max(firstRow, m_clip.ymin);
    endRow = std::min(endRow, m_clip.ymax);
    firstPaintedRow = std::clamp(firstPaintedRow, firstRow, endRow);
    if (firstRow >= endRow)
        return;
    bool locked = false;
    if (m_canvas && !lockCanvas(locked))
        return;
    int32_t pixelFirst = m_clip.xmin >> m_shift;
    int32_t pixelEnd = (m_clip.xmax + m_factor - 1) >> m_shift;
    m_sumFirst = pixelFirst;
    m_linearRow = m_linearLight && m_factor >= 8;
    // Colours a stack cache kept from an earlier pass are not this pass's.
    ++m_passStamp;
    m_sums.assign(static_cast<size_t>(pixelEnd - pixelFirst + 1) * 4, 0);
    m_solidSteps.assign(static_cast<size_t>(pixelEnd - pixelFirst + 2) * 4, 0);
    m_touched.assign(static_cast<size_t>(pixelEnd - pixelFirst + 2 + 63) / 64, 0);
    m_written.assign(m_touched.size(), 0);
    m_rowHasWritten = false;
    m_dirtyMin = INT32_MAX;
    m_dirtyMax = INT32_MIN;
    clearActive();
    m_counts.assign(m_slotCount, 0);
    m_touchedFills.clear();
    m_touchedSlots.clear();
    prepareStates();
    for (int32_t row = firstRow; row < firstPaintedRow; ++row) {
        int32_t index = row - m_clip.ymin;
        size_t before = m_active.size();
        for (const REdge* const* edge = rowEdgesBegin(index); edge != rowEdgesEnd(index); ++edge) {
            if ((*edge)->y2 > firstPaintedRow)
                setupActiveEdge(*edge, row, firstPaintedRow);
        }
        mergeNewEdges(before);
    }
    int32_t row = firstPaintedRow;
    while (row < endRow) {
        if (m_active.empty()) {
            // Skip rows without edges a stretch at a time.
            int32_t index = row - m_clip.ymin;
            while (index < m_rows && !rowHasEdges(index) && row < endRow) {
                ++index;
                ++row;
            }
            if (row >= endRow)
                break;
        }
        int32_t deviceRow = row >> m_shift;
        selectRow(deviceRow);
        int32_t rowEnd = std::min(endRow, (deviceRow + 1) << m_shift);
        for (; row < rowEnd; ++row) {
            addBucketEdges(row);
            sortActive();
            if (subRowsRepeat(row, rowEnd)) {
                // The rest of the device row's sub-rows are this one again: scanned once and
                // counted for all of them, the sums being those of scanning each.
                m_subRowWeight = rowEnd - row;
                scanSubRow(row);
                m_subRowWeight = 1;
                advanceEdges(rowEnd - 1);
                row = rowEnd;
                break;
            }
            scanSubRow(row);
            advanceEdges(row);
        }
        resolveRow();
    }
    clearActive();
    if (locked) {
        m_canvas->unlock(0);
        m_target.bits = nullptr;
    }
    m_row = nullptr;
    m_deviceRow = -1;
}

bool CRaster::lockCanvas(bool& locked)
{
    if (!m_canvas->lock(nullptr))
        return false;
    locked = true;
    m_target.bits = m_canvas->getBits();
    m_target.bitsEnd = m_canvas->getBitsEnd();
    m_target.rowBytes = m_canvas->getRowBytes();
    return true;
}

foundation::SRECT CRaster::paintBounds() const
{
    if (!m_hasEdges || m_clip.isEmpty())
        return foundation::SRECT::empty();
    return { m_clip.xmin, m_clip.xmax, std::max(m_yMin, m_clip.ymin), std::min(m_yMax, m_clip.ymax) };
}

void CRaster::initBandClone(const CRaster& main)
{
    m_owner = main.m_owner;
    m_target = main.m_target;
    m_canvas = nullptr;
    m_factor = main.m_factor;
    m_shift = main.m_shift;
    m_quality = main.m_quality;
    m_contentVersion = main.m_contentVersion;
    m_stackLimit = main.m_stackLimit;
    m_dither = main.m_dither;
    m_linearLight = main.m_linearLight;
    m_floatEdges = main.m_floatEdges;
    m_wholePixelWrites = main.m_wholePixelWrites;
    m_subRowReplay = main.m_subRowReplay;
    m_wideReplay = main.m_wideReplay;
    m_compositeWithTarget = main.m_compositeWithTarget;
    m_hasEdges = main.m_hasEdges;
    m_empty = main.m_empty;
    m_usesLayers = main.m_usesLayers;
    m_clip = main.m_clip;
    m_rows = main.m_rows;
    m_yMin = main.m_yMin;
    m_yMax = main.m_yMax;
    m_slotCount = main.m_slotCount;
    m_bandSource = &main;
    m_buckets.clear();
    m_rowEntries.clear();
    m_rowEdgesLaidOut = false;
    clearActive();
    m_stack.clear();
}

void CRaster::paintBits(bitmap::BandWorkers* workers, int32_t processorCount)
{
    makeDeferredPixels();
    m_lastBandCount = 0;
    m_lastBandHeight = 0;
    if (!m_hasEdges || m_clip.isEmpty())
        return;
    // Laid out before any band starts: the clones read the layout while this thread paints.
    layOutRowEdges();
    bool locked = false;
    if (m_canvas && !lockCanvas(locked))
        return;
    int32_t mask = m_factor - 1;
    int32_t top = std::max(m_clip.ymin, m_yMin & ~mask);
    int32_t bottom = std::min(m_clip.ymax, static_cast<int32_t>((int64_t(m_yMax) + mask) & ~int64_t(mask)));
    int64_t area = int64_t((bottom - top) >> m_shift) * ((m_clip.xmax - m_clip.xmin) >> m_shift);
    int32_t bands = 0;
    if (workers && m_target.bits && area > kBandMinimumPixels
        && bottom - top >= kBandRowsPerProcessor * std::max(processorCount, 1))
        bands = workers->acquire(kMaxBandWorkers);
    int32_t bandHeight = bands > 0 ? m_factor * ((bottom - top) / ((bands + 1) * m_factor)) : 0;
    if (bands > 0 && bandHeight == 0) {
        workers->waitAll();
        bands = 0;
    }
    while (static_cast<int32_t>(m_bandClones.size()) < bands)
        m_bandClones.push_back(std::make_unique<CRaster>());
    for (int32_t i = 0; i < bands; ++i) {
        CRaster* clone = m_bandClones[static_cast<size_t>(i)].get();
        clone->initBandClone(*this);
        int32_t first = top + i * bandHeight;
        workers->run(i, [clone, top, first, bandHeight] { clone->paint(top, first, first + bandHeight); });
    }
    // The calling thread paints the last band, from where the workers' bands end.
    CRaster* self = this;
    RasterTarget target = m_target;
    bitmap::Canvas* canvas = m_canvas;
    m_canvas = nullptr;
    self->paint(top, top + bands * bandHeight, bottom);
    m_canvas = canvas;
    m_target = target;
    if (bands > 0)
        workers->waitAll();
    m_lastBandCount = bands;
    m_lastBandHeight = bandHeight;
    if (locked) {
        m_canvas->unlock(0);
        m_target.bits = nullptr;
    }
}

void CRaster::writeSpan(const SpanPixel* pixels, int32_t x1, int32_t x2, bool opaque)
{
    if (!m_row)
        return;
    x1 = std::max(x1, 0);
    int32_t skip = 0;
    x2 = std::min(x2, m_target.width);
    if (x1 >= x2)
        return;
    (void)skip;
    if (m_target.format == 0) {
        uint16_t* out = reinterpret_cast<uint16_t*>(m_row) + x1;
        const int* dither = kDither[m_deviceRow & 3];
        for (int32_t x = x1; x < x2; ++x, ++out, ++pixels) {
            if (m_target.bitsEnd && reinterpret_cast<uint8_t*>(out + 1) > m_target.bitsEnd)
                return;
            int d = m_dither ? dither[x & 3] : 0;
            uint32_t r = std::min<uint32_t>(31, (pixels->red + d) >> 3);
            uint32_t g = std::min<uint32_t>(31, (pixels->green + d) >> 3);
            uint32_t b = std::min<uint32_t>(31, (pixels->blue + d) >> 3);
            *out = static_cast<uint16_t>(r << 10 | g << 5 | b);
        }
        return;
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(m_row) + x1;
    uint32_t forced = opaque ? 0xFF000000u : 0;
    if (m_target.bitsEnd) {
        // Pixels past the end of the target's memory are never written.
        ptrdiff_t room = (m_target.bitsEnd - reinterpret_cast<uint8_t*>(out)) / 4;
        x2 = static_cast<int32_t>(std::min<ptrdiff_t>(x2, x1 + std::max<ptrdiff_t>(room, 0)));
    }
    for (int32_t x = x1; x < x2; ++x, ++out, ++pixels)
        *out = pixels->toArgb() | forced;
}

void CRaster::readSpan(SpanPixel* pixels, int32_t x1, int32_t x2)
{
    int32_t n = x2 - x1;
    if (!m_row) {
        std::fill(pixels, pixels + std::max(n, 0), SpanPixel {});
        return;
    }
    for (int32_t x = x1; x < x2; ++x, ++pixels) {
        if (x < 0 || x >= m_target.width) {
            *pixels = {};
            continue;
        }
        if (m_target.format == 0) {
            uint16_t v = reinterpret_cast<const uint16_t*>(m_row)[x];
            *pixels = { kExpand5[v & 31], kExpand5[(v >> 5) & 31], kExpand5[(v >> 10) & 31], 255 };
            continue;
        }
        *pixels = SpanPixel::fromArgb(reinterpret_cast<const uint32_t*>(m_row)[x]);
        if (m_target.format == 1 && m_usesLayers)
            pixels->alpha = 255;
    }
}

void CRaster::compositeSpan(const SpanPixel* pixels, int32_t x1, int32_t x2)
{
    if (!m_compositeWithTarget) {
        writeSpan(pixels, x1, x2, false);
        return;
    }
    SpanPixel buffer[kSpanChunk];
    for (int32_t start = x1; start < x2; start += kSpanChunk) {
        int32_t end = std::min(x2, start + kSpanChunk);
        readSpan(buffer, start, end);
        sourceOverSpan(pixels + (start - x1), buffer, end - start);
        writeSpan(buffer, start, end, false);
    }
}

bool CRaster::hitTestEdges(const EEdgeList& list, foundation::SPOINT point)
{
    bool crossed = false;
    for (REdge* edge = list.edges; edge; edge = edge->next) {
        if (!edge->fill1 || point.y < edge->y1 || point.y >= edge->y2)
            continue;
        double x;
        if (edge->isLine) {
            x = edge->x1 + double(edge->x2 - edge->x1) * (point.y - edge->y1) / double(edge->y2 - edge->y1);
        } else {
            // The curve is monotonic in y: find the parameter by bisection.
            double lo = 0, hi = 1;
            for (int i = 0; i < 40; ++i) {
                double t = (lo + hi) / 2;
                double y = (1 - t) * (1 - t) * edge->y1 + 2 * t * (1 - t) * edge->cy + t * t * edge->y2;
                (y < point.y ? lo : hi) = t;
            }
            double t = (lo + hi) / 2;
            x = (1 - t) * (1 - t) * edge->x1 + 2 * t * (1 - t) * edge->cx + t * t * edge->x2;
        }
        if (point.x < x)
            continue;
        crossed = true;
        switch (edge->fillRule) {
        case kTwoFill:
            edge->fill1->visibleCount ^= 1;
            if (edge->fill2)
                edge->fill2->visibleCount ^= 1;
            break;
        case kEvenOdd:
            edge->fill1->visibleCount ^= 1;
            break;
        default:
            edge->fill1->visibleCount = static_cast<uint8_t>(edge->fill1->visibleCount + edge->direction);
            break;
        }
    }
    if (!crossed)
        return false;
    bool inside = false;
    for (RColor* fill = list.fills; fill; fill = fill->next) {
        inside = inside || fill->visibleCount != 0;
        fill->visibleCount = 0;
    }
    return inside;
}

} // namespace glimt::render
