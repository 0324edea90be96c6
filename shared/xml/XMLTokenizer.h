#pragma once

#include <cstddef>
#include <cstdint>

namespace legacy {

struct XMLAttribute {
    XMLAttribute* next;
    char* name;
    char* value;
};

enum XMLTokenType : int32_t {
    kXMLElement = 1,
    kXMLText = 3,
    kXMLDeclaration = 4,
    kXMLDoctype = 5,
    kXMLCData = 6,
};

// Results of XMLTokenizer::nextToken: 0 for a token, else one of these.
enum XMLTokenError : int {
    kXMLEnd = -1,
    kXMLUnterminatedCData = -2,
    kXMLUnterminatedDeclaration = -3,
    kXMLUnterminatedDoctype = -4,
    kXMLUnterminatedComment = -5,
    kXMLMalformedTag = -6,
    kXMLOutOfMemory = -7,
    kXMLForbiddenCharacter = -8,
};

// One token of the 8-bit tokenizer. Texts shorter than 32 bytes live inside the token.
struct XMLToken {
    char inlineText[32];
    char* value { nullptr };
    int32_t type { 0 };
    int32_t empty { 0 };
    XMLAttribute* attributes { nullptr };

    XMLToken();
    ~XMLToken() { clear(); }
    XMLToken(const XMLToken&) = delete;
    XMLToken& operator=(const XMLToken&) = delete;

    void clear();
    // The first attribute of that name (ASCII case ignored), or null.
    const char* getAttribute(const char* name) const;
    bool getAttributeNumber(const char* name, double* out) const;
    bool getAttributeInt(const char* name, int32_t* out) const;
    bool setValue(const char* text, size_t length);
};

// The player's entity table: one replacement byte, then the NUL-terminated name; a zero byte ends it.
extern const char kPlayerEntityTable[];

// A non-validating tokenizer of 8-bit XML and HTML text (UTF-8, or legacy bytes below content
// version 6). Callers pull one token at a time; entities are decoded in the token texts.
class XMLTokenizer {
public:
    XMLTokenizer() = default;
    ~XMLTokenizer();
    XMLTokenizer(const XMLTokenizer&) = delete;
    XMLTokenizer& operator=(const XMLTokenizer&) = delete;

    void setText(const char* text, int contentVersion, bool useCodepage, bool copy, bool ignoreWhite);
    int nextToken(XMLToken& token, const char* entityTable);

    bool condenseWhite { false };

private:
    int readElement(XMLToken& token, const char* entityTable);
    bool decodeInto(XMLToken& token, const char* start, size_t length, const char* entityTable);
    char* decodedCopy(const char* start, size_t length, const char* entityTable);

    char* m_text { nullptr };
    bool m_ownsText { false };
    const char* m_cursor { nullptr };
    bool m_ignoreWhite { false };
    int32_t m_contentVersion { 0 };
    int32_t m_codePage { 0 };
    bool m_useCodepage { false };
};

} // namespace legacy
