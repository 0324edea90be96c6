#pragma once

#include <cstdint>

namespace grumel {
class RCObject;
}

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

    // The three references are counted; they change only through store and clearEntry.
    struct Entry {
        String* pattern { nullptr };
        String* flags { nullptr };
        grumel::RCObject* compiled { nullptr };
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
    // Fills the entry a miss named with the compiled pattern of the pair.
    static void store(Entry& entry, String* pattern, String* flags, grumel::RCObject* compiled);

    RegexCache() = default;
    ~RegexCache() { reset(); }
    RegexCache(const RegexCache&) = delete;
    RegexCache& operator=(const RegexCache&) = delete;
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
