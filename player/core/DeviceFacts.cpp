#include "player/core/DeviceFacts.h"

namespace player {

const char* touchscreenTypeName(TouchscreenKind kind)
{
    switch (kind) {
    case TouchscreenKind::Finger:
        return "finger";
    case TouchscreenKind::Stylus:
        return "stylus";
    case TouchscreenKind::None:
        break;
    }
    return "none";
}

} // namespace player
