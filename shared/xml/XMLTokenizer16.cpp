/*
 * Splits UTF-16 markup into tokens that are spans of the caller's text, decoding entities just in
 * attribute names and values. setText places the cursor and fixes the rules that follow from the
 * content version. Each nextToken call then clears the caller's token, moves the cursor past one
 * construct and leaves tags to readElement, while comments are passed over without a token. Text
 * and CDATA spans stay raw, so a caller who finds hasEntity set runs decode on the span.
 */
#include "shared/xml/XMLTokenizer16.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"
#include "shared/numbertext/NumberText.h"
#include "shared/xml/internal/MarkupScan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace legacy {

namespace {

// False for the 0 unit, so loops that skip white space stop at the end of the text without knowing
// its length.
bool isWhite16(uint16_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The first place where the ASCII pattern occurs, or null.
const uint16_t* findPattern(const uint16_t* text, const char* pattern)
{
    for (; *text; ++text) {
        if (foundation::skipPrefix16(text, pattern))
            return text;
    }
    return nullptr;
}

bool unitsEqual(const uint16_t* units, int32_t length, const char* name)
{
    // Case counts here, unlike in attribute lookup. Both sides must end together: "am" leaves the
    // 'p' of "amp" unmatched, and "ampx" stops with one unit left over.
    int32_t i = 0;
    for (; i < length && name[i]; ++i) {
        if (units[i] != static_cast<uint8_t>(name[i]))
            return false;
    }
    return i == length && !name[i];
}

const struct {
    const char* name;
    uint16_t unit;
} kNamedEntities[] = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' },
    { "nbsp", 0xA0 } };

// The character reference of a name (without '&' and ';'), or false when it is none.
bool characterReference16(const uint16_t* name, int32_t length, uint32_t* out)
{
    if (length < 2 || name[0] != '#')
        return false;
    // Just a small 'x' marks hexadecimal; "#X41" is read as decimal and refused at the 'X'.
    bool hex = name[1] == 'x';
    int32_t start = hex ? 2 : 1;
    // Needs at least one digit. Twelve hexadecimal digits fill 48 bits, so the 64-bit value cannot
    // overflow.
    if (start >= length || length - start > 12)
        return false;
    uint64_t value = 0;
    for (int32_t i = start; i < length; ++i) {
        int digit = name[i] < 128 ? digitValue(name[i]) : -1;
        if (digit < 0 || digit >= (hex ? 16 : 10))
            return false;
        // For "#x42" the value goes 4, then 4 * 16 + 2 = 66, the letter B.
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// The first unit from p on that is '<' or the 0 ending the text; sets sawEntity when an '&' comes
// before it. Text runs are most of a document's length, so whole blocks of eight units are
// compared at once while the end is known to lie beyond them.
const uint16_t* scanText(const uint16_t* p, const uint16_t* end, bool& sawEntity)
{
#if defined(__SSE2__)
    if (end) {
        const __m128i open = _mm_set1_epi16('<');
        const __m128i ampersand = _mm_set1_epi16('&');
        const __m128i zero = _mm_setzero_si128();
        // A block is loaded only when eight units lie before the end, so the load stays inside the
        // text.
        for (; end - p >= 8; p += 8) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            auto stops = unsigned(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, open), _mm_cmpeq_epi16(units, zero))));
            auto entities = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, ampersand)));
            if (stops) {
                // The byte mask holds two bits per unit. A '<' in unit 3 sets bits 6 and 7, so
                // stop is 6, the mask 0x3F keeps the '&' bits of units 0 to 2, and the answer is p
                // + 3.
                unsigned stop = unsigned(__builtin_ctz(stops));
                sawEntity = sawEntity || (entities & ((1u << stop) - 1));
                return p + stop / 2;
            }
            sawEntity = sawEntity || entities;
        }
    }
#else
    (void)end;
#endif
    // Takes the last units that do not fill a block, or the whole run when the end is not known.
    for (; *p && *p != '<'; ++p)
        sawEntity = sawEntity || *p == '&';
    return p;
}

} // namespace

