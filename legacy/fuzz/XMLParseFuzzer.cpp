// Parses arbitrary text into a legacy XML document under every content-version rule and option,
// then reads the tree back: every value (decoding pending entities), the text form, and a parse
// of that form, which must succeed whenever the first parse did and the form can stand for the
// tree (see below). The input is the tokenizer fuzzer's: a flag byte, then the text as bytes or
// (flag 64) as UTF-16 in little-endian pairs.
#include "legacy/xml/XMLText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The text form escapes only the five markup characters in values and nothing in names, while
// the parse decodes entities in both. So a tree whose attribute names hold, once decoded, a unit
// the name scanner stops at (white space, '=', '>', '/' or a zero), whose attribute or node values
// hold a zero (the tokenizer ends the text there), or, below content version 7, whose attribute
// values hold a line break, has a text form that does not parse again as it was. Any other tree's
// text form must parse again.
bool hasUnwritableText(legacy::XMLNodeRecord& root, int32_t contentVersion)
{
    const std::u16string stopsName(u"\t\n\r =>/\0", 9);
    const std::u16string breaksValue = contentVersion <= 6 ? std::u16string(u"\n\r\0", 3) : std::u16string(1, u'\0');
    std::vector<legacy::XMLNodeRecord*> pending { &root };
    while (!pending.empty()) {
        legacy::XMLNodeRecord* node = pending.back();
        pending.pop_back();
        if (node->hasValue() && node->getValue().find(u'\0') != std::u16string::npos)
            return true;
        for (const auto& [name, value] : node->attributes()) {
            if (name.find_first_of(stopsName) != std::u16string::npos || value.find_first_of(breaksValue) != std::u16string::npos)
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
    if (status == legacy::kXMLStatusOK && !hasUnwritableText(document, rules.contentVersion)) {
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
