/*
 * Creates menu peers on a collector and passes an item's selection to the script side through one
 * process-wide host.
 */
#include "foundation/process/PlatformMenu.h"

#include "gc/GCBlock.h"

namespace foundation {

namespace {

MenuItemHost* s_menuItemHost = nullptr;

} // namespace

PlatformMenu* PlatformMenu::create(grumel::RCObject* owner)
{
    return new (grumel::collectorOf(owner)) PlatformMenu(owner);
}

void MenuItemHost::install(MenuItemHost* host)
{
    // The host is not owned and must outlive its installation; installing null makes dispatch
    // answer 0.
    s_menuItemHost = host;
}

MenuItemHost* MenuItemHost::installed()
{
    return s_menuItemHost;
}

PlatformMenuItem* PlatformMenuItem::create(grumel::GC* gc, player::CorePlayer* player)
{
    return new (gc) PlatformMenuItem(player);
}

int32_t PlatformMenuItem::dispatch(bool userStarted, int32_t selection)
{
    // Read once, so the flag is set and cleared on the same host even if the dispatch installs
    // another.
    MenuItemHost* host = s_menuItemHost;
    if (!host)
        return 0;
    if (userStarted)
        host->setUserDispatchFlag(m_player, true);
    int32_t result = 0;
    if (host->hasScriptCore(m_player) && m_item.get())
        result = host->dispatchToItem(m_player, m_item.get(), selection);
    if (userStarted)
        host->setUserDispatchFlag(m_player, false);
    return result;
}

} // namespace foundation
