#pragma once

#include "gc/GC.h"
#include "gc/GCObject.h"

#include <cstdint>

namespace player {
class CorePlayer;
}

// The platform peers of the script classes NativeMenu and NativeMenuItem. This platform shows
// no native menus: a menu peer keeps its script menu and answers every menu query with
// nothing, and an item peer only hands a selection back to its script item.
namespace foundation {

class PlatformMenu final : public grumel::RCObject {
public:
    // A peer on the owner's collector, whose parent is the owner; the script menu that asked
    // keeps it and calls setMenu with itself.
    static PlatformMenu* create(grumel::RCObject* owner);

    grumel::RCObject* getMenu() const { return m_menu.get(); }
    void setMenu(grumel::RCObject* menu) { m_menu = menu; }
    grumel::RCObject* parent() const { return m_parent; }

    // A native menu's answers: no items, no item at any index, never shown, no submenu of
    // its own, no key equivalent handled.
    int32_t itemCount() const { return 0; }
    void* itemAt(int32_t) const { return nullptr; }
    bool display(int32_t, int32_t) { return false; }
    void* submenu() const { return nullptr; }
    bool performKeyEquivalent(int32_t) { return false; }

private:
    explicit PlatformMenu(grumel::RCObject* parent)
        : m_parent(parent)
    {
    }

    grumel::GCMember<grumel::RCObject> m_menu;
    // Not counted: the owner keeps the peer, not the other way round.
    grumel::RCObject* m_parent;
};

// What an item peer asks of its player: whether its script core exists, the player's flag of
// a dispatch the user started, and the script item's own dispatch. The player installs it.
class MenuItemHost {
public:
    static void install(MenuItemHost* host);
    static MenuItemHost* installed();

    virtual bool hasScriptCore(player::CorePlayer* player) = 0;
    virtual void setUserDispatchFlag(player::CorePlayer* player, bool set) = 0;
    virtual int32_t dispatchToItem(player::CorePlayer* player, grumel::RCObject* item, int32_t selection) = 0;

protected:
    ~MenuItemHost() = default;
};

class PlatformMenuItem final : public grumel::RCObject {
public:
    // A peer on the collector for an item of the player's content.
    static PlatformMenuItem* create(grumel::GC* gc, player::CorePlayer* player);

    grumel::RCObject* getItem() const { return m_item.get(); }
    void setItem(grumel::RCObject* item) { m_item = item; }

    // Hands a selection to the script item and answers what its dispatch answers; 0 without
    // a script core or an item. A flagged dispatch (one the user started) sets the player's
    // flag for its duration, and leaves it clear afterwards in every case.
    int32_t dispatch(bool userStarted, int32_t selection);

private:
    explicit PlatformMenuItem(player::CorePlayer* player)
        : m_player(player)
    {
    }

    player::CorePlayer* m_player;
    grumel::GCMember<grumel::RCObject> m_item;
};

} // namespace foundation
