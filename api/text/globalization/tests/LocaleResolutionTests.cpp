/*
 * Checks how a locale name becomes an actual locale, how names are scored and ordered, which
 * locales are listed, and how text changes case under a resolved pair. The fixture sets the
 * current locale that the fallback results depend on, and sets it to an empty name after each
 * test. Records and pairs are released by hand, so resolve() copies out what a test compares. The
 * tables hold a name, a keyword or text and the expected result, with a status passed through the
 * calls.
 */
#include "api/text/globalization/CaseConversion.h"
#include "api/text/globalization/LocaleResolution.h"
#include "platform/locale/PlatformLocale.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace apitext {
namespace {

class LocaleResolution : public testing::Test {
protected:
    // Rows that fall back expect fr-FR, so the current locale is fixed here and not left to the
    // machine. It goes in with an underscore and comes back with a hyphen.
    void SetUp() override { platform::setCurrentLocaleIdentifier("fr_FR"); }
    void TearDown() override { platform::setCurrentLocaleIdentifier(""); }

    struct Resolved {
        std::string actual;
        std::string requested;
        GlobalizationStatus status;
        bool hasPlatformLocale;
    };

    // Runs one resolution and returns plain values, so a test has no record left to release. A
    // null name skips creation and passes a null record on.
    static Resolved resolve(const char* name, const char* keyword)
    {
        GlobalizationStatus status = kNoError;
        LocaleRecord* requested = name ? LocaleRecord::create(name, &status) : nullptr;
        LocalePair pair;
        EXPECT_EQ(LocalePair::resolve(&pair, requested, keyword, &status), 1) << (name ? name : "(null)");
        // The pair is still read after this release, so it must stay valid without the caller's
        // own reference.
        LocaleRecord::release(requested);
        // Names are copied and the pointer is reduced to a bool before the pair is released,
        // because the records may not outlive it.
        Resolved resolved { pair.actual->name, pair.requested->name, status, pair.actual->platformLocale != nullptr };
        LocalePair::release(&pair);
        return resolved;
    }
};

TEST_F(LocaleResolution, ResolvesRequestedLocales)
{
    struct Case {
        const char* requested;
        const char* keyword;
        const char* actual;
        GlobalizationStatus status;
    };
    // Matching ignores case and takes an underscore for a hyphen, so EN_us gives en-US. A language
    // alone picks a full locale without a warning, as ja gives ja-JP, while a region that does not
    // match, as in de-QQ, does warn.
    static const Case cases[] = {
        { "en-US", kNumberFormatKeyword, "en-US", kNoError },
        { "EN_us", kCollationKeyword, "en-US", kNoError },
        { "de-DE", kCalendarKeyword, "de-DE", kNoError },
        { "ja", kNumberFormatKeyword, "ja-JP", kNoError },
        // The current locale, without a warning.
        { "i-default", kNumberFormatKeyword, "fr-FR", kNoError },
        { nullptr, kNumberFormatKeyword, "fr-FR", kNoError },
        // No available locale has the language: the current locale with the default warning.
        { "qq-QQ", kNumberFormatKeyword, "fr-FR", kUsingDefaultWarning },
        { "", kNumberFormatKeyword, "fr-FR", kNoError },
        // Only language and script match: the best such locale with the fallback warning.
        { "de-QQ", kNumberFormatKeyword, "de-DE", kUsingFallbackWarning },
        // Keywords follow the matched name; the old calendar names take the current ones and
        // a calendar the platform does not know is dropped.
        { "ar-EG@calendar=arabic", kCalendarKeyword, "ar-EG@calendar=islamic", kNoError },
        { "th-TH@calendar=thai-buddhist", kCalendarKeyword, "th-TH@calendar=buddhist", kNoError },
        { "en-US@calendar=nosuch", kCalendarKeyword, "en-US", kNoError },
        { "de-DE@collation=phonebook", kCollationKeyword, "de-DE@collation=phonebook", kNoError },
    };
    for (const Case& c : cases) {
        Resolved resolved = resolve(c.requested, c.keyword);
        EXPECT_EQ(resolved.actual, c.actual) << (c.requested ? c.requested : "(null)");
        EXPECT_EQ(resolved.status, c.status) << (c.requested ? c.requested : "(null)");
    }
    // For a null request the halves of the pair differ: actual is fr-FR, as in the table, but
    // requested reads i-default.
    EXPECT_EQ(resolve(nullptr, kNumberFormatKeyword).requested, "i-default");
}

TEST_F(LocaleResolution, CurrentLocaleCarriesNoPlatformLocaleForCollation)
{
    EXPECT_FALSE(resolve("i-default", kCollationKeyword).hasPlatformLocale);
    EXPECT_TRUE(resolve("i-default", kNumberFormatKeyword).hasPlatformLocale);
    EXPECT_TRUE(resolve("de-DE", kCollationKeyword).hasPlatformLocale);
}

TEST_F(LocaleResolution, ScoresMatches)
{
    struct Case {
        const char* a;
        const char* b;
        const char* keyword;
        uint32_t score;
    };
    // The written sums come to 0xAD00, 0xEF02 and 0xECFF. In the last two, a shared phonebook
    // value adds 0x202 to 0xED00, while a keyword on one side only takes off 1, so the name still
    // ranks as a close match. Different languages give 0.
    static const Case cases[] = {
        { "fr-CA", "fr-CA", kUserInterfaceKeyword, 0xED00 },
        { "fr-CA", "fr-FR", kUserInterfaceKeyword, 0xCD00 },
        { "en", "en-US", kUserInterfaceKeyword, 0xE500 },
        { "en-US", "en-US", kCollationKeyword, 0xFD00 },
        { "en", "de", kCollationKeyword, 0 },
        { "sr-Latn", "sr-Cyrl", kCollationKeyword, 0x8100 + 0x2000 + 0x400 + 0x800 },
        { "de@collation=phonebook", "de@collation=phonebook", kCollationKeyword, 0xC100 + 0x2000 + 0x400 + 0x800 + 0x200 + 2 },
        { "de@collation=phonebook", "de", kCollationKeyword, 0xC100 + 0x2000 + 0x400 + 0x800 - 1 },
    };
    for (const Case& c : cases) {
        GlobalizationStatus status = kNoError;
        EXPECT_EQ(compareLocaleNames(c.a, c.b, c.keyword, &status), c.score) << c.a << " " << c.b;
    }
    GlobalizationStatus status = kNoError;
    EXPECT_EQ(compareLocaleNames(nullptr, nullptr, kCollationKeyword, &status), kExactMatchScore);
}

// The vectors come by value because a null is pushed onto each to mark its end for the sort. The
// sort reorders offered in place and returns how many entries count, so the rest are left out.
std::vector<std::string> preferred(std::vector<const char*> wanted, std::vector<const char*> offered)
{
    wanted.push_back(nullptr);
    offered.push_back(nullptr);
    GlobalizationStatus status = kNoError;
    int32_t count = sortPreferredLocales(wanted.data(), offered.data(), kUserInterfaceKeyword, &status);
    return std::vector<std::string>(offered.begin(), offered.begin() + count);
}

TEST_F(LocaleResolution, OrdersOfferedLocalesByWantedOnes)
{
    using List = std::vector<std::string>;
    // fr-CA is wanted first and takes its exact match, then fr-FR by language; en comes next and
    // brings en-US. Nothing wanted shares a language with de, so the count is 3.
    EXPECT_EQ(preferred({ "fr-CA", "en" }, { "en-US", "fr-FR", "fr-CA", "de" }), (List { "fr-CA", "fr-FR", "en-US" }));
    EXPECT_EQ(preferred({}, { "en-US" }), List {});
    EXPECT_EQ(preferred({ "en" }, {}), List {});
    // Offered names come back as they were given, not normalised.
    EXPECT_EQ(preferred({ "en-US" }, { "de", "EN_us" }), List { "EN_us" });
    GlobalizationStatus status = kNoError;
    EXPECT_EQ(sortPreferredLocales(nullptr, nullptr, kUserInterfaceKeyword, &status), 0);
    EXPECT_EQ(status, kIllegalArgumentError);
}

TEST_F(LocaleResolution, EnumeratesLocalesThatResolveToThemselves)
{
    GlobalizationStatus status = kNoError;
    AvailableLocaleIterator* iterator = AvailableLocaleIterator::open(kCollationKeyword, &status);
    ASSERT_NE(iterator, nullptr);
    std::vector<std::string> names;
    // Running off the end makes next() return false and set kIndexOutOfBoundsError, so that status
    // after the loop means a full walk.
    while (iterator->next(&status)) {
        LocaleRecord* current = iterator->current(&status);
        names.push_back(current->name);
        LocaleRecord::release(current);
    }
    EXPECT_EQ(status, kIndexOutOfBoundsError);
    AvailableLocaleIterator::close(iterator);
    EXPECT_GT(names.size(), 100u);
    for (const char* expected : { "en-US", "de-DE", "ja-JP", "ar-EG", "fr-CA", "zh-Hant-TW" })
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

TEST_F(LocaleResolution, ConvertsCaseByLocale)
{
    struct Case {
        const char* locale;
        std::u16string text;
        CaseDirection direction;
        std::u16string expected;
    };
    static const Case cases[] = {
        { "en-US", u"Stra\u00DFe", CaseDirection::Upper, u"STRASSE" },
        { "tr-TR", u"i", CaseDirection::Upper, u"\u0130" },
        { "i-default", u"i", CaseDirection::Upper, u"I" },
        { "tr-TR", u"I", CaseDirection::Lower, u"\u0131" },
        { "en-US", u"ABC", CaseDirection::Lower, u"abc" },
        { "en-US", u"", CaseDirection::Upper, u"" },
    };
    for (const Case& c : cases) {
        GlobalizationStatus status = kNoError;
        LocaleRecord* requested = LocaleRecord::create(c.locale, &status);
        LocalePair pair;
        LocalePair::resolve(&pair, requested, kCollationKeyword, &status);
        LocaleRecord::release(requested);
        int32_t needed = convertCase(&pair, nullptr, 0, c.text.data(), static_cast<int32_t>(c.text.size()), &status, c.direction);
        std::u16string out(needed, u'\0');
        convertCase(&pair, out.data(), needed, c.text.data(), static_cast<int32_t>(c.text.size()), &status, c.direction);
        EXPECT_EQ(status, kNoError) << c.locale;
        EXPECT_EQ(out.c_str(), c.expected) << c.locale;
        // One unit less than needed must overflow. A needed of 1 is skipped because the capacity
        // would be 0, the value used for measuring.
        if (needed > 1) {
            std::u16string small(needed - 1, u'x');
            convertCase(&pair, small.data(), needed - 1, c.text.data(), static_cast<int32_t>(c.text.size()), &status, c.direction);
            EXPECT_EQ(status, kBufferOverflowError);
        }
        LocalePair::release(&pair);
    }
}

} // namespace
} // namespace apitext
