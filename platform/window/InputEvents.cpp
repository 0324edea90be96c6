#include "platform/window/InputEvents.h"

#include <SDL2/SDL.h>

namespace platform::window {

namespace {

void setModifiers(InputEvent& out, uint16_t modifiers)
{
    out.shift = modifiers & KMOD_SHIFT;
    out.element = modifiers & KMOD_CTRL;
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
    , m_controllers(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
{
}

InputPump::~InputPump()
{
    for (auto& [id, controller] : m_open)
        SDL_GameControllerClose(controller);
    if (m_controllers)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (m_available)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

namespace {

ControllerButton buttonOf(uint8_t button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return ControllerButton::A;
    case SDL_CONTROLLER_BUTTON_B:
        return ControllerButton::B;
    case SDL_CONTROLLER_BUTTON_X:
        return ControllerButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
        return ControllerButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK:
        return ControllerButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return ControllerButton::Guide;
    case SDL_CONTROLLER_BUTTON_START:
        return ControllerButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return ControllerButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return ControllerButton::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return ControllerButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return ControllerButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return ControllerButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return ControllerButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return ControllerButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return ControllerButton::DpadRight;
    default:
        return ControllerButton::Other;
    }
}

} // namespace

bool InputPump::controllerEvent(const SDL_Event& e, InputEvent& out)
{
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // Added events carry the device index; everything after, the instance id.
        SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
        if (!controller)
            return false;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        int32_t id = SDL_JoystickInstanceID(joystick);
        if (m_open.count(id)) {
            SDL_GameControllerClose(controller);
            return false;
        }
        m_open[id] = controller;
        out.kind = InputEvent::Kind::ControllerAdded;
        out.controller = id;
        const char* name = SDL_GameControllerName(controller);
        out.text = name ? name : "";
        out.extended = SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX)
            && SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto found = m_open.find(e.cdevice.which);
        if (found == m_open.end())
            return false;
        SDL_GameControllerClose(found->second);
        m_open.erase(found);
        out.kind = InputEvent::Kind::ControllerRemoved;
        out.controller = e.cdevice.which;
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        out.kind = InputEvent::Kind::ControllerButton;
        out.controller = e.cbutton.which;
        out.element = static_cast<int>(buttonOf(e.cbutton.button));
        out.value = e.type == SDL_CONTROLLERBUTTONDOWN ? 1.0 : 0.0;
        return true;
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX)
            return false;
        static const ControllerAxis axes[] = { ControllerAxis::LeftX, ControllerAxis::LeftY, ControllerAxis::RightX,
            ControllerAxis::RightY, ControllerAxis::LeftTrigger, ControllerAxis::RightTrigger };
        out.kind = InputEvent::Kind::ControllerAxis;
        out.controller = e.caxis.which;
        out.element = static_cast<int>(axes[e.caxis.axis]);
        // -32768 to 32767, as -1 to 1.
        out.value = e.caxis.value < 0 ? e.caxis.value / 32768.0 : e.caxis.value / 32767.0;
        return true;
    }
    default:
        return false;
    }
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
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            if (!controllerEvent(e, out))
                continue;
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
