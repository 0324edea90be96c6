/*
 * Keeps a single lazily made context per process in a function-local slot, guarded by a mutex of
 * its own, apart from the recursive lock inside the context. The context loads the anti-aliasing
 * tables when constructed but makes each glyph cache at its first request. Frame ageing stores the
 * clock that drawing stamps on entries, then trims whichever caches exist.
 */
#include "text/fields/distance/DistanceFieldContext.h"

#include <algorithm>

namespace textfields::distance {

namespace {

std::mutex& processSlotLock()
{
    static std::mutex lock;
    return lock;
}

DistanceFieldContext*& processSlot()
{
    static DistanceFieldContext* context = nullptr;
    return context;
}

} // namespace

DistanceFieldContext::DistanceFieldContext()
{
    m_builtinTables.loadBuiltinTables();
}

DistanceFieldContext::~DistanceFieldContext()
{
    GlyphCache::destroy(m_outlineCache);
    GlyphCache::destroy(m_bitmapCache);
}

DistanceFieldContext& DistanceFieldContext::process()
{
    std::lock_guard<std::mutex> guard(processSlotLock());
    DistanceFieldContext*& slot = processSlot();
    // Construction happens under the slot lock, so two first callers cannot make two contexts.
    if (!slot)
        slot = new DistanceFieldContext();
    return *slot;
}

DistanceFieldContext* DistanceFieldContext::existingProcess()
{
    std::lock_guard<std::mutex> guard(processSlotLock());
    return processSlot();
}

void DistanceFieldContext::destroyProcess()
{
    std::lock_guard<std::mutex> guard(processSlotLock());
    DistanceFieldContext*& slot = processSlot();
    if (!slot)
        return;
    {
        // Wait for a drawer that still holds the context.
        std::lock_guard<std::recursive_mutex> held(slot->lock());
    }
    // The inner guard has gone out of scope by now, because a mutex must not be destroyed while
    // locked.
    delete slot;
    slot = nullptr;
}

GlyphCache* DistanceFieldContext::outlineCache()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_outlineCache)
        m_outlineCache = GlyphCache::create(m_outlineBudget, kMaxEntries, static_cast<int32_t>(GlyphCacheKind::OwnedOutlines),
            kLog2Buckets, kOutlineKeyWords);
    return m_outlineCache;
}

GlyphCache* DistanceFieldContext::bitmapCache()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_bitmapCache)
        m_bitmapCache = GlyphCache::create(m_bitmapBudget, kMaxEntries, static_cast<int32_t>(GlyphCacheKind::SharedBitmaps),
            kLog2Buckets, kBitmapKeyWords);
    return m_bitmapCache;
}

void DistanceFieldContext::ageCaches(int32_t now)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_now = now;
    // Computed in 64 bits so that a very negative clock cannot overflow. At now = 45000 the limit
    // is 15000, and entries stamped 15000 or earlier go.
    auto limit = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(now) - kKeepMilliseconds, 0));
    if (m_outlineCache)
        m_outlineCache->ageOut(limit);
    if (m_bitmapCache)
        m_bitmapCache->ageOut(limit);
}

} // namespace textfields::distance
