/*
 * Answers questions about locales, calendars, collation and case through ICU and hands back plain
 * C++ values. PlatformLocale::create puts an identifier into canonical form first, while the
 * constructor and copy() keep the string as given. The current locale is worked out anew on each
 * call, from the process-wide setting, then the environment, then en_US, so a change reaches later
 * calls but not objects made before it. A LocaleCollation owns one ICU collator, with its options
 * fixed at creation. A null locale goes to ICU as "", the root locale, because a null pointer
 * would select ICU's default locale.
 */
#include "platform/locale/PlatformLocale.h"

#include "platform/Languages.h"
#include "platform/locale/internal/IcuText.h"

#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uenum.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Guards s_configuredCurrent, which any thread may read or replace. It is held just long enough to
// copy or assign the string, so the environment and ICU are consulted outside it.
std::mutex s_currentLock;
std::string s_configuredCurrent;

// The platform's form of an identifier: "_" between the subtags, keywords after "@".
std::optional<std::string> canonicalIdentifier(std::string_view identifier)
{
    // ICU reads up to a NUL, which a string_view need not have, so the identifier is copied into a
    // string first.
    std::string text(identifier);
    char canonical[ULOC_FULLNAME_CAPACITY + ULOC_KEYWORD_AND_VALUES_CAPACITY];
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = uloc_canonicalize(text.c_str(), canonical, sizeof(canonical), &error);
    // A result that fills the buffer exactly, with no room for the NUL, is a warning to ICU and
    // passes U_FAILURE, so it is tested by name and refused like an overflow.
    if (U_FAILURE(error) || error == U_STRING_NOT_TERMINATED_WARNING || length >= static_cast<int32_t>(sizeof(canonical)))
        return std::nullopt;
    return std::string(canonical, length);
}

// The first variable that is set and not empty wins, in the order of the list. With LC_ALL="" and
// LANG="de_DE.UTF-8" the empty LC_ALL is passed over and the answer is "de_DE.UTF-8", its encoding
// still attached for the caller to deal with.
std::string environmentLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace

std::unique_ptr<PlatformLocale> PlatformLocale::create(std::string_view identifier)
{
    std::optional<std::string> canonical = canonicalIdentifier(identifier);
    if (!canonical)
        return nullptr;
    return std::make_unique<PlatformLocale>(std::move(*canonical));
}

std::unique_ptr<PlatformLocale> PlatformLocale::current()
{
    return create(currentLocaleIdentifier());
}

std::vector<std::string> availableLocaleIdentifiers()
{
    std::vector<std::string> identifiers;
    int32_t count = uloc_countAvailable();
    identifiers.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        identifiers.emplace_back(uloc_getAvailable(i));
    return identifiers;
}

std::string currentLocaleIdentifier()
{
    std::string chosen;
    {
        std::lock_guard<std::mutex> lock(s_currentLock);
        chosen = s_configuredCurrent;
    }
    if (chosen.empty())
        chosen = environmentLocale();
    // rfind with position 0 matches at the start alone, so "C.UTF-8" counts as the C locale while
    // "ca_ES" does not. The test covers a configured identifier as well as one from the
    // environment.
    if (chosen.empty() || chosen == "C" || chosen == "POSIX" || chosen.rfind("C.", 0) == 0)
        return "en_US";
    // The environment's "sr_RS.UTF-8@latin" is the platform's "sr_Latn_RS".
    std::string identifier = platformCanonicalLocaleIdentifier(chosen);
    std::optional<std::string> canonical = canonicalIdentifier(identifier);
    // An identifier that ICU refuses or reduces to nothing falls back here, so callers always get
    // a non-empty identifier.
    return canonical && !canonical->empty() ? *canonical : std::string("en_US");
}

void setCurrentLocaleIdentifier(std::string identifier)
{
    std::lock_guard<std::mutex> lock(s_currentLock);
    s_configuredCurrent = std::move(identifier);
}

bool isKnownCalendar(std::string_view identifier)
{
    UErrorCode error = U_ZERO_ERROR;
    // Passing false asks for the full set of calendars instead of those commonly used in the
    // locale, so the empty locale does not narrow the answer. The match below is exact and
    // case-sensitive.
    UEnumeration* values = ucal_getKeywordValuesForLocale("calendar", "", false, &error);
    if (U_FAILURE(error))
        return false;
    bool known = false;
    int32_t length = 0;
    while (const char* value = uenum_next(values, &length, &error)) {
        if (U_FAILURE(error))
            break;
        if (std::string_view(value, length) == identifier) {
            known = true;
            break;
        }
    }
    uenum_close(values);
    return known;
}

