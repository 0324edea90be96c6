#pragma once

// What the connection and stream objects send their scripts: "netStatus" events with their
// information object, and calls of handlers by name on a client (the stream's script data,
// "onMetaData" and the like), each in a guarded entry of its own so that nothing a script throws
// reaches the engine that reported.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace pondrak {
class ScriptObject;
class String;
class Toplevel;
}

namespace player {

class PlayerAvmCore;

// The toplevel of the running code, else the core's: where the natives' errors are raised.
pondrak::Toplevel* runningToplevel(PlayerAvmCore& core);

// A status's fields; description and details are left out of the information object when empty,
// unless emptyTextsKept asks for all four texts (a gateway's statuses carry them). An object
// named by objectName ("stream", "group") is added when given.
struct NetStatusInfo {
    const char* code;
    const char* level;
    std::string description;
    std::string details;
    const char* objectName { nullptr };
    pondrak::ScriptObject* object { nullptr };
    bool emptyTextsKept { false };
};

// Dispatches "netStatus" (a NetStatusEvent that neither bubbles nor cancels) whose info holds
// "code", "level", then "description" and "details" when given. Without a listener an
// error-level status is traced as an unhandled NetStatusEvent. A listener's error is reported as
// uncaught and goes no further.
void dispatchNetStatus(PlayerAvmCore& core, pondrak::ScriptObject* target, const NetStatusInfo& info);

// Dispatches "netStatus" with an information object made elsewhere (a server's); it is an error
// when its "level" is "error".
void dispatchNetStatusObject(PlayerAvmCore& core, pondrak::ScriptObject* target, pondrak::Atom info);

// Calls the handler called name of the client with the arguments (argv[1..argc]; argv[0] is
// filled with the client). False when the client has no such property, or when the call
// failed: a value that is no function, or a handler that threw, sends "asyncError" 2095 from the
// object. Runs inside a script entry. The handler's return value goes to result when given.
bool callbackByName(PlayerAvmCore& core, pondrak::ScriptObject* object, pondrak::ScriptObject* client,
    pondrak::String* name, int32_t argc, pondrak::Atom* argv, pondrak::Atom* result = nullptr);

// Whether a handler name that came from a server or a peer may be called on the client: never a
// path ("a/b", which would reach objects from the root), and, for an object that is its own
// client, never an operation its native class or that class's bases declare (close, dispose,
// attach, dispatchEvent ...): those are the system's, not handlers of the script.
bool isClientHandlerName(pondrak::ScriptObject* object, pondrak::ScriptObject* client, pondrak::String* name);

// Names of a stream's own operations that a data message never calls, whatever the client,
// compared without regard to ASCII case; names starting with "|" ("|RtmpSampleAccess") are the
// player's.
bool isReservedStreamHandler(pondrak::String* name);

// The answer to a call from a server or peer that carries a transaction: "_result", the
// transaction, null and the handler's value when a handler ran; else "_error", the transaction,
// null and an object with code "NetConnection.Call.Failed" and level "error".
constexpr int32_t kCallAnswerValues = 4;
void callAnswerValues(PlayerAvmCore& core, bool ran, uint32_t transaction, pondrak::Atom result, pondrak::Atom* answer);

// The information object of the status that ends a play: level "status", code
// "NetStream.Play.Complete" (NetStream.createOnPlayStatusCompleteObject, and onPlayStatus after a
// preload of script data).
pondrak::Atom playCompleteInfo(pondrak::Toplevel* toplevel);

// The client an object's setter stores: null for the object itself. TypeError 2004 for a value
// that is not an object.
pondrak::ScriptObject* clientToStore(PlayerAvmCore& core, pondrak::ScriptObject* owner, pondrak::Atom value);

} // namespace player
