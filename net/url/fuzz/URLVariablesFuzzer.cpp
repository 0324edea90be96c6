// Decodes URL-encoded variables ("a=1&b=x%20y") and checks the escapes against the decoder:
// any text escapes and unescapes back to itself, and the decoded pairs written out again with
// the escapes decode to the same pairs.
#include "net/url/URLVariablesText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (neturl::unescapeURLVariable(neturl::escapeURLVariable(text)) != text)
        std::abort();
    std::vector<neturl::URLVariable> pairs;
    neturl::decodeURLVariables(text, pairs);
    if (pairs.empty())
        return 0;
    std::string written;
    for (const neturl::URLVariable& pair : pairs)
        written += (written.empty() ? "" : "&") + neturl::escapeURLVariable(pair.name) + "=" + neturl::escapeURLVariable(pair.value);
    std::vector<neturl::URLVariable> again;
    if (!neturl::decodeURLVariables(written, again) || again.size() != pairs.size())
        std::abort();
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (again[i].name != pairs[i].name || again[i].value != pairs[i].value)
            std::abort();
    }
    return 0;
}
