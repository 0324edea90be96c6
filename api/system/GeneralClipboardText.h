#pragma once

#include <optional>
#include <string>

// The text of the general clipboard: the desktop's (through the window system) while the
// process has a display open, else a store of this process, so that a player without a window
// still copies and pastes between its own clipboards and text fields.
namespace api::system {

// Whether the text comes from the desktop now.
bool generalClipboardIsDesktop();
// The text held, or nothing when the clipboard holds no text (an empty desktop text counts as
// none: the window system answers the same for both).
std::optional<std::string> generalClipboardText();
// False when the desktop refused the text (the process store always takes it).
bool setGeneralClipboardText(const std::string& text);
void clearGeneralClipboardText();

} // namespace api::system
