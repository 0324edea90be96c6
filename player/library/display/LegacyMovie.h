#pragma once

// The GVM1Movie that stands for a movie of the older script language in script content.

namespace movie {
class SObject;
}
namespace player {
class PlayerAvmCore;
}
namespace pondrak {
class ScriptObject;
}

namespace pondrak::playerlib {

// A new GVM1Movie bound to the node (a node of its own when null). Runs as part of a script
// entry: what the constructor throws unwinds to it.
ScriptObject* newLegacyMovie(player::PlayerAvmCore& core, movie::SObject* node);

} // namespace pondrak::playerlib
