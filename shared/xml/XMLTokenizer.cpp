/*
 * Cuts XML text into tokens, one per successful nextToken call, with a cursor kept between calls.
 * setText comes first and fixes the text and the version rules; nextToken then clears the caller's
 * token, chooses by the characters at the cursor, and leaves tags to readElement. Text, names and
 * attribute values pass through decodedCopy, which resolves character references and entities,
 * while declarations, doctypes and CDATA are stored verbatim. A result of 0 means the token was
 * filled; other codes report the end or a fault.
 */
#include "shared/xml/XMLTokenizer.h"

#include "foundation/text/PlatformText.h"
#include "gc/SystemAlloc.h"
#include "shared/numbertext/NumberText.h"
#include "shared/xml/internal/MarkupScan.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace legacy {

// An entry is one replacement byte followed by a zero-terminated name. The literal's own
// terminator acts as an empty entry and ends the scan in decodedCopy. The pieces are separate
// literals because a hex escape takes in the hex digits that follow it and would swallow the a of
// amp.
const char kPlayerEntityTable[] = "\x26" "amp\0" "\x22" "quot\0" "\x27" "apos\0" "\x3C" "lt\0" "\x3E" "gt\0"
                                  "\xA0" "nbsp\0";

namespace {

// The zero terminator is not white, so loops that skip white stop at the end of the text by
// themselves.
bool isWhite(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass unchanged and the
// locale plays no part.
char lowerAsciiChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// A text shorter than the prefix fails at its terminator, so nothing beyond it is read.
bool startsWithIgnoringCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (lowerAsciiChar(*text) != lowerAsciiChar(*prefix))
            return false;
    }
    return true;
}

// a needs no terminator, b does. Both must end together: neither am nor amps matches amp.
bool equalsIgnoringCase(const char* a, size_t length, const char* b)
{
    size_t i = 0;
    for (; i < length && b[i]; ++i) {
        if (lowerAsciiChar(a[i]) != lowerAsciiChar(b[i]))
            return false;
    }
    return i == length && !b[i];
}

