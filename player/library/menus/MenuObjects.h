#pragma once

#include "foundation/process/PlatformMenu.h"
#include "gc/GC.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

namespace player {

class PlayerAvmCore;

class MenuClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class MenuItemClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of NativeMenu (and of ContextMenu): the platform menu behind the script
// menu, made on first use and told the menu it serves. The items, their order and submenus
// stay with the script menu; this device's platform menus hold none and show nothing.
class MenuObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    foundation::PlatformMenu* platformMenu();

private:
    grumel::GCMember<foundation::PlatformMenu> m_platformMenu;
};

// The native half of NativeMenuItem (and of ContextMenuItem): the platform item behind the
// script item, made on first use. A selection the platform reports reaches the script item
// through it, with the player's flag of a user's choice set while it is dispatched.
class MenuItemObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    foundation::PlatformMenuItem* platformItem();
    PlayerAvmCore* playerCore() const;

private:
    grumel::GCMember<foundation::PlatformMenuItem> m_platformItem;
};

// The menu or item a script value of that type holds (null stays null).
MenuObject* asMenu(pondrak::ScriptObject* object);
MenuItemObject* asMenuItem(pondrak::ScriptObject* object);

// Lets platform items reach their script items through the player: installed once, when a
// player library first makes the menu classes.
void installMenuItemHost();

} // namespace player
