// Segmentation: grapheme clusters, word starts and line-break values, script runs, and the
// fallback font table's search order.

#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/layout/ScriptRuns.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// One character per position: 'C' a cluster start, '.' inside a cluster.
std::string clusters(const GlyphBuffer* buffer)
{
    // Only reads the flags, so the caller must have run markGraphemeClusters first. breaks() and
    // words() do their own marking.
    std::string marks;
    for (int32_t i = 0; i < buffer->count(); ++i)
        marks += buffer->cluster(i).word0 & ClusterStart ? 'C' : '.';
    return marks;
}

// Break values before each position and at the end: '0'..'3'.
std::string breaks(GlyphBuffer* buffer)
{
    classifyLineBreakValues(buffer, 0, buffer->count(), nullptr);
    std::string values;
    // The loop runs one past the last character because the buffer keeps a record for the end of
    // the text. Three characters therefore give four values: "a b" is "1123", with 1 for no break,
    // 2 for an allowed break before b, and 3 for a forced break or the end.
    for (int32_t i = 0; i <= buffer->count(); ++i)
        values += char('0' + ((buffer->cluster(i).word1 & ClusterBreakMask) >> ClusterBreakShift));
    return values;
}

std::string words(GlyphBuffer* buffer)
{
    markGraphemeClusters(buffer, 0, buffer->count());
    markWordStarts(buffer, 0, buffer->count());
    std::string marks;
    // The end position is included here too, and it counts as a word start in every expected
    // string.
    for (int32_t i = 0; i <= buffer->count(); ++i)
        marks += buffer->cluster(i).word0 & ClusterWordStart ? 'W' : '.';
    return marks;
}

TEST(FontsSegmentation, GraphemeClusters)
{
    struct Case {
        std::u16string text;
        const char* expected;
    };
    // CR LF is one cluster but a second LF starts another. Hangul L, V and T join until the next
    // L. The virama binds the following Devanagari consonant and its vowel sign, but not a Thai
    // letter. The two regional indicators fill two positions, not four, so the buffer holds code
    // points and not UTF-16 units.
    const Case cases[] = {
        { u"e\u0301x", "C.C" },
        { u"\r\n\n", "C.C" },
        { u"\u1100\u1161\u11A8\u1100", "C..C" },
        { u"\U0001F1EB\U0001F1F7", "C." },
        { u"\u0915\u094D\u0937\u093F", "C..." },
        { u"\u0915\u094D\u0e01", "C.C" },
        { u"a\u0903", "C." },
    };
    for (const Case& c : cases) {
        BufferPointer buffer = makeBuffer(c.text);
        markGraphemeClusters(buffer.get(), 0, buffer->count());
        EXPECT_EQ(clusters(buffer.get()), c.expected);
    }
}

TEST(FontsSegmentation, LineBreakValues)
{
    struct Case {
        std::u16string text;
        const char* expected;
    };
    // A soft hyphen opens no break here: the value before c is 1, while a plain hyphen gives 2.
    // "$(12)" holds together as a number, but "$(a" may break before the parenthesis. After CR LF
    // the value is 3, and none falls between the two. A combining mark at the start of the text
    // behaves like a letter.
    const Case cases[] = {
        { u"a b", "1123" },
        { u"a\r\nb", "11133" },
        { u"ab\u00ADcd", "111113" },
        { u"$(12)", "111113" },
        { u"$(a", "1213" },
        { u"\u0301a", "113" },
        { u"a-b", "1123" },
        { u"\u4E00\u4E01", "123" },
        { u"a, b", "11123" },
    };
    for (const Case& c : cases) {
        BufferPointer buffer = makeBuffer(c.text);
        EXPECT_EQ(breaks(buffer.get()), c.expected);
    }
}

TEST(FontsSegmentation, WordStarts)
{
    struct Case {
        std::u16string text;
        const char* expected;
    };
    // An apostrophe or full stop between letters or digits stays inside the word, so "3.14" is a
    // single word. The last stop of "a.b." has nothing after it and starts a word of its own, as a
    // space does.
    const Case cases[] = {
        { u"can't go", "W....WW.W" },
        { u"3.14", "W...W" },
        { u"a.b.", "W..WW" },
        { u"ab cd", "W.WW.W" },
    };
    for (const Case& c : cases) {
        BufferPointer buffer = makeBuffer(c.text);
        EXPECT_EQ(words(buffer.get()), c.expected);
    }
}

