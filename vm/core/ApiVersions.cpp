/*
 * Places API version indices in their series, moves an index into a wanted series, and maps a
 * compatibility version to its flag bits.
 */
#include "vm/core/ApiVersions.h"

#include "gc/GC.h"

namespace pondrak {

namespace {

enum class Series : uint8_t { Zero, One, Both };

Series seriesOf(int32_t index)
{
    if (index == 0 || index == kLatestApiVersion)
        return Series::Both;
    switch (index) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
        return Series::Zero;
    case 2:
    case 5:
    case 7:
        return Series::One;
    default:
        // From 10 on the series alternate: even indices are series 1, odd ones series 0.
        return (index & 1) ? Series::Zero : Series::One;
    }
}

} // namespace

bool isApiVersionInSeries(int32_t index, int32_t series)
{
    if (index < 0 || index >= kApiVersionCount)
        return false;
    Series s = seriesOf(index);
    // A series argument other than 0 counts as series 1.
    return s == Series::Both || (s == Series::Zero) == (series == 0);
}

int32_t apiVersionForSeries(int32_t index, int32_t series)
{
    if (index < 0 || index >= kApiVersionCount)
        return kLatestApiVersion;
    if (isApiVersionInSeries(index, series))
        return index;
    // Each index that is in series 1 alone is followed by one of series 0, so adding 1 is enough:
    // 2 gives 3, 10 gives 11, and 76 gives 77, still inside the table.
    return series == 0 ? index + 1 : kLatestApiVersion;
}

uint32_t CompatibilityFlags::bitsForVersion(int32_t version)
{
    // Each step keeps the bits of the one before. kStackTracesWithoutDebugger, 0x80000, first
    // appears at version 9.
    if (version <= 1)
        return 0;
    if (version <= 3)
        return 0x00EEDF;
    if (version == 4)
        return 0x01FFDF;
    if (version == 5)
        return 0x05FFDF;
    if (version <= 8)
        return 0x07FFFF;
    if (version <= 11)
        return 0x0FFFFF;
    return 0x3FFFFF;
}

CompatibilityFlags* CompatibilityFlags::create(grumel::GC* gc, int32_t version)
{
    return new (gc, grumel::AllocZeroed) CompatibilityFlags(bitsForVersion(version));
}

} // namespace pondrak
