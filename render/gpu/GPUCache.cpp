/*
 * Keeps entries in a hash map beside a list of their keys in order of use; each slot holds its
 * key's place in the list, so a key can be moved or removed without a search. Entries leave
 * through evict alone, which keeps the byte total, the list and the map in step.
 */
#include "render/gpu/GPUCache.h"

namespace glimt::render {

GPUCache::GPUCache(size_t budgetBytes)
    : m_budget(budgetBytes)
{
}

GPUCache::~GPUCache() { clear(); }

GPUCacheEntry* GPUCache::find(uint64_t key)
{
    auto at = m_entries.find(key);
    if (at == m_entries.end()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    Slot& slot = at->second;
    slot.lastFrame = m_frame;
    m_order.splice(m_order.begin(), m_order, slot.order);
    return slot.entry.get();
}

GPUCacheEntry* GPUCache::add(uint64_t key, std::unique_ptr<GPUCacheEntry> entry)
{
    if (!entry)
        return nullptr;
    if (auto old = m_entries.find(key); old != m_entries.end())
        evict(old);
    m_order.push_front(key);
    Slot slot;
    slot.bytes = entry->byteSize();
    slot.entry = std::move(entry);
    slot.lastFrame = m_frame;
    slot.order = m_order.begin();
    GPUCacheEntry* raw = slot.entry.get();
    m_total += slot.bytes;
    m_entries.emplace(key, std::move(slot));
    return raw;
}

void GPUCache::endFrame()
{
    ++m_frame;
    while (!m_order.empty()) {
        auto at = m_entries.find(m_order.back());
        // The list's back has the oldest lastFrame, so the first entry still fresh ends the
        // search: one used in frame 10 stays while m_frame is at most 130 and goes when it reaches
        // 131.
        if (m_frame - at->second.lastFrame <= kIdleFrames)
            break;
        evict(at);
    }
    evictOverBudget();
}

void GPUCache::clear()
{
    while (!m_entries.empty())
        evict(m_entries.begin());
}

void GPUCache::evict(std::unordered_map<uint64_t, Slot>::iterator at)
{
    m_total -= at->second.bytes;
    m_order.erase(at->second.order);
    ++m_evictions;
    // The entry's destructor may run GL calls: it goes after the bookkeeping.
    std::unique_ptr<GPUCacheEntry> entry = std::move(at->second.entry);
    m_entries.erase(at);
    entry.reset();
}

void GPUCache::evictOverBudget()
{
    while (m_total > m_budget && !m_entries.empty())
        evict(m_entries.find(m_order.back()));
}

} // namespace glimt::render
