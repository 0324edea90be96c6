#include "vm/core/RegexCache.h"

#include "gc/GC.h"
#include "vm/core/String.h"

namespace pondrak {

RegexCache::Entry& RegexCache::lookup(const String* pattern, const String* flags, bool& hit)
{
    hit = false;
    if (m_disabled)
        return m_entries[0];
    for (Entry& entry : m_entries) {
        if (entry.pattern == pattern && entry.flags == flags) {
            entry.stamp = ++m_clock;
            entry.uses++;
            hit = true;
            return entry;
        }
    }
    Entry* victim = &m_entries[0];
    for (Entry& entry : m_entries) {
        if (entry.stamp < victim->stamp)
            victim = &entry;
    }
    if (victim->uses == 1)
        m_singleUseEvictions++;
    else if (victim->uses > 1)
        m_evictedReuses += victim->uses - 1;
    if (m_clock > kWarmUpLookups && m_singleUseEvictions > 10 * m_evictedReuses)
        m_disabled = true;
    clearEntry(*victim);
    victim->stamp = ++m_clock;
    victim->uses = 1;
    return *victim;
}

bool RegexCache::contains(const String* pattern, const String* flags) const
{
    if (m_disabled)
        return false;
    for (const Entry& entry : m_entries) {
        if (entry.pattern == pattern && entry.flags == flags)
            return true;
    }
    return false;
}

void RegexCache::clearEntry(Entry& entry)
{
    grumel::GC::clearRCSlot(&entry.pattern);
    grumel::GC::clearRCSlot(&entry.flags);
    grumel::GC::clearRCSlot(&entry.compiled);
    entry.stamp = 0;
    entry.uses = 0;
}

void RegexCache::store(Entry& entry, String* pattern, String* flags, grumel::RCObject* compiled)
{
    grumel::GC::writeBarrierRCSlot(&entry.pattern, reinterpret_cast<uintptr_t>(pattern));
    grumel::GC::writeBarrierRCSlot(&entry.flags, reinterpret_cast<uintptr_t>(flags));
    grumel::GC::writeBarrierRCSlot(&entry.compiled, reinterpret_cast<uintptr_t>(compiled));
}

void RegexCache::reset()
{
    for (Entry& entry : m_entries)
        clearEntry(entry);
    m_clock = 0;
    m_singleUseEvictions = 0;
    m_evictedReuses = 0;
    m_disabled = false;
}

} // namespace pondrak
