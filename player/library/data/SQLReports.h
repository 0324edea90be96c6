#pragma once

// What every SQL operation's outcome turns into for scripts: the error number of an engine
// result code, and the SQLError built from a failure (its operation read from
// SQLErrorOperation, its message the player's text for the number).

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;

// The error number of an engine result code: 1 to 26 and 102 map to 3115 to 3143; every
// other code (9 and 12 included) gives -1.
int32_t sqlErrorIdForResult(int32_t code);

// A failure as the connection natives collect it: the command name ("OPEN", "EXECUTE", ...),
// the engine's result code, its details text (empty when none), detail id and arguments.
struct SQLFailure {
    const char* name { "" };
    int32_t code { 0 };
    std::string details;
    int32_t detailId { -1 };
    std::vector<std::string> arguments;
};

// A new SQLError for the failure; within a script entry.
pondrak::ScriptObject* newSQLError(PlayerAvmCore& core, const SQLFailure& failure);
// Throws that SQLError, as a synchronous connection reports a failure without a responder.
[[noreturn]] void throwSQLError(PlayerAvmCore& core, const SQLFailure& failure);

} // namespace player
