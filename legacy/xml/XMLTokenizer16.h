#pragma once

#include "legacy/xml/XMLTokenizer.h"

#include <cstdint>

namespace legacy {

struct XMLAttribute16 {
    XMLAttribute16* next;
    uint16_t* name;
    uint16_t* value;
};

// One token of the UTF-16 tokenizer. Texts stay in the source: offset and length (in units) give the
// token's span; only attribute names and values are copied (and decoded when they hold an "&").
struct XMLToken16 {
    uint32_t type { 0 };
    bool empty { false };
    // A text token contains "&"; the caller decodes it when it needs the characters.
    bool hasEntity { false };
    bool isEndTag { false };
    XMLAttribute16* attributes { nullptr };
    int32_t offset { 0 };
    int32_t length { 0 };

    XMLToken16() = default;
    ~XMLToken16() { clear(); }
    XMLToken16(const XMLToken16&) = delete;
    XMLToken16& operator=(const XMLToken16&) = delete;

    void clear();
    // Puts an attribute in front of the list, taking the two copies; false (and both freed) when
    // either is missing.
    bool pushAttribute(uint16_t* name, uint16_t* value);
    // The first attribute whose name matches (ASCII case ignored), or null.
    const uint16_t* getAttribute(const char* name) const;
};

// The tokenizer of XMLTokenizer over UTF-16 text that the caller keeps alive while tokens are read.
class XMLTokenizer16 {
public:
    XMLTokenizer16() = default;

    void setText(const uint16_t* text, int contentVersion, bool useCodepage, bool ignoreWhite);
    // 0 with the next token, else an XMLTokenError.
    int nextToken(XMLToken16& token);
    // A heap copy (grumel::systemFree) of length units with entities decoded by the rules of the
    // content version and code-page setting last given to setText; null when out of memory.
    uint16_t* decodedCopy(const uint16_t* start, int32_t length) const;

private:
    int readElement(XMLToken16& token);
    int span(XMLToken16& token, uint32_t type, const uint16_t* start, const uint16_t* end);

    const uint16_t* m_text { nullptr };
    const uint16_t* m_cursor { nullptr };
    bool m_ignoreWhite { false };
    int32_t m_contentVersion { 0 };
    int32_t m_codePage { 0 };
    bool m_useCodepage { false };
};

} // namespace legacy
