#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace legacy {

class CorePlayer;
class ScriptThread;

// The platform text-input window of a display list, as focus changes use it.
class FocusWindow {
public:
    virtual ~FocusWindow() = default;
    virtual void focusChangeBegins() {}
    virtual void focusChangeEnds() {}
    // The window draws the focus of this node itself (no focus rectangle then).
    virtual bool drawsFocusFor(ScriptThread* node) { (void)node; return false; }
    virtual void setTextFocusOff() {}
    virtual void setReadOnlyText() {}
    virtual void clearFocusDisplay() {}
};

// The keyboard focus of one display list: at most one focused clip, its focus rectangle, and the
// legacy focus events (onKillFocus, onSetFocus, Selection.onSetFocus).
class DisplayFocus {
public:
    explicit DisplayFocus(CorePlayer* player, FocusWindow* window = nullptr)
        : m_player(player)
        , m_window(window)
    {
    }

    // Moves the focus; true when the old or the new focus is an editable text field.
    bool setFocus(ScriptThread* node, bool sendEvents);
    void sendFocusEvents(ScriptThread* node, int direction);
    ScriptThread* focus() const { return m_focus; }
    foundation::SRECT focusRect() const { return m_rect; }

private:
    bool qualifies(ScriptThread* node) const;

    CorePlayer* m_player;
    FocusWindow* m_window;
    ScriptThread* m_focus { nullptr };
    ScriptThread* m_lastNotified { nullptr };
    foundation::SRECT m_rect { foundation::SRECT::empty() };
};

} // namespace legacy
