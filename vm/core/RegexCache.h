#pragma once

#include "gc/GC.h"

#include <cstdint>

namespace pondrak {

class String;

// The core's cache of the last four compiled regular expressions, keyed by the identity
// of the pattern and flag strings, so that a literal built again in a loop is not compiled
// again. It watches how often an evicted entry had been reused and switches itself off when
// almost every entry is used once (a stream of new patterns); the collector's presweep
// resets it. Embedded in the core, which is a root, so its counted references keep the
// strings and the compiled pattern alive.
class RegexCache {
public:
    static constexpr int32_t kEntryCount = 4;
    // Lookups before the cache may judge itself useless.
    static constexpr uint64_t kWarmUpLookups = 1000;

    struct Entry {
        grumel::GCMember<String> pattern;
        grumel::GCMember<String> flags;
        grumel::GCMember<grumel::RCObject> compiled;
        uint64_t stamp { 0 };
        uint32_t uses { 0 };
        int32_t options { 0 };
        bool global { false };
        bool namedGroups { false };
    };

    // The entry holding the pair (hit), or the entry to fill (miss). While disabled every
    // lookup is a miss that changes nothing and names the first entry.
    Entry& lookup(const String* pattern, const String* flags, bool& hit);
    // Whether an entry holds the pair; touches no statistics.
    bool contains(const String* pattern, const String* flags) const;
    static void clearEntry(Entry& entry);
    // Empties every entry and turns the cache back on; run before each sweep.
    void reset();

    bool isDisabled() const { return m_disabled; }
    uint64_t clock() const { return m_clock; }
    uint64_t singleUseEvictions() const { return m_singleUseEvictions; }
    uint64_t evictedReuses() const { return m_evictedReuses; }

private:
    Entry m_entries[kEntryCount];
    uint64_t m_clock { 0 };
    uint64_t m_singleUseEvictions { 0 };
    uint64_t m_evictedReuses { 0 };
    bool m_disabled { false };
};

} // namespace pondrak
