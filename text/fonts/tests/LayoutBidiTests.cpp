// Bidirectional levels: the Unicode reference test file shipped by Debian (every line whose
// text is one paragraph), and the cases of paragraph analysis around it.

#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/tests/LayoutTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

const char* kBidiCharacterTest = "/usr/share/unicode/BidiCharacterTest.txt";

std::u16string utf16(const std::vector<uint32_t>& codePoints)
{
    std::u16string text;
    for (uint32_t c : codePoints) {
        if (c >= 0x10000) {
            text += char16_t(0xD800 + ((c - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += char16_t(c);
        }
    }
    return text;
}

std::vector<uint32_t> levelsOf(GlyphBuffer* buffer)
{
    std::vector<uint32_t> levels;
    for (int32_t i = 0; i < buffer->count(); ++i)
        levels.push_back(buffer->bidiLevelOf(i));
    return levels;
}

TEST(FontsBidi, UnicodeReferenceTestFile)
{
    std::ifstream in(kBidiCharacterTest);
    if (!in)
        GTEST_SKIP() << "Unicode bidi test file not installed: " << kBidiCharacterTest;
    std::string line;
    int checked = 0;
    int failures = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream fields(line);
        std::string codes, direction, paragraph, levelText;
        std::getline(fields, codes, ';');
        std::getline(fields, direction, ';');
        std::getline(fields, paragraph, ';');
        std::getline(fields, levelText, ';');
        std::vector<uint32_t> codePoints;
        std::stringstream codeStream(codes);
        for (std::string code; codeStream >> code;)
            codePoints.push_back(uint32_t(std::stoul(code, nullptr, 16)));
        // The engine takes a whole range as one paragraph: lines with inner separators are left out.
        bool innerSeparator = false;
        for (size_t k = 0; k + 1 < codePoints.size(); ++k)
            innerSeparator |= unicodeBidiClass(codePoints[k]) == BidiB;
        if (innerSeparator)
            continue;
        int directionCode = std::stoi(direction);
        uint32_t base = directionCode == 2 ? kLevelFromText : uint32_t(directionCode);
        BufferPointer buffer = makeBuffer(utf16(codePoints), base);
        analyzeParagraph(buffer.get(), 0, buffer->count());
        std::vector<uint32_t> levels = levelsOf(buffer.get());
        std::stringstream expected(levelText);
        bool same = buffer->status() == 0 && int32_t(codePoints.size()) == buffer->count();
        size_t k = 0;
        for (std::string level; same && expected >> level; ++k) {
            if (level != "x")
                same = levels[k] == uint32_t(std::stoi(level));
        }
        uint32_t paragraphBit = buffer->count() ? ((buffer->record(0).flags & FlagParagraphRightToLeft) ? 1 : 0) : 0;
        bool pureLeftToRight = isPureLeftToRight(buffer.get(), 0, buffer->count());
        if (!pureLeftToRight || base == 1)
            same = same && paragraphBit == uint32_t(std::stoi(paragraph));
        ++checked;
        if (!same && ++failures <= 10)
            ADD_FAILURE() << line;
    }
    EXPECT_GT(checked, 80000);
    EXPECT_EQ(failures, 0) << "of " << checked;
}

TEST(FontsBidi, ParagraphAnalysisCases)
{
    struct Case {
        std::u16string text;
        uint32_t base;
        std::vector<uint32_t> levels;
    };
    const Case cases[] = {
        // Latin only: left alone at base 0, raised to 2 at base 1.
        { u"ab", 0, { 0, 0 } },
        { u"ab", 1, { 2, 2 } },
        // Hebrew in a left-to-right paragraph, digits after it.
        { u"\u05d0\u05d1 12", 0, { 1, 1, 1, 2, 2 } },
        // Parentheses around Hebrew after Hebrew take its direction.
        { u"\u05d0(\u05d1)", 0, { 1, 1, 1, 1 } },
        // Trailing spaces go back to the paragraph level.
        { u"\u05d0  ", 0, { 1, 0, 0 } },
        // An isolate is resolved on its own; the PDI takes the outer level.
        { u"a\u2067\u05d0\u2069b", 0, { 0, 0, 1, 0, 0 } },
    };
    for (const Case& c : cases) {
        BufferPointer buffer = makeBuffer(c.text, c.base);
        analyzeParagraph(buffer.get(), 0, buffer->count());
        EXPECT_EQ(levelsOf(buffer.get()), c.levels);
    }
    BufferPointer buffer = makeBuffer(u"12 \u05d0", kLevelFromText);
    EXPECT_EQ(paragraphLevel(buffer.get(), 0, buffer->count()), 1);
    BufferPointer neutral = makeBuffer(u"12 !", kLevelFromText);
    EXPECT_EQ(paragraphLevel(neutral.get(), 0, neutral->count()), -1);
}

TEST(FontsBidi, EmbeddingOverflowIsCounted)
{
    // 70 RLEs from level 0 reach level 125 after 63; the rest overflow and their PDFs cancel
    // the overflow before popping.
    std::u16string text(70, u'\u202B');
    text += u"a";
    text += std::u16string(70, u'\u202C');
    text += u"b";
    BufferPointer buffer = makeBuffer(text, 0);
    analyzeParagraph(buffer.get(), 0, buffer->count());
    EXPECT_EQ(buffer->bidiLevelOf(70), 126u);
    EXPECT_EQ(buffer->bidiLevelOf(141), 0u);
}

} // namespace
