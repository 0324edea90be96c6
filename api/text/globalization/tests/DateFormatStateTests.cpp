/*
 * Checks date and time formatting, pattern repair and calendar names for a locale. A formatter
 * takes its pattern from a date and a time style until setPattern stores a custom one, and
 * setStyles drops that again. Formatting is compared for one fixed moment, so the expected texts
 * depend on the locale and styles alone. Refused input is reported through the status, with an
 * empty text or a null formatter as the result.
 */
#include "api/text/globalization/DateFormatState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace apitext {
namespace {

struct DateStateDeleter {
    void operator()(DateFormatState* state) const { DateFormatState::release(state); }
};
using DateStatePtr = std::unique_ptr<DateFormatState, DateStateDeleter>;

// Turns the style names of the case table into codes. A name other than the three known ones, a
// misspelt one included, gives kNoStyle.
int32_t styleCode(const char* name)
{
    if (!std::strcmp(name, "long"))
        return kLongStyle;
    if (!std::strcmp(name, "medium"))
        return kMediumStyle;
    if (!std::strcmp(name, "short"))
        return kShortStyle;
    return kNoStyle;
}

// The record is released right after create, on success and failure alike, so the formatter must
// not need the caller's reference later.
DateStatePtr makeDateFormatter(const char* locale, int32_t date = kLongStyle, int32_t time = kLongStyle)
{
    GlobalizationStatus status = kNoError;
    LocaleRecord* requested = LocaleRecord::create(locale, &status);
    DateStatePtr state(DateFormatState::create(date, time, requested, &status));
    LocaleRecord::release(requested);
    EXPECT_FALSE(isFailure(status)) << locale;
    return state;
}

// 9 March 2024, 14:05:07. The one-digit values show whether a pattern pads with zeros, and the
// afternoon hour tells a 12-hour clock from a 24-hour one.
const DateRecord kMoment { 2024, 3, 9, 14, 5, 7, true };

struct DateCase {
    const char* locale;
    const char* date;
    const char* time;
    std::u16string text;
};

const DateCase kDateCases[] = {
#include "api/text/globalization/tests/DateFormatCases.inc"
};

TEST(DateFormatState, FormatsAsTheReference)
{
    for (const DateCase& c : kDateCases) {
        DateStatePtr state = makeDateFormatter(c.locale, styleCode(c.date), styleCode(c.time));
        GlobalizationStatus status = kNoError;
        EXPECT_EQ(DateFormatState::format(state.get(), kMoment, &status), c.text) << c.locale << " " << c.date << " " << c.time;
        EXPECT_EQ(status, kNoError);
    }
}

TEST(DateFormatState, RefusesYearsOutOfRangeAndCustomStyles)
{
    DateStatePtr state = makeDateFormatter("en-US");
    GlobalizationStatus status = kNoError;
    DateRecord early = kMoment;
    early.year = 1600;
    EXPECT_EQ(DateFormatState::format(state.get(), early, &status), u"");
    EXPECT_EQ(status, kIllegalArgumentError);
    // Value-initialised: the numbers are zero and the closing flag is false.
    DateRecord invalid {};
    EXPECT_EQ(DateFormatState::format(state.get(), invalid, &status), u"");
    EXPECT_EQ(status, kIllegalArgumentError);
    // kCustomStyle cannot be asked for, here or in create; a formatter gets it by taking a pattern
    // through setPattern.
    DateFormatState::setStyles(state.get(), kCustomStyle, kLongStyle, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
    GlobalizationStatus created = kNoError;
    LocaleRecord* requested = LocaleRecord::create("en-US", &created);
    EXPECT_EQ(DateFormatState::create(kCustomStyle, kLongStyle, requested, &created), nullptr);
    EXPECT_EQ(created, kIllegalArgumentError);
    // A failed create leaves the record with the caller, who still has to release it.
    LocaleRecord::release(requested);
}

TEST(DateFormatState, ChecksAndRepairsPatterns)
{
    struct Case {
        std::u16string pattern;
        std::u16string stored;
        GlobalizationStatus status;
    };
    // A letter run that is too long is cut to its longest accepted form, such as dddd to dd, with
    // a warning. In 'o''clock the doubled quote is a literal one, so the quoted part is still open
    // and gets a closing quote. The letter x is refused outside quotes and kept inside them. The
    // run of 256 letters is refused outright instead of being cut to dd. The last pattern has 255
    // units, and the closing quote it needs would be the 256th.
    static const Case cases[] = {
        { u"d M yyyy", u"d M yyyy", kNoError },
        { u"EEEEEE", u"EEEE", kUsingFallbackWarning },
        { u"EEEEEE 'at' HH", u"EEEE 'at' HH", kUsingFallbackWarning },
        { u"dddd", u"dd", kUsingFallbackWarning },
        { u"yyyyyyy", u"yyyyy", kUsingFallbackWarning },
        { u"d 'o''clock", u"d 'o''clock'", kUsingFallbackWarning },
        { u"x", u"", kPatternSyntaxError },
        { u"'x' d", u"'x' d", kNoError },
        { std::u16string(256, u'd'), u"", kPatternSyntaxError },
        { u"'" + std::u16string(254, u'x'), u"", kBufferOverflowError },
    };
    for (const Case& c : cases) {
        DateStatePtr state = makeDateFormatter("en-US");
        GlobalizationStatus status = kNoError;
        DateFormatState::setPattern(state.get(), c.pattern.data(), static_cast<int32_t>(c.pattern.size()), &status);
        EXPECT_EQ(status, c.status) << c.pattern.size();
        if (c.status == kPatternSyntaxError) {
            // A refused pattern leaves the formatter with the style it had.
            EXPECT_EQ(state->dateStyle, kLongStyle);
            continue;
        }
        EXPECT_EQ(state->pattern, c.stored);
        // On overflow the stored pattern is empty, so there is nothing for getPattern to read
        // back.
        if (c.status != kBufferOverflowError) {
            EXPECT_EQ(state->dateStyle, kCustomStyle);
            EXPECT_EQ(DateFormatState::getPattern(state.get(), &status), c.stored);
        }
    }
    DateStatePtr custom = makeDateFormatter("en-US");
    GlobalizationStatus status = kNoError;
    std::u16string pattern = u"d M yyyy HH:mm";
    DateFormatState::setPattern(custom.get(), pattern.data(), static_cast<int32_t>(pattern.size()), &status);
    EXPECT_EQ(DateFormatState::format(custom.get(), kMoment, &status), u"9 3 2024 14:05");
    DateFormatState::setStyles(custom.get(), kShortStyle, kNoStyle, &status);
    // The field is empty again once styles are set, while getPattern now returns the locale's own
    // short date pattern.
    EXPECT_EQ(custom->pattern, u"");
    EXPECT_EQ(DateFormatState::getPattern(custom.get(), &status), u"M/d/yy");
}

TEST(DateFormatState, ListsNamesAndTheFirstWeekday)
{
    DateStatePtr enUS = makeDateFormatter("en-US");
    GlobalizationStatus status = kNoError;
    std::vector<std::u16string> months = DateFormatState::names(enUS.get(), DateNameKind::MonthsFullStandalone, &status);
    // ASSERT rather than EXPECT, as the next check indexes the list.
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months[0], u"January");
    std::vector<std::u16string> days = DateFormatState::names(enUS.get(), DateNameKind::WeekdaysShort, &status);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0], u"S");
    // The letter S would fit Saturday too; Mon at index 1 settles that the lists start with
    // Sunday.
    EXPECT_EQ(DateFormatState::names(enUS.get(), DateNameKind::WeekdaysAbbreviated, &status)[1], u"Mon");
    EXPECT_EQ(DateFormatState::firstWeekday(enUS.get(), &status), 0);
    DateStatePtr german = makeDateFormatter("de-DE");
    // The number is an index into the weekday lists: 0 is Sunday for en-US, 1 is Monday for de-DE.
    EXPECT_EQ(DateFormatState::firstWeekday(german.get(), &status), 1);
    // Month lists count from 0, while the month of a DateRecord counts from 1: March is index 2
    // here and 3 in kMoment.
    EXPECT_EQ(DateFormatState::names(german.get(), DateNameKind::MonthsAbbreviated, &status)[2], u"M\u00E4rz");
}

} // namespace
} // namespace apitext
