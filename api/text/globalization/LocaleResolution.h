#pragma once

#include "api/text/globalization/GlobalizationStatus.h"
#include "api/text/globalization/LocaleRecord.h"

#include <cstdint>

// Resolving a requested locale to one the platform offers: the list of available locales,
// the match score of two locales, the best match, and the order of offered locales by wanted
// ones.

namespace apitext {

// The resolution keywords.
inline constexpr const char* kCollationKeyword = "collation";
inline constexpr const char* kCalendarKeyword = "calendar";
inline constexpr const char* kNumberFormatKeyword = "numberformat";
inline constexpr const char* kUserInterfaceKeyword = "userinterface";

// The score thresholds: an exact match, a near match and a match of language and script.
inline constexpr uint32_t kExactMatchScore = 0xFE00;
inline constexpr uint32_t kNearMatchScore = 0xE400;
inline constexpr uint32_t kScriptMatchScore = 0xC000;

// The platform's locales, each a record with its platform locale, loaded once per process.
class AvailableLocaleList {
public:
    // Loads the list on first use (under a lock: script worlds on several threads may ask at
    // once) and returns the number of records.
    static int32_t load();
    static int32_t count();
    static const LocaleRecord* at(int32_t index);
    static void release();
};

// A record for the platform's current locale; for the keyword "collation" it carries no
// platform locale (the platform's root order then applies).
LocaleRecord* currentLocaleRecord(const char* keyword, GlobalizationStatus* status);

// How well b matches a (0 when the languages differ).
uint32_t localeMatchScore(LocaleRecord* a, LocaleRecord* b, const char* keyword, GlobalizationStatus* status);
uint32_t compareLocaleNames(const char* a, const char* b, const char* keyword, GlobalizationStatus* status);

// The available locale that best matches, or the current locale with the default warning.
LocaleRecord* bestMatchLocale(LocaleRecord* requested, const char* keyword, GlobalizationStatus* status);

// What a collator, formatter or string-tools object works with: the resolved locale and a
// copy of the requested one.
struct LocalePair {
    LocaleRecord* actual { nullptr };
    LocaleRecord* requested { nullptr };

    enum Kind { Actual = 0, ActualValid = 1, Requested = 2 };

    // 1 on success, 0 on failure (the pair is then empty).
    static int resolve(LocalePair* pair, LocaleRecord* requested, const char* keyword, GlobalizationStatus* status);
    static LocaleRecord* copyLocale(const LocalePair* pair, int kind, GlobalizationStatus* status);
    static void release(LocalePair* pair);
};

// Walks the available locales that resolve to themselves under a keyword.
class AvailableLocaleIterator {
public:
    static AvailableLocaleIterator* open(const char* keyword, GlobalizationStatus* status);
    // 1 and a new current candidate, or 0 with status 10 at the end.
    int next(GlobalizationStatus* status);
    LocaleRecord* current(GlobalizationStatus* status) const;
    static void close(AvailableLocaleIterator* iterator);

private:
    int32_t m_index { -1 };
    const LocaleRecord* m_current { nullptr };
    const char* m_keyword { nullptr };
};

// Reorders offered (null-terminated) so that its first entries, returned as a count, are the
// offered locales that match the wanted ones, best first.
int32_t sortPreferredLocales(const char* const* wanted, const char** offered, const char* keyword, GlobalizationStatus* status);
int32_t movePreferredMatches(const char** offered, const char* wanted, int32_t start, uint32_t threshold, const char* keyword);

} // namespace apitext