// The added terminator means that even length 0 allocates a byte, so null can only mean a failed
// allocation. The caller frees the copy with systemFree.
char* copyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(grumel::systemAllocOrNull(length + 1, true));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Writes one to three bytes, enough for the 16-bit codes decodedCopy passes in: 0x20AC becomes E2
// 82 AC.
void appendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character reference of name (without '&' and ';'), or false when it is none.
bool characterReference(const char* name, size_t length, uint32_t* out)
{
    if (length < 2 || name[0] != '#')
        return false;
    // Only a lowercase x marks hex digits: #x41 gives 4 * 16 + 1 = 65.
    bool hex = name[1] == 'x';
    size_t start = hex ? 2 : 1;
    // Requires a digit and allows at most 12. Twelve hex digits fill 48 bits, so the 64-bit value
    // cannot overflow.
    if (start >= length || length - start > 12)
        return false;
    uint64_t value = 0;
    for (size_t i = start; i < length; ++i) {
        int digit = hex ? hexDigitValue(name[i]) : (name[i] >= '0' && name[i] <= '9' ? name[i] - '0' : -1);
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

} // namespace

XMLToken::XMLToken()
{
    inlineText[0] = 0;
}

// Frees the value only when it lives outside the token. Attribute strings come from the system
// allocator but their nodes from new, so the two are released differently.
void XMLToken::clear()
{
    if (value && value != inlineText)
        grumel::systemFree(value);
    value = nullptr;
    inlineText[0] = 0;
    while (attributes) {
        XMLAttribute* next = attributes->next;
        grumel::systemFree(attributes->name);
        grumel::systemFree(attributes->value);
        delete attributes;
        attributes = next;
    }
    type = 0;
    empty = 0;
}

// Short text stays in the token, with one byte of the buffer reserved for the terminator. An
// earlier value is overwritten without being freed, so clear has to run before a token is filled
// again.
bool XMLToken::setValue(const char* text, size_t length)
{
    if (length < sizeof inlineText) {
        std::memcpy(inlineText, text, length);
        inlineText[length] = 0;
        value = inlineText;
        return true;
    }
    value = copyText(text, length);
    return value != nullptr;
}

// readElement puts new attributes at the head of the list, so of two attributes with the same name
// the one later in the tag is found. The text belongs to the token and is gone after clear.
const char* XMLToken::getAttribute(const char* name) const
{
    for (XMLAttribute* attribute = attributes; attribute; attribute = attribute->next) {
        if (equalsIgnoringCase(attribute->name, std::strlen(attribute->name), name))
            return attribute->value;
    }
    return nullptr;
}

// A missing attribute answers false without writing to out.
bool XMLToken::getAttributeNumber(const char* name, double* out) const
{
    const char* text = getAttribute(name);
    return text && parseDouble(text, out, false);
}

bool XMLToken::getAttributeInt(const char* name, int32_t* out) const
{
    const char* text = getAttribute(name);
    return text && parseIntRadix(text, out, 10, false);
}

XMLTokenizer::~XMLTokenizer()
{
    if (m_ownsText)
        grumel::systemFree(m_text);
}

// Without copy the tokenizer reads the caller's buffer, which must then outlive it. Text owned
// from an earlier call is freed first, so text must not point into it. A null text is never owned,
// and nextToken reports the end for it.
void XMLTokenizer::setText(const char* text, int contentVersion, bool useCodepage, bool copy, bool ignoreWhite)
{
    if (m_ownsText)
        grumel::systemFree(m_text);
    m_ownsText = copy && text;
    m_text = m_ownsText ? copyText(text, std::strlen(text)) : const_cast<char*>(text);
    m_cursor = m_text;
    m_contentVersion = contentVersion;
    m_ignoreWhite = ignoreWhite;
    m_codePage = contentVersion < 6 ? 6 : 0;
    // Below version 6 the caller's wish for the code page is ignored.
    m_useCodepage = contentVersion >= 6 && useCodepage;
}

// Resolves references in a span that need not be terminated, and answers a new string, or null
// when the allocation fails. In a&amp;b the name has 3 characters, so i moves from 1 to 5, the
// semicolon, and the loop goes on at b.
char* XMLTokenizer::decodedCopy(const char* start, size_t length, const char* entityTable)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (start[i] != '&') {
            out += start[i];
            continue;
        }
        const void* semicolon = std::memchr(start + i + 1, ';', length - i - 1);
        // With no semicolon left in the span, the ampersand is ordinary text.
        if (!semicolon) {
            out += '&';
            continue;
        }
        const char* name = start + i + 1;
        size_t nameLength = static_cast<size_t>(static_cast<const char*>(semicolon) - name);
        uint32_t code = 0;
        bool replaced = false;
        if (characterReference(name, nameLength, &code)) {
            replaced = true;
            // Here the low 16 bits become one or two raw bytes, high byte first: 0x20AC gives 20
            // AC. With the code page in use they are then converted to UTF-8, and a null
            // conversion drops the reference. The third array byte stays zero as terminator.
            if (m_contentVersion <= 5 || m_useCodepage) {
                char bytes[3] = { 0, 0, 0 };
                int count = 0;
                if (code >= 256)
                    bytes[count++] = static_cast<char>((code >> 8) & 0xFF);
                bytes[count++] = static_cast<char>(code & 0xFF);
                if (!m_useCodepage) {
                    out.append(bytes, static_cast<size_t>(count));
                } else if (char* converted = foundation::platformToUTF8(bytes, 6, false)) {
                    out += converted;
                    grumel::systemFree(converted);
                }
            } else {
                appendUTF8(out, code & 0xFFFF);
            }
        } else if (entityTable) {
            // Steps over the replacement byte, the name and its terminator: 3 + 2 = 5 bytes for
            // amp.
            for (const char* entry = entityTable; *entry; entry += std::strlen(entry + 1) + 2) {
                if (equalsIgnoringCase(name, nameLength, entry + 1)) {
                    out += entry[0];
                    replaced = true;
                    break;
                }
            }
        }
        // For an unknown name only the ampersand is written here; the next rounds copy the name as
        // plain characters.
        if (!replaced) {
            out += '&';
            continue;
        }
        i += nameLength + 1;
    }
    return copyText(out.data(), out.size());
}

// Stores through a temporary copy, which is freed whether or not setValue succeeds, so false means
// only that memory ran out.
bool XMLTokenizer::decodeInto(XMLToken& token, const char* start, size_t length, const char* entityTable)
{
    char* decoded = decodedCopy(start, length, entityTable);
    if (!decoded)
        return false;
    bool stored = token.setValue(decoded, std::strlen(decoded));
    grumel::systemFree(decoded);
    return stored;
}

