#include "player/library/menus/MenuObjects.h"

#include "player/core/CorePlayer.h"
#include "player/library/menus/MenuEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace player {

namespace {

// The player's side of the platform items: a script core to dispatch in, the flag of a
// user's choice, and the selection handed to the script item.
class PlayerMenuItemHost final : public foundation::MenuItemHost {
public:
    bool hasScriptCore(CorePlayer* player) override { return player && player->scriptCore(); }
    void setUserDispatchFlag(CorePlayer* player, bool set) override
    {
        if (player)
            player->setDispatchingMenuItem(set);
    }
    int32_t dispatchToItem(CorePlayer*, grumel::RCObject* item, int32_t) override
    {
        auto* object = static_cast<MenuItemObject*>(item);
        return dispatchMenuItemSelect(*object->playerCore(), object) ? 1 : 0;
    }
};

PlayerMenuItemHost s_playerMenuItemHost;

} // namespace

pondrak::ClassClosure* MenuClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<MenuClass, MenuObject>(cvtable);
}

pondrak::ClassClosure* MenuItemClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<MenuItemClass, MenuItemObject>(cvtable);
}

foundation::PlatformMenu* MenuObject::platformMenu()
{
    if (!m_platformMenu) {
        m_platformMenu = foundation::PlatformMenu::create(this);
        m_platformMenu->setMenu(this);
    }
    return m_platformMenu.get();
}

foundation::PlatformMenuItem* MenuItemObject::platformItem()
{
    if (!m_platformItem) {
        m_platformItem = foundation::PlatformMenuItem::create(grumel::collectorOf(this), &playerCore()->corePlayer());
        m_platformItem->setItem(this);
    }
    return m_platformItem.get();
}

PlayerAvmCore* MenuItemObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

MenuObject* asMenu(pondrak::ScriptObject* object)
{
    return static_cast<MenuObject*>(object);
}

MenuItemObject* asMenuItem(pondrak::ScriptObject* object)
{
    return static_cast<MenuItemObject*>(object);
}

// Once for the process: worker players make their libraries on their own threads, and only
// the first library's making writes the host.
void installMenuItemHost()
{
    static const bool installed = (foundation::MenuItemHost::install(&s_playerMenuItemHost), true);
    (void)installed;
}

} // namespace player
