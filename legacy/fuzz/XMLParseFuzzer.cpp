// Parses arbitrary text into a legacy XML document under every content-version rule and option,
// then reads the tree back: every value (decoding pending entities), the text form, and a parse
// of that form, which must succeed whenever the first parse did (but for line breaks in attribute
// values below content version 7, see below). The input is the tokenizer fuzzer's: a flag byte,
// then the text as bytes or (flag 64) as UTF-16 in little-endian pairs.
#include "legacy/xml/XMLText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The text form escapes only the five markup characters, so an attribute value holding a decoded
// line break ("&#xA;" in the source) is written with the break itself, which the tokenizer refuses
// below content version 7. Such a tree's text form is not expected to parse again.
bool hasLineBreakInAttribute(legacy::XMLNodeRecord& root)
{
    std::vector<legacy::XMLNodeRecord*> pending { &root };
    while (!pending.empty()) {
        legacy::XMLNodeRecord* node = pending.back();
        pending.pop_back();
        for (const auto& attribute : node->attributes()) {
            if (attribute.second.find_first_of(u"\n\r") != std::u16string::npos)
                return true;
        }
        for (const auto& child : node->children())
            pending.push_back(child.get());
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    uint8_t flags = data[0];
    legacy::XMLTextRules rules { (flags & 1) ? 5 : ((flags & 2) ? 6 : 8), bool(flags & 4) };
    std::u16string text;
    if (flags & 64) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i)
            text += static_cast<char16_t>(data[i]);
    }
    // The tokenizer reads up to the first zero unit, as it does for a script's string.
    text = text.substr(0, text.find(u'\0'));
    bool ignoreWhite = flags & 16;
    legacy::XMLDocRecord document;
    int32_t status = document.parse(text, rules, ignoreWhite);
    if (status > 0 || status < legacy::kXMLStatusUnmatchedEndTag)
        __builtin_trap();
    std::u16string written;
    legacy::writeDocument(document, written);
    bool breakRefused = rules.contentVersion <= 6 && hasLineBreakInAttribute(document);
    if (status == legacy::kXMLStatusOK && !breakRefused) {
        legacy::XMLDocRecord again;
        if (again.parse(written, rules, ignoreWhite) != legacy::kXMLStatusOK)
            __builtin_trap();
    }
    if (legacy::XMLNodeRecord* first = document.firstChild()) {
        legacy::XMLNodeRef copy = first->clone(true);
        document.appendChild(copy);
        document.removeChild(first);
    }
    return 0;
}
