// Feeds arbitrary bytes to the XML tokenizer under every content-version rule and option.
#include "legacy/xml/XMLTokenizer.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    legacy::XMLTokenizer tokenizer;
    tokenizer.setText(text.c_str(), (flags & 1) ? 5 : ((flags & 2) ? 6 : 8), flags & 4, flags & 8, flags & 16);
    tokenizer.condenseWhite = flags & 32;
    legacy::XMLToken token;
    // Every token consumes input or ends the text, so the count is bounded by the size.
    for (size_t guard = 0; guard <= size + 1; ++guard) {
        if (tokenizer.nextToken(token, legacy::kPlayerEntityTable))
            break;
        (void)token.getAttribute("a");
    }
    return 0;
}