void XMLToken16::clear()
{
    // Destroys the attributes, so a pointer from getAttribute is good only until the token is
    // cleared or read again.
    attributes.clear();
    type = 0;
    empty = false;
    hasEntity = false;
    isEndTag = false;
    offset = 0;
    length = 0;
}

const XMLAttribute16* XMLToken16::getAttribute(const char* name) const
{
    for (const XMLAttribute16& attribute : attributes) {
        const uint16_t* rest = foundation::skipPrefixNoCase16(reinterpret_cast<const uint16_t*>(attribute.name.c_str()), name);
        // A matching prefix is not enough: looking up "name" in "names" leaves an 's' and fails.
        if (rest && !*rest)
            return &attribute;
    }
    return nullptr;
}

void XMLTokenizer16::setText(const uint16_t* text, int contentVersion, bool useCodepage, bool ignoreWhite, size_t length)
{
    m_text = text;
    m_cursor = text;
    // A length of 0 counts as unknown; the scan then goes unit by unit to the 0 unit.
    m_end = text && length ? text + length : nullptr;
    m_contentVersion = contentVersion;
    m_ignoreWhite = ignoreWhite;
    m_codePage = contentVersion < 6 ? 6 : 0;
    m_useCodepage = contentVersion >= 6 && useCodepage;
}

