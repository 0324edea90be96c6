// Feeds arbitrary bytes to both XML tokenizers under every content-version rule and option: the 8-bit
// form reads the bytes, the UTF-16 form reads them in pairs.
#include "shared/xml/XMLTokenizer.h"
#include "shared/xml/XMLTokenizer16.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    uint8_t flags = data[0];
    int version = (flags & 1) ? 5 : ((flags & 2) ? 6 : 8);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    legacy::XMLTokenizer tokenizer;
    tokenizer.setText(text.c_str(), version, flags & 4, flags & 8, flags & 16);
    tokenizer.condenseWhite = flags & 32;
    legacy::XMLToken token;
    // Every token consumes input or ends the text, so the count is bounded by the size.
    for (size_t guard = 0; guard <= size + 1; ++guard) {
        if (tokenizer.nextToken(token, legacy::kPlayerEntityTable))
            break;
        (void)token.getAttribute("a");
    }

    std::u16string units;
    if (flags & 64) {
        for (size_t i = 1; i + 1 < size; i += 2)
            units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i)
            units += static_cast<char16_t>(data[i]);
    }
    const auto* start = reinterpret_cast<const uint16_t*>(units.c_str());
    legacy::XMLTokenizer16 tokenizer16;
    // Half the inputs give the length too, which scans long texts in blocks.
    tokenizer16.setText(start, version, flags & 4, flags & 16, (flags & 128) ? units.size() : 0);
    legacy::XMLToken16 token16;
    for (size_t guard = 0; guard <= size + 1; ++guard) {
        if (tokenizer16.nextToken(token16))
            break;
        if (token16.offset < 0 || token16.length < 0 || size_t(token16.offset) + size_t(token16.length) > units.size())
            __builtin_trap();
        (void)token16.getAttribute("a");
    }
    return 0;
}
