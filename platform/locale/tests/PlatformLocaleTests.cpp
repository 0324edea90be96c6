/*
 * Checks how the current locale is chosen, which locales and calendars ICU knows, and how the
 * comparison flags change an ordering. The first test works on process-wide state, the environment
 * and the configured locale, and puts both back so that later tests do not depend on it. The
 * choice and comparison tests run through tables of cases, and print the row's LANG or flags when
 * one fails.
 */
#include "platform/locale/PlatformLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Sets one environment variable for the length of a test and puts the old value back.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value)
        : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change to the environment.
        if (const char* old = std::getenv(name))
            m_old = old;
        // Tells a variable that was unset from one that was set to an empty string; m_old is empty
        // in both cases.
        m_had = std::getenv(name) != nullptr;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the object, as
    // a string literal does.
    const char* m_name;
    std::string m_old;
    bool m_had { false };
};

TEST(PlatformLocale, CurrentLocaleComesFromTheSettingOrTheEnvironment)
{
    // A null all or lang means the variable is unset for that row, and an empty setting leaves the
    // choice to the environment.
    struct Case {
        const char* setting;
        const char* all;
        const char* lang;
        const char* identifier;
    };
    static const Case cases[] = {
        { "", nullptr, "de_DE.UTF-8", "de_DE" },
        { "", nullptr, "C", "en_US" },
        { "", nullptr, "POSIX", "en_US" },
        { "", nullptr, nullptr, "en_US" },
        { "", "fr_CA.UTF-8", "de_DE.UTF-8", "fr_CA" },
        { "", nullptr, "sr_RS.UTF-8@latin", "sr_Latn_RS" },
        { "", nullptr, "zh-hant-tw", "zh_Hant_TW" },
        { "ja_JP", "fr_CA", "de_DE", "ja_JP" },
    };
    for (const Case& c : cases) {
        EnvironmentValue all("LC_ALL", c.all);
        // LC_MESSAGES ranks ahead of LANG, so a value from the machine running the test would win
        // in the rows without LC_ALL. The three guards restore the environment at the end of each
        // pass.
        EnvironmentValue messages("LC_MESSAGES", nullptr);
        EnvironmentValue lang("LANG", c.lang);
        setCurrentLocaleIdentifier(c.setting);
        EXPECT_EQ(currentLocaleIdentifier(), c.identifier) << (c.lang ? c.lang : "(none)");
    }
    // The setting outlives the test, and the last row leaves "ja_JP" in it.
    setCurrentLocaleIdentifier("");
}

TEST(PlatformLocale, KnowsItsLocalesAndCalendars)
{
    std::vector<std::string> identifiers = availableLocaleIdentifiers();
    EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), "en_US"), identifiers.end());
    EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), "zh_Hant_TW"), identifiers.end());
    for (const char* calendar : { "gregorian", "islamic", "islamic-civil", "buddhist", "japanese", "hebrew" })
        EXPECT_TRUE(isKnownCalendar(calendar)) << calendar;
    // "arabic" is no calendar identifier, and the empty string must not match either.
    for (const char* calendar : { "arabic", "", "nosuch" })
        EXPECT_FALSE(isKnownCalendar(calendar)) << calendar;
    // The hyphen between the subtags becomes "_", while the keyword after "@" is kept.
    std::unique_ptr<PlatformLocale> locale = PlatformLocale::create("de-DE@collation=phonebook");
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(locale->identifier(), "de_DE@collation=phonebook");
}

TEST(PlatformLocale, ComparesWithOptions)
{
    std::unique_ptr<PlatformLocale> german = PlatformLocale::create("de_DE");
    struct Case {
        uint64_t flags;
        std::u16string a;
        std::u16string b;
        int result;
    };
    // Without options a lower-case letter sorts before its capital. "x9" follows "x10" because 9
    // is compared with 1 digit by digit, and numeric order turns that round by comparing 9 with
    // 10. Full-width letters differ from ordinary ones just at the tertiary level, so they sort
    // after them until their width is folded.
    static const Case cases[] = {
        { CompareLocalized, u"a", u"A", -1 },
        { CompareLocalized | CompareCaseInsensitive, u"a", u"A", 0 },
        { CompareLocalized, u"a", u"\u00E4", -1 },
        { CompareLocalized | CompareDiacriticInsensitive, u"a", u"\u00E4", 0 },
        // Ignoring accents keeps case apart.
        { CompareLocalized | CompareDiacriticInsensitive, u"a", u"\u00C4", -1 },
        { CompareLocalized | CompareNumerically, u"x9", u"x10", -1 },
        { CompareLocalized, u"x9", u"x10", 1 },
        { CompareLocalized | CompareWidthInsensitive, u"\uFF21\uFF22", u"AB", 0 },
        { CompareLocalized, u"\uFF21\uFF22", u"AB", 1 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<LocaleCollation> collation = LocaleCollation::create(german.get(), c.flags);
        // ASSERT ends the test here, since the next line would go through a null pointer.
        ASSERT_NE(collation, nullptr);
        EXPECT_EQ(collation->compare(c.a, c.b), c.result) << c.flags;
    }
}

} // namespace
} // namespace platform
