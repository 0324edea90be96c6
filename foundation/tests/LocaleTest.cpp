/*
 * Checks four separate helpers: parsing and completing locale names, the cached list of preferred
 * languages, the random byte generators, and matching a path's first part against directory
 * entries. The language tests change process-wide state, namely the configured list, the cache and
 * two environment variables, so the cache has to be cleared after each change before the new
 * answer shows, and the state is put back afterwards. The random tests rebuild one stream from its
 * parts, and the volume test works in a temporary directory of its own.
 */
#include "foundation/text/Locale.h"
#include "foundation/files/Volumes.h"
#include "foundation/internal/LocaleInternals.h"
#include "foundation/numeric/RandomBytes.h"
#include "platform/Languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace foundation {

namespace {

TEST(LocaleId, ParsesAndCompletesIdentifiers)
{
    struct Case {
        const char* text;
        bool parsed;
        const char* language;
        const char* script;
        const char* region;
        const char* name;
        const char* nameWithScript;
    };
    // The script column shows how a missing script is filled in: zh-TW gets Hant and zh-CN gets
    // Hans from the region. A region can also override a written script, as zh-Hant-CN becomes
    // Hans, while zh-Hant-US keeps its script and loses the region. The name leaves the script out
    // where the region already implies it, so zh-TW stays zh-TW, but sr-Latn-RS needs its script.
    // An empty part, as in en--US, still parses but yields just the language; a failed parse
    // leaves all the fields empty.
    const Case cases[] = {
        { "en", true, "en", "", "", "en", "en" },
        { "en-US", true, "en", "", "US", "en-US", "en" },
        { "EN_us", true, "en", "", "US", "en-US", "en" },
        { "zh-TW", true, "zh", "Hant", "TW", "zh-TW", "zh-Hant" },
        { "zh-CN", true, "zh", "Hans", "CN", "zh-CN", "zh-Hans" },
        { "ZH_hant_hk", true, "zh", "Hant", "HK", "zh-HK", "zh-Hant" },
        { "zh-Hant-CN", true, "zh", "Hans", "CN", "zh-CN", "zh-Hans" },
        { "zh", true, "zh", "Hans", "", "zh-Hans", "zh-Hans" },
        { "zh-Hant", true, "zh", "Hant", "", "zh-Hant", "zh-Hant" },
        { "zh-US", true, "zh", "Hans", "US", "zh-US", "zh-Hans" },
        { "zh-Hant-US", true, "zh", "Hant", "", "zh-Hant", "zh-Hant" },
        { "sr", true, "sr", "Cyrl", "", "sr-Cyrl", "sr-Cyrl" },
        { "sr-Latn-RS", true, "sr", "Latn", "RS", "sr-Latn-RS", "sr-Latn" },
        { "iu", true, "iu", "Cans", "", "iu-Cans", "iu-Cans" },
        { "ha", true, "ha", "Latn", "", "ha-Latn", "ha-Latn" },
        { "ha-Arab-NE", true, "ha", "Latn", "NE", "ha-Latn-NE", "ha-Latn" },
        { "ha-Arab", true, "ha", "Arab", "", "ha-Arab", "ha-Arab" },
        { "mn-CN", true, "mn", "Mong", "CN", "mn-CN", "mn" },
        { "mn-SG", true, "mn", "Cyrl", "SG", "mn-SG", "mn" },
        { "mn-MN", true, "mn", "", "MN", "mn-MN", "mn" },
        { "pa-PK", true, "pa", "Arab", "PK", "pa-PK", "pa" },
        { "pa-IN", true, "pa", "Guru", "IN", "pa-IN", "pa" },
        { "es-419", true, "es", "", "419", "es-419", "es" },
        { "en--US", true, "en", "", "", "en", "en" },
        { "en-US-x", false, "", "", "", "", "" },
        { "english", false, "", "", "", "", "" },
        { "-en", false, "", "", "", "", "" },
        { "en-Latn-Latn", false, "", "", "", "", "" },
        { "", false, "", "", "", "", "" },
    };
    for (const Case& c : cases) {
        // A fresh object per case keeps the fields of the previous row from hiding a parse that
        // sets nothing.
        LocaleId locale;
        EXPECT_EQ(locale.parse(c.text), c.parsed) << c.text;
        EXPECT_STREQ(locale.language.text(), c.language) << c.text;
        EXPECT_STREQ(locale.script.text(), c.script) << c.text;
        EXPECT_STREQ(locale.region.text(), c.region) << c.text;
        EXPECT_STREQ(locale.toName('-').text(), c.name) << c.text;
        EXPECT_STREQ(locale.toNameWithScript('-').text(), c.nameWithScript) << c.text;
    }
    EXPECT_STREQ(LocaleId("pt_BR").toName('_').text(), "pt_BR");
    // A null text is accepted and gives an empty language.
    EXPECT_TRUE(LocaleId(nullptr).language.isEmpty());
}

class PreferredLanguages : public testing::Test {
protected:
    // Both the list and the cache outlive a test. Resetting the list alone would leave the last
    // cached answer for the next caller.
    void TearDown() override
    {
        platformSetPreferredLanguages({});
        clearPreferredLanguagesCache();
    }

