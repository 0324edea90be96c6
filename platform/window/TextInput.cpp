/*
 * Forwards the TextInput calls to SDL's global text input state, so the objects made here hold no
 * state of their own.
 */
#include "platform/window/TextInput.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace platform::window {

namespace {

// Asked anew on each call, so an object created before the video subsystem starts begins to work
// once it does.
bool textInputVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

class SDLTextInput final : public TextInput {
public:
    void start() override
    {
        if (textInputVideo())
            SDL_StartTextInput();
    }
    void stop() override
    {
        if (textInputVideo())
            SDL_StopTextInput();
    }
    bool isActive() const override { return textInputVideo() && SDL_IsTextInputActive() == SDL_TRUE; }
    // SDL reaches ibus and fcitx when the session names one in the variables their clients read.
    bool hasInputMethod() const override
    {
        for (const char* name : { "SDL_IM_MODULE", "GTK_IM_MODULE", "QT_IM_MODULE" }) {
            const char* value = std::getenv(name);
            // A variable set to an empty string counts as unset.
            if (value && *value)
                return true;
        }
        const char* modifiers = std::getenv("XMODIFIERS");
        return modifiers && std::strstr(modifiers, "@im=");
    }
    void setCandidateRect(const TextInputRect& rect) override
    {
        // A rectangle given before video starts is dropped, not kept for later, so it has to be
        // set again.
        if (!textInputVideo())
            return;
        SDL_Rect area { rect.x, rect.y, rect.width, rect.height };
        SDL_SetTextInputRect(&area);
    }
    void clearComposition() override
    {
        if (textInputVideo())
            SDL_ClearComposition();
    }
};

} // namespace

std::unique_ptr<TextInput> createSDLTextInput() { return std::make_unique<SDLTextInput>(); }

} // namespace platform::window
