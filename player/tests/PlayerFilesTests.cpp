#include "foundation/log/PlayerLog.h"
#include "player/core/PlayerFiles.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace player::testing {
namespace {

TEST(PlayerFiles, TextFilesByTheirByteOrderMarks)
{
    Sandbox sandbox;
    std::filesystem::path folder = sandbox.root();
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        { "bom_only", "\xEF\xBB\xBF", "" },
        { "utf8", "\xEF\xBB\xBFh\xC3\xA9", "h\xC3\xA9" },
        { "utf16le", std::string("\xFF\xFEh\0\xE9\0", 6), "h\xC3\xA9" },
        { "utf16be", std::string("\xFE\xFF\0h\xD8\x3D\xDE\x00", 8), "h\xF0\x9F\x98\x80" },
        { "plain", "abc", "abc" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeEntireFile(folder / c.name, c.bytes));
        std::optional<std::string> text = readTextFile(folder / c.name);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, c.text) << c.name;
    }
    EXPECT_FALSE(readEntireFile(folder / "missing"));
    EXPECT_FALSE(writeEntireFile(folder / "no" / "such" / "folder", "x"));
    EXPECT_TRUE(ensureParentDirectory(folder / "made" / "file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "made"));
    EXPECT_FALSE(ensureParentDirectory("file.txt"));
}

TEST(PlayerFiles, LogFilesAppendAndTruncate)
{
    Sandbox sandbox;
    std::optional<std::filesystem::path> logs = logsDirectory(sandbox.root());
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->filename(), "Logs");
    EXPECT_FALSE(logsDirectory(""));
    EXPECT_TRUE(appendToLogFile(*logs, "a.txt", "one\n", 0));
    EXPECT_TRUE(appendToLogFile(*logs, "a.txt", "two\n", 0));
    EXPECT_FALSE(appendToLogFile(*logs, "a.txt", "", 0));
    EXPECT_EQ(readEntireFile(*logs / "a.txt"), "one\ntwo\n");
    EXPECT_TRUE(appendToLogFile(*logs, "a.txt", "", 1));
    EXPECT_EQ(readEntireFile(*logs / "a.txt"), "");

    // Only the categories of the mask are written; bit 8 never is; messages stop at 2047 bytes.
    PlayerLogFiles::install(*logs, 4 | 256);
    EXPECT_EQ(PlayerLogFiles::fileLogMask(), 4u);
    foundation::playerLog(2, "Player paused [%s]\r\n", "movie.zkt");
    foundation::playerLog(1, "video\n");
    PlayerLogFiles::write(8, "instant\n");
    PlayerLogFiles::write(2, std::string(3000, 'x').c_str());
    PlayerLogFiles::uninstall();
    foundation::playerLog(2, "after\n");
    std::optional<std::string> life = readEntireFile(*logs / "playerlifeevents.txt");
    ASSERT_TRUE(life);
    EXPECT_EQ(life->substr(0, 25), "Player paused [movie.zkt]");
    EXPECT_EQ(life->size(), std::string("Player paused [movie.zkt]\r\n").size() + 2047);
    EXPECT_FALSE(std::filesystem::exists(*logs / "extvideo.txt"));
    EXPECT_FALSE(std::filesystem::exists(*logs / "instaback.txt"));
}

TEST(PlayerFiles, CanonicalPathsClampsAndFreeSpace)
{
    std::string path = "/a/./b/../c";
    auto collapse = [](std::string& p) {
        for (const char* dot : { "/./", "/b/../" }) {
            size_t at = p.find(dot);
            if (at != std::string::npos) {
                p.replace(at, std::strlen(dot), "/");
                return true;
            }
        }
        return true;
    };
    EXPECT_TRUE(canonicalPath(path, collapse));
    EXPECT_EQ(path, "/a/c");
    std::string growing = "x";
    EXPECT_FALSE(canonicalPath(growing, [](std::string& p) {
        p += "x";
        return true;
    }));
    EXPECT_EQ(growing, "x");
    EXPECT_FALSE(canonicalPath(growing, [](std::string&) { return false; }));

    int32_t i = 0;
    EXPECT_TRUE(clampToInt32(-5, &i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(clampToInt32(2147483648, &i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(clampToInt32(7, &i));
    EXPECT_EQ(i, 7);
    uint32_t u = 0;
    EXPECT_TRUE(clampToUInt32(4294967296, &u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(clampToUInt32(4294967295, &u));

    EXPECT_FALSE(freeSpaceAllowsWrite(104857600.0));
    EXPECT_TRUE(freeSpaceAllowsWrite(104857601.0));
}

TEST(PlayerFiles, ScriptDataTextsNumbersAndIntegers)
{
    ScriptDataWriter writer;
    writer.writeText("ab", true);
    writer.writeText("ab", false);
    writer.writeText(std::string("\xFE\xFFh\0i\0\0\0z\0", 10), false);
    writer.writeText("\xFF\xFFignored", false);
    EXPECT_EQ(writer.bytes(), (std::vector<uint8_t> { 2, 0, 2, 'a', 'b', 0, 2, 'a', 'b', 0, 2, 'h', 'i', 0, 0 }));

    writer.reset();
    writer.writeNamedNumber("d", 1.0);
    EXPECT_EQ(writer.bytes(), (std::vector<uint8_t> { 0, 1, 'd', 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 }));

    struct Case {
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { 0x7F, { 0x7F } },
        { 0x80, { 0x81, 0x00 } },
        { 0x3FFF, { 0xFF, 0x7F } },
        { 0x4000, { 0x81, 0x80, 0x00 } },
        { 0x200000, { 0x80, 0xC0, 0x80, 0x00 } },
        { 0x1FFFFFFF, { 0xFF, 0xFF, 0xFF, 0xFF } },
        { 0x20000000, { 0x00 } },
        { 0x40000000, { 0x00 } },
    };
    for (const Case& c : cases) {
        writer.reset();
        writer.writeVariableUInt(c.value);
        EXPECT_EQ(writer.bytes(), c.bytes) << c.value;
    }

    // Long texts: the marker form switches to a 32-bit length, the plain form is cut.
    writer.reset();
    writer.writeText(std::string(70000, 'q'), true);
    EXPECT_EQ(writer.bytes().size(), 5u + 70000u);
    EXPECT_EQ(writer.bytes()[0], 12);
    EXPECT_GE(writer.capacity(), writer.bytes().size());
    writer.reset();
    writer.writeText(std::string(70000, 'q'), false);
    EXPECT_EQ(writer.bytes().size(), 2u + 65535u);
}

} // namespace
} // namespace player::testing
