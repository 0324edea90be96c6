// Any bytes as a query string (under every option), as a level target and as a cache use record.
#include "player/services/LibraryCache.h"
#include "player/services/QueryString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Sink : public player::services::QueryTarget, public player::services::ParameterSink {
public:
    void setStringVariable(const std::string& name, const std::string& value) override
    {
        bytes += name.size() + value.size();
    }
    void setParameter(const std::string& name, const std::string& value) override
    {
        bytes += name.size() + value.size();
    }
    size_t bytes { 0 };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    // The first byte picks the options; the rest is the text.
    uint8_t options = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    player::services::QueryOptions query;
    query.useCodepage = options & 1;
    query.version = (options & 2) ? 9 : 5;
    query.codepageOnlyWithEscapes = options & 4;
    query.escapesAsCodepage = options & 8;
    query.stopAtHash = options & 16;
    Sink sink;
    player::services::parseQueryString(&sink, text, query, &sink);
    std::string decoded;
    for (size_t at = 0; at < text.size();)
        at = player::services::unescapeUrlChar(
            text, at, decoded, query.version, query.useCodepage, options & 32, options & 64, query.escapesAsCodepage);
    player::services::parseLevelTarget(text, options & 128, query.version);
    player::services::LibraryCache::splitFields(text);
    return 0;
}
