// System fonts found through fontconfig, opened and cached by the font manager.

#include "text/fonts/system/FontManager.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// Owns the text that a record points into.
struct Name {
    std::u16string text;
    // The record borrows the characters, so the Name must outlive it and its text must not change
    // meanwhile. The length is counted in UTF-16 units.
    FontNameRecord record(bool bold = false, bool italic = false) const
    {
        return FontNameRecord { reinterpret_cast<const uint16_t*>(text.data()), uint32_t(text.size()), bold, italic };
    }
};

} // namespace

TEST(FontsFontManager, FindsInstalledFamiliesAndCachesThem)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    GLIMT_REQUIRE_FONT(dejaVuSansBoldPath);
    SystemFontService* service = fontconfigFontServiceCreate();
    ASSERT_NE(service, nullptr);
    EngineStatus status = 0;
    FontManager* manager = FontManager::create(plainEngineAllocator(), &status, service);
    ASSERT_NE(manager, nullptr);
    Name dejaVu { u"DejaVu Sans" };
    SfntFont* regular = manager->findFont(&status, dejaVu.record());
    ASSERT_NE(regular, nullptr) << std::hex << status;
    EXPECT_TRUE(sfntIsDeviceFont(regular));
    EXPECT_EQ(sfntGetWeightClass(regular), 400);
    // Same family, other style: the bold file itself is found, so its weight is 700 and no
    // synthetic bold is needed.
    SfntFont* bold = manager->findFont(&status, dejaVu.record(true));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(sfntGetWeightClass(bold), 700);
    EXPECT_FALSE(sfntNeedsSyntheticBold(bold));
    // Asking again for the regular style returns the cached object, which is why three lookups
    // leave two cached fonts.
    EXPECT_EQ(manager->findFont(&status, dejaVu.record()), regular);
    EXPECT_EQ(manager->cachedFontCount(), 2u);
    // A font pointer handed out earlier stays usable after the purge: the Greek capital omega
    // still maps to a glyph.
    manager->purgeFonts();
    EXPECT_NE(sfntMapCharacter(&status, regular, 0x3A9), 0u);
    EXPECT_EQ(status, 0);

    // fontconfig would offer a substitute; the manager wants the family itself.
    Name missing { u"No Such Family Anywhere" };
    // Comes last because the failure leaves its code in the status, and the earlier checks need it
    // to be zero.
    EXPECT_EQ(manager->findFont(&status, missing.record()), nullptr);
    EXPECT_EQ(status, 0xF53C10);
    // The manager goes first, since it was given the service to look fonts up with.
    manager->destroy();
    fontconfigFontServiceDestroy(service);
}

namespace {

// Turns a null alias into "-", so that a missing alias can sit in the table and be compared as a
// string.
std::string aliasOf(const std::u16string& name, bool bold, bool italic)
{
    const char* alias = fontNameAlias(reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()), bold, italic);
    return alias ? alias : "-";
}

// Answers every name with one installed file, and remembers what it was asked.
class RecordingFontService final : public SystemFontService {
public:
    // Ignores the style and always succeeds, so a test can look at the requested family alone,
    // whatever fonts the system has under that name.
    bool locate(const std::string& family, bool, bool, SystemFontLocation& location) override
    {
        asked.push_back(family);
        location.path = dejaVuSansPath;
        return true;
    }
    // One entry for each call, in order, so its size also tells how often the service was reached.
    std::vector<std::string> asked;
};

} // namespace

TEST(FontsFontManager, AliasTableRewritesFamiliesByStyle)
{
    struct Case {
        std::u16string name;
        bool bold;
        bool italic;
        const char* alias;
    };
    // The match is exact in letter case, spaces and style: "arial" and "Arial " find nothing, and
    // Arial Hebrew has an alias for bold but none for italic, with no step down to another style.
    // The long name has 32 characters, one past the limit.
    const Case cases[] = {
        { u"Arial", true, true, "Arial-BoldItalicMT" },
        { u"Arial", false, false, "ArialMT" },
        { u"Arial Hebrew", false, true, "-" },
        { u"Arial Hebrew", true, false, "ArialHebrew-Bold" },
        { u"American Typewriter", false, false, "AmericanTypewriter" },
        { u"Verdana", false, true, "Verdana-Italic" },
        { u"Trebuchet MS", true, true, "Trebuchet-BoldItalic" },
        { u"SFUIText", false, false, ".SFUIText-Regular" },
        { u"Hiragino Kaku Gothic ProN", true, false, "HiraKakuProN-W6" },
        { u"Times New Roman", true, false, "TimesNewRomanPS-BoldMT" },
        { u"Helvetica Neue", false, false, "HelveticaNeue" },
        { u"arial", false, false, "-" },
        { u"Arial ", false, false, "-" },
        { u"", false, false, "-" },
        { u"DejaVu Sans", false, false, "-" },
        // Names longer than 31 characters or outside ASCII are never looked up.
        { u"Arial Arial Arial Arial Arial Ar", false, false, "-" },
        { u"Ari\u00e1l", false, false, "-" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(aliasOf(c.name, c.bold, c.italic), c.alias) << std::string(c.name.begin(), c.name.end()) << c.bold << c.italic;
}

TEST(FontsFontManager, FindAsksTheServiceForTheAliasOnceAndCachesByAskedName)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    // Declared before the manager and alive until it is destroyed, because the manager calls it
    // through a plain pointer.
    RecordingFontService service;
    EngineStatus status = 0;
    FontManager* manager = FontManager::create(plainEngineAllocator(), &status, &service);
    ASSERT_NE(manager, nullptr);
    Name arial { u"Arial" };
    Name hebrew { u"Arial Hebrew" };
    SfntFont* boldItalic = manager->findFont(&status, arial.record(true, true));
    ASSERT_NE(boldItalic, nullptr) << std::hex << status;
    EXPECT_EQ(manager->findFont(&status, arial.record(true, true)), boldItalic);
    // Italic Arial Hebrew has no alias, so the service is asked for the family name itself.
    EXPECT_NE(manager->findFont(&status, hebrew.record(false, true)), nullptr);
    // Three lookups reach the service twice, the repeat being answered from the cache. Both
    // answers name the same file, yet two fonts are cached, so entries go by request and not by
    // path.
    EXPECT_EQ(service.asked, (std::vector<std::string> { "Arial-BoldItalicMT", "Arial Hebrew" }));
    EXPECT_EQ(manager->cachedFontCount(), 2u);
    EXPECT_EQ(status, 0);
    manager->destroy();
}

// A system font's tables are served from the bytes its source keeps: every read of a table
// hands out the same memory, before and after a purge, rather than a new copy each time.
TEST(FontsFontManager, SystemSourceHandsOutItsCachedTableBytes)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    RecordingFontService service;
    EngineStatus status = 0;
    Name dejaVu { u"DejaVu Sans" };
    FontSource* source = systemFontSourceCreate(plainEngineAllocator(), &status, &service, dejaVu.record());
    ASSERT_NE(source, nullptr);
    uint64_t first = 0;
    uint64_t second = 0;
    const uint8_t* bytes = source->getTableBytes(&status, 0, makeTag('c', 'm', 'a', 'p'), &first);
    // Releasing between the two reads shows that the bytes outlive the release. The addresses are
    // compared, not the contents.
    source->releaseTableData();
    EXPECT_EQ(source->getTableBytes(&status, 0, makeTag('c', 'm', 'a', 'p'), &second), bytes);
    EXPECT_EQ(first, second);
    // Rules out two empty reads, which would also compare equal.
    EXPECT_GT(first, 0u);
    EXPECT_EQ(status, 0);
    source->destroy();
}
