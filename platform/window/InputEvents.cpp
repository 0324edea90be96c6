/*
 * Translates between SDL2's event queue and the InputEvent values the rest of the program reads.
 * Poll drains the queue and turns each event it knows into one InputEvent, while post builds an
 * SDL event from an InputEvent and queues it, so a posted event comes back through the same path
 * as a real one. Two key tables and one table of window states serve both directions, which keeps
 * the translations matched. Controller events go one way only, from SDL outwards, and rely on a
 * map of open controllers. The stored window size is shared state: touches are scaled by it in
 * both directions, and poll updates it when a resize passes through.
 */
#include "platform/window/InputEvents.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace platform::window {

namespace {

// Each SDL mask covers the left and the right key, so either one sets the flag and the side is not
// kept; a handler that needs the side must look at the key event's own location.
void setModifiers(InputEvent& out, uint16_t modifiers)
{
    out.shift = modifiers & KMOD_SHIFT;
    out.control = modifiers & KMOD_CTRL;
    out.alt = modifiers & KMOD_ALT;
}

// Each key the window names, with where it sits; a named key found twice (Enter, the
// modifiers) is told apart by its location.
const struct {
    SDL_Keycode code;
    NamedKey key;
    KeyLocation location;
} kNamedKeys[] = {
    { SDLK_LEFT, NamedKey::Left, KeyLocation::Standard }, { SDLK_RIGHT, NamedKey::Right, KeyLocation::Standard },
    { SDLK_UP, NamedKey::Up, KeyLocation::Standard }, { SDLK_DOWN, NamedKey::Down, KeyLocation::Standard },
    { SDLK_HOME, NamedKey::Home, KeyLocation::Standard }, { SDLK_END, NamedKey::End, KeyLocation::Standard },
    { SDLK_PAGEUP, NamedKey::PageUp, KeyLocation::Standard }, { SDLK_PAGEDOWN, NamedKey::PageDown, KeyLocation::Standard },
    { SDLK_INSERT, NamedKey::Insert, KeyLocation::Standard }, { SDLK_DELETE, NamedKey::Delete, KeyLocation::Standard },
    { SDLK_BACKSPACE, NamedKey::Backspace, KeyLocation::Standard }, { SDLK_RETURN, NamedKey::Enter, KeyLocation::Standard },
    { SDLK_KP_ENTER, NamedKey::Enter, KeyLocation::NumPad }, { SDLK_TAB, NamedKey::Tab, KeyLocation::Standard },
    { SDLK_ESCAPE, NamedKey::Escape, KeyLocation::Standard }, { SDLK_SPACE, NamedKey::Space, KeyLocation::Standard },
    { SDLK_LSHIFT, NamedKey::Shift, KeyLocation::Left }, { SDLK_RSHIFT, NamedKey::Shift, KeyLocation::Right },
    { SDLK_LCTRL, NamedKey::Control, KeyLocation::Left }, { SDLK_RCTRL, NamedKey::Control, KeyLocation::Right },
    { SDLK_LALT, NamedKey::Alt, KeyLocation::Left }, { SDLK_RALT, NamedKey::Alt, KeyLocation::Right },
    { SDLK_LGUI, NamedKey::SystemLeft, KeyLocation::Left }, { SDLK_RGUI, NamedKey::SystemRight, KeyLocation::Right },
    { SDLK_APPLICATION, NamedKey::Application, KeyLocation::Standard },
    { SDLK_CAPSLOCK, NamedKey::CapsLock, KeyLocation::Standard }, { SDLK_NUMLOCKCLEAR, NamedKey::NumLock, KeyLocation::NumPad },
    { SDLK_SCROLLLOCK, NamedKey::ScrollLock, KeyLocation::Standard }, { SDLK_PAUSE, NamedKey::Pause, KeyLocation::Standard },
    { SDLK_CLEAR, NamedKey::Clear, KeyLocation::Standard }, { SDLK_KP_CLEAR, NamedKey::Clear, KeyLocation::NumPad },
    { SDLK_F1, NamedKey::F1, KeyLocation::Standard }, { SDLK_F2, NamedKey::F2, KeyLocation::Standard },
    { SDLK_F3, NamedKey::F3, KeyLocation::Standard }, { SDLK_F4, NamedKey::F4, KeyLocation::Standard },
    { SDLK_F5, NamedKey::F5, KeyLocation::Standard }, { SDLK_F6, NamedKey::F6, KeyLocation::Standard },
    { SDLK_F7, NamedKey::F7, KeyLocation::Standard }, { SDLK_F8, NamedKey::F8, KeyLocation::Standard },
    { SDLK_F9, NamedKey::F9, KeyLocation::Standard }, { SDLK_F10, NamedKey::F10, KeyLocation::Standard },
    { SDLK_F11, NamedKey::F11, KeyLocation::Standard }, { SDLK_F12, NamedKey::F12, KeyLocation::Standard },
    { SDLK_F13, NamedKey::F13, KeyLocation::Standard }, { SDLK_F14, NamedKey::F14, KeyLocation::Standard },
    { SDLK_F15, NamedKey::F15, KeyLocation::Standard },
};

// The keypad's keys that type a character: the character stands for the key, on the NumPad.
const struct {
    SDL_Keycode code;
    char character;
} kKeypadCharacters[] = {
    { SDLK_KP_0, '0' }, { SDLK_KP_1, '1' }, { SDLK_KP_2, '2' }, { SDLK_KP_3, '3' }, { SDLK_KP_4, '4' },
    { SDLK_KP_5, '5' }, { SDLK_KP_6, '6' }, { SDLK_KP_7, '7' }, { SDLK_KP_8, '8' }, { SDLK_KP_9, '9' },
    { SDLK_KP_MULTIPLY, '*' }, { SDLK_KP_PLUS, '+' }, { SDLK_KP_COMMA, ',' }, { SDLK_KP_MINUS, '-' },
    { SDLK_KP_PERIOD, '.' }, { SDLK_KP_DECIMAL, '.' }, { SDLK_KP_DIVIDE, '/' },
};

// A key from the window: its name, or for the keypad its character, and where it sits.
void describeKey(SDL_Keycode code, InputEvent& out)
{
    // Set before the searches so that a key in neither table still carries SDL's code. A named key
    // keeps that code too, beside its name; only a keypad character replaces it.
    out.keyCode = code;
    for (const auto& named : kNamedKeys) {
        if (named.code == code) {
            out.namedKey = named.key;
            out.keyLocation = named.location;
            return;
        }
    }
    for (const auto& keypad : kKeypadCharacters) {
        if (keypad.code == code) {
            // The 5 of the keypad leaves here as the character '5' with the NumPad location. The
            // location is then all that tells it from the 5 above the letters, and keycodeOf needs
            // it to find the way back.
            out.keyCode = keypad.character;
            out.keyLocation = KeyLocation::NumPad;
            return;
        }
    }
}

// The window's code for a key event: the named key at its location (the first entry when the
// location is not its own), a keypad character on the NumPad, else the event's code.
SDL_Keycode keycodeOf(const InputEvent& event)
{
    if (event.namedKey != NamedKey::None) {
        // Remembers the table's first entry for the name while the search goes on for an exact
        // location. Shift at Standard matches neither of its two entries, so it becomes
        // SDLK_LSHIFT; the order of the table therefore decides the fallback.
        SDL_Keycode first = SDLK_UNKNOWN;
        for (const auto& named : kNamedKeys) {
            if (named.key != event.namedKey)
                continue;
            if (named.location == event.keyLocation)
                return named.code;
            if (first == SDLK_UNKNOWN)
                first = named.code;
        }
        // Still SDLK_UNKNOWN when the table has no entry for the name; the event's own code is not
        // consulted for a named key.
        return first;
    }
    if (event.keyLocation == KeyLocation::NumPad) {
        for (const auto& keypad : kKeypadCharacters) {
            // The first match wins where two keys share a character: '.' gives SDLK_KP_PERIOD,
            // even if the event was first read from SDLK_KP_DECIMAL.
            if (keypad.character == event.keyCode)
                return keypad.code;
        }
    }
    return event.keyCode;
}

// The flags do not say which side was held, so the left key's bit stands for both. That is enough
// for setModifiers, whose masks accept either side. Lock keys and the system keys have no flag
// here and are not carried over.
uint16_t modifiersOf(const InputEvent& event)
{
    return (event.shift ? KMOD_LSHIFT : 0) | (event.control ? KMOD_LCTRL : 0) | (event.alt ? KMOD_LALT : 0);
}

// The window's state changes without data, both ways.
struct WindowStateEvent {
    InputEvent::Kind kind;
    SDL_WindowEventID sdlEvent;
};
// Searched by SDL event in windowEvent and by kind in post, so one new row serves both directions.
// Both searches stop at the first match, so a kind or an SDL event should appear in one row only.
constexpr WindowStateEvent kWindowStateEvents[] = {
    { InputEvent::Kind::FocusGained, SDL_WINDOWEVENT_FOCUS_GAINED },
    { InputEvent::Kind::FocusLost, SDL_WINDOWEVENT_FOCUS_LOST },
    { InputEvent::Kind::Minimized, SDL_WINDOWEVENT_MINIMIZED },
    { InputEvent::Kind::Restored, SDL_WINDOWEVENT_RESTORED },
    { InputEvent::Kind::Hidden, SDL_WINDOWEVENT_HIDDEN },
    { InputEvent::Kind::Shown, SDL_WINDOWEVENT_SHOWN },
};

// False means the change has no InputEvent and poll drops it. A resize carries the new width in x
// and the new height in y. It is taken from SIZE_CHANGED, which SDL sends for every change of
// size, whether made by the user or by a call; RESIZED, which may follow for the same change, is
// left out so that it is not reported twice.
bool windowEvent(const SDL_WindowEvent& window, InputEvent& out)
{
    if (window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        out.kind = InputEvent::Kind::Resized;
        out.x = window.data1;
        out.y = window.data2;
        return true;
    }
    for (const WindowStateEvent& state : kWindowStateEvents) {
        if (state.sdlEvent == window.event) {
            out.kind = state.kind;
            return true;
        }
    }
    return false;
}

} // namespace