TEST(FontsSegmentation, ScriptRunsTakeTheirClusterScripts)
{
    struct Case {
        std::u16string text;
        std::vector<uint32_t> scripts;
    };
    // Characters without a script of their own take one from their surroundings. Leading digits
    // and a space take the Arabic that follows, a space after a letter takes the script before it,
    // and a combining mark takes that of its base. Text with no script at all becomes Latin.
    const Case cases[] = {
        { u"12 \u0627\u0628", { ScriptArab, ScriptArab, ScriptArab, ScriptArab, ScriptArab } },
        { u".,!", { ScriptLatn, ScriptLatn, ScriptLatn } },
        { u"\u03b1\u0301b", { ScriptGrek, ScriptGrek, ScriptLatn } },
        { u"a \u05d0", { ScriptLatn, ScriptLatn, ScriptHebr } },
    };
    for (const Case& c : cases) {
        BufferPointer buffer = makeBuffer(c.text);
        // Clusters come first because scripts are assigned by cluster.
        markGraphemeClusters(buffer.get(), 0, buffer->count());
        assignScriptRuns(buffer.get(), 0, buffer->count());
        std::vector<uint32_t> scripts;
        for (int32_t i = 0; i < buffer->count(); ++i)
            scripts.push_back(buffer->scriptCode(i));
        EXPECT_EQ(scripts, c.scripts);
    }
    // Hiragana and Katakana share one OpenType tag, so the mapping cannot be reversed. Devanagari
    // gives the newer 'dev2' tag instead of 'deva'.
    EXPECT_EQ(scriptTagForCode(ScriptHira), makeTag('k', 'a', 'n', 'a'));
    EXPECT_EQ(scriptTagForCode(ScriptKana), makeTag('k', 'a', 'n', 'a'));
    EXPECT_EQ(scriptTagForCode(65), makeTag('D', 'F', 'L', 'T'));
    EXPECT_EQ(scriptTagForCode(ScriptDeva), makeTag('d', 'e', 'v', '2'));
    EXPECT_EQ(scriptTagForCode(ScriptLaoo), makeTag('l', 'a', 'o', ' '));
    EXPECT_EQ(shaperIndexForScript(ScriptThai), ShaperThai);
}

TEST(FontsSegmentation, VerticalRotationByWidth)
{
    BufferPointer buffer = makeBuffer(u"\u4E00a");
    // Puts a non-zero value in the rotation bits beforehand. The 0 expected for the letter then
    // proves that the old value was cleared and not just left alone.
    for (int32_t i = 0; i < buffer->count(); ++i)
        buffer->record(i).flags |= 4u << FlagRotationShift;
    markGraphemeClusters(buffer.get(), 0, buffer->count());
    assignVerticalRotation(buffer.get(), 0, buffer->count(), 1, 0);
    EXPECT_EQ(buffer->rotation(0), 1u);
    EXPECT_EQ(buffer->rotation(1), 0u);
}

// Fonts are stood in for by their references; the owner resolves a reference to itself.
SfntFont* resolveReference(FallbackFontOwner*, EngineStatus*, void* reference, const void*)
{
    return static_cast<SfntFont*>(reference);
}

// Drains an iterator and returns the references as integers in search order. A null locale means
// no language entry is passed.
std::vector<intptr_t> order(const FallbackFontTable* table, uint32_t script, uint32_t codePoint, const char* locale)
{
    EngineStatus status = 0;
    const LanguageEntry* entry = locale ? languageFromTag(locale, strlen(locale)) : nullptr;
    FallbackFontIterator* iterator = FallbackFontIterator::create(table, script, codePoint, entry, nullptr, &status);
    std::vector<intptr_t> fonts;
    while (iterator->hasNext())
        fonts.push_back(reinterpret_cast<intptr_t>(iterator->next()));
    FallbackFontIterator::destroy(iterator);
    return fonts;
}

TEST(FontsFallbackTable, LocaleChainThenBlockGroup)
{
    FallbackFontOwner owner { resolveReference };
    EngineStatus status = 0;
    FallbackFontTable* table = FallbackFontTable::create(plainEngineAllocator(), &status, &owner);
    const LanguageEntry* root = languageFromTag("", 0);
    // Small integers pose as font pointers. They are only compared, never dereferenced, so they
    // must not reach code that uses a real font.
    auto ref = [](intptr_t v) { return reinterpret_cast<void*>(v); };
    table->addForScript(&status, ScriptHani, root, ref(1));
    table->addForScript(&status, ScriptHani, languageFromTag("ja", 2), ref(2));
    table->addForScript(&status, ScriptHani, languageFromTag("zh", 2), ref(3));
    table->addForScript(&status, ScriptHani, languageFromTag("zh-HK", 5), ref(4));
    // The same script and language a second time adds to the entry instead of replacing it: 4 and
    // 5 are both expected, in insertion order.
    table->addForScript(&status, ScriptHani, languageFromTag("zh-HK", 5), ref(5));
    // Adding for script 200 leaves status 0, yet reference 6 never comes back: the search for 200
    // below yields only 7, from the block group.
    table->addForScript(&status, 200, root, ref(6));
    table->addForBlock(&status, fallbackBlockGroup(0x0E01), root, ref(7));
    table->addForBlock(&status, fallbackBlockGroup(0x4E00), languageFromTag("ja", 2), ref(8));
    EXPECT_EQ(status, 0);
    // The search goes from the exact language through its parents to root, and only then to the
    // block group. For ja that is 2, 1 and 8; the zh fonts are not on the chain.
    EXPECT_EQ(order(table, ScriptHani, 0x4E00, "ja"), std::vector<intptr_t>({ 2, 1, 8 }));
    // zh-HK passes through zh before root, hence 3 ahead of 1. Reference 8 is missing because it
    // was added to the block under ja.
    EXPECT_EQ(order(table, ScriptHani, 0x4E00, "zh-HK"), std::vector<intptr_t>({ 4, 5, 3, 1 }));
    EXPECT_EQ(order(table, ScriptThai, 0x0E01, "th"), std::vector<intptr_t>({ 7 }));
    EXPECT_EQ(order(table, 200, 0x0E01, nullptr), std::vector<intptr_t>({ 7 }));
    EXPECT_EQ(fallbackBlockGroup(0x0041), 0u);
    EXPECT_EQ(fallbackBlockGroup(0x4E00), 61u);
    EXPECT_EQ(fallbackBlockGroup(0x10FFFF), 96u);
    FallbackFontTable::destroy(table, nullptr);
}

} // namespace
