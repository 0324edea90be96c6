// Builds header blocks in every mode and asks every question of them.
#include "net/url/HttpHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

// The first input byte picks one of four modes and the rest becomes the header text. Empty input
// returns early, since data[0] couldn't be read and size - 1 would wrap.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    int mode = data[0] % 4;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    neturl::HttpHeaders block(text.c_str(), mode);
    std::vector<std::string> names;
    if (block.getHeaderNames(names)) {
        for (const std::string& name : names) {
            std::string value;
            block.getHeader(name.c_str(), value);
        }
    }
    bool multipart = false;
    neturl::HttpHeaders::isSimpleRequest(block, multipart);
    // Copying is exercised too: the copy must hold the same text as its source.
    neturl::HttpHeaders copy(block);
    return copy.text() == block.text() ? 0 : 1;
}
