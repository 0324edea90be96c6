/*
 * Decodes URL-encoded text into UTF-8 names and values, and reads level numbers out of target
 * names. parseQueryString first settles the code page switch for the whole text, then walks it
 * with unescapeUrlChar, which consumes one unit at a time and returns the next position. Finished
 * pairs pass through movieText before they reach the target and the parameters. The conversion
 * helpers copy the buffer they get from the foundation library into a string and then release it
 * with systemFree.
 */
#include "player/services/QueryString.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace player::services {

namespace {

// The system's 8-bit text (type 6 of the platform conversions).
constexpr int kSystemText = 6;

int hexValue(char c)
{
    return foundation::hexDigitValue(static_cast<unsigned char>(c));
}

// The byte of a valid escape at position, or -1.
int escapeAt(const std::string& text, size_t position)
{
    // Both digits must lie inside the text, so "%4" at the end is no escape. "%41" gives 4 * 16 +
    // 1 = 65, the letter A.
    if (text[position] != '%' || position + 2 >= text.size())
        return -1;
    int high = hexValue(text[position + 1]);
    int low = hexValue(text[position + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// A '%' that starts no valid escape: nothing is written; it, a leading hexadecimal digit and, when
// both characters after it exist, one more character are skipped.
size_t skipBadEscape(const std::string& text, size_t position)
{
    // "%4z" skips all three characters. "%zz" skips two, so the last z is decoded as ordinary
    // text, and a final "%z" skips just the '%'.
    size_t skip = 1;
    if (position + 1 < text.size() && hexValue(text[position + 1]) >= 0)
        ++skip;
    if (position + 2 < text.size())
        ++skip;
    return position + skip;
}


// Movie text to UTF-8: non-ASCII bytes from the system code page only from version 6 with the switch.
std::string movieText(const std::string& decoded, int version, bool useCodepage)
{
    char* converted = foundation::movieTextToUTF8(decoded.c_str(), version, useCodepage);
    std::string text = converted ? converted : "";
    grumel::systemFree(converted);
    return text;
}

std::string lowerAscii(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes from 0x80 up can be in a plain char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "useCodepage", any one character, then "true", anywhere, without regard to case.
bool asksForCodepage(const std::string& text)
{
    std::string lower = lowerAscii(text);
    for (size_t at = lower.find("usecodepage"); at != std::string::npos; at = lower.find("usecodepage", at + 1)) {
        // "usecodepage" has 11 characters, so after the one free character "true" starts at offset
        // 12 and ends at 16, as in "useCodepage=true". The length test keeps compare inside the
        // text.
        if (at + 16 <= lower.size() && lower.compare(at + 12, 4, "true") == 0)
            return true;
    }
    return false;
}

bool hasClickTag(const std::string& text)
{
    // Lowering works byte by byte and keeps the length, so the position found also indexes the
    // original text.
    size_t at = lowerAscii(text).find("clicktag");
    return at != std::string::npos && (at == 0 || text[at - 1] == '&' || text[at - 1] == ';');
}

} // namespace

std::string systemBytesToUTF8(const std::string& bytes)
{
    char* converted = foundation::platformToUTF8(bytes.c_str(), kSystemText, false);
    std::string text = converted ? converted : "";
    grumel::systemFree(converted);
    return text;
}

std::string utf8ToSystemBytes(const std::string& text)
{
    char* converted = foundation::utf8ToPlatform(text.c_str(), false);
    std::string bytes = converted ? converted : "";
    grumel::systemFree(converted);
    // A character the code page cannot hold empties the conversion: the text stays as it is
    // rather than vanish.
    return bytes.empty() ? text : bytes;
}

// The position must be inside the text, since its byte is read without a check. Bad escapes still
// move the position forward, which lets a caller's loop end.
size_t unescapeUrlChar(const std::string& text, size_t position, std::string& out, int version, bool useCodepage,
    bool keepNul, bool keepReserved, bool escapesAsCodepage)
{
    uint8_t c = static_cast<uint8_t>(text[position]);
    // A lead byte takes its whole UTF-8 sequence along unchanged. The minimum handles a sequence
    // cut off by the end of the text, where just the bytes present are copied.
    if (version >= 6 && !useCodepage && c >= 0xC0) {
        size_t end = std::min(text.size(), position + foundation::utf8SequenceLength(c));
        out.append(text, position, end - position);
        return end;
    }
    if (c == '+') {
        out += keepReserved ? '+' : ' ';
        return position + 1;
    }
    if (c != '%') {
        out += static_cast<char>(c);
        return position + 1;
    }
    if (position + 1 == text.size())
        return position + 1;
    int decoded = escapeAt(text, position);
    if (decoded < 0)
        return skipBadEscape(text, position);
    // A kept escape is copied as its three original characters. With keepReserved, "%26" stays
    // "%26", so a later split at '&' does not mistake it for a separator. Without it, a NUL escape
    // still stays as text from version 9.
    bool keep = (decoded == 0 && (version >= 9 || keepNul))
        || (keepReserved && (decoded == '%' || decoded == '&' || decoded == '+' || decoded == '='));
    if (keep) {
        out.append(text, position, 3);
        return position + 3;
    }
    if (!escapesAsCodepage) {
        out += static_cast<char>(decoded);
        return position + 3;
    }
    // A run of escapes is one piece of code-page text.
    std::string run(1, static_cast<char>(decoded));
    // Successive escapes are gathered before converting because one code page character may span
    // several bytes, and converting them singly would break it.
    size_t next = position + 3;
    while (next < text.size() && text[next] == '%') {
        int more = escapeAt(text, next);
        if (more < 0)
            return skipBadEscape(text, next);
        run += static_cast<char>(more);
        next += 3;
    }
    out += systemBytesToUTF8(run);
    return next;
}

void parseQueryString(QueryTarget* target, const std::string& text, const QueryOptions& options,
    ParameterSink* parameters, const std::vector<ClickTagListener*>& clickTagListeners)
{
    if (!target)
        return;
    if (hasClickTag(text)) {
        for (ClickTagListener* listener : clickTagListeners)
            listener->onClickTag(text);
    }
    bool useCodepage = options.useCodepage;
    // The search can turn the switch on but not off. It runs before the loop, so a switch at the
    // end of the text also governs the pairs ahead of it.
    if ((text.find('%') != std::string::npos || !options.codepageOnlyWithEscapes) && asksForCodepage(text))
        useCodepage = true;
    // Separators are looked for in the raw text, so "%26" and "%3D" decode into data and do not
    // split a pair. '=' ends a name but not a value: "a=b=c" stores "b=c" under "a". The '&' or
    // '=' is consumed, while '#' is left in place for the outer loop to stop at.
    auto decodeUntil = [&](size_t& at, bool isName, std::string& out) {
        while (at < text.size()) {
            char c = text[at];
            if (options.stopAtHash && c == '#')
                return;
            if (c == '&' || (isName && c == '=')) {
                ++at;
                return;
            }
            at = unescapeUrlChar(text, at, out, options.version, useCodepage, false, false, options.escapesAsCodepage);
        }
    };
    size_t at = 0;
    while (at < text.size() && !(options.stopAtHash && text[at] == '#')) {
        std::string name;
        std::string value;
        // The start is kept to tell how the name ended. In "a&b=1" the first name stops just past
        // '&', so "a" gets an empty value and "b=1" is read as the next pair.
        size_t before = at;
        decodeUntil(at, true, name);
        // A name that ended at '&' has no value.
        if (at > before && text[at - 1] != '&')
            decodeUntil(at, false, value);
        // A decoded NUL ends the text, as it ends the stored string.
        name.resize(std::char_traits<char>::length(name.c_str()));
        // For version 8 without code page escapes, "ab%00c" is cut to "ab".
        value.resize(std::char_traits<char>::length(value.c_str()));
        if (name.empty())
            continue;
        std::string storedName = movieText(name, options.version, useCodepage);
        std::string storedValue = movieText(value, options.version, useCodepage);
        // The target is asked again for each pair, since storing one may end its life. Parameters
        // are still filled after that.
        if (target->alive())
            target->setStringVariable(storedName, storedValue);
        if (parameters)
            parameters->setParameter(storedName, storedValue);
    }
}

// With numberOnly false, "_level5/" gives 5, "_level2.7" gives 2 and "_level5/a" gives -1. With
// numberOnly true, "_level5/a" gives 5. A bare "_level" gives 0 either way.
int parseLevelTarget(const std::string& text, bool numberOnly, int currentMovieVersion)
{
    if (text.size() < 6)
        return -1;
    std::string prefix = text.substr(0, 6);
    if (currentMovieVersion < 7)
        prefix = lowerAscii(prefix);
    if (prefix != "_level" && prefix != "_glimt")
        return -1;
    std::string rest = text.substr(6);
    if (!numberOnly) {
        size_t i = rest.empty() || rest[0] != '-' ? 0 : 1;
        bool dot = false;
        for (; i < rest.size(); ++i) {
            char c = rest[i];
            if (c >= '0' && c <= '9')
                continue;
            if (c == '.' && !dot) {
                dot = true;
                continue;
            }
            if (c == '.')
                return -1;
            break;
        }
        if (i < rest.size() && !(rest[i] == '/' && i + 1 == rest.size()))
            return -1;
    }
    // A decimal integer: an optional sign, then digits up to the first other character; bounded.
    size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+'))
        negative = rest[i++] == '-';
    int64_t value = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        value = value * 10 + (rest[i] - '0');
        // Pinning the value one above INT32_MAX keeps the next multiplication far from overflowing
        // 64 bits, however many digits follow. A positive overflow then fails the range test
        // below, while a negative one ends as INT32_MIN.
        if (value > INT32_MAX)
            value = INT32_MAX + int64_t(1);
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return -1;
    return static_cast<int>(value);
}

} // namespace player::services
