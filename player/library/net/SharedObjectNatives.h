#pragma once

// What the player's script core asks of the shared objects of the player library.

#include "player/security/SecurityForward.h"

#include <cstdint>
#include <string>

namespace player {
class NetConnectionObject;
class PlayerAvmCore;
}

namespace storage {
struct SharedObjectContext;
}

namespace pondrak::playerlib {

class ClassMaker;

enum class SharedObjectRelease { FlushFirst, Drop };

// The script core is going: every shared object is flushed when asked (changes a script did
// not flush are written then) and destroyed, which releases its script object. Files stay.
void releaseSharedObjects(player::PlayerAvmCore* core, SharedObjectRelease release);

// What the store's path builder reads of the code of a security context (its URL, sandbox,
// application storage and key) and the player's vendor domain; both script engines' stores
// are named from it.
void sharedObjectStoreContext(
    player::PlayerAvmCore& core, player::SecurityContext& caller, storage::SharedObjectContext& context, std::string& vendorDomain);

// A shared-object message (type 19, or 16) the connection received: it goes to the remote
// object of its name bound to that connection; a malformed one is dropped.
void dispatchSharedObjectMessage(
    player::PlayerAvmCore* core, player::NetConnectionObject* connection, uint8_t type, const uint8_t* payload, uint32_t length);
// The connection is going: its remote objects leave it.
void sharedObjectsLoseConnection(player::PlayerAvmCore* core, player::NetConnectionObject* connection);
// Each frame: every remote object sends its changes when its rate allows.
void serviceSharedObjects(player::PlayerAvmCore* core);

// Makes SharedObjectFlushStatus and SharedObject in the player library's script initializer.
void makeSharedObjectClasses(ClassMaker& maker);

} // namespace pondrak::playerlib