void XMLTokenizer16::decode(const uint16_t* start, size_t length, std::u16string& out) const
{
    const auto* text = reinterpret_cast<const char16_t*>(start);
    if (std::find(start, start + length, uint16_t('&')) == start + length) {
        out.assign(text, length);
        return;
    }
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (start[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // The nearest ';' may belong to a later entity. In "a & b &lt;" the first '&' pairs with
        // the ';' after "lt", matches nothing and is kept alone; the loop goes on at the next
        // unit, so "&lt;" is still decoded.
        size_t semicolon = i + 1;
        while (semicolon < length && start[semicolon] != ';')
            ++semicolon;
        if (semicolon >= length) {
            out.push_back(u'&');
            continue;
        }
        const uint16_t* name = start + i + 1;
        auto nameLength = int32_t(semicolon - i - 1);
        bool replaced = false;
        uint32_t code = 0;
        if (characterReference16(name, nameLength, &code)) {
            replaced = true;
            if (m_useCodepage) {
                char bytes[3] = { 0, 0, 0 };
                int count = 0;
                // From 256 on, the code becomes two bytes, high byte first: 0x8140 gives 0x81 and
                // 0x40.
                if (code >= 256)
                    bytes[count++] = static_cast<char>((code >> 8) & 0xFF);
                bytes[count] = static_cast<char>(code & 0xFF);
                uint16_t* units = foundation::codePageToUTF16(bytes, foundation::systemCodePage(nullptr));
                // A null conversion result adds nothing, and the reference disappears from the
                // output because replaced is already set.
                for (uint16_t* u = units; u && *u; ++u)
                    out.push_back(char16_t(*u));
                grumel::systemFree(units);
            } else {
                out.push_back(char16_t(code & 0xFFFF));
            }
        } else {
            for (const auto& entity : kNamedEntities) {
                if (unitsEqual(name, nameLength, entity.name)) {
                    out.push_back(char16_t(entity.unit));
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.push_back(u'&');
            continue;
        }
        // Lands on the ';', which the loop's own step then passes.
        i = semicolon;
    }
}

int XMLTokenizer16::span(XMLToken16& token, uint32_t type, const uint16_t* start, const uint16_t* end)
{
    // Stores offsets from the start of the text rather than pointers, and answers 0 so that
    // nextToken can return the call directly.
    token.type = type;
    token.offset = static_cast<int32_t>(start - m_text);
    token.length = static_cast<int32_t>(end - start);
    return 0;
}

int XMLTokenizer16::nextToken(XMLToken16& token)
{
    token.clear();
    for (;;) {
        // The cursor stays on the 0 unit, so further calls keep answering kXMLEnd.
        if (!m_cursor || !*m_cursor)
            return kXMLEnd;
        if (m_ignoreWhite && isWhite16(*m_cursor)) {
            const uint16_t* after = m_cursor;
            while (isWhite16(*after))
                ++after;
            // White space is dropped only when markup or the end follows. Before other characters
            // it belongs to the text, so "  x" keeps its blanks.
            if (*after == '<' || !*after) {
                m_cursor = after;
                if (!*after) {
                    if (m_contentVersion >= 6)
                        return kXMLEnd;
                    // Below version 6, trailing white space gives one empty text token. The cursor
                    // is already on the 0 unit, so the next call ends.
                    return span(token, kXMLText, after, after);
                }
            }
        }
        const uint16_t* start = m_cursor;
        if (*start != '<') {
            const uint16_t* end = scanText(start, m_end, token.hasEntity);
            m_cursor = end;
            return span(token, kXMLText, start, end);
        }
        // These prefixes must be tried before readElement, which takes whatever else starts with
        // '<', including "<?foo?>".
        if (foundation::skipPrefixNoCase16(start, "<?xml")) {
            const uint16_t* close = findPattern(start, "?>");
            if (!close)
                return kXMLUnterminatedDeclaration;
            m_cursor = close + 2;
            return span(token, kXMLDeclaration, start, m_cursor);
        }
        if (foundation::skipPrefixNoCase16(start, "<!DOCTYPE")) {
            const uint16_t* p = doctypeEnd(start);
            if (!*p)
                return kXMLUnterminatedDoctype;
            m_cursor = p + 1;
            return span(token, kXMLDoctype, start, m_cursor);
        }
        if (foundation::skipPrefixNoCase16(start, "<![CDATA[")) {
            // Skips the nine units of "<![CDATA[". This span leaves out its markers, whereas
            // declaration and doctype spans include theirs.
            const uint16_t* body = start + 9;
            const uint16_t* close = findPattern(body, "]]>");
            if (!close)
                return kXMLUnterminatedCData;
            m_cursor = close + 3;
            return span(token, kXMLCData, body, close);
        }
        if (foundation::skipPrefix16(start, "<!--")) {
            // Searching after the opening "<!--" keeps its own dashes from closing the comment, as
            // in "<!-->".
            const uint16_t* close = findPattern(start + 4, "-->");
            if (!close)
                return kXMLUnterminatedComment;
            m_cursor = close + 3;
            continue;
        }
        return readElement(token);
    }
}

int XMLTokenizer16::readElement(XMLToken16& token)
{
    const uint16_t* nameStart = m_cursor + 1;
    const uint16_t* p = elementNameEnd(nameStart);
    // Refuses an empty name, as in "<>" or "</>", and a tag cut off by the end of the text.
    if (p == nameStart || !*p) {
        m_cursor = p;
        return kXMLMalformedTag;
    }
    span(token, kXMLElement, nameStart, p);
    // The name span of an end tag keeps its slash: "</p>" gives "/p".
    token.isEndTag = *nameStart == '/';
    for (;;) {
        while (isWhite16(*p))
            ++p;
        if (p[0] == '/' && p[1] == '>') {
            token.empty = true;
            m_cursor = p + 2;
            return 0;
        }
        if (*p == '>') {
            m_cursor = p + 1;
            return 0;
        }
        m_cursor = p;
        if (!*p)
            return kXMLMalformedTag;
        AttributeSpan<uint16_t> found;
        if (int fault = scanAttribute(p, m_contentVersion, &found)) {
            m_cursor = p;
            return fault;
        }
        // Added only once the scan has succeeded; after a fault the token still holds the
        // attributes before it. Decoding follows the scan, so "&lt;" may stand in a value where a
        // bare '<' is refused.
        XMLAttribute16& attribute = token.attributes.emplace_back();
        decode(found.name, found.nameLength, attribute.name);
        decode(found.value, found.valueLength, attribute.value);
    }
}

} // namespace legacy
