// Family names and the font-name check on name tables built with fontTools.

#include "text/fonts/engine/NameTable.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// The kind is matched with its trailing space and removed, leaving the fields. An unreadable file
// gives no lines, which the count checks in the tests turn into a failure.
std::vector<std::string> nameExpectationLines(const std::string& kind)
{
    std::ifstream in(fixturePath("expectations.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kind + " ", 0) == 0)
            lines.push_back(line.substr(kind.size() + 1));
    }
    return lines;
}

// Expects well-formed UTF-8 with code points up to U+FFFF, since it pushes one UTF-16 unit for
// each code point.
std::u16string fromUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t c = uint8_t(text[i]);
        // The lead byte tells how many bytes follow. For C3 A9 it is one: C3 keeps its low five
        // bits, 3, and (3 << 6) | 0x29 gives U+00E9.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
        i += extra + 1;
        out.push_back(char16_t(c));
    }
    return out;
}

// Records the names in the order of the walk. The engine calls back through the base type, so the
// callback casts to reach the list; names are copied into strings and do not depend on the
// engine's buffer after the call. The answer is what the callback returns, which lets a test stop
// the walk or send an odd value.
struct Collecting : FamilyNameVisitor {
    std::vector<std::u16string> names;
    int32_t answer { 1 };
    Collecting()
    {
        visit = [](FamilyNameVisitor* self, const uint16_t* text, uint32_t length, int32_t, int32_t) -> int32_t {
            auto* collecting = static_cast<Collecting*>(self);
            collecting->names.emplace_back(reinterpret_cast<const char16_t*>(text), length);
            return collecting->answer;
        };
    }
};

} // namespace

TEST(FontsNameTable, FontNameCheckReadsTheVersionString)
{
    std::vector<std::string> lines = nameExpectationLines("check");
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string name;
        int32_t answer;
        in >> name >> answer;
        OpenedFont opened(readFile(fixturePath(name)));
        ASSERT_NE(opened.font, nullptr) << name;
        EXPECT_EQ(sfntNameCheck(opened.font), answer) << name;
        // The first call has to leave its answer in the font, where this reads it without asking
        // again.
        EXPECT_EQ(opened.font->nameCheck, answer) << "cached";
    }
}

TEST(FontsNameTable, FamilyNamesPreferredFirstThenTheOthers)
{
    std::vector<std::string> lines = nameExpectationLines("family");
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        // Split at the first space only, because the family names after it may contain spaces that
        // reading by words would break up.
        std::string name = line.substr(0, line.find(' '));
        std::string expected = line.substr(line.find(' ') + 1);
        OpenedFont opened(readFile(fixturePath(name)));
        ASSERT_NE(opened.font, nullptr) << name;
        Collecting visitor;
        EngineStatus status = 0;
        EXPECT_EQ(sfntEnumerateFamilyNames(&status, opened.font, &visitor), 1);
        EXPECT_EQ(status, 0);
        std::vector<std::u16string> wanted;
        // Cuts the list at its bars, so "A|B" gives A and B. The bound includes the size, so an
        // empty list still yields one empty name, as does a trailing bar.
        for (size_t start = 0; start <= expected.size();) {
            size_t bar = expected.find('|', start);
            wanted.push_back(fromUtf8(expected.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        EXPECT_EQ(visitor.names, wanted) << name;
    }
    // A visitor that answers 0 stops the walk at the first name.
    OpenedFont opened(readFile(fixturePath("names_family.ttf")));
    Collecting stopping;
    stopping.answer = 0;
    EngineStatus status = 0;
    // The return value tells a stopped walk from a finished one; the status is not needed for
    // that.
    EXPECT_EQ(sfntEnumerateFamilyNames(&status, opened.font, &stopping), 0);
    EXPECT_EQ(stopping.names.size(), 1u);
    // Any other answer is recorded and counts as going on.
    Collecting odd;
    odd.answer = 5;
    EXPECT_EQ(sfntEnumerateFamilyNames(&status, opened.font, &odd), 1);
    EXPECT_EQ(status, 0x04FE0603);
}

TEST(FontsNameTable, MacRomanAgreesWithPythonsTable)
{
    std::vector<std::string> lines = nameExpectationLines("macroman");
    ASSERT_EQ(lines.size(), 125u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        uint32_t byte, code;
        in >> byte >> code;
        uint8_t input = uint8_t(byte);
        uint16_t out = 0;
        ASSERT_EQ(nameStringToUtf16(&input, 1, true, &out, 1), 1u);
        EXPECT_EQ(out, code) << std::hex << byte;
    }
    // Single bytes with the values this engine must give: BD is the ohm sign U+2126 rather than
    // the Greek omega, F0 a private-use character, DB the euro sign. Converting them in one call
    // also checks that units are written in order.
    const uint8_t own[] = { 0xBD, 0xF0, 0xDB, 0xA9 };
    uint16_t out[4];
    ASSERT_EQ(nameStringToUtf16(own, 4, true, out, 4), 4u);
    EXPECT_EQ(out[0], 0x2126);
    EXPECT_EQ(out[1], 0xE0F0);
    EXPECT_EQ(out[2], 0x20AC);
    EXPECT_EQ(out[3], 0x00A9);
}