std::unique_ptr<LocaleCollation> LocaleCollation::create(const PlatformLocale* locale, uint64_t flags)
{
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale ? locale->identifier().c_str() : "", &error);
    if (U_FAILURE(error))
        return nullptr;
    bool ignoresCase = flags & CompareCaseInsensitive;
    bool ignoresDiacritics = flags & CompareDiacriticInsensitive;
    // Case is a tertiary difference and accents a secondary one: ignoring accents while
    // keeping case keeps case on a level of its own.
    UColAttributeValue strength = UCOL_TERTIARY;
    // Worked through: CompareDiacriticInsensitive alone gives primary strength plus the case
    // level, so "a" equals "ä" but sorts before "Ä". Adding CompareCaseInsensitive leaves the case
    // level off, and the three compare equal.
    if (ignoresDiacritics)
        strength = UCOL_PRIMARY;
    else if (ignoresCase)
        strength = UCOL_SECONDARY;
    ucol_setStrength(collator, strength);
    if (ignoresDiacritics && !ignoresCase)
        ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &error);
    if (flags & CompareNumerically)
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    // One check serves both attribute calls, since ICU functions do nothing once the error they
    // are given is a failure. No object owns the collator yet, so it has to be closed here.
    if (U_FAILURE(error)) {
        ucol_close(collator);
        return nullptr;
    }
    return std::unique_ptr<LocaleCollation>(new LocaleCollation(collator, flags & CompareWidthInsensitive));
}

LocaleCollation::~LocaleCollation()
{
    ucol_close(static_cast<UCollator*>(m_collator));
}

namespace {

// Full-width and half-width forms replaced by their ordinary forms, one unit at a time.
std::u16string foldWidth(std::u16string_view text)
{
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* compatibility = unorm2_getNFKCInstance(&error);
    std::u16string folded;
    folded.reserve(text.size());
    for (char16_t unit : text) {
        // U+3000 is the ideographic space and lies apart from the block of width forms. Surrogates
        // fall below 0xFF01, so characters outside the basic plane pass through unchanged, one
        // half at a time.
        bool widthForm = unit == 0x3000 || (unit >= 0xFF01 && unit <= 0xFFEE);
        UChar mapped[8];
        int32_t length = 0;
        if (widthForm && U_SUCCESS(error)) {
            UErrorCode mapError = U_ZERO_ERROR;
            // U+FF21 comes back as "A" with length 1. A unit without a decomposition gives a
            // negative length and is then kept as it is.
            length = unorm2_getDecomposition(compatibility, unit, mapped, 8, &mapError);
            if (U_FAILURE(mapError))
                length = 0;
        }
        if (length > 0)
            folded.append(reinterpret_cast<const char16_t*>(mapped), length);
        else
            folded.push_back(unit);
    }
    return folded;
}

} // namespace

int LocaleCollation::compare(std::u16string_view first, std::u16string_view second) const
{
    auto* collator = static_cast<UCollator*>(m_collator);
    UCollationResult result;
    if (m_foldsWidth) {
        std::u16string a = foldWidth(first);
        std::u16string b = foldWidth(second);
        result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
            reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    } else {
        result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(first.data()), static_cast<int32_t>(first.size()),
            reinterpret_cast<const UChar*>(second.data()), static_cast<int32_t>(second.size()));
    }
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

// The result may differ in length from the source: "ß" in upper case is "SS", two units from one.
// readIcuText therefore runs the lambda twice, first to measure and then to fill, and the source
// must stay unchanged in between.
std::optional<std::u16string> mapCase(std::u16string_view text, CaseMapping mapping, const PlatformLocale* locale)
{
    const char* identifier = locale ? locale->identifier().c_str() : "";
    auto* source = reinterpret_cast<const UChar*>(text.data());
    int32_t sourceLength = static_cast<int32_t>(text.size());
    return readIcuText([&](UChar* into, int32_t capacity, UErrorCode* error) {
        return mapping == CaseMapping::Lower ? u_strToLower(into, capacity, source, sourceLength, identifier, error)
                                             : u_strToUpper(into, capacity, source, sourceLength, identifier, error);
    });
}

} // namespace platform
