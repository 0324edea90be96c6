#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

// The window's input as the host reads it: pointer, touch, key and window events in window
// points, translated from SDL2's event queue so that nothing above sees SDL.
namespace platform::window {

// Keys without a character of their own, as the window names them.
enum class NamedKey {
    None, Left, Right, Up, Down, Home, End, PageUp, PageDown, Insert, Delete, Backspace, Enter, Tab,
    Escape, Space, Shift, Control, Alt, CapsLock, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, Pause, NumLock, ScrollLock, Clear, SystemLeft, SystemRight, Application,
};

// Where on the keyboard a key sits, numbered as scripts read it: a key that exists twice is the
// left or the right one, and the numeric keypad's keys are told from the main block's.
enum class KeyLocation : int32_t { Standard = 0, Left = 1, Right = 2, NumPad = 3 };

struct InputEvent {
    // Input first, then the window's own events, then game controllers: hosts route by range
    // (from Resized, from ControllerAdded), so new kinds go into their group.
    enum class Kind {
        PointerDown,
        PointerMove,
        PointerUp,
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
        Text,
        // An input method's composition (preedit): text (UTF-8, empty when it ends), element the
        // cursor and value the selected length, both in characters from the composition's start.
        Composition,
        Quit,
        // The window: its new size (x, y), keyboard focus, minimised and restored, hidden
        // (unmapped: off the screen) and shown again.
        Resized,
        FocusGained,
        FocusLost,
        Minimized,
        Restored,
        Hidden,
        Shown,
        // Game controllers: connected (text: its name, extended: it has two sticks and
        // triggers), gone, a button (element: ControllerButton, value 1 pressed or 0) and an
        // axis (element: ControllerAxis, value -1 to 1, sticks down and right positive,
        // triggers 0 to 1).
        ControllerAdded,
        ControllerRemoved,
        ControllerButton,
        ControllerAxis,
    };
    Kind kind { Kind::Quit };
    double x { 0 }, y { 0 };   // window points (touches: scaled from the device's 0..1)
    int button { 0 };          // 1 left, 2 middle, 3 right
    int clicks { 1 };
    int64_t finger { 0 };
    int keyCode { 0 };         // the key's code (letters and digits as their ASCII)
    NamedKey namedKey { NamedKey::None };
    // Keys: where the key sits. The keypad's digits and operators come as their characters in
    // keyCode with the NumPad location (its Enter as the named Enter).
    KeyLocation keyLocation { KeyLocation::Standard };
    bool shift { false }, control { false }, alt { false };
    std::string text;          // Text: UTF-8; ControllerAdded: the controller's name
    int64_t controller { 0 };  // the controller's identity for as long as it is connected
    int element { 0 };
    double value { 0 };
    bool extended { false };
    double timestamp { 0 };    // seconds
};

// A window coordinate as whole pixels: truncated, kept within what a window can hold (replayed
// or synthetic events may carry any number), 0 for NaN.
int32_t windowPixel(double value);

// Whether the lock key of a key code is on now, as the window's keyboard state says: 20 caps
// lock, 144 num lock; false for other codes.
bool isLockKeyOn(uint32_t keyCode);

enum class ControllerButton {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Other,
};

enum class ControllerAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

class InputPump {
public:
    // Reads the events of a window of this size (for touch coordinates); starts SDL's
    // event subsystem when nothing else has.
    InputPump(int width, int height);
    ~InputPump();
    InputPump(const InputPump&) = delete;
    InputPump& operator=(const InputPump&) = delete;
    // Every event waiting now, in order.
    std::vector<InputEvent> poll();
    // Puts an input event into the window's queue as the system would (pointer, touch, key,
    // text, composition, quit and resize events; touches in window points); the next poll reads it back. False
    // for another kind, or when the queue refused it.
    bool post(const InputEvent&);
    bool isAvailable() const { return m_available; }
    // The window's size, for the touches that follow (a resize event sets it too).
    void setSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }

private:
    bool controllerEvent(const SDL_Event&, InputEvent&);

    int m_width;
    int m_height;
    bool m_available;
    bool m_controllers;
    // Open game controllers by their instance id.
    std::map<int32_t, _SDL_GameController*> m_open;
};

} // namespace platform::window
