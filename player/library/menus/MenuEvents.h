#pragma once

// What the platform reports of the menus it shows: a menu about to open ("preparing", then
// "displaying") and an item the user chose ("select" on the item, then on its menu and up the
// chain of menus above it; a context-menu item then gets "menuItemSelect"). Each report runs
// as a script entry from the player and answers whether a listener prevented the default;
// nothing is dispatched (false) while the core cannot dispatch events, and an error escaping a
// listener is reported as uncaught.

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;

bool reportMenuPreparing(PlayerAvmCore& core, pondrak::ScriptObject* menu);
bool reportMenuDisplaying(PlayerAvmCore& core, pondrak::ScriptObject* menu);
// The platform item's report: it reaches the script item through the item's platform peer,
// with the player's flag of a user's choice set meanwhile.
bool reportMenuItemSelected(PlayerAvmCore& core, pondrak::ScriptObject* item);
// What the platform item hands to its script item: "select" on it and up its menus.
bool dispatchMenuItemSelect(PlayerAvmCore& core, pondrak::ScriptObject* item);

} // namespace player
