// Texts from outside that the player's glue reads: debugger member names, multi-byte escapes,
// request headers and asfunction URLs, UTF-16 texts and script-data texts. The first byte picks
// the reader; nothing may crash or read past the text.

#include "player/script/DebuggerGlue.h"
#include "player/core/PlayerFiles.h"
#include "player/core/URLRequestQueue.h"
#include "player/library/natives/PackageNatives.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        player::parseMemberName(text);
        break;
    case 1:
        player::unescapeMultiByteText(player::escapeMultiByteText(text));
        player::unescapeMultiByteText(text);
        break;
    case 2: {
        std::string value;
        player::URLRequestQueue::headerValue(text, "Content-Type", &value);
        player::URLRequestQueue::asfunctionCall(text, &value);
        break;
    }
    case 3: {
        std::vector<uint16_t> units;
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            units.push_back(uint16_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8));
        player::utf16ToUTF8(units);
        break;
    }
    case 4: {
        player::ScriptDataWriter writer;
        writer.writeText(text, true);
        writer.writeText(text, false);
        break;
    }
    default: {
        std::string message;
        for (int reason = 0; reason < 13; ++reason)
            player::securityErrorMessage(reason, text, text, text, "all", &message);
        break;
    }
    }
    return 0;
}
