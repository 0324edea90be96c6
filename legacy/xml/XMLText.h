#pragma once

// Legacy XML text: parsing into a document's tree with the legacy status codes, entity decoding
// and escaping, and the text form of nodes and documents.

#include "legacy/xml/XMLNodeRecord.h"

#include <cstdint>
#include <string>

namespace legacy {

// Replaces the document's content (children, attributes, declarations) with the tree of text and
// returns the status: 0, a tokenizer error (-2 to -8), -9 for an element left open or closed by
// its parent's end tag, -10 for an end tag that closes nothing. The nodes built before an error
// stay.
int32_t parseXMLDocument(XMLDocRecord& document, const std::u16string& text, bool ignoreWhite);

// The entity that stands for one of the five markup characters (&, ", ', < and >), else null.
const char* xmlEntityFor(uint32_t character);
// The five markup characters as entities; the text itself when it holds none.
std::u16string escapeXMLText(const std::u16string& text);
// Known entities and character references decoded; anything else stays as written.
std::u16string unescapeXMLText(const std::u16string& text, const XMLTextRules& rules);

// Appends the text form of a node, or of a document with its declarations.
void writeNode(XMLNodeRecord& node, std::u16string& buffer);
void writeDocument(XMLDocRecord& document, std::u16string& buffer);

} // namespace legacy
