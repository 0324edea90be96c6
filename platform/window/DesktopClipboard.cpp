#include "platform/window/DesktopClipboard.h"

#include <SDL.h>

namespace platform::window {

namespace {

bool videoStarted() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

bool desktopClipboardAvailable() { return videoStarted(); }

bool desktopClipboardHasText() { return videoStarted() && SDL_HasClipboardText() == SDL_TRUE; }

std::string desktopClipboardText()
{
    if (!videoStarted())
        return {};
    // SDL answers an empty string (never null) when it holds nothing; the copy is ours to free.
    char* held = SDL_GetClipboardText();
    if (!held)
        return {};
    std::string text(held);
    SDL_free(held);
    return text;
}

bool setDesktopClipboardText(const std::string& text)
{
    return videoStarted() && SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace platform::window
