/*
 * Checks two independent mappings with tables and sweeps: API version indices to the versions of a
 * series, and VM versions to sets of compatibility bits. The tables pin down single values, and
 * the loops then check rules that have to hold over a whole range. The last test puts a set into a
 * collected object and changes it there.
 */
#include "vm/core/ApiVersions.h"

#include "gc/GC.h"
#include "tests/support/CoreTestHeap.h"

#include <gtest/gtest.h>

namespace pondrak {
namespace {

TEST(ApiVersions, SeriesMembershipAndStoredVersions)
{
    // stored0 and stored1 are the versions that an index is mapped to for series 0 and 1. A member
    // maps to itself. In these rows an outsider of series 0 moves up by one, as 2 does to 3, while
    // an outsider of series 1 goes to 78, as 1 does although 2 is a member.
    struct Case {
        int32_t index;
        bool inSeries0;
        bool inSeries1;
        int32_t stored0;
        int32_t stored1;
    };
    static const Case cases[] = {
        { 0, true, true, 0, 0 },
        { 1, true, false, 1, 78 },
        { 2, false, true, 3, 2 },
        { 3, true, false, 3, 78 },
        { 4, true, false, 4, 78 },
        { 5, false, true, 6, 5 },
        { 6, true, false, 6, 78 },
        { 7, false, true, 8, 7 },
        { 8, true, false, 8, 78 },
        { 9, true, false, 9, 78 },
        { 10, false, true, 11, 10 },
        { 11, true, false, 11, 78 },
        { 12, false, true, 13, 12 },
        { 35, true, false, 35, 78 },
        { 76, false, true, 77, 76 },
        { 77, true, false, 77, 78 },
        { 78, true, true, 78, 78 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isApiVersionInSeries(c.index, 0), c.inSeries0) << c.index;
        EXPECT_EQ(isApiVersionInSeries(c.index, 1), c.inSeries1) << c.index;
        EXPECT_EQ(apiVersionForSeries(c.index, 0), c.stored0) << c.index;
        EXPECT_EQ(apiVersionForSeries(c.index, 1), c.stored1) << c.index;
    }
}

TEST(ApiVersions, EveryIndexMapsIntoItsCoresSeries)
{
    for (int32_t series = 0; series < kApiVersionSeriesCount; series++) {
        int members = 0;
        for (int32_t i = 0; i < kApiVersionCount; i++) {
            EXPECT_TRUE(isApiVersionInSeries(apiVersionForSeries(i, series), series)) << i;
            EXPECT_GE(apiVersionForSeries(i, series), i) << "a mapped version is never older";
            // The bool adds 0 or 1, which counts the members of the series.
            members += isApiVersionInSeries(i, series);
        }
        EXPECT_GT(members, 30);
    }
    // An index outside the range belongs to no series; asking for it is not an error.
    EXPECT_FALSE(isApiVersionInSeries(79, 0));
    EXPECT_FALSE(isApiVersionInSeries(-1, 1));
    EXPECT_EQ(kApiVersionMarkerLast, char16_t(0xE2E2));
}

TEST(CompatibilityFlags, BitsByVersion)
{
    struct Case {
        int32_t version;
        uint32_t bits;
    };
    // The bits change at versions 2, 4, 5, 6, 9 and 12 and hold in between. Version 1000 shows
    // that the last set serves later versions too.
    static const Case cases[] = {
        { -1, 0 },
        { 0, 0 },
        { 1, 0 },
        { 2, 0x00EEDF },
        { 3, 0x00EEDF },
        { 4, 0x01FFDF },
        { 5, 0x05FFDF },
        { 6, 0x07FFFF },
        { 8, 0x07FFFF },
        { 9, 0x0FFFFF },
        { 11, 0x0FFFFF },
        { 12, 0x3FFFFF },
        { 35, 0x3FFFFF },
        { 1000, 0x3FFFFF },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompatibilityFlags::bitsForVersion(c.version), c.bits) << c.version;

    // Bit 18 arrives with version 5, bit 5 with version 6, each set is a superset of the last.
    EXPECT_FALSE(CompatibilityFlags::bitsForVersion(4) & 0x40000);
    EXPECT_TRUE(CompatibilityFlags::bitsForVersion(5) & 0x40000);
    EXPECT_FALSE(CompatibilityFlags::bitsForVersion(5) & 0x20);
    EXPECT_TRUE(CompatibilityFlags::bitsForVersion(6) & 0x20);
    // Masking the newer set with the older one must give back the older one whole, so no bit
    // disappears from one version to the next.
    for (int32_t v = 1; v < 40; v++) {
        uint32_t older = CompatibilityFlags::bitsForVersion(v - 1);
        EXPECT_EQ(CompatibilityFlags::bitsForVersion(v) & older, older) << v;
    }
    EXPECT_TRUE(CompatibilityFlags::bitsForVersion(CompatibilityFlags::kBuiltinVersion)
        & CompatibilityFlags::kStackTracesWithoutDebugger);
    EXPECT_FALSE(CompatibilityFlags::bitsForVersion(8) & CompatibilityFlags::kStackTracesWithoutDebugger);
}

TEST(CompatibilityFlags, CollectedSetKeepsTwentyFourBits)
{
    testing::CoreTestHeap heap;
    CompatibilityFlags* flags = CompatibilityFlags::create(heap.gc(), 5);
    EXPECT_EQ(flags->bits(), 0x05FFDFu);
    // The new bits are merged into the old: 0x05FFDF with 0x800000 gives 0x85FFDF, while 0x1000000
    // is bit 24 and falls outside the set.
    flags->set(0x800000 | 0x1000000);
    EXPECT_EQ(flags->bits(), 0x85FFDFu) << "bits above the 24 are dropped";
    EXPECT_TRUE(flags->has(0x800000));
    EXPECT_FALSE(flags->has(CompatibilityFlags::kStackTracesWithoutDebugger));
}

} // namespace
} // namespace pondrak
