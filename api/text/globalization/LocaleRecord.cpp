/*
 * Keeps a locale name in a fixed buffer, puts it into a regular form and answers questions about
 * its parts. setName copies the text, parse splits it by a rule table and records each part as an
 * offset and length into that buffer, and findLikelySubtags then derives a likely script and
 * region from the tables here. The getters read those spans and likely values, and must not run
 * before setName or clone has filled the record. Text getters return the size needed, terminator
 * included, when given capacity 0, so a caller can ask first and fetch afterwards.
 */
#include "api/text/globalization/LocaleRecord.h"

#include "platform/locale/PlatformLocale.h"

#include <cstring>
#include <new>
#include <string_view>

namespace apitext {

namespace {

// An empty region means that none is offered for the language, as for "eo". Languages are in lower
// case, scripts in title case and regions in upper case, the same forms parse gives the name.
struct LikelySubtags {
    const char* language;
    const char* script;
    const char* region;
};

// The script and region a language is most likely written in and spoken in.
const LikelySubtags kLikelySubtagTable[] = {
    { "aa", "Latn", "ET" }, { "ab", "Cyrl", "GE" }, { "ady", "Cyrl", "RU" }, { "af", "Latn", "ZA" },
    { "ak", "Latn", "GH" }, { "am", "Ethi", "ET" }, { "ar", "Arab", "SA" }, { "arn", "Latn", "CL" },
    { "as", "Beng", "IN" }, { "ast", "Latn", "ES" }, { "av", "Cyrl", "RU" }, { "ay", "Latn", "BO" },
    { "az", "Latn", "AZ" }, { "ba", "Cyrl", "RU" }, { "be", "Cyrl", "BY" }, { "bg", "Cyrl", "BG" },
    { "bi", "Latn", "VU" }, { "bn", "Beng", "BD" }, { "bo", "Tibt", "CN" }, { "br", "Latn", "FR" },
    { "bs", "Latn", "BA" }, { "ca", "Latn", "ES" }, { "ce", "Cyrl", "RU" }, { "ceb", "Latn", "PH" },
    { "ch", "Latn", "GU" }, { "chk", "Latn", "FM" }, { "co", "Latn", "FR" }, { "cpe", "Latn", "" },
    { "crk", "Cans", "CA" }, { "cs", "Latn", "CZ" }, { "cwd", "Cans", "CA" }, { "cy", "Latn", "GB" },
    { "da", "Latn", "DK" }, { "de", "Latn", "DE" }, { "dsb", "Latn", "DE" }, { "dv", "Thaa", "MV" },
    { "dz", "Tibt", "BT" }, { "ee", "Latn", "GH" }, { "efi", "Latn", "NG" }, { "el", "Grek", "GR" },
    { "en", "Latn", "US" }, { "eo", "Latn", "" }, { "es", "Latn", "ES" }, { "et", "Latn", "EE" },
    { "eu", "Latn", "ES" }, { "fa", "Arab", "IR" }, { "fi", "Latn", "FI" }, { "fil", "Latn", "PH" },
    { "fj", "Latn", "FJ" }, { "fo", "Latn", "FO" }, { "fr", "Latn", "FR" }, { "frr", "Latn", "DE" },
    { "frs", "Latn", "DE" }, { "fur", "Latn", "IT" }, { "fy", "Latn", "NL" }, { "ga", "Latn", "IE" },
    { "gaa", "Latn", "GH" }, { "gd", "Latn", "GB" }, { "gil", "Latn", "KI" }, { "gl", "Latn", "ES" },
    { "gn", "Latn", "PY" }, { "gsw", "Latn", "FR" }, { "gu", "Gujr", "IN" }, { "gv", "Latn", "IM" },
    { "ha", "Latn", "NG" }, { "haw", "Latn", "US" }, { "he", "Hebr", "IL" }, { "hi", "Deva", "IN" },
    { "hil", "Latn", "PH" }, { "ho", "Latn", "PG" }, { "hr", "Latn", "HR" }, { "hsb", "Latn", "DE" },
    { "ht", "Latn", "HT" }, { "hu", "Latn", "HU" }, { "hy", "Armn", "AM" }, { "id", "Latn", "ID" },
    { "ig", "Latn", "NG" }, { "ii", "Yiii", "CN" }, { "ilo", "Latn", "PH" }, { "in", "Latn", "ID" },
    { "inh", "Cyrl", "RU" }, { "is", "Latn", "IS" }, { "it", "Latn", "IT" }, { "iu", "Cans", "CA" },
    { "iw", "Hebr", "IL" }, { "ja", "Jpan", "JP" }, { "jv", "Latn", "ID" }, { "ka", "Geor", "GE" },
    { "kaj", "Latn", "NG" }, { "kam", "Latn", "KE" }, { "kbd", "Cyrl", "RU" }, { "kha", "Latn", "IN" },
    { "kk", "Cyrl", "KZ" }, { "kl", "Latn", "GL" }, { "km", "Khmr", "KH" }, { "kn", "Knda", "IN" },
    { "ko", "Kore", "KR" }, { "koi", "Cyrl", "RU" }, { "kok", "Deva", "IN" }, { "kos", "Latn", "FM" },
    { "kpe", "Latn", "LR" }, { "kpv", "Cyrl", "RU" }, { "krc", "Cyrl", "RU" }, { "ks", "Arab", "IN" },
    { "ku", "Arab", "IQ" }, { "kum", "Cyrl", "RU" }, { "kw", "Latn", "GB" }, { "ky", "Cyrl", "KG" },
    { "la", "Latn", "VA" }, { "lah", "Arab", "PK" }, { "lb", "Latn", "LU" }, { "lbe", "Cyrl", "RU" },
    { "lez", "Cyrl", "RU" }, { "ln", "Latn", "CD" }, { "lo", "Laoo", "LA" }, { "lt", "Latn", "LT" },
    { "lv", "Latn", "LV" }, { "mai", "Deva", "IN" }, { "mdf", "Cyrl", "RU" }, { "mdh", "Latn", "PH" },
    { "men", "Latn", "SL" }, { "mg", "Latn", "MG" }, { "mh", "Latn", "MH" }, { "mi", "Latn", "NZ" },
    { "mk", "Cyrl", "MK" }, { "ml", "Mlym", "IN" }, { "mn", "Cyrl", "MN" }, { "mo", "Latn", "MD" },
    { "moh", "Latn", "CA" }, { "mr", "Deva", "IN" }, { "ms", "Latn", "MY" }, { "mt", "Latn", "MT" },
    { "my", "Mymr", "MM" }, { "myv", "Cyrl", "RU" }, { "na", "Latn", "NR" }, { "nb", "Latn", "NO" },
    { "nd", "Latn", "ZW" }, { "nds", "Latn", "DE" }, { "ne", "Deva", "NP" }, { "niu", "Latn", "NU" },
    { "nl", "Latn", "NL" }, { "nn", "Latn", "NO" }, { "no", "Latn", "NO" }, { "nqo", "Nkoo", "" },
    { "nr", "Latn", "ZA" }, { "nso", "Latn", "ZA" }, { "ny", "Latn", "MW" }, { "oc", "Latn", "FR" },
    { "om", "Latn", "ET" }, { "or", "Orya", "IN" }, { "os", "Cyrl", "GE" }, { "pa", "Guru", "IN" },
    { "pag", "Latn", "PH" }, { "pap", "Latn", "AN" }, { "pau", "Latn", "PW" }, { "pl", "Latn", "PL" },
    { "pon", "Latn", "FM" }, { "prs", "Arab", "AF" }, { "ps", "Arab", "AF" }, { "pt", "Latn", "BR" },
    { "qu", "Latn", "PE" }, { "qut", "Latn", "GT" }, { "quz", "Latn", "BO" }, { "rm", "Latn", "CH" },
    { "rn", "Latn", "BI" }, { "ro", "Latn", "RO" }, { "ru", "Cyrl", "RU" }, { "rw", "Latn", "RW" },
    { "sa", "Deva", "IN" }, { "sah", "Cyrl", "RU" }, { "sat", "Beng", "IN" }, { "sd", "Arab", "IN" },
    { "se", "Latn", "NO" }, { "sg", "Latn", "CF" }, { "si", "Sinh", "LK" }, { "sid", "Latn", "ET" },
    { "sk", "Latn", "SK" }, { "sl", "Latn", "SI" }, { "sm", "Latn", "WS" }, { "sma", "Latn", "NO" },
    { "smj", "Latn", "NO" }, { "smn", "Latn", "FI" }, { "sms", "Latn", "FI" }, { "sn", "Latn", "ZW" },
    { "so", "Latn", "SO" }, { "son", "Latn", "" }, { "sq", "Latn", "AL" }, { "sr", "Cyrl", "RS" },
    { "ss", "Latn", "ZA" }, { "st", "Latn", "ZA" }, { "su", "Latn", "ID" }, { "sv", "Latn", "SE" },
    { "sw", "Latn", "TZ" }, { "swb", "Arab", "KM" }, { "syr", "Syrc", "SY" }, { "ta", "Taml", "IN" },
    { "te", "Telu", "IN" }, { "tem", "Latn", "SL" }, { "tet", "Latn", "TL" }, { "tg", "Cyrl", "TJ" },
    { "th", "Thai", "TH" }, { "ti", "Ethi", "ET" }, { "tig", "Ethi", "ER" }, { "tk", "Latn", "TM" },
    { "tkl", "Latn", "TK" }, { "tl", "Latn", "PH" }, { "tmh", "Latn", "NG" }, { "tn", "Latn", "ZA" },
    { "to", "Latn", "TO" }, { "tpi", "Latn", "PG" }, { "tr", "Latn", "TR" }, { "trv", "Latn", "TW" },
    { "ts", "Latn", "ZA" }, { "tsg", "Latn", "PH" }, { "tt", "Cyrl", "RU" }, { "tts", "Thai", "TH" },
    { "tvl", "Latn", "TV" }, { "tw", "Latn", "GH" }, { "ty", "Latn", "PF" }, { "tyv", "Cyrl", "RU" },
    { "tzm", "Latn", "DZ" }, { "udm", "Cyrl", "RU" }, { "ug", "Arab", "CN" }, { "uk", "Cyrl", "UA" },
    { "uli", "Latn", "FM" }, { "ur", "Arab", "PK" }, { "uz", "Cyrl", "UZ" }, { "ve", "Latn", "ZA" },
    { "vi", "Latn", "VN" }, { "wal", "Ethi", "ET" }, { "war", "Latn", "PH" }, { "wo", "Latn", "SN" },
    { "xh", "Latn", "ZA" }, { "yap", "Latn", "FM" }, { "yi", "Hebr", "" }, { "yo", "Latn", "NG" },
    { "za", "Hans", "CN" }, { "zbl", "Blis", "" }, { "zh", "Hans", "CN" }, { "zu", "Latn", "ZA" },
};

// The value must not be empty, since findException returns an empty string for a key it does not
// find.
struct SubtagException {
    const char* key;
    const char* value;
};

// Script by "language_region" and region by "language_script", where the language's own row
// would be wrong.
const SubtagException kScriptByLanguageAndRegion[] = { { "az_IR", "Arab" }, { "ha_SD", "Arab" }, { "ku_TR", "Latn" },
    { "mn_CN", "Mong" }, { "pa_PK", "Arab" }, { "uz_AF", "Arab" }, { "zh_HK", "Hant" }, { "zh_MO", "Hant" },
    { "zh_TW", "Hant" } };
// The written script picks the region here: "zh_Hant" gives TW, where the row for "zh" alone would
// give CN.
const SubtagException kRegionByLanguageAndScript[] = { { "az_Arab", "IR" }, { "ku_Latn", "TR" }, { "mn_Mong", "CN" },
    { "pa_Arab", "PK" }, { "uz_Arab", "AF" }, { "zh_Hani", "CN" }, { "zh_Hans", "CN" }, { "zh_Hant", "TW" } };

// Keyed by script alone. Each value is a single digit, which getTextDirectionClass turns into a
// number; scripts not listed get 1.
const SubtagException kTextDirections[] = { { "Arab", "2" }, { "Hebr", "2" }, { "Syrc", "2" }, { "Syre", "2" },
    { "Syrj", "2" }, { "Syrn", "2" }, { "Thaa", "2" }, { "Mong", "4" } };

// Returns an empty string rather than null for a missing key, so callers can put the result
// straight into a string view. Taking the array by reference lets the loop know its size.
template <size_t N> const char* findException(const SubtagException (&table)[N], std::string_view key)
{
    for (const SubtagException& row : table) {
        if (key == row.key)
            return row.value;
    }
    return "";
}

// The match is exact and case-sensitive, which works because parse has already lowered the
// language. Null means the language has no row, as is the case for an empty one.
const LikelySubtags* findLikely(std::string_view language)
{
    for (const LikelySubtags& row : kLikelySubtagTable) {
        if (language == row.language)
            return &row;
    }
    return nullptr;
}

// These helpers compare plain ranges instead of calling the C library's tests, so the process
// locale cannot change how a name is read and non-ASCII bytes never count as letters.
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What stood just before a token. Start means that no separator was consumed, which is also how
// the first keyword name reads when a walk begins right on it.
enum class Separator { Start, Dash, Semicolon, Equals, At };
enum class CharClass { Letter, Digit };
// Bits for the kinds of character found after a token's first one. A one-character token has none
// of them.
enum RestMask { kRestNone = 0, kRestLetters = 1, kRestDigits = 2, kRestBoth = 3 };

// start and length cover the text without its separator. next is the index just past the text,
// where the following separator is expected.
struct LocaleToken {
    Separator separator;
    int32_t start;
    int32_t length;
    CharClass first;
    int restMask;
    int32_t next;
};

// Reads the token at position p, rewriting "," to ";" and "_" to "-" in the name as it goes.
bool nextLocaleToken(char* name, int32_t p, LocaleToken& token)
{
    // In "en_US", reading at 2 turns "_" into "-" and gives a Dash token with start 3, length 2
    // and next 5. Separators are rewritten in place at the same length, so offsets found earlier
    // stay right.
    switch (name[p]) {
    case ',': name[p] = ';'; [[fallthrough]];
    case ';': token.separator = Separator::Semicolon; ++p; break;
    case '_': name[p] = '-'; [[fallthrough]];
    case '-': token.separator = Separator::Dash; ++p; break;
    case '=': token.separator = Separator::Equals; ++p; break;
    case '@': token.separator = Separator::At; ++p; break;
    default: token.separator = Separator::Start; break;
    }
    char first = name[p];
    // The terminating NUL fails this test too, which is how a walk over the name ends. The
    // separator may already have been rewritten by then.
    if (!isAsciiLetter(first) && !isAsciiDigit(first))
        return false;
    token.first = isAsciiLetter(first) ? CharClass::Letter : CharClass::Digit;
    token.start = p;
    token.restMask = kRestNone;
    int32_t end = p + 1;
    for (; isAsciiLetter(name[end]) || isAsciiDigit(name[end]); ++end)
        token.restMask |= isAsciiLetter(name[end]) ? kRestLetters : kRestDigits;
    token.length = end - p;
    token.next = end;
    return true;
}

enum class TokenAction { Language, Script, Region, Variant, KeywordName, KeywordValue };

// A rule applies in any state up to maxState, which is what lets optional parts be left out. The
// token's separator, length, first character and rest mask must fit as well.
struct ParseRule {
    int maxState;
    Separator separator;
    int32_t minLength;
    int32_t maxLength;
    CharClass first;
    int restMask;
    TokenAction action;
    int nextState;
};

// The state is 1 after the language, 2 after a script, 3 after a region or variant, 5 after a
// keyword name and 4 after its value. In "en-US" the state is 1 when "US" is read, and the region
// rule with maxState 2 accepts it, so the script is skipped. The first fitting row wins, so order
// matters where rows overlap.
const ParseRule kParseRules[] = {
    { 0, Separator::Start, 2, 8, CharClass::Letter, kRestLetters, TokenAction::Language, 1 },
    { 1, Separator::Dash, 4, 4, CharClass::Letter, kRestLetters, TokenAction::Script, 2 },
    { 2, Separator::Dash, 2, 2, CharClass::Letter, kRestLetters, TokenAction::Region, 3 },
    { 2, Separator::Dash, 3, 3, CharClass::Digit, kRestDigits, TokenAction::Region, 3 },
    { 3, Separator::Dash, 5, 8, CharClass::Letter, kRestLetters, TokenAction::Variant, 3 },
    { 3, Separator::Dash, 4, 4, CharClass::Digit, kRestLetters, TokenAction::Variant, 3 },
    { 3, Separator::Dash, 1, 20, CharClass::Letter, kRestLetters, TokenAction::Variant, 3 },
    { 3, Separator::At, 1, 20, CharClass::Letter, kRestLetters, TokenAction::KeywordName, 5 },
    { 4, Separator::Semicolon, 1, 20, CharClass::Letter, kRestLetters, TokenAction::KeywordName, 5 },
    { 5, Separator::Equals, 1, 20, CharClass::Letter, kRestLetters, TokenAction::KeywordValue, 4 },
    { 5, Separator::Equals, 1, 20, CharClass::Digit, kRestDigits, TokenAction::KeywordValue, 4 },
    { 5, Separator::Equals, 1, 20, CharClass::Letter, kRestBoth, TokenAction::KeywordValue, 4 },
};

// The rest mask must be equal, not merely included: the value "abc" needs a row with kRestLetters,
// while "ab1" needs the one with kRestBoth.
const ParseRule* findRule(const LocaleToken& token, int state)
{
    for (const ParseRule& rule : kParseRules) {
        if (rule.maxState >= state && rule.separator == token.separator && token.length >= rule.minLength
            && token.length <= rule.maxLength && rule.first == token.first && rule.restMask == token.restMask)
            return &rule;
    }
    return nullptr;
}

void lowerCase(char* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        text[i] = asciiLower(text[i]);
}

void upperCase(char* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        text[i] = asciiUpper(text[i]);
}

// A first token sets the span; later ones stretch it to their own end, separators included. In
// "en-US-posix-abcde" the variant starts at 6 with length 5, and the second token at 12 makes the
// length 12 + 5 - 6 = 11. Tokens must therefore come from left to right.
void extendSpan(LocaleSpan& span, const LocaleToken& token)
{
    if (span.start < 0) {
        span.start = token.start;
        span.length = token.length;
        return;
    }
    span.length = token.start + token.length - span.start;
}

// The view points into the record's own buffer, so it holds only while the record lives and its
// name is unchanged. A negative start marks a part that was not found.
std::string_view spanText(const LocaleRecord& record, const LocaleSpan& span)
{
    if (span.start < 0)
        return {};
    return std::string_view(record.name + span.start, span.length);
}

// Text that does not fit leaves the buffer untouched instead of being cut, so setName empties both
// buffers before the lookup.
void storeIfFits(char* buffer, size_t capacity, std::string_view text)
{
    if (text.empty() || text.size() >= capacity)
        return;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
}

// Calls each keyword name's token in order; stops when the visitor returns false.
template <typename Visitor> void forEachKeywordName(LocaleRecord& record, Visitor visit)
{
    if (record.keywords.start < 0)
        return;
    // The span starts after the "@", so the first name reads as Start and later ones as Semicolon.
    // In "collation=phonebk;currency=eur" the two values read as Equals and are passed over.
    int32_t p = record.keywords.start;
    LocaleToken token;
    while (nextLocaleToken(record.name, p, token)) {
        if (token.separator == Separator::Start || token.separator == Separator::Semicolon) {
            if (!visit(token))
                return;
        }
        p = token.next;
    }
}

// For "US", capacity 0 returns 3 and touches no buffer, capacity 3 copies the text and returns 3,
// and capacity 2 empties the buffer, reports kBufferOverflowError and returns 0.
int32_t copyOut(std::string_view text, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    int32_t needed = static_cast<int32_t>(text.size()) + 1;
    if (capacity == 0)
        return needed;
    if (needed > capacity) {
        buffer[0] = '\0';
        *status = kBufferOverflowError;
        return 0;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return needed;
}

} // namespace

// Defined here, where the platform locale header is included, so that the type behind
// platformLocale is complete when the member is destroyed.
LocaleRecord::~LocaleRecord() = default;

// The caller owns the record and gives it back to release. A null name stands for "i-default".
// platformLocale is not filled in here.
LocaleRecord* LocaleRecord::create(const char* name, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    auto* record = new (std::nothrow) LocaleRecord;
    if (!record) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    record->setName(name ? name : "i-default");
    return record;
}

// Cloning null gives a new default record rather than an error.
LocaleRecord* LocaleRecord::clone(const LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    if (!record)
        return create(nullptr, status);
    *status = kNoError;
    auto* copy = new (std::nothrow) LocaleRecord;
    if (!copy) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    std::memcpy(copy->name, record->name, sizeof(name));
    std::memcpy(copy->likelyScript, record->likelyScript, sizeof(likelyScript));
    std::memcpy(copy->likelyRegion, record->likelyRegion, sizeof(likelyRegion));
    // The spans are offsets, not pointers, so the same numbers fit the copied name and nothing
    // needs parsing again.
    copy->language = record->language;
    copy->script = record->script;
    copy->region = record->region;
    copy->variant = record->variant;
    copy->keywords = record->keywords;
    if (record->platformLocale)
        copy->platformLocale = record->platformLocale->copy();
    return copy;
}

// Null is accepted, since deleting a null pointer does nothing.
void LocaleRecord::release(LocaleRecord* record)
{
    delete record;
}

void LocaleRecord::setName(const char* text)
{
    // The read is bounded, so a text without a NUL within kNameCapacity is not run past. Such a
    // text is not cut to fit: the record gets an empty name.
    size_t length = strnlen(text, kNameCapacity);
    // Filling the whole buffer with zeros also supplies the terminator that the token reader and
    // strlen rely on.
    std::memset(name, 0, sizeof(name));
    if (length < static_cast<size_t>(kNameCapacity))
        std::memcpy(name, text, length);
    likelyScript[0] = '\0';
    likelyRegion[0] = '\0';
    // parse sets only the parts it finds, so spans of an earlier name must go first. The likely
    // subtags come last because they are looked up from the parsed and recased parts.
    language = script = region = variant = keywords = LocaleSpan {};
    parse();
    findLikelySubtags();
}

// Reads tokens from left to right and fixes the case of each part in place:
// "ZH_hant_tw@Collation=Stroke" becomes "zh-Hant-TW@collation=Stroke", with a keyword's value left
// in the case it was written in. No step changes the length, so the spans stay right.
void LocaleRecord::parse()
{
    int state = 0;
    int32_t p = 0;
    bool first = true;
    LocaleToken token;
    for (;; first = false) {
        const ParseRule* rule = nullptr;
        bool read = nextLocaleToken(name, p, token);
        if (read)
            rule = findRule(token, state);
        // Running out of tokens after the first is the normal end, so "en-" keeps "en". A token no
        // rule accepts in state 3 or lower makes the whole name the language: the lone "i" of
        // "i-default" fits none. In state 4 or 5, among the keywords, the parse just stops and
        // keeps what it has.
        if (!rule) {
            // A name this grammar cannot read is taken whole as the language.
            if ((read && state <= 3) || (!read && first)) {
                int32_t length = static_cast<int32_t>(std::strlen(name));
                language = { 0, length };
                lowerCase(name, length);
            }
            return;
        }
        char* text = name + token.start;
        switch (rule->action) {
        case TokenAction::Language:
            language = { token.start, token.length };
            lowerCase(text, token.length);
            break;
        case TokenAction::Script:
            script = { token.start, token.length };
            lowerCase(text, token.length);
            // Title case is the form the script tables use, and their keys are compared exactly.
            text[0] = asciiUpper(text[0]);
            break;
        case TokenAction::Region:
            region = { token.start, token.length };
            upperCase(text, token.length);
            break;
        case TokenAction::Variant:
            // Several variants share one span, so they are later read as one text with dashes
            // between them.
            extendSpan(variant, token);
            upperCase(text, token.length);
            break;
        case TokenAction::KeywordName:
            // Lowering the name fixes the form that getKeywordValue compares with.
            lowerCase(text, token.length);
            extendSpan(keywords, token);
            break;
        case TokenAction::KeywordValue:
            extendSpan(keywords, token);
            break;
        }
        state = rule->nextState;
        p = token.next;
    }
}

// The likely script follows the written region and the likely region follows the written script,
// each falling back on the language's row. "zh-TW" gets Hant through "zh_TW", "zh-Hant" gets TW
// through "zh_Hant", and plain "zh" gets Hans and CN from its row.
void LocaleRecord::findLikelySubtags()
{
    // The lookups read the language into a small buffer: one of 12 or more characters
    // counts as empty.
    std::string_view languageText = spanText(*this, language);
    if (languageText.size() >= 12)
        languageText = {};
    std::string languageKey(languageText);
    std::string_view scriptText = spanText(*this, script);
    std::string_view regionText = spanText(*this, region);
    const LikelySubtags* row = findLikely(languageKey);

    std::string_view foundScript;
    if (!regionText.empty()) {
        // The key is a temporary, but the value returned lies in a static table, so the view stays
        // good afterwards. "pa-PK" finds Arab here before the row's Guru is considered.
        foundScript = findException(kScriptByLanguageAndRegion, languageKey + "_" + std::string(regionText));
        if (foundScript.empty() && row)
            foundScript = row->script;
    } else {
        // With no region to go by, a written script is its own likely script.
        foundScript = scriptText;
        if (foundScript.empty() && row)
            foundScript = row->script;
    }
    std::string_view foundRegion;
    if (!foundScript.empty()) {
        // The key uses the script as written, not the one just found. Without a written script it
        // ends in "_" and matches nothing, which leaves the language's row to decide.
        foundRegion = findException(kRegionByLanguageAndScript, languageKey + "_" + std::string(scriptText));
        if (foundRegion.empty() && row)
            foundRegion = row->region;
    } else {
        // With no script found, a written region stands as the likely one: "xx-US" has no row and
        // gets US.
        foundRegion = regionText;
        if (foundRegion.empty() && row)
            foundRegion = row->region;
    }
    storeIfFits(likelyScript, sizeof(likelyScript), foundScript);
    storeIfFits(likelyRegion, sizeof(likelyRegion), foundRegion);
}

// A null buffer is allowed only with capacity 0, the size query. A part the name lacks is not an
// error: it reads as an empty string with a result of 1 and kNoError.
int32_t LocaleRecord::getField(LocaleRecord* record, LocaleField kind, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!record || (!buffer && capacity != 0) || capacity < 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    std::string_view text;
    switch (kind) {
    case LocaleField::WholeName: text = record->name; break;
    case LocaleField::Language: text = spanText(*record, record->language); break;
    case LocaleField::Script: text = spanText(*record, record->script); break;
    case LocaleField::LikelyScript: text = record->likelyScript; break;
    case LocaleField::Region: text = spanText(*record, record->region); break;
    case LocaleField::LikelyRegion: text = record->likelyRegion; break;
    case LocaleField::Variant: text = spanText(*record, record->variant); break;
    default: *status = kIllegalArgumentError; return 0;
    }
    return copyOut(text, buffer, capacity, status);
}

int32_t LocaleRecord::getName(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getField(record, LocaleField::WholeName, buffer, capacity, status);
}

// For a name the grammar could not read this is the whole name in lower case, such as "i-default".
int32_t LocaleRecord::getLanguage(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getField(record, LocaleField::Language, buffer, capacity, status);
}

int32_t LocaleRecord::getVariant(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getField(record, LocaleField::Variant, buffer, capacity, status);
}

namespace {

// The field as written, else its likely value with the fallback warning.
int32_t getFieldOrLikely(LocaleRecord* record, LocaleField written, LocaleField likely, char* buffer, int32_t capacity,
    GlobalizationStatus* status)
{
    if (!status)
        return 0;
    // A null record also goes to the plain getter below, which reports it as
    // kIllegalArgumentError.
    bool present = record && (written == LocaleField::Script ? record->script : record->region).length > 0;
    if (!record || present)
        return LocaleRecord::getField(record, written, buffer, capacity, status);
    int32_t result = LocaleRecord::getField(record, likely, buffer, capacity, status);
    // Raised after the copy because getField resets the status. An error from the copy, such as a
    // buffer too small, outranks the warning and stays.
    setStatusIfHigher(status, kUsingFallbackWarning);
    return result;
}

} // namespace

// "zh-TW" has no written script, so this gives "Hant", returns 5 and sets kUsingFallbackWarning.
int32_t LocaleRecord::getScript(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getFieldOrLikely(record, LocaleField::Script, LocaleField::LikelyScript, buffer, capacity, status);
}

// "ja" gives "JP" with the fallback warning, while "ja-JP" gives the same text with kNoError.
int32_t LocaleRecord::getRegion(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getFieldOrLikely(record, LocaleField::Region, LocaleField::LikelyRegion, buffer, capacity, status);
}

int32_t LocaleRecord::countKeywords(LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!record) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t count = 0;
    // Returning true keeps the walk going to the last name; values are not visited, so they do not
    // add to the count.
    forEachKeywordName(*record, [&](const LocaleToken&) {
        ++count;
        return true;
    });
    return count;
}

// The index counts from 0 in the order the names are written.
int32_t LocaleRecord::getKeywordName(LocaleRecord* record, int32_t index, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!record || (!buffer && capacity != 0) || capacity < 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    std::string_view found;
    bool seen = false;
    int32_t at = 0;
    forEachKeywordName(*record, [&](const LocaleToken& token) {
        // The counter moves on for each name visited, and the walk stops at the match. A negative
        // index matches none and ends as out of bounds.
        if (at++ != index)
            return true;
        found = std::string_view(record->name + token.start, token.length);
        seen = true;
        return false;
    });
    if (!seen || index < 0) {
        // The buffer is emptied when there is one, so a caller that ignores the status reads an
        // empty string.
        if (capacity > 0)
            buffer[0] = '\0';
        *status = kIndexOutOfBoundsError;
        return 0;
    }
    return copyOut(found, buffer, capacity, status);
}

// The keyword is compared exactly with names that parse has lowered, so it should be given in
// lower case. If a name occurs twice, the first one answers.
int32_t LocaleRecord::getKeywordValue(LocaleRecord* record, const char* keyword, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!record || !keyword || (!buffer && capacity != 0) || capacity < 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    // Emptied up front so that the failing returns below leave an empty string behind.
    if (capacity > 0)
        buffer[0] = '\0';
    std::string_view wanted(keyword);
    int32_t valueAt = -1;
    bool found = false;
    forEachKeywordName(*record, [&](const LocaleToken& token) {
        if (std::string_view(record->name + token.start, token.length) != wanted)
            return true;
        found = true;
        // The value is read into a token of its own, starting where the name ended. Anything but
        // "=" there leaves valueAt at -1.
        LocaleToken value;
        if (nextLocaleToken(record->name, token.next, value) && value.separator == Separator::Equals)
            valueAt = value.start;
        return false;
    });
    if (!found) {
        *status = kIndexOutOfBoundsError;
        return 0;
    }
    // The keyword is there but has no readable value, as in "en@collation", which is told apart
    // from a keyword that is missing.
    if (valueAt < 0) {
        *status = kUnexpectedToken;
        return 0;
    }
    int32_t end = valueAt;
    // A token ends at a dash but a value may go on past it, so the end is searched for again with
    // dashes allowed: "a-b" is returned whole.
    while (isAsciiLetter(record->name[end]) || isAsciiDigit(record->name[end]) || record->name[end] == '-')
        ++end;
    std::string_view value(record->name + valueAt, end - valueAt);
    int32_t needed = static_cast<int32_t>(value.size()) + 1;
    if (capacity == 0)
        return needed;
    // A value longer than the buffer reads as empty, without a status.
    if (needed > capacity)
        return 1;
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    return needed;
}

// A written script decides before the likely one: "az-Arab" gives 2, and "ar" gives 2 through its
// likely Arab. "en" comes to Latn, which is not in the table, and gives 1.
int32_t LocaleRecord::getTextDirectionClass(LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!record) {
        *status = kIllegalArgumentError;
        return 0;
    }
    std::string_view scriptText = spanText(*record, record->script);
    if (scriptText.empty())
        scriptText = record->likelyScript;
    const char* direction = findException(kTextDirections, scriptText);
    // An empty result means the script is not listed; otherwise its single digit is turned into
    // its number.
    return *direction ? *direction - '0' : 1;
}

// The pointer is only lent and stays owned by the record, so it must not be used after release. It
// is null with kNoError when the record holds no platform locale.
platform::PlatformLocale* LocaleRecord::cfLocale(LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    if (!record) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    return record->platformLocale.get();
}

} // namespace apitext
