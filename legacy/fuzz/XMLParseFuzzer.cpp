// Parses arbitrary text into a legacy XML document under every content-version rule and option,
// then reads the tree back: every value (decoding pending entities), the text form, and a parse
// of that form, which must succeed whenever the first parse did. The input is the tokenizer
// fuzzer's: a flag byte, then the text as bytes or (flag 64) as UTF-16 in little-endian pairs.
#include "legacy/xml/XMLText.h"

#include <cstdint>
#include <string>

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
    if (status == legacy::kXMLStatusOK) {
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
