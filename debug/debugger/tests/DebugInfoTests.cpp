#include "debug/debugger/DebugInfo.h"
#include "debug/debugger/tests/DebugInfoFixture.h"

#include <gtest/gtest.h>

namespace debugger {
namespace {

using namespace debugger::testing;

TEST(DebugInfo, ReadsEveryRecordOfTheFixture)
{
    std::vector<uint8_t> bytes = smallMovieDebugInfo();
    std::optional<DebugInfoFile> info = parseDebugInfo(bytes.data(), bytes.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, 6);
    ASSERT_EQ(info->scripts.size(), 2u);
    EXPECT_EQ(info->scripts[1].name, "function f");
    ASSERT_EQ(info->lines.size(), 5u);
    EXPECT_EQ(info->lines[3].localIndex, 1u);
    EXPECT_EQ(info->lines[3].offset, 100u);
    EXPECT_EQ(info->breakpoints, std::vector<uint32_t> { 0x10000 });
    ASSERT_TRUE(info->identifier);
    EXPECT_EQ((*info->identifier)[15], 15);
    ASSERT_EQ(info->registerTables.size(), 1u);
    EXPECT_EQ(info->registerTables[0].functionStart, 90);
    EXPECT_EQ(info->registerTables[0].find("x"), 0);
    EXPECT_EQ(info->registerTables[0].find("X"), -1);
}

TEST(DebugInfo, RefusesOtherDataAndStopsAtACutRecord)
{
    std::vector<uint8_t> full = smallMovieDebugInfo();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
        size_t scripts;
        size_t lines;
    };
    auto cut = [&](size_t length) { return std::vector<uint8_t>(full.begin(), full.begin() + long(length)); };
    // The first script record: type, index and flags, "frame 1" and its text, each with a 0 byte.
    size_t firstScriptEnd = 4 + 12 + 8 + 22;
    const Case cases[] = {
        { "signature and version only", { 'F', 'T', 'D', 6 }, true, 0, 0 },
        { "a later version", { 'F', 'T', 'D', 9 }, true, 0, 0 },
        { "version 5", smallMovieDebugInfo(5), false, 0, 0 },
        { "another signature", { 'F', 'T', 'X', 6 }, false, 0, 0 },
        { "three bytes", { 'F', 'T', 'D' }, false, 0, 0 },
        { "empty", {}, false, 0, 0 },
        { "cut inside the first script's text", cut(firstScriptEnd - 3), true, 0, 0 },
        { "cut after the first script", cut(firstScriptEnd), true, 1, 0 },
        { "cut inside a record type", cut(firstScriptEnd + 2), true, 1, 0 },
        { "cut inside the register names", cut(full.size() - 1), true, 2, 5 },
        { "an unknown record ends the parse", [&] {
              std::vector<uint8_t> bytes { 'F', 'T', 'D', 6, 9, 0, 0, 0 };
              bytes.insert(bytes.end(), full.begin() + 4, full.end());
              return bytes;
          }(),
            true, 0, 0 },
    };
    for (const Case& c : cases) {
        std::optional<DebugInfoFile> info = parseDebugInfo(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(info.has_value(), c.read) << c.name;
        if (!info)
            continue;
        EXPECT_EQ(info->scripts.size(), c.scripts) << c.name;
        EXPECT_EQ(info->lines.size(), c.lines) << c.name;
    }
}

TEST(DebugInfo, TheDebugInformationLivesBesideTheMovie)
{
    struct Case {
        const char* movie;
        const char* debugInfo;
    };
    const Case cases[] = {
        { "http://host/lab/small.zkt", "http://host/lab/small.zkd" },
        { "http://host/lab/small.zkt?run=2", "http://host/lab/small.zkd?run=2" },
        { "file:///lab/small", "file:///lab/small.zkd" },
        { "file:///lab/small.bin?x=.zkt", "file:///lab/small.bin.zkd?x=.zkt" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(debugInfoUrl(c.movie), c.debugInfo) << c.movie;
}

} // namespace
} // namespace debugger
