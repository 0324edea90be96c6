#include "platform/Languages.h"

#include <gtest/gtest.h>

namespace {

TEST(Languages, CanonicalLocaleIdentifiers)
{
    struct Case {
        const char* identifier;
        const char* canonical;
    };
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

} // namespace