// Loops only to pass over comments; the other paths return. The cursor stays put on an
// unterminated declaration, doctype, CDATA section or comment, so calling again gives the same
// code.
int XMLTokenizer::nextToken(XMLToken& token, const char* entityTable)
{
    token.clear();
    for (;;) {
        if (!m_cursor || !*m_cursor)
            return kXMLEnd;
        if (m_ignoreWhite && isWhite(*m_cursor)) {
            const char* after = m_cursor;
            while (isWhite(*after))
                ++after;
            // White is dropped only when it fills the whole gap up to the next markup or the end.
            // White in front of other characters stays part of their text.
            if (*after == '<' || !*after) {
                m_cursor = after;
                if (!*after) {
                    // Trailing white ends the text from version 6 on. Below that it yields one
                    // empty text token, and the next call reports the end.
                    if (m_contentVersion >= 6)
                        return kXMLEnd;
                    token.type = kXMLText;
                    return token.setValue("", 0) ? 0 : kXMLOutOfMemory;
                }
            }
        }
        const char* start = m_cursor;
        if (*start != '<') {
            const char* end = std::strchr(start, '<');
            if (!end)
                end = start + std::strlen(start);
            m_cursor = end;
            token.type = kXMLText;
            if (!condenseWhite)
                return decodeInto(token, start, static_cast<size_t>(end - start), entityTable) ? 0 : kXMLOutOfMemory;
            // White is condensed before references are decoded, so spaces written as character
            // references survive. An a and a b with a space and a line break between them end up
            // one space apart.
            std::string condensed;
            for (const char* p = start; p < end; ++p) {
                if (!isWhite(*p)) {
                    condensed += *p;
                    continue;
                }
                condensed += ' ';
                while (p + 1 < end && isWhite(p[1]))
                    ++p;
            }
            return decodeInto(token, condensed.data(), condensed.size(), entityTable) ? 0 : kXMLOutOfMemory;
        }
        // The stored value includes both delimiters. Other tags that begin with a question mark
        // fall through to readElement.
        if (startsWithIgnoringCase(start, "<?xml")) {
            const char* close = std::strstr(start, "?>");
            if (!close)
                return kXMLUnterminatedDeclaration;
            m_cursor = close + 2;
            token.type = kXMLDeclaration;
            return token.setValue(start, static_cast<size_t>(m_cursor - start)) ? 0 : kXMLOutOfMemory;
        }
        if (startsWithIgnoringCase(start, "<!DOCTYPE")) {
            const char* p = doctypeEnd(start);
            // A terminator here means the doctype never closed, and stepping past it would leave
            // the text.
            if (!*p)
                return kXMLUnterminatedDoctype;
            m_cursor = p + 1;
            token.type = kXMLDoctype;
            return token.setValue(start, static_cast<size_t>(m_cursor - start)) ? 0 : kXMLOutOfMemory;
        }
        if (startsWithIgnoringCase(start, "<![CDATA[")) {
            // Skips the 9 characters of the opening, so unlike a declaration the value holds the
            // body without its delimiters.
            const char* body = start + 9;
            const char* close = std::strstr(body, "]]>");
            if (!close)
                return kXMLUnterminatedCData;
            m_cursor = close + 3;
            token.type = kXMLCData;
            return token.setValue(body, static_cast<size_t>(close - body)) ? 0 : kXMLOutOfMemory;
        }
        if (!std::strncmp(start, "<!--", 4)) {
            // The search starts behind the opening, so its own dashes cannot serve as part of the
            // close. A comment inside text splits that text into two tokens.
            const char* close = std::strstr(start + 4, "-->");
            if (!close)
                return kXMLUnterminatedComment;
            m_cursor = close + 3;
            continue;
        }
        return readElement(token, entityTable);
    }
}

// Reads a tag's name and then its attributes until the tag closes. The type is set before the
// attributes are read, so after a fault the token can look like an element with some attributes;
// the result code has to be checked first.
int XMLTokenizer::readElement(XMLToken& token, const char* entityTable)
{
    const char* nameStart = m_cursor + 1;
    const char* p = elementNameEnd(nameStart);
    if (p == nameStart || !*p) {
        m_cursor = p;
        return kXMLMalformedTag;
    }
    token.type = kXMLElement;
    if (!decodeInto(token, nameStart, static_cast<size_t>(p - nameStart), entityTable))
        return kXMLOutOfMemory;
    for (;;) {
        while (isWhite(*p))
            ++p;
        // Tested before an attribute is scanned, so the slash of a self-closing tag is not taken
        // for the start of a name.
        if (p[0] == '/' && p[1] == '>') {
            token.empty = 1;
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
        AttributeSpan<char> span;
        if (int fault = scanAttribute(p, m_contentVersion, &span)) {
            // Leaves the cursor where the scan stopped, so the next call goes on from there and
            // not from the start of the tag.
            m_cursor = p;
            return fault;
        }
        auto* attribute = new XMLAttribute { nullptr, nullptr, nullptr };
        attribute->name = decodedCopy(span.name, span.nameLength, entityTable);
        attribute->value = decodedCopy(span.value, span.valueLength, entityTable);
        // The attribute is not linked to the token yet, so clear could not reach it and it is
        // released here. Attributes linked earlier stay with the token.
        if (!attribute->name || !attribute->value) {
            grumel::systemFree(attribute->name);
            grumel::systemFree(attribute->value);
            delete attribute;
            return kXMLOutOfMemory;
        }
        // Adding at the head leaves the list in reverse order of the tag.
        attribute->next = token.attributes;
        token.attributes = attribute;
    }
}

} // namespace legacy
