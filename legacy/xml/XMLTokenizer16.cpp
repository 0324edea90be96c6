/*
 * Splits zero-terminated UTF-16 markup into tokens, one for each call of nextToken. The cursor
 * runs through text that the caller owns, and a token refers to its part of that text by offset
 * and length. Tags are handed on to readElement, which adds decoded heap copies of the attributes
 * to the token. The token owns those copies and drops them when it is cleared, which nextToken
 * does first, so attribute pointers last only until the same token is used again. setText has to
 * come before reading or decoding, as it also sets the decoding rules.
 */
#include "legacy/xml/XMLTokenizer16.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/NumberText.h"
#include "legacy/xml/internal/MarkupScan.h"

#include <cstring>
#include <vector>

namespace legacy {

namespace {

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

// Both sides must end together: "am" fails against "amp" because the name goes on, and "amps"
// fails because the units do.
bool unitsEqual(const uint16_t* units, int32_t length, const char* name)
{
    int32_t i = 0;
    for (; i < length && name[i]; ++i) {
        if (units[i] != static_cast<uint8_t>(name[i]))
            return false;
    }
    return i == length && !name[i];
}

// Names are compared exactly, so "&AMP;" is not decoded.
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
    bool hex = name[1] == 'x';
    int32_t start = hex ? 2 : 1;
    // At least one digit is required, and at most 12 keep the sum well inside 64 bits, as 12 hex
    // digits fill 48.
    if (start >= length || length - start > 12)
        return false;
    uint64_t value = 0;
    for (int32_t i = start; i < length; ++i) {
        // Units beyond ASCII are turned away before the digit lookup.
        int digit = name[i] < 128 ? digitValue(name[i]) : -1;
        if (digit < 0 || digit >= (hex ? 16 : 10))
            return false;
        // For "#x41" this runs 4, then 4 * 16 + 1 = 65.
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// A count of 0 still yields an allocated, terminated string, so null can only mean that memory ran
// out.
uint16_t* copyUnits(const uint16_t* units, size_t count)
{
    auto* copy = static_cast<uint16_t*>(grumel::systemAllocOrNull((count + 1) * sizeof(uint16_t), true));
    if (!copy)
        return nullptr;
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (count)
        std::memcpy(copy, units, count * sizeof(uint16_t));
    copy[count] = 0;
    return copy;
}

void freeAttributes(XMLAttribute16* attribute)
{
    while (attribute) {
        // The link is read before its owner is deleted. Strings go back to the system allocator
        // they came from, while the list entry was made with new.
        XMLAttribute16* next = attribute->next;
        grumel::systemFree(attribute->name);
        grumel::systemFree(attribute->value);
        delete attribute;
        attribute = next;
    }
}

} // namespace

// Runs on reuse as well as on destruction, so the list pointer must be null afterwards or the same
// entries would be freed twice.
void XMLToken16::clear()
{
    freeAttributes(attributes);
    attributes = nullptr;
    type = 0;
    empty = false;
    hasEntity = false;
    isEndTag = false;
    offset = 0;
    length = 0;
}

bool XMLToken16::pushAttribute(uint16_t* name, uint16_t* value)
{
    if (!name || !value) {
        grumel::systemFree(name);
        grumel::systemFree(value);
        return false;
    }
    // The old head becomes the next entry, so the list runs from the last attribute to the first.
    // For a="1" a="2", getAttribute therefore finds "2".
    attributes = new XMLAttribute16 { attributes, name, value };
    return true;
}

const uint16_t* XMLToken16::getAttribute(const char* name) const
{
    for (XMLAttribute16* attribute = attributes; attribute; attribute = attribute->next) {
        const uint16_t* rest = foundation::skipPrefixNoCase16(attribute->name, name);
        // A prefix match is not enough: the rest must be empty, or "ids" would answer to "id".
        if (rest && !*rest)
            return attribute->value;
    }
    return nullptr;
}

void XMLTokenizer16::setText(const uint16_t* text, int contentVersion, bool useCodepage, bool ignoreWhite)
{
    m_text = text;
    m_cursor = text;
    m_contentVersion = contentVersion;
    m_ignoreWhite = ignoreWhite;
    m_codePage = contentVersion < 6 ? 6 : 0;
    // The code-page setting has an effect only from content version 6 on.
    m_useCodepage = contentVersion >= 6 && useCodepage;
}

// Decodes in a single pass from left to right, so decoded characters are not looked at again:
// "&amp;lt;" becomes "&lt;". Anything that is not a known reference is copied as it stands.
uint16_t* XMLTokenizer16::decodedCopy(const uint16_t* start, int32_t length) const
{
    bool hasEntity = false;
    for (int32_t i = 0; i < length && !hasEntity; ++i)
        hasEntity = start[i] == '&';
    if (!hasEntity)
        return copyUnits(start, static_cast<size_t>(length));
    std::vector<uint16_t> out;
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        if (start[i] != '&') {
            out.push_back(start[i]);
            continue;
        }
        int32_t semicolon = i + 1;
        while (semicolon < length && start[semicolon] != ';')
            ++semicolon;
        // With no semicolon left, the "&" is an ordinary character and the units after it are
        // copied by the next rounds.
        if (semicolon >= length) {
            out.push_back('&');
            continue;
        }
        const uint16_t* name = start + i + 1;
        int32_t nameLength = semicolon - i - 1;
        bool replaced = false;
        uint32_t code = 0;
        if (characterReference16(name, nameLength, &code)) {
            replaced = true;
            if (m_useCodepage) {
                char bytes[3] = { 0, 0, 0 };
                int count = 0;
                // A code of 256 or more becomes two bytes, high byte first: 0x8140 is passed as
                // 0x81, 0x40. The array's third byte stays zero as the terminator.
                if (code >= 256)
                    bytes[count++] = static_cast<char>((code >> 8) & 0xFF);
                bytes[count] = static_cast<char>(code & 0xFF);
                uint16_t* units = foundation::codePageToUTF16(bytes, foundation::systemCodePage(nullptr));
                for (uint16_t* u = units; u && *u; ++u)
                    out.push_back(*u);
                grumel::systemFree(units);
            } else {
                out.push_back(static_cast<uint16_t>(code & 0xFFFF));
            }
        } else {
            for (const auto& entity : kNamedEntities) {
                if (unitsEqual(name, nameLength, entity.name)) {
                    out.push_back(entity.unit);
                    replaced = true;
                    break;
                }
            }
        }
        // Only the "&" is consumed, so the scan resumes right behind it and can still decode a
        // reference that starts before the semicolon, as in "& &lt;".
        if (!replaced) {
            out.push_back('&');
            continue;
        }
        // The loop's own step then passes the semicolon. In "a&lt;b" the index jumps from 1 to 4
        // and goes on at 5 with "b".
        i = semicolon;
    }
    return copyUnits(out.data(), out.size());
}

// Returns 0 so that nextToken can return the call itself as success.
int XMLTokenizer16::span(XMLToken16& token, uint32_t type, const uint16_t* start, const uint16_t* end)
{
    token.type = type;
    token.offset = static_cast<int32_t>(start - m_text);
    token.length = static_cast<int32_t>(end - start);
    return 0;
}

int XMLTokenizer16::nextToken(XMLToken16& token)
{
    token.clear();
    for (;;) {
        // The cursor does not move here, so further calls keep reporting the end.
        if (!m_cursor || !*m_cursor)
            return kXMLEnd;
        if (m_ignoreWhite && isWhite16(*m_cursor)) {
            const uint16_t* after = m_cursor;
            while (isWhite16(*after))
                ++after;
            // White space is dropped only when it fills the whole gap before a tag or the end. In
            // "  a" the cursor stays put and the blanks remain part of the text.
            if (*after == '<' || !*after) {
                m_cursor = after;
                if (!*after) {
                    // Older content versions get one empty text token for trailing white space;
                    // the cursor is then at the end, so the next call reports it.
                    if (m_contentVersion >= 6)
                        return kXMLEnd;
                    return span(token, kXMLText, after, after);
                }
            }
        }
        const uint16_t* start = m_cursor;
        if (*start != '<') {
            const uint16_t* end = start;
            for (; *end && *end != '<'; ++end)
                token.hasEntity = token.hasEntity || *end == '&';
            m_cursor = end;
            return span(token, kXMLText, start, end);
        }
        // The special forms must be tested before readElement, which would take them for tags.
        // Being a prefix test, this also accepts "<?xml-stylesheet". An unterminated form returns
        // before the cursor moves, so calling again gives the same error.
        if (foundation::skipPrefixNoCase16(start, "<?xml")) {
            const uint16_t* close = findPattern(start, "?>");
            if (!close)
                return kXMLUnterminatedDeclaration;
            m_cursor = close + 2;
            return span(token, kXMLDeclaration, start, m_cursor);
        }
        if (foundation::skipPrefixNoCase16(start, "<!DOCTYPE")) {
            // Counts nested brackets, so that an inner declaration does not end the doctype. In
            // <!DOCTYPE a [<!ELEMENT b ANY>]> the inner "<" raises the depth to 1, the first ">"
            // lowers it to 0 and the second one ends the token.
            int depth = 0;
            const uint16_t* p = start + 1;
            for (; *p; ++p) {
                if (*p == '<')
                    ++depth;
                else if (*p == '>' && depth-- == 0)
                    break;
            }
            if (!*p)
                return kXMLUnterminatedDoctype;
            m_cursor = p + 1;
            return span(token, kXMLDoctype, start, m_cursor);
        }
        if (foundation::skipPrefixNoCase16(start, "<![CDATA[")) {
            // The span leaves out the nine units of the opening mark and the closing mark, so it
            // may be empty.
            const uint16_t* body = start + 9;
            const uint16_t* close = findPattern(body, "]]>");
            if (!close)
                return kXMLUnterminatedCData;
            m_cursor = close + 3;
            return span(token, kXMLCData, body, close);
        }
        if (foundation::skipPrefix16(start, "<!--")) {
            // The search starts behind the opening mark, so the dashes of "<!-->" cannot also
            // close the comment.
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
    const uint16_t* p = m_cursor + 1;
    const uint16_t* nameStart = p;
    // A slash ends the name only directly before ">", so "a/b" is one name. "</>" stops at once
    // and is malformed for want of a name.
    while (*p && !isWhite16(*p) && *p != '>' && !(*p == '/' && p[1] == '>'))
        ++p;
    if (p == nameStart || !*p) {
        m_cursor = p;
        return kXMLMalformedTag;
    }
    span(token, kXMLElement, nameStart, p);
    // The slash stays in the span: "</a>" gives "/a", and a reader has to skip one unit to get the
    // name.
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
        // From here on an error leaves the cursor inside the tag, at the point where reading
        // stopped.
        m_cursor = p;
        if (!*p)
            return kXMLMalformedTag;
        AttributeSpan<uint16_t> found;
        if (int fault = scanAttribute(p, m_contentVersion, &found)) {
            m_cursor = p;
            return fault;
        }
        // The token takes over both copies at once; if either allocation failed, it frees the
        // other one.
        if (!token.pushAttribute(decodedCopy(found.name, static_cast<int32_t>(found.nameLength)),
                decodedCopy(found.value, static_cast<int32_t>(found.valueLength))))
            return kXMLOutOfMemory;
    }
}

} // namespace legacy
