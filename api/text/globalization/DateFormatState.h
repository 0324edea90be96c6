#pragma once

#include "api/text/globalization/GlobalizationStatus.h"
#include "api/text/globalization/LocaleResolution.h"

#include <cstdint>
#include <string>
#include <vector>

namespace apitext {

// The style codes of a date formatter's date and time.
enum DateStyleCode : int32_t { kCustomStyle = 0, kLongStyle = 1, kShortStyle = 2, kNoStyle = 3, kMediumStyle = 4 };

// A moment as a script's Date gives it: month 1-12, in UTC or local time.
struct DateRecord {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    bool utc;
};

enum class DateNameKind { MonthsFull, MonthsFullStandalone, MonthsAbbreviated, WeekdaysFull, WeekdaysAbbreviated, WeekdaysShort };

// A date formatter's locale (resolved for "calendar"), its two styles and its pattern (empty
// unless custom). The platform's formatter is made afresh for each operation.
struct DateFormatState {
    static constexpr int32_t kPatternCapacity = 256;

    LocalePair pair;
    int32_t dateStyle { kLongStyle };
    int32_t timeStyle { kLongStyle };
    std::u16string pattern;

    static DateFormatState* create(int32_t dateStyle, int32_t timeStyle, LocaleRecord* requested, GlobalizationStatus* status);
    static void release(DateFormatState* state);

    static void setStyles(DateFormatState* state, int32_t dateStyle, int32_t timeStyle, GlobalizationStatus* status);
    // Checks the pattern, repairs runs too long and an open quote, and makes both styles
    // custom. Length -1 means the text runs to its first NUL.
    static void setPattern(DateFormatState* state, const char16_t* text, int32_t length, GlobalizationStatus* status);
    static std::u16string getPattern(DateFormatState* state, GlobalizationStatus* status);
    static std::u16string format(DateFormatState* state, const DateRecord& date, GlobalizationStatus* status);
    static std::vector<std::u16string> names(DateFormatState* state, DateNameKind kind, GlobalizationStatus* status);
    // 0 for Sunday; -1 when the platform gives none.
    static int32_t firstWeekday(DateFormatState* state, GlobalizationStatus* status);
};

} // namespace apitext
