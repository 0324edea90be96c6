#pragma once

#include "player/library/app/NativeWindowHost.h"

#include <optional>
#include <string>

// The application's first window as its descriptor (META-INF/QOR/application.xml, the
// "initialWindow" element under the root) asks for it: title, frame, kind, transparency, what
// the user may do with it, its render mode, place, size and visibility.
namespace hostios {

struct InitialWindowSettings {
    // Empty when the descriptor names none.
    std::string title;
    player::app::WindowOptions options;
    // The top-left corner on the desktop and the size, in pixels; none where the descriptor
    // gives no usable value.
    std::optional<int> x;
    std::optional<int> y;
    std::optional<int> width;
    std::optional<int> height;
    bool visible { true };
};

// The rules, for each child of "initialWindow" (texts trimmed of white space):
// - "systemChrome": "none" or "standard"; anything else is standard.
// - "type": "normal", "utility" or "lightweight" (lightweight only without system chrome, else
//   normal); anything else is normal.
// - "transparent": "true" only without system chrome; otherwise opaque.
// - "minimizable", "maximizable", "resizable", "visible": "false" turns it off, anything else
//   leaves it on.
// - "renderMode": "auto", "cpu", "gpu" or "direct"; anything else is auto.
// - "x", "y": whole numbers from -32768 to 32767; "width", "height": whole numbers from 1 to
//   4096 (the largest window side); anything else is not used.
// A document that is not well-formed, or has no "initialWindow", gives the defaults.
InitialWindowSettings readInitialWindowSettings(const std::string& descriptorXML);

} // namespace hostios