// Reads SDL's modifier state at the moment of the call, not the state at some earlier event. The
// codes it knows are the two constants below, which differ from SDL's own SDLK_CAPSLOCK and
// SDLK_NUMLOCKCLEAR; other codes answer false.
bool isLockKeyOn(uint32_t keyCode)
{
    constexpr uint32_t kCapsLock = 20;
    constexpr uint32_t kNumLock = 144;
    SDL_Keymod state = SDL_GetModState();
    if (keyCode == kCapsLock)
        return state & KMOD_CAPS;
    if (keyCode == kNumLock)
        return state & KMOD_NUM;
    return false;
}

int32_t windowPixel(double value)
{
    // 2 to the power of 30, which fits an int32_t with room to spare, so the cast below stays
    // defined for huge values and infinities.
    constexpr double kLargest = 1 << 30;
    // Has to come before the clamp: comparisons with NaN are false, so the clamp would hand it on,
    // and casting it to an integer is undefined. For other values the cast cuts towards zero: 12.9
    // gives 12 and -0.5 gives 0.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -kLargest, kLargest));
}

// The size is what touches are scaled by until a resize replaces it. The two subsystems start
// independently: without controllers the pump still delivers the other events, but without the
// event subsystem poll returns nothing and post refuses.
InputPump::InputPump(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_available(SDL_InitSubSystem(SDL_INIT_EVENTS) == 0)
    , m_controllers(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
{
    // Compositions longer than the short editing event arrive whole, as the long one.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
}

// Controllers are closed while their subsystem still runs. SDL counts the starts of each
// subsystem, so only those that succeeded here are given back; an extra quit could stop one that
// other code still uses.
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

// Keeps SDL's numbering out of the events. Buttons without a case of their own, such as paddles,
// all become Other and cannot be told apart afterwards.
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

// Fills out for one controller event; false tells poll to drop it. The handles in m_open are keyed
// by instance id, and each one is owned by the pump until the controller is removed or the pump is
// destroyed.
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
        // The controller may be announced again while it is already open. SDL counts opens of the
        // same device, so this close gives back just the extra one, and the handle in the map
        // stays valid.
        if (m_open.count(id)) {
            SDL_GameControllerClose(controller);
            return false;
        }
        m_open[id] = controller;
        out.kind = InputEvent::Kind::ControllerAdded;
        out.controller = id;
        const char* name = SDL_GameControllerName(controller);
        // SDL may have no name for the device, and a std::string must not be assigned a null
        // pointer.
        out.text = name ? name : "";
        // Extended means that the controller has both a right stick and a left trigger; one of
        // them alone is not enough.
        out.extended = SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX)
            && SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto found = m_open.find(e.cdevice.which);
        // An id that was never opened gives no event, so a reader sees a removal only for a
        // controller whose arrival was reported.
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
    // The negative and positive ranges differ by one, hence two divisors: -32768 / 32768 is -1 and
    // 32767 / 32767 is 1. A trigger, which SDL reports from 0 upwards, gives 0 to 1.
    case SDL_CONTROLLERAXISMOTION: {
        // Guards the index into the array below, whose entries must stay in the order of SDL's
        // axis numbers.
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

// Empties the queue and returns the events in the order they arrived. Inside the switch, continue
// moves on to the next SDL event without adding anything, while break leads to the push at the end
// of the loop.
std::vector<InputEvent> InputPump::poll()
{
    std::vector<InputEvent> events;
    if (!m_available)
        return events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent out;
        // SDL counts milliseconds and the event carries seconds: 1500 becomes 1.5.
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
            // SDL gives finger positions as fractions of the window, so 0.25 in a window 800 wide
            // becomes 200.
            out.x = e.tfinger.x * m_width;
            out.y = e.tfinger.y * m_height;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            describeKey(e.key.keysym.sym, out);
            setModifiers(out, e.key.keysym.mod);
            break;
        case SDL_TEXTINPUT:
            out.kind = InputEvent::Kind::Text;
            out.text = e.text.text;
            break;
        case SDL_TEXTEDITING:
            out.kind = InputEvent::Kind::Composition;
            out.text = e.edit.text;
            // A composition has no fields of its own for its range: element holds the start and
            // value the length.
            out.element = e.edit.start;
            out.value = e.edit.length;
            break;
        case SDL_TEXTEDITING_EXT:
            // A composition too long for the short event: its text is ours to free.
            out.kind = InputEvent::Kind::Composition;
            // The text is copied before the free on the next line, since the event's pointer is
            // dead after it.
            out.text = e.editExt.text ? e.editExt.text : "";
            SDL_free(e.editExt.text);
            out.element = e.editExt.start;
            out.value = e.editExt.length;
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

// Queues the event for a later poll rather than handling it at once. False means that nothing was
// queued: the pump has no event subsystem, the kind cannot be posted, its data does not fit, or
// SDL did not take it.
bool InputPump::post(const InputEvent& event)
{
    if (!m_available)
        return false;
    // Zeroed because several fields are not set below. The mouse's device number stays 0, which is
    // not SDL_TOUCH_MOUSEID, so poll does not drop a posted pointer event as the copy of a touch.
    SDL_Event e {};
    // The time of posting is used; the timestamp in the given event is ignored.
    e.common.timestamp = SDL_GetTicks();
    using Kind = InputEvent::Kind;
    switch (event.kind) {
    case Kind::PointerDown:
    case Kind::PointerUp:
        e.type = event.kind == Kind::PointerDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.state = event.kind == Kind::PointerDown ? SDL_PRESSED : SDL_RELEASED;
        e.button.button = static_cast<uint8_t>(event.button);
        e.button.clicks = static_cast<uint8_t>(event.clicks);
        e.button.x = windowPixel(event.x);
        e.button.y = windowPixel(event.y);
        break;
    case Kind::PointerMove:
        e.type = SDL_MOUSEMOTION;
        e.motion.x = windowPixel(event.x);
        e.motion.y = windowPixel(event.y);
        break;
    case Kind::TouchDown:
    case Kind::TouchMove:
    case Kind::TouchUp:
        // Touches are stored as fractions of the window, so without a positive size there is
        // nothing to divide by.
        if (m_width <= 0 || m_height <= 0)
            return false;
        e.type = event.kind == Kind::TouchDown ? SDL_FINGERDOWN : event.kind == Kind::TouchUp ? SDL_FINGERUP : SDL_FINGERMOTION;
        e.tfinger.fingerId = event.finger;
        // The reverse of the scaling in poll: 200 in a window 800 wide is stored as 0.25.
        e.tfinger.x = static_cast<float>(event.x / m_width);
        e.tfinger.y = static_cast<float>(event.y / m_height);
        e.tfinger.pressure = 1;
        break;
    case Kind::KeyDown:
    case Kind::KeyUp:
        e.type = event.kind == Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = event.kind == Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = keycodeOf(event);
        e.key.keysym.mod = modifiersOf(event);
        break;
    case Kind::Text:
        // The event holds its text in a fixed array and needs a last byte for the terminating
        // zero, so a text as long as the array is already refused. The limit counts bytes, not
        // characters, and a longer text is refused whole rather than cut.
        if (event.text.size() >= sizeof e.text.text)
            return false;
        e.type = SDL_TEXTINPUT;
        // Copy writes no terminating zero; it comes from the zeroed event.
        event.text.copy(e.text.text, event.text.size());
        break;
    case Kind::Composition: {
        // Always the long form, whose text SDL leaves to the reader to free.
        e.type = SDL_TEXTEDITING_EXT;
        e.editExt.start = std::clamp<int32_t>(event.element, 0, INT32_MAX);
        // Written as a negated comparison so that NaN also gives 0. Values too large for the field
        // become INT32_MAX before any cast, and fractions are cut: 2.7 gives 2.
        e.editExt.length = !(event.value > 0) ? 0 : event.value >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(event.value);
        // Allocated by SDL because poll releases it with SDL_free.
        e.editExt.text = SDL_strdup(event.text.c_str());
        if (!e.editExt.text)
            return false;
        // Pushed here and not at the shared return below, because the outcome decides who owns the
        // text: once queued, it belongs to the reader; otherwise it is freed here.
        if (SDL_PushEvent(&e) == 1)
            return true;
        SDL_free(e.editExt.text);
        return false;
    }
    case Kind::Quit:
        e.type = SDL_QUIT;
        break;
    case Kind::Resized:
        e.type = SDL_WINDOWEVENT;
        // Only the report of a new size is queued; the window itself does not change. The size
        // used for touches is not touched here either, but when poll reads the event back.
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = windowPixel(event.x);
        e.window.data2 = windowPixel(event.y);
        break;
    default: {
        const WindowStateEvent* state = std::find_if(std::begin(kWindowStateEvents), std::end(kWindowStateEvents),
            [&](const WindowStateEvent& candidate) { return candidate.kind == event.kind; });
        // Kinds outside the table, the controller ones among them, cannot be posted.
        if (state == std::end(kWindowStateEvents))
            return false;
        e.type = SDL_WINDOWEVENT;
        e.window.event = state->sdlEvent;
        break;
    }
    }
    // SDL answers 1 when the event was queued, 0 when an event filter dropped it and a negative
    // number on failure, so a plain test for non-zero would take a failure for success.
    return SDL_PushEvent(&e) == 1;
}

} // namespace platform::window
