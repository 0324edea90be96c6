#pragma once

// What the player's script core asks of the shared objects of the player library.

namespace player {
class PlayerAvmCore;
}

namespace pondrak::playerlib {

class ClassMaker;

enum class SharedObjectRelease { FlushFirst, Drop };

// The script core is going: every shared object is flushed when asked (changes a script did
// not flush are written then) and destroyed, which releases its script object. Files stay.
void releaseSharedObjects(player::PlayerAvmCore* core, SharedObjectRelease release);

// Makes SharedObjectFlushStatus and SharedObject in the player library's script initializer.
void makeSharedObjectClasses(ClassMaker& maker);

} // namespace pondrak::playerlib
