#pragma once

// What every SQL operation's outcome turns into for scripts: the error number of an engine
// result code, the SQLError built from a failure (its operation read from SQLErrorOperation,
// its message the player's text for the number), and the reports themselves: a responder's
// call when one was given, else an event on the dispatcher, else (a failure of a connection
// opened at once) the SQLError thrown.

#include "storage/sql/SQLEngine.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;
class ResponderObject;

using storage::SQLFailure;

// The error number of an engine result code: 1 to 26 and 102 map to 3115 to 3143; every
// other code (9 and 12 included) gives -1.
int32_t sqlErrorIdForResult(int32_t code);
// The error number scripts see for a failure: its own when a command set one, else its code's.
int32_t sqlErrorIdOf(const SQLFailure& failure);

// A new SQLError for the failure; within a script entry.
pondrak::ScriptObject* newSQLError(PlayerAvmCore& core, const SQLFailure& failure);
// Throws that SQLError, as a synchronous connection reports a failure without a responder.
[[noreturn]] void throwSQLError(PlayerAvmCore& core, const SQLFailure& failure);

// A success under the operation's name: the responder's result function gets the value when
// both are given; otherwise the SQLEvent of the type the SQLEvent constant of that name holds
// goes to the responder's result function, or is dispatched on the dispatcher.
void sqlReportSuccess(PlayerAvmCore& core, pondrak::ScriptObject* dispatcher, const char* name,
    ResponderObject* responder, pondrak::Atom value = 0);
// A failure: the responder's status function gets the SQLError; without a responder a
// connection opened at once (throwIt) gets the error back to throw once the caller's C++
// values are gone; otherwise a SQLErrorEvent "error" goes to the dispatcher's listeners, or,
// with none, through the uncaught-error listeners to one traced line. Gives 0 when nothing is
// to be thrown.
pondrak::Atom sqlReportError(PlayerAvmCore& core, pondrak::ScriptObject* dispatcher, const SQLFailure& failure,
    bool throwIt, ResponderObject* responder);
// A row change as a SQLUpdateEvent on the connection: action 9 "delete", 18 "insert",
// 23 "update", anything else "unknown".
void sqlReportUpdate(PlayerAvmCore& core, pondrak::ScriptObject* connection, int action, const std::string& table,
    double rowID);

} // namespace player
