#pragma once

#include <optional>

struct SDL_Window;

// The window manager's own full screen of a window on an X display (the state the user asks
// the window manager for, which SDL does not follow).
namespace platform::window {

// Whether the window manager shows the window full screen; none when the window is not on an
// X display.
std::optional<bool> desktopShowsFullScreen(SDL_Window* window);
// Asks the window manager to show the window full screen or not; false when the window is not
// on an X display or the request could not be sent.
bool askDesktopFullScreen(SDL_Window* window, bool fullScreen);

} // namespace platform::window
