// Any bytes as the CSS text, font-family list and colour of a style sheet.
#include "api/text/classic/CssParser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)apitext::parseCSS(text);
    (void)apitext::parseCSSFontFamily(text);
    (void)apitext::parseCSSColor(text);
    return 0;
}
