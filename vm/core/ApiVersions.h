#pragma once

#include "gc/GCObject.h"

#include <cstdint>

// API versions: the same namespace URI can exist in several versions of the script API,
// so that code compiled against an older API does not see names added later. Versions
// are indices 0 to 78 grouped in two series; a core belongs to one series for its life.

namespace pondrak {

constexpr int32_t kApiVersionCount = 79;
constexpr int32_t kApiVersionSeriesCount = 2;
// The index that belongs to both series and lies above every other.
constexpr int32_t kLatestApiVersion = kApiVersionCount - 1;

// A namespace URI in bytecode may end with one private-use character of this range; the
// character minus the first one is the URI's API version index.
constexpr char16_t kApiVersionMarkerFirst = 0xE294;
constexpr char16_t kApiVersionMarkerLast = kApiVersionMarkerFirst + kApiVersionCount - 1;

// Whether API version index belongs to series (0 or 1).
bool isApiVersionInSeries(int32_t index, int32_t series);

// The API version stored for index under series: the index itself when it belongs to the
// series; under series 0 an index of series 1 only maps to the next index, under series
// 1 an index of series 0 only maps to the latest version.
int32_t apiVersionForSeries(int32_t index, int32_t series);

// Legacy behaviours of the running code: 24 bits chosen by the compatibility version of
// the code's content. A small collected object, one per code context.
class CompatibilityFlags : public grumel::GCObject {
public:
    // Stack traces are captured even without a debugger.
    static constexpr uint32_t kStackTracesWithoutDebugger = 0x80000;
    static constexpr uint32_t kAllBits = 0xFFFFFF;
    // Builtin code runs with every flag of this version.
    static constexpr int32_t kBuiltinVersion = 35;

    explicit CompatibilityFlags(uint32_t bits) { set(bits); }

    // The flags a compatibility version index sets, cumulatively.
    static uint32_t bitsForVersion(int32_t version);
    static CompatibilityFlags* create(grumel::GC* gc, int32_t version);

    uint32_t bits() const { return m_low | (uint32_t(m_high) << 16); }
    bool has(uint32_t bit) const { return bits() & bit; }
    // Adds bits; the player widens the set with flags of its own.
    void set(uint32_t bits)
    {
        uint32_t all = this->bits() | (bits & kAllBits);
        m_low = uint16_t(all);
        m_high = uint8_t(all >> 16);
    }

private:
    uint16_t m_low { 0 };
    uint8_t m_high { 0 };
};

} // namespace pondrak
