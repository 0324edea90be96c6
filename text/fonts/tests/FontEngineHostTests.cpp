// The process-wide host of the font engines: made once, its engine claim, its purge, the script
// errors engine statuses become, and the system fallback fonts it registers.

#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/system/FontEngineHost.h"
#include "text/fonts/system/FontManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace fontengine;

namespace {

// Gathers names in list order across the nodes of one locale, so the order of registration and any
// duplicates stay visible. Locales are compared by pointer, which works because both sides use the
// engine's own language entries. Each 16-bit unit is narrowed to a char, so this suits ASCII
// names. A null list gives an empty result.
std::vector<std::string> namesOf(const FallbackFontTable::LocaleNode* list, const LanguageEntry* locale)
{
    std::vector<std::string> names;
    for (; list; list = list->next) {
        if (list->locale != locale)
            continue;
        for (auto* node = list->references; node; node = node->next) {
            auto* record = static_cast<const FontNameRecord*>(node->reference);
            names.emplace_back(record->characters, record->characters + record->length);
        }
    }
    return names;
}

// An empty tag is passed with length 0; the fallback test uses the entry it yields for fonts
// registered under no particular language.
const LanguageEntry* localeOf(const char* tag)
{
    return languageFromTag(tag, std::char_traits<char>::length(tag));
}

} // namespace

TEST(FontsFontEngineHost, EngineStatusesBecomeScriptErrors)
{
    struct Case {
        EngineStatus status;
        int32_t error;
    };
    // Rows whose last byte matches share an error whatever the upper bits hold: 0x17C3401 and the
    // negative 0xFFFFFF01 both give 1000.
    const Case cases[] = {
        { 0, 0 },
        { 0x17C3400, 0 }, // upper bits without a category are no error
        { 0x17C3401, 1000 },
        { 0x1753403, 2161 },
        { 0x10E3C07, 2161 },
        { int32_t(0xFFFFFF01), 1000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontEngineHost::scriptErrorFor(c.status), c.error) << std::hex << c.status;
}

TEST(FontsFontEngineHost, IsMadeOnceWhenThreadsAskAtOnce)
{
    // Drops a host left by an earlier test, so that the threads below really race to make it.
    // Asking for the existing host must not make one, hence the null.
    FontEngineHost::release();
    EXPECT_EQ(FontEngineHost::existing(), nullptr);
    std::atomic<bool> go { false };
    std::vector<std::future<FontEngineHost*>> askers;
    // The async policy forces real threads; a deferred task would run inside get() and the calls
    // would never overlap. The tasks spin on the flag so that they reach instance() close
    // together.
    for (int i = 0; i < 6; ++i) {
        askers.push_back(std::async(std::launch::async, [&] {
            while (!go.load())
                std::this_thread::yield();
            return &FontEngineHost::instance();
        }));
    }
    go = true;
    // A future's result can be taken once, so the first is kept and the loop starts at 1.
    FontEngineHost* first = askers.front().get();
    for (size_t i = 1; i < askers.size(); ++i)
        EXPECT_EQ(askers[i].get(), first);
    EXPECT_EQ(FontEngineHost::existing(), first);
    EXPECT_EQ(first->constructionStatus(), 0);
    EXPECT_NE(first->fontManager(), nullptr);
    EXPECT_NE(first->fallbackTable(), nullptr);
    FontEngineHost::release();
    EXPECT_EQ(FontEngineHost::existing(), nullptr);
    // A released host can be made again. This one stays alive for whatever test runs next.
    EXPECT_NE(&FontEngineHost::instance(), nullptr);
}

TEST(FontsFontEngineHost, NotdefFontIsOpenedOnceWithOneGlyph)
{
    EngineStatus status = 0;
    FontEngineHost& host = FontEngineHost::instance();
    SfntFont* notdef = host.notdefFont(&status);
    ASSERT_NE(notdef, nullptr) << std::hex << status;
    // The same pointer shows that the font is kept by the host and not opened anew.
    EXPECT_EQ(host.notdefFont(&status), notdef);
    EXPECT_TRUE(sfntHasCffOutlines(notdef));
    // An unmapped character gives glyph 0 without raising an error, as the zero status at the end
    // confirms.
    EXPECT_EQ(sfntMapCharacter(&status, notdef, 'A'), 0u);
    EXPECT_FALSE(sfntIsDeviceFont(notdef));
    EXPECT_EQ(status, 0);
}

// A waiting claim nests on the thread that holds the engines; a try-only claim (the purge)
// gives up while anyone holds them, the holding thread included.
TEST(FontsFontEngineHost, ClaimsNestOnTheHolderAndPurgesNeverWait)
{
    FontEngineHost::instance();
    EXPECT_TRUE(FontEngineHost::purgeCachesIfIdle());
    {
        // The inner block ends both claims before the last purge, which succeeds because nothing
        // is held any more.
        FontEngineUseGuard outer;
        ASSERT_TRUE(outer.entered());
        FontEngineUseGuard nested;
        EXPECT_TRUE(nested.entered());
        EXPECT_FALSE(FontEngineUseGuard(EngineClaim::TryOnly).entered());
        EXPECT_FALSE(FontEngineHost::purgeCachesIfIdle());
        // The main thread keeps its claims while get() blocks, so a purge that waited for the
        // engines would deadlock here instead of returning false.
        EXPECT_FALSE(std::async(std::launch::async, [] { return FontEngineHost::purgeCachesIfIdle(); }).get());
    }
    EXPECT_TRUE(FontEngineHost::purgeCachesIfIdle());
}

TEST(FontsFontEngineHost, WaitingClaimsTakeTurns)
{
    std::atomic<int> inside { 0 };
    std::atomic<int> most { 0 };
    // Counts how many threads are between entering and leaving. The claim is declared first and
    // released at the end of the iteration, after the decrement, so with proper exclusion the
    // count seen is 1.
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            FontEngineUseGuard claim;
            int now = ++inside;
            most = std::max(most.load(), now);
            --inside;
        }
    };
    std::thread a(work);
    std::thread b(work);
    // The main thread competes as a third worker, making 600 claims in all. Both joins must come
    // before the maximum is read.
    work();
    a.join();
    b.join();
    EXPECT_EQ(most.load(), 1);
}

