#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The window's input as the host reads it: pointer, touch, key and window events in window
// points, translated from SDL2's event queue so that nothing above sees SDL.
namespace platform::window {

struct InputEvent {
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
        Quit,
        // The window: its new size (x, y), keyboard focus, minimised and restored.
        Resized,
        FocusGained,
        FocusLost,
        Minimized,
        Restored,
    };
    Kind kind { Kind::Quit };
    double x { 0 }, y { 0 };   // window points (touches: scaled from the device's 0..1)
    int button { 0 };          // 1 left, 2 middle, 3 right
    int clicks { 1 };
    int64_t finger { 0 };
    int keyCode { 0 };         // the key's code (letters and digits as their ASCII)
    bool shift { false }, control { false }, alt { false };
    std::string text;          // Text: UTF-8
    double timestamp { 0 };    // seconds
};

class InputPump {
public:
    // Reads the events of a window of this size (for touch coordinates); starts SDL's
    // event subsystem when nothing else has.
    InputPump(int width, int height);
    ~InputPump();
    // Every event waiting now, in order.
    std::vector<InputEvent> poll();
    bool isAvailable() const { return m_available; }
    // The window's size, for the touches that follow (a resize event sets it too).
    void setSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }

private:
    int m_width;
    int m_height;
    bool m_available;
};

} // namespace platform::window