    std::string languagesFor(std::vector<std::string> list)
    {
        platformSetPreferredLanguages(std::move(list));
        // getPreferredLanguages answers from its cache, so without this call a second use within
        // one test would return the first list again.
        clearPreferredLanguagesCache();
        return getPreferredLanguages().text();
    }
};

TEST_F(PreferredLanguages, NamesFromTheConfiguredList)
{
    EXPECT_EQ(languagesFor({ "en-US", "zh-Hans-CN" }), "en-US;zh-CN");
    // The encoding suffix is dropped, the entry that does not parse is skipped, and the @latin
    // modifier turns into the script Latn, which sr-RS would not have by itself.
    EXPECT_EQ(languagesFor({ "de_DE.UTF-8", "not a locale", "sr_RS@latin", "zh" }), "de-DE;sr-Latn-RS;zh-Hans");
    // With no usable entry left, the answer falls back to en.
    EXPECT_EQ(languagesFor({ "x" }), "en");
}

TEST_F(PreferredLanguages, ComputedOnceUntilCleared)
{
    EXPECT_EQ(languagesFor({ "fr-FR" }), "fr-FR");
    platformSetPreferredLanguages({ "it-IT" });
    EXPECT_STREQ(getPreferredLanguages().text(), "fr-FR");
    clearPreferredLanguagesCache();
    EXPECT_STREQ(getPreferredLanguages().text(), "it-IT");
}

TEST_F(PreferredLanguages, FromTheEnvironment)
{
    // The text is copied because setenv and unsetenv may invalidate what getenv returned.
    // Afterwards the two pointers are only tested for null, which tells an unset variable from an
    // empty one when restoring.
    const char* savedLanguage = std::getenv("LANGUAGE");
    const char* savedLang = std::getenv("LANG");
    std::string language = savedLanguage ? savedLanguage : "";
    std::string lang = savedLang ? savedLang : "";
    setenv("LANGUAGE", "pt_BR:C:en_GB", 1);
    // An empty configured list sends the lookup to the environment. The C entry is skipped, and
    // nothing from LANG is added, so LANGUAGE has to be removed before LANG can be seen to answer.
    EXPECT_EQ(languagesFor({}), "pt-BR;en-GB");
    unsetenv("LANGUAGE");
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(languagesFor({}), "ja-JP");
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(languagesFor({}), "en");
    savedLanguage ? setenv("LANGUAGE", language.c_str(), 1) : unsetenv("LANGUAGE");
    savedLang ? setenv("LANG", lang.c_str(), 1) : unsetenv("LANG");
}

TEST(RandomBytes, WeakStreamUsesTimeAndFileSystemWordsFirst)
{
    const uint32_t t = 0x12345678;
    const uint32_t f = 0x9ABCDEF0;
    uint8_t withFileSystem[10];
    generateRandomBytesFrom(withFileSystem, 10, t, f, true);
    uint8_t again[10];
    generateRandomBytesFrom(again, 10, t, f, true);
    EXPECT_EQ(std::memcmp(withFileSystem, again, 10), 0);
    // The first word mixes the high nibbles of f with the low nibbles of t, the second the other halves; the
    // third follows from the second.
    uint8_t timeOnly[10];
    // With these inputs the mixed word is 0x90B0D0F0 | 0x02040608 = 0x92B4D6F8. A time-only stream
    // begun from it has to give the same first four bytes.
    generateRandomBytesFrom(timeOnly, 10, (f & 0xF0F0F0F0) | (t & 0x0F0F0F0F), 0, false);
    EXPECT_EQ(std::memcmp(withFileSystem, timeOnly, 4), 0);
    uint8_t second[6];
    // The second word is 0x0A0C0E00 | 0x10305070 = 0x1A3C5E70. Six bytes cover that word and the
    // first two bytes of the third, since a request for 10 ends in the middle of a word.
    generateRandomBytesFrom(second, 6, (f & 0x0F0F0F0F) | (t & 0xF0F0F0F0), 0, false);
    EXPECT_EQ(std::memcmp(withFileSystem + 4, second, 6), 0);
    // Without a file-system word the stream steps from the time word alone.
    uint8_t stepped[8];
    generateRandomBytesFrom(stepped, 8, t, 0, false);
    uint8_t fromTime[4];
    generateRandomBytesFrom(fromTime, 4, t, 0, false);
    // A shorter request yields the beginning of a longer one made from the same word.
    EXPECT_EQ(std::memcmp(stepped, fromTime, 4), 0);
    EXPECT_TRUE(generateRandomBytes(stepped, 8));
}

TEST(RandomBytes, SecureBytesDiffer)
{
    uint8_t a[32] = {};
    uint8_t b[32] = {};
    ASSERT_TRUE(generateSecureRandomBytes(a, sizeof a));
    ASSERT_TRUE(generateSecureRandomBytes(b, sizeof b));
    // Both buffers start as zeros, so a source that reported success without writing would fail
    // here. Two honest 32-byte draws agree with a chance of one in 2^256.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(Volumes, PathsStartingWithAVolumeName)
{
    // The process id keeps test processes that run at the same time out of each other's directory.
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("volumes-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory / "Backup Disk");
    std::filesystem::create_directories(directory / ".hidden");
    // The comparison ignores case and covers the path up to its first slash. An entry starting
    // with a dot does not match although it exists, and a missing directory gives false instead of
    // an error.
    EXPECT_TRUE(startsWithEntryName(directory.c_str(), "backup disk/file"));
    EXPECT_FALSE(startsWithEntryName(directory.c_str(), ".hidden/file"));
    EXPECT_FALSE(startsWithEntryName(directory.c_str(), "Other"));
    EXPECT_FALSE(startsWithEntryName((directory / "missing").c_str(), "Backup Disk"));
    std::filesystem::remove_all(directory);
    // Where /Volumes/ exists, the answer depends on the disks mounted on that machine, so the
    // check is left out there.
    if (!std::filesystem::exists("/Volumes/")) {
        EXPECT_FALSE(startsWithMountedVolumeName("Macintosh HD/x"));
    }
}

} // namespace

} // namespace foundation
