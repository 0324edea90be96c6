#pragma once

#include <string>

// The desktop's clipboard text through SDL's clipboard, as UTF-8. It needs SDL's video
// subsystem, which a window has started; without it nothing is held and nothing is kept.
namespace platform::window {

// SDL's video subsystem is started, so the desktop's clipboard can be reached.
bool desktopClipboardAvailable();
// The clipboard holds text now.
bool desktopClipboardHasText();
// The clipboard's text; empty when it holds none or SDL cannot read it.
std::string desktopClipboardText();
// Puts text on the clipboard (SDL's calls take C strings, so the text ends at a zero byte).
// False when SDL refused it.
bool setDesktopClipboardText(const std::string& text);

} // namespace platform::window
