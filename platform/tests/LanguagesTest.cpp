/*
 * Checks locale identifier clean-up, the configured language list and code page conversion against
 * literal expected values. The language list is state kept between calls, so its test empties it
 * again; the other checks depend on their arguments alone.
 */
#include "platform/Languages.h"
#include "platform/CodePages.h"

#include <gtest/gtest.h>

namespace {

TEST(Languages, CanonicalLocaleIdentifiers)
{
    struct Case {
        const char* identifier;
        const char* canonical;
    };
    // A script modifier moves between language and region, so "sr_RS@latin" becomes "sr-Latn_RS",
    // while "@euro" is dropped. Text that does not parse as a locale, such as "en-", comes back
    // unchanged.
    const Case cases[] = {
        { "en_US.UTF-8", "en_US" },
        { "en-us", "en_US" },
        { "EN", "en" },
        { "zh-hans-cn", "zh-Hans_CN" },
        { "zh_TW.Big5", "zh_TW" },
        { "sr_RS@latin", "sr-Latn_RS" },
        { "uz_UZ.UTF-8@cyrillic", "uz-Cyrl_UZ" },
        { "de_DE@euro", "de_DE" },
        { "iw_IL", "he_IL" },
        { "es-419", "es_419" },
        { "en-", "en-" },
        { "no locale", "no locale" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformCanonicalLocaleIdentifier(c.identifier), c.canonical) << c.identifier;
}

TEST(Languages, ConfiguredListWins)
{
    platformSetPreferredLanguages({ "fr_FR", "de" });
    EXPECT_EQ(platformPreferredLanguages(), (std::vector<std::string> { "fr_FR", "de" }));
    platformSetPreferredLanguages({});
}

TEST(CodePages, LeadBytesOfDoubleByteCodePages)
{
    bool leadBytes[256];
    ASSERT_TRUE(platformLeadBytes(932, leadBytes));
    EXPECT_TRUE(leadBytes[0x81]);
    EXPECT_TRUE(leadBytes[0xE0]);
    EXPECT_FALSE(leadBytes['A']);
    EXPECT_FALSE(leadBytes[0xA1]); // A half-width katakana character on its own.
    // The array still holds the flags of page 932, so this also shows that a page without lead
    // bytes clears them.
    ASSERT_TRUE(platformLeadBytes(10000, leadBytes));
    for (bool lead : leadBytes)
        EXPECT_FALSE(lead);
    EXPECT_FALSE(platformLeadBytes(4242, leadBytes));
}

TEST(CodePages, StatefulEncodingsCloseTheirShift)
{
    const uint16_t units[] = { 0x65E5, 'a', 0x65E5 };
    std::string out;
    ASSERT_TRUE(platformCodePageFromUTF16(units, 3, 50220, out));
    // ESC $ B switches to two-byte JIS, where U+65E5 is "F|", and ESC ( B returns to ASCII. The
    // text must end in ASCII, hence the last escape.
    EXPECT_EQ(out, "\x1B$BF|\x1B(Ba\x1B$BF|\x1B(B");
    ASSERT_TRUE(platformCodePageFromUTF16(units, 1, 10000, out));
    EXPECT_EQ(out, "?");
    EXPECT_FALSE(platformCodePageFromUTF16(units, 1, 10000, out, UnmappableCharacters::Fail));
}

} // namespace
