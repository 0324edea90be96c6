#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PlatformLocale;

enum class DateStyle { None, Short, Medium, Long, Full };

// The name lists a date format knows.
enum class DateNames {
    Months,
    StandaloneMonths,
    ShortMonths,
    Weekdays,
    ShortWeekdays,
    VeryShortStandaloneWeekdays,
};

// A date formatter of the platform for one locale (null: the root locale), by styles or by a
// pattern, in UTC or in the system's time zone.
class DateFormat {
public:
    static std::unique_ptr<DateFormat> create(const PlatformLocale* locale, DateStyle date, DateStyle time, bool utc);
    static std::unique_ptr<DateFormat> createWithPattern(const PlatformLocale* locale, std::u16string_view pattern, bool utc);
    ~DateFormat();
    DateFormat(const DateFormat&) = delete;
    DateFormat& operator=(const DateFormat&) = delete;

    std::optional<std::u16string> pattern() const;
    // The moment in milliseconds since 1970 UTC as text.
    std::optional<std::u16string> format(double milliseconds) const;
    std::optional<std::vector<std::u16string>> names(DateNames which) const;

private:
    explicit DateFormat(void* format)
        : m_format(format)
    {
    }
    void* m_format;
};

// The moment of a Gregorian date and time (month 1-12), in UTC or in the system's time zone,
// in milliseconds since 1970 UTC.
std::optional<double> composeGregorianTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds, bool utc);

// The locale's first day of the week, 1 for Sunday.
std::optional<int32_t> firstWeekdayOf(const PlatformLocale* locale);

} // namespace platform
