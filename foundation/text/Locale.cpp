/*
 * Parses locale identifiers into normalized language, script and region, and formats them as names
 * again. Parsing fixes the letter case first and then fills in or overrides the script, so the
 * name functions can compare fields with plain literals. The preferred-language list runs each
 * platform entry through that path and keeps the joined result in an atomic pointer shared by all
 * threads.
 */
#include "foundation/text/Locale.h"

#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"
#include "platform/Languages.h"

#include <atomic>
#include <cstring>

namespace foundation {

namespace {

bool isLetterOrDigit(char c)
{
    // Setting bit 0x20 folds upper-case ASCII letters to lower case, so one range test covers
    // both.
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool is(const GlimtString& field, const char* text)
{
    return field.equalsCString(text);
}

bool isOneOf(const GlimtString& field, std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        if (field.equalsCString(text))
            return true;
    }
    return false;
}

// Gives script subtags their usual form, so that "CYRL" and "cyrl" both become "Cyrl".
void capitalize(GlimtString& field)
{
    if (field.isEmpty())
        return;
    field.toLowerCase();
    GlimtString capitalized;
    capitalized.appendChar(static_cast<char>(asciiToUpper(static_cast<uint8_t>(field.buffer()[0]))));
    capitalized.appendCString(field.buffer() + 1);
    field = capitalized;
}

// The script a language implies when the identifier gives none, or that its region decides.
void completeScript(LocaleId& locale)
{
    GlimtString& script = locale.script;
    const GlimtString& language = locale.language;
    const GlimtString& region = locale.region;
    if (script.isEmpty()) {
        if (isOneOf(language, { "az", "bs", "sr", "tg", "uz" }))
            script.assignCString("Cyrl");
        else if (is(language, "iu"))
            script.assignCString("Cans");
    }
    // Ghana and Niger force Latin even over a script that was given; elsewhere Latin is only the
    // default.
    if (is(language, "ha")) {
        if (isOneOf(region, { "GH", "NE" }) || script.isEmpty())
            script.assignCString("Latn");
    } else if (is(language, "zh")) {
        // A known region wins over the script in the identifier, so "zh-Hant-CN" ends up as Hans.
        // With any other region a given script stays and the region is dropped ("zh-Hant-US" keeps
        // only Hant), while "zh-US" gets Hans and keeps US.
        if (isOneOf(region, { "CN", "SG" }))
            script.assignCString("Hans");
        else if (isOneOf(region, { "TW", "HK", "MO" }))
            script.assignCString("Hant");
        else if (script.isEmpty())
            script.assignCString("Hans");
        else
            locale.region.clear();
    } else if (is(language, "mn")) {
        // Other regions leave the script as it was parsed, possibly empty.
        if (is(region, "CN"))
            script.assignCString("Mong");
        else if (is(region, "SG"))
            script.assignCString("Cyrl");
    } else if (is(language, "pa")) {
        if (is(region, "PK"))
            script.assignCString("Arab");
        else if (is(region, "IN"))
            script.assignCString("Guru");
    }
}

// The computed languages, published once; a thread that loses the race to publish frees its own copy.
std::atomic<char*> s_preferredLanguages { nullptr };

} // namespace

// The result of parse is not reported; an identifier it refuses leaves all three fields empty.
LocaleId::LocaleId(const char* identifier)
{
    if (identifier)
        parse(identifier);
}

void LocaleId::clear()
{
    language.clear();
    script.clear();
    region.clear();
}

// Walks over runs of letters and digits, where the length of a run and the state decide which
// field it fills. text must not be null. "sr_latn_rs" gives sr, Latn and RS, while "en-US-posix"
// is refused because nothing may follow a region.
bool LocaleId::parse(const char* text)
{
    clear();
    enum State { Start, AfterLanguage, AfterScript, AfterRegion } state = Start;
    const char* p = text;
    while (*p) {
        const char* runStart = p;
        while (isLetterOrDigit(*p))
            ++p;
        int32_t runLength = static_cast<int32_t>(p - runStart);
        // Two separators in a row end the parsing without an error, so "en--US" gives just en.
        if (!runLength)
            break;
        bool shortRun = runLength == 2 || runLength == 3;
        if (state == Start && shortRun) {
            language.assignChars(runStart, runLength);
            state = AfterLanguage;
        } else if (state == AfterLanguage && runLength == 4) {
            script.assignChars(runStart, runLength);
            state = AfterScript;
        } else if ((state == AfterLanguage || state == AfterScript) && shortRun) {
            region.assignChars(runStart, runLength);
            state = AfterRegion;
        } else {
            clear();
            return false;
        }
        if (*p)
            ++p;
    }
    // Reached with no language when the text is empty or starts with a separator.
    if (language.isEmpty()) {
        clear();
        return false;
    }
    // The case must be settled before completeScript, which compares with lower-case languages and
    // upper-case regions.
    language.toLowerCase();
    capitalize(script);
    region.toUpperCase();
    completeScript(*this);
    return true;
}

bool needsScriptSubtag(const LocaleId& locale)
{
    return isOneOf(locale.language, { "az", "bs", "ha", "iu", "sr", "tg", "uz" });
}

GlimtString LocaleId::toName(char separator) const
{
    GlimtString name(language.text());
    // Chinese shows its script only when no region implies it: "zh-CN", but "zh-Hans". Serbian
    // always shows it, as in "sr-Cyrl-RS".
    if ((needsScriptSubtag(*this) || (is(language, "zh") && region.isEmpty())) && !script.isEmpty()) {
        name.appendChar(separator);
        name.appendCString(script.text());
    }
    if (!region.isEmpty()) {
        name.appendChar(separator);
        name.appendCString(region.text());
    }
    return name;
}

GlimtString LocaleId::toNameWithScript(char separator) const
{
    GlimtString name(language.text());
    if ((needsScriptSubtag(*this) || is(language, "zh")) && !script.isEmpty()) {
        name.appendChar(separator);
        name.appendCString(script.text());
    }
    return name;
}

GlimtString getPreferredLanguages()
{
    // The acquire load pairs with the exchange below, so a thread that sees the pointer also sees
    // the finished text.
    if (const char* cached = s_preferredLanguages.load(std::memory_order_acquire))
        return GlimtString(cached);
    GlimtString names;
    for (const std::string& language : platformPreferredLanguages()) {
        LocaleId locale;
        // Entries that do not parse are left out instead of failing the whole list.
        if (!locale.parse(platformCanonicalLocaleIdentifier(language).c_str()))
            continue;
        if (!names.isEmpty())
            names.appendChar(';');
        GlimtString name = locale.toName('-');
        names.appendCString(name.text());
    }
    if (names.isEmpty())
        names.assignCString("en");
    char* computed = stringDuplicate(names.text());
    char* expected = nullptr;
    // Succeeds only while the pointer is still null, so one copy is published. The losing thread
    // still returns the names it computed.
    if (!s_preferredLanguages.compare_exchange_strong(expected, computed, std::memory_order_acq_rel))
        grumel::systemFree(computed);
    return names;
}

// Swapping in null before freeing means no two calls can free the same block; a later
// getPreferredLanguages computes the list again.
void clearPreferredLanguagesCache()
{
    // FIXME: register with the process's shutdown objects once they exist.
    grumel::systemFree(s_preferredLanguages.exchange(nullptr));
}

} // namespace foundation
