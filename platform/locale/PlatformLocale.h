#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device's locale services on ICU: locales, the available and current locale, calendars,
// localized comparison and case mapping. Identifiers on this side are the platform's
// ("de_DE@collation=phonebook"); the callers keep their own names and parse them themselves.

namespace platform {

// One locale the services work for, made from an identifier in either separator form.
class PlatformLocale {
public:
    // Null for an identifier the platform cannot read at all.
    static std::unique_ptr<PlatformLocale> create(std::string_view identifier);
    // The current locale (see currentLocaleIdentifier).
    static std::unique_ptr<PlatformLocale> current();

    std::unique_ptr<PlatformLocale> copy() const { return std::make_unique<PlatformLocale>(m_identifier); }
    const std::string& identifier() const { return m_identifier; }

    explicit PlatformLocale(std::string identifier)
        : m_identifier(std::move(identifier))
    {
    }

private:
    std::string m_identifier;
};

// The identifiers of every locale the platform has data for, in the platform's order
// ("en_US", "zh_Hant_TW", ...).
std::vector<std::string> availableLocaleIdentifiers();

// The current locale's identifier: the one a setting gave, else the environment's LC_ALL,
// LC_MESSAGES or LANG (encoding and modifier dropped); "C", "POSIX" or nothing give en_US.
std::string currentLocaleIdentifier();
// Sets the current locale; an empty identifier returns to the environment.
void setCurrentLocaleIdentifier(std::string identifier);

// Whether the platform has a calendar of that identifier ("gregorian", "islamic-civil", ...).
bool isKnownCalendar(std::string_view identifier);

// Options of a localized comparison, as bits of one word.
enum CompareFlags : uint64_t {
    CompareCaseInsensitive = 0x1,
    CompareLocalized = 0x20,
    CompareNumerically = 0x40,
    CompareDiacriticInsensitive = 0x80,
    CompareWidthInsensitive = 0x100,
};

// A collator for one locale (null: the platform's root order) and one set of options.
class LocaleCollation {
public:
    static std::unique_ptr<LocaleCollation> create(const PlatformLocale* locale, uint64_t flags);
    ~LocaleCollation();
    LocaleCollation(const LocaleCollation&) = delete;
    LocaleCollation& operator=(const LocaleCollation&) = delete;

    // -1, 0 or 1.
    int compare(std::u16string_view first, std::u16string_view second) const;

private:
    LocaleCollation(void* collator, bool foldsWidth)
        : m_collator(collator)
        , m_foldsWidth(foldsWidth)
    {
    }
    void* m_collator;
    bool m_foldsWidth;
};

enum class CaseMapping { Lower, Upper };

// The text in lower or upper case by the rules of the locale (null: no locale's special
// rules); nothing when the platform fails.
std::optional<std::u16string> mapCase(std::u16string_view text, CaseMapping mapping, const PlatformLocale* locale);

} // namespace platform
