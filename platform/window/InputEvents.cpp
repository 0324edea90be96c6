#include "platform/window/InputEvents.h"

#include <SDL2/SDL.h>

namespace platform::window {

namespace {

void setModifiers(InputEvent& out, uint16_t modifiers)
{
    out.shift = modifiers & KMOD_SHIFT;
    out.control = modifiers & KMOD_CTRL;
    out.alt = modifiers & KMOD_ALT;
}

bool windowEvent(const SDL_WindowEvent& window, InputEvent& out)
{
    switch (window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.kind = InputEvent::Kind::Resized;
        out.x = window.data1;
        out.y = window.data2;
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.kind = InputEvent::Kind::FocusGained;
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.kind = InputEvent::Kind::FocusLost;
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.kind = InputEvent::Kind::Minimized;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        out.kind = InputEvent::Kind::Restored;
        return true;
    default:
        return false;
    }
}

} // namespace

InputPump::InputPump(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_available(SDL_InitSubSystem(SDL_INIT_EVENTS) == 0)
{
}

InputPump::~InputPump()
{
    if (m_available)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

std::vector<InputEvent> InputPump::poll()
{
    std::vector<InputEvent> events;
    if (!m_available)
        return events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent out;
        out.timestamp = e.common.timestamp / 1000.0;
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as touch events too; their mouse copies are left out.
            if (e.button.which == SDL_TOUCH_MOUSEID)
                continue;
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp;
            out.x = e.button.x;
            out.y = e.button.y;
            out.button = e.button.button;
            out.clicks = e.button.clicks;
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                continue;
            out.kind = InputEvent::Kind::PointerMove;
            out.x = e.motion.x;
            out.y = e.motion.y;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            out.kind = e.type == SDL_FINGERDOWN ? InputEvent::Kind::TouchDown
                : e.type == SDL_FINGERUP        ? InputEvent::Kind::TouchUp
                                                : InputEvent::Kind::TouchMove;
            out.finger = static_cast<int64_t>(e.tfinger.fingerId);
            out.x = e.tfinger.x * m_width;
            out.y = e.tfinger.y * m_height;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            out.keyCode = e.key.keysym.sym;
            setModifiers(out, e.key.keysym.mod);
            break;
        case SDL_TEXTINPUT:
            out.kind = InputEvent::Kind::Text;
            out.text = e.text.text;
            break;
        case SDL_QUIT:
            out.kind = InputEvent::Kind::Quit;
            break;
        case SDL_WINDOWEVENT:
            if (!windowEvent(e.window, out))
                continue;
            // Touches that follow in the same batch scale to the new size.
            if (out.kind == InputEvent::Kind::Resized)
                setSize(e.window.data1, e.window.data2);
            break;
        default:
            continue;
        }
        events.push_back(std::move(out));
    }
    return events;
}

} // namespace platform::window
