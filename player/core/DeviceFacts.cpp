/*
 * Builds the capabilities query string from the device's screen facts and the platform's preferred
 * languages, and names the touchscreen kinds.
 */
#include "player/core/DeviceFacts.h"

#include "api/display/Capabilities.h"
#include "platform/Languages.h"

#include <vector>

namespace player {

std::string describePlatformCapabilities(const DeviceFacts& facts, int32_t contentVersion)
{
    std::vector<std::string> languages = platformPreferredLanguages();
    api::display::DeviceValues values = api::display::collectDeviceValues(facts.screenResolutionX,
        facts.screenResolutionY, facts.screenDPI, contentVersion, languages, api::display::hostOsDescription());
    return api::display::capabilitiesQueryString(values, languages);
}

const char* touchscreenTypeName(TouchscreenKind kind)
{
    switch (kind) {
    case TouchscreenKind::Finger:
        return "finger";
    case TouchscreenKind::Stylus:
        return "stylus";
    // None shares the final return with numbers outside the enumeration, so a value cast from an
    // integer still gets a name.
    case TouchscreenKind::None:
        break;
    }
    return "none";
}

} // namespace player
