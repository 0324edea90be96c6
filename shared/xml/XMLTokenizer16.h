#pragma once

#include "shared/xml/XMLTokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

// One attribute of an element token: name and value with their entities decoded.
struct XMLAttribute16 {
    std::u16string name;
    std::u16string value;
};

// One token of the UTF-16 tokenizer. Texts stay in the source: offset and length (in units) give the
// token's span; only attribute names and values are copied (and decoded when they hold an "&").
struct XMLToken16 {
    uint32_t type { 0 };
    bool empty { false };
    // A text token contains "&"; the caller decodes it when it needs the characters.
    bool hasEntity { false };
    bool isEndTag { false };
    // In source order. A token read again reuses the list's memory.
    std::vector<XMLAttribute16> attributes;
    int32_t offset { 0 };
    int32_t length { 0 };

    void clear();
    // The first attribute whose name matches (ASCII case ignored), or null.
    const XMLAttribute16* getAttribute(const char* name) const;
};

// The tokenizer of XMLTokenizer over UTF-16 text that the caller keeps alive while tokens are read.
class XMLTokenizer16 {
public:
    XMLTokenizer16() = default;

    // length, when the caller knows it, lets long texts be scanned in blocks; the text must still
    // end with a 0 unit.
    void setText(const uint16_t* text, int contentVersion, bool useCodepage, bool ignoreWhite, size_t length = 0);
    // 0 with the next token, else an XMLTokenError.
    int nextToken(XMLToken16& token);
    // length units with entities decoded by the rules of the content version and code-page
    // setting last given to setText, in place of what out held.
    void decode(const uint16_t* start, size_t length, std::u16string& out) const;

private:
    int readElement(XMLToken16& token);
    int span(XMLToken16& token, uint32_t type, const uint16_t* start, const uint16_t* end);

    const uint16_t* m_text { nullptr };
    const uint16_t* m_cursor { nullptr };
    // Where the 0 unit ending the text lies, or null when the caller did not say.
    const uint16_t* m_end { nullptr };
    bool m_ignoreWhite { false };
    int32_t m_contentVersion { 0 };
    int32_t m_codePage { 0 };
    bool m_useCodepage { false };
};

} // namespace legacy
