#include "player/core/DevicePermissions.h"

#include <atomic>

namespace player {

namespace {

std::atomic<DevicePermissions*> s_installed { nullptr };

} // namespace

void DevicePermissions::install(DevicePermissions* permissions)
{
    s_installed = permissions;
}

DevicePermissions* DevicePermissions::installed()
{
    return s_installed.load();
}

} // namespace player
