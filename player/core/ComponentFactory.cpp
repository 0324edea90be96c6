/*
 * Supplies the components of a player whose platform brings no factory of its own: real objects
 * for the probe and the camera screen, and null for both icons, which callers must accept.
 */
#include "player/core/ComponentFactory.h"

#include "movie/CorePlayerSupport.h"
#include "player/core/PlatformCameraUI.h"

namespace player {

std::unique_ptr<movie::ApiVersionProbe> ComponentFactory::createApiVersionProbe()
{
    return std::unique_ptr<movie::ApiVersionProbe>(movie::ApiVersionProbe::create());
}

std::unique_ptr<PlatformCameraUI> ComponentFactory::createCameraUI(CTGlobals& globals, CameraUIEvents& events)
{
    return std::make_unique<PlatformCameraUI>(globals, events);
}

std::unique_ptr<PlatformIcon> ComponentFactory::createDockIcon()
{
    return nullptr;
}

std::unique_ptr<PlatformIcon> ComponentFactory::createSystemTrayIcon()
{
    return nullptr;
}

} // namespace player
