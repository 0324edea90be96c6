#pragma once

// What the loading natives read of a URLRequest (a plain object of public variables): the URL
// a load asks for and what it sends besides. Reading a request may run script code that
// throws (a data object's toString): the readers keep nothing with a destructor on their own
// frames, and leave the texts in the caller's records.

#include "vm/core/Atom.h"

#include <string>

namespace player {
class PlayerAvmCore;
struct LoaderRequest;
}

namespace pondrak {
class ScriptObject;
class Toplevel;
}

namespace pondrak::playerlib {

// A value that is neither null, undefined nor the null string.
bool isTextAtom(Atom atom);

// The method, the content type, the body of a request other than GET and the requestHeaders
// (objects with a name and a value; a line that would break the header block is not sent).
void readRequestFields(player::LoaderRequest& out, ScriptObject* request, player::PlayerAvmCore& core);

// The URL the request loads: its url (TypeError 2007 naming "url" when it has none), with the
// string form of its data appended for a "GET" or "get" request, after a "?" only when the url
// has none.
void readLoadingURL(std::string& out, ScriptObject* request, player::PlayerAvmCore& core);

} // namespace pondrak::playerlib
