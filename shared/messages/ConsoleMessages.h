#pragma once

// The identifiers of the console messages by number (ConsoleMessages.def): what the host answers
// for a localized text and what the policy log writes.

#include <cstdint>

namespace player {

inline constexpr const char* kConsoleMessageIdentifiers[] = {
#define GLIMT_CONSOLE_MESSAGE(number, identifier) identifier,
#include "shared/messages/ConsoleMessages.def"
#undef GLIMT_CONSOLE_MESSAGE
};

inline constexpr int32_t kConsoleMessageCount = int32_t(sizeof(kConsoleMessageIdentifiers) / sizeof(kConsoleMessageIdentifiers[0]));

// The identifier of console message number (1 to kConsoleMessageCount), else "IDS_<?>".
inline const char* consoleMessageIdentifier(int32_t number)
{
    return number >= 1 && number <= kConsoleMessageCount ? kConsoleMessageIdentifiers[number - 1] : "IDS_<?>";
}

} // namespace player
