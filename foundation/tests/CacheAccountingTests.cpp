#include "foundation/files/CacheAccounting.h"
#include "foundation/tests/FileTestSandbox.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace foundation {

using CacheAccounting = FileTestSandbox;

TEST_F(CacheAccounting, SizeCountsWholeUnitsPlusOverheadAndIsStored)
{
    ::mkdir(at("cache").c_str(), 0755);
    writeText(at("cache/empty.bin"), "");
    writeText(at("cache/one.bin"), "x");
    writeText(at("cache/page.bin"), std::string(4096, 'p'));
    // Only names ending in "n" count.
    writeText(at("cache/index.idu"), std::string(9000, 'i'));
    ::mkdir(at("cache/folder.bin").c_str(), 0755);

    GlimtFileString sizeFile = path(at("cache/cacheSize.txt"));
    int64_t expected = 2 * 4096 + 2 * 4096 + 3 * 4096;
    EXPECT_EQ(computeCacheSize(m_manager, path(at("cache")), sizeFile), expected);
    EXPECT_EQ(readText(at("cache/cacheSize.txt")), std::to_string(expected) + std::string(1, '\0'));

    // Once stored, the total is read back rather than counted again.
    writeText(at("cache/more.bin"), "more");
    EXPECT_EQ(computeCacheSize(m_manager, path(at("cache")), sizeFile), expected);
    writeText(at("cache/cacheSize.txt"), "12345");
    EXPECT_EQ(computeCacheSize(m_manager, path(at("cache")), sizeFile), 12345);
}

static std::string indexHead(
    const std::string& marked, const std::string& value, const std::string& number, const std::string& name)
{
    return marked + '\0' + value + '\0' + number + '\0' + name + '\0';
}

TEST_F(CacheAccounting, IndexReadsFieldsAndBoundsNames)
{
    ::mkdir(at("cache").c_str(), 0755);
    writeText(at("cache/a.idu"), indexHead("0", "1234567890123", "17", "first"));
    writeText(at("cache/b.idu"), indexHead("1", "5", "6", "marked"));
    writeText(at("cache/c.idu"), indexHead("0", "7", "8", std::string(60, 'L')));
    // The name field starts near the end of the head: the copy stops at the head's end.
    std::string padding(110, '9');
    writeText(at("cache/d.idu"), "0" + std::string(1, '\0') + padding + '\0' + "3" + '\0' + "tail-of-head-and-beyond");
    writeText(at("cache/e.bin"), indexHead("0", "1", "1", "not an index"));

    int count = 0;
    CacheIndexRecord* records = readCacheIndex(m_manager, path(at("cache")), false, count);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(records[0].name[0], '\0');
    EXPECT_EQ(records[1].value, 1234567890123.0);
    EXPECT_EQ(records[1].number, 17);
    EXPECT_STREQ(records[1].name, "first");
    EXPECT_EQ(std::string(records[2].name), std::string(39, 'L'));
    // A head of 130 bytes: "0", NUL, 110 digits, NUL, "3", NUL leaves 15 bytes of the name.
    EXPECT_STREQ(records[3].name, "tail-of-head-an");
    grumel::systemFree(records);

    records = readCacheIndex(m_manager, path(at("cache")), true, count);
    EXPECT_EQ(count, 5);
    grumel::systemFree(records);
}

TEST_F(CacheAccounting, IndexGrowsPastItsFirstBlock)
{
    ::mkdir(at("cache").c_str(), 0755);
    for (int i = 0; i < 2100; ++i)
        writeText(at("cache/" + std::to_string(i) + ".u"), indexHead("0", std::to_string(i), "1", "n"));
    int count = 0;
    CacheIndexRecord* records = readCacheIndex(m_manager, path(at("cache")), false, count);
    EXPECT_EQ(count, 2101);
    double sum = 0;
    for (int i = 1; i < count; ++i)
        sum += records[i].value;
    EXPECT_EQ(sum, 2099.0 * 2100.0 / 2.0);
    grumel::systemFree(records);
}

} // namespace foundation
