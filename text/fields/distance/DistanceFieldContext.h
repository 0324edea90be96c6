#pragma once

// The process-wide state of distance-field text: the built-in anti-aliasing tables and the two
// glyph caches (normalised outlines, rasterised bitmaps), shared by every player of the process
// and guarded by one recursive lock.

#include "text/fields/distance/AntiAliasTables.h"
#include "text/fields/distance/GlyphCache.h"

#include <cstdint>
#include <mutex>

namespace textfields::distance {

class DistanceFieldContext {
public:
    static constexpr uint32_t kOutlineBudget = 3145728;
    static constexpr uint32_t kBitmapBudget = 10480000;
    static constexpr uint32_t kMaxEntries = 13631488;
    static constexpr uint32_t kLog2Buckets = 13;
    static constexpr uint32_t kOutlineKeyWords = 3;
    static constexpr uint32_t kBitmapKeyWords = 11;
    // Entries not used for this many milliseconds are dropped at the next frame.
    static constexpr int32_t kKeepMilliseconds = 30000;
    // The default grid fit, read as pixel fitting.
    static constexpr int32_t kDefaultGridFit = 999;

    DistanceFieldContext();
    virtual ~DistanceFieldContext();
    DistanceFieldContext(const DistanceFieldContext&) = delete;
    DistanceFieldContext& operator=(const DistanceFieldContext&) = delete;

    // The context of the process, made on first use.
    static DistanceFieldContext& process();
    // The context of the process when it exists, else null.
    static DistanceFieldContext* existingProcess();
    // Destroys the context of the process (when the process globals go); the next use makes
    // a new one.
    static void destroyProcess();

    // Every cache operation, and rasterising into a new bitmap, happens while this is held.
    std::recursive_mutex& lock() { return m_lock; }

    // The caches, made on first use (null only when memory fails).
    GlyphCache* outlineCache();
    GlyphCache* bitmapCache();
    const CsmTableList& builtinTables() const { return m_builtinTables; }

    int32_t outputMode() const { return m_outputMode; }
    // Grayscale coverage is the only output: any mode set stores 0.
    void setOutputMode(int32_t) { m_outputMode = 0; }
    int32_t defaultGridFit() const { return m_defaultGridFit; }
    // The frame clock stamped on cache entries.
    int32_t now() const { return m_now; }

    // Once per frame: stores the frame's clock and drops the entries of both caches not used
    // since max(now - 30000, 0).
    void ageCaches(int32_t now);

private:
    std::recursive_mutex m_lock;
    GlyphCache* m_outlineCache { nullptr };
    GlyphCache* m_bitmapCache { nullptr };
    CsmTableList m_builtinTables;
    uint32_t m_outlineBudget { kOutlineBudget };
    uint32_t m_bitmapBudget { kBitmapBudget };
    int32_t m_outputMode { 0 };
    int32_t m_defaultGridFit { kDefaultGridFit };
    int32_t m_now { 0 };
};

} // namespace textfields::distance