TEST(FontsFontEngineHost, RegistersTheSystemFallbackFontsInOrder)
{
    EngineStatus status = 0;
    // A table of its own keeps the result apart from the host's table, and it has to be destroyed
    // by hand below.
    FallbackFontTable* table = FallbackFontTable::create(plainEngineAllocator(), &status, nullptr);
    ASSERT_NE(table, nullptr);
    registerFallbackFonts(table, &status);
    ASSERT_EQ(status, 0);
    const LanguageEntry* any = localeOf("");
    using Names = std::vector<std::string>;
    // The flag decides whether the code is looked up as a script or as a character block group.
    struct Case {
        bool byScript;
        uint32_t code;
        const char* locale;
        Names names;
    };
    // Lists of one code are kept apart by locale: group 44 gives five fonts for no language but
    // two for "ja", and the general ones are not mixed in. Repeats count too, as in group 46,
    // where Times New Roman stands twice. Devanagari has no general font by script and gets its
    // font through group 10.
    const Case cases[] = {
        { true, ScriptLatn, "", { "Times New Roman" } },
        { true, ScriptHang, "", { "AppleSDGothicNeo-Regular", "Times New Roman" } },
        { true, ScriptThai, "", { "Thonburi", "Arial Unicode MS" } },
        { true, ScriptGeor, "", { "Arial Unicode MS" } },
        { true, ScriptDeva, "", {} },
        { false, 20, "", { "Thonburi", "Arial Unicode MS" } },
        { false, 44, "", { "Times New Roman", "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Arial Unicode MS" } },
        { false, 46, "", { "Times New Roman", "Times New Roman", "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Arial Unicode MS" } },
        { false, 44, "ja", { "Hiragino Kaku Gothic ProN", "Heiti J" } },
        { false, 96, "ko", { "AppleSDGothicNeo-Regular", "Heiti K" } },
        { false, 52, "zh_MO", { "Heiti TC" } },
        { false, 57, "zh_CN", { "Heiti SC" } },
        { false, 57, "", { "Heiti TC" } },
        { false, 53, "", { "Hiragino Kaku Gothic ProN" } },
        { false, 6, "", { "Times New Roman", "Arial Unicode MS" } },
        { false, 10, "", { "Devanagari Sangam MN" } },
        { false, 11, "", { "Bangla Sangam MN" } },
        { false, 15, "", { "Tamil Sangam MN" } },
        { false, 16, "", { "Telugu Sangam MN" } },
        { false, 18, "", { "Malayalam Sangam MN" } },
    };
    for (const Case& c : cases) {
        const LanguageEntry* locale = *c.locale ? localeOf(c.locale) : any;
        const FallbackFontTable::LocaleNode* list = c.byScript ? table->scriptList(c.code) : table->blockList(c.code);
        EXPECT_EQ(namesOf(list, locale), c.names) << (c.byScript ? "script " : "group ") << c.code << " " << c.locale;
    }
    FallbackFontTable::destroy(table, nullptr);
}
