#pragma once

#include "gc/GCHeap.h"
#include "vm/core/ListImpl.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class E4XNode;
class Namespace;
class String;

// The static settings of XML that parsing, copying and printing read.
struct E4XSettings {
    bool ignoreComments { true };
    bool ignoreProcessingInstructions { true };
    bool ignoreWhitespace { true };
    bool prettyPrinting { true };
    int32_t prettyIndent { 2 };
};

// An error found while parsing or printing: the error number (0 for none) and the texts
// for its "%1" and "%2".
struct E4XError {
    int32_t code { 0 };
    String* arg1 { nullptr };
    String* arg2 { nullptr };

    void set(int32_t number, String* first = nullptr, String* second = nullptr)
    {
        code = number;
        arg1 = first;
        arg2 = second;
    }
};

// One token of the tokenizer.
struct E4XTag {
    enum Kind : int32_t {
        None = 0,
        Tag = 1,
        Text = 3,
        CData = 4,
        ProcessingInstruction = 7,
        Comment = 8,
        Doctype = 10,
        Declaration = 13,
    };

    explicit E4XTag(grumel::GC* gc)
        : attributes(gc, 8)
    {
    }

    // Steps through the (name, value) pairs; false at the end.
    bool nextAttribute(uint32_t& index, String*& name, String*& value) const;

    // The tag name (an end tag keeps its "/"), or the body of the other kinds.
    String* text { nullptr };
    int32_t kind { None };
    // A start tag closed by "/>".
    bool empty { false };
    // name, value, name, value, ... in source order.
    RCList<String> attributes;
};

// Cuts XML text into tags, text, CDATA sections, comments, processing instructions,
// declarations and DOCTYPEs, decoding character references.
class E4XParser {
public:
    // Unless the running code's compatibility flags hold bit 7, the source ends at its
    // first NUL.
    E4XParser(AvmCore* core, String* source);

    void setIgnoreWhitespace(bool ignore)
    {
        m_position = 0;
        m_ignoreWhitespace = ignore;
    }
    void setTrimText(bool trim) { m_trimText = trim; }

    // 0 with the tag filled, -1 at the end, or a negative error code: -2 unterminated
    // CDATA, -3 declaration, -4 DOCTYPE, -5 comment, -6 malformed element, -8 attribute,
    // -11 processing instruction.
    int32_t next(E4XTag& tag);

    // The error number of a tokenizer code.
    static int32_t errorForCode(int32_t code);

    // The text of [start, end) with character references decoded; interned when asked.
    String* decode(int32_t start, int32_t end, bool intern);

private:
    uint32_t at(int32_t index) const;
    bool isSpace(int32_t index) const;
    int32_t skipSpace(int32_t index) const;
    int32_t find(const char* text, int32_t from) const;
    int32_t readTag(E4XTag& tag);

    AvmCore* m_core;
    String* m_source;
    int32_t m_length;
    int32_t m_position { 0 };
    bool m_ignoreWhitespace { false };
    bool m_trimText { false };
};

// Builds the tree of the source under the settings. With defaultNs, the nodes hang under
// a wrapper element named "parent" in that namespace, which is returned; without, the
// first top-level node is returned and later nodes go into it. Null (with error set) on
// malformed input; the partly built tree is left to the collector.
E4XNode* parseE4XTree(
    AvmCore* core, String* source, Namespace* defaultNs, const E4XSettings& settings, E4XError& error);

// The node XML() makes of a parsed wrapper: an empty text for no child, the only child,
// or the only element among blank texts, comments, processing instructions and CDATA
// sections (1088 otherwise). The node's parent is cleared.
E4XNode* selectE4XDocumentNode(AvmCore* core, E4XNode* wrapper, E4XError& error);

// The text XMLList() parses: "<>" ... "</>" markers around the source are removed.
String* stripE4XListMarkers(AvmCore* core, String* source);

} // namespace pondrak
