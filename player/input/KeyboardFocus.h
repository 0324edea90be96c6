#pragma once

#include "player/input/InputEvents.h"
#include "player/input/KeyRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player::input {

// A keyboard, focus or text event for the script side: keyDown, keyUp, keyFocusChange,
// mouseFocusChange, click from the keyboard, clipboard commands and textInput.
struct KeyEventRecord {
    const char* type { nullptr };
    InputNodePtr target;
    InputNodePtr relatedObject;
    bool bubbles { true };
    bool cancelable { false };
    int32_t charCode { 0 };
    int32_t keyCode { 0 };
    int32_t keyLocation { 0 };
    std::string text;
};

class KeyListener {
public:
    virtual ~KeyListener() = default;
    // Builds and propagates the event; answers whether it reached a listener, and whether one cancelled it.
    virtual bool dispatchKeyEvent(const KeyEventRecord& event, bool* cancelled) = 0;
};

// What focus asks of the display list and the player around it.
class FocusHost {
public:
    virtual ~FocusHost() = default;
    virtual int contentVersion() const { return 10; }
    virtual int antialiasFactor() const { return 1; }
    // The button state machine: true when its state changed.
    virtual bool trackButton(const InputNodePtr& node, bool down, int reason)
    {
        (void)node;
        (void)down;
        (void)reason;
        return false;
    }
    // The focus notification (focusIn, focusOut, the legacy onSetFocus and onKillFocus).
    virtual void focusChanged(const InputNodePtr& from, const InputNodePtr& to, int reason)
    {
        (void)from;
        (void)to;
        (void)reason;
    }
    // "activate" or "deactivate" to the registered listeners.
    virtual void broadcastActivation(bool active) { (void)active; }
    // The stage's default for showing focus rectangles.
    virtual bool stageFocusRect() const { return true; }
};

// Reasons of a focus change.
enum FocusReason : int { kFocusPointer = 1, kFocusKeyboard = 2, kFocusDeactivation = 4, kFocusKeyPress = 5 };

// One tab candidate: the node, its stage pixel bounds and its order key.
struct TabStop {
    InputNodePtr node;
    foundation::SRECT bounds;
    int32_t key;
};

// The keyboard focus of one display list: tab order, arrow navigation, the focused button pressed from
// the keyboard, focus changes announced (and cancellable) through keyFocusChange and mouseFocusChange,
// and what deactivation does to the focus.
class KeyboardFocus {
public:
    KeyboardFocus(InputScene& scene, FocusHost& host, KeyListener& listener);

    static bool isTabEnabled(const InputNode& node, int version, int32_t* tabIndex);
    void collectTabCandidates(const InputNodePtr& root, bool& hasTabIndex, std::vector<InputNodePtr>& list) const;
    std::vector<TabStop> buildTabOrder() const;

    // reportWrap: the caller wants to be told of a wrap (wrapped +1 or -1) instead of wrapping.
    void tabToNext(bool backward, bool reportWrap = false, int* wrapped = nullptr);
    // 0 up, 1 down, 2 right, 3 left.
    void moveFocusInDirection(int direction);
    bool pressFocusedButton();
    void resyncFocusToRect();
    // True when a script cancelled the change. kind 1 pointer, 2 keyboard.
    bool dispatchFocusChange(const InputNodePtr& node, int kind, int32_t keyCode);
    void trackFocusButton(const InputNodePtr& node, bool down, int reason);
    void changeFocus(const InputNodePtr& node, int reason);
    // The view's focus keys: Tab, arrows, Enter and Space. Answers whether the key was consumed.
    bool keyFocusNavigation(GlimtKey& key, int* wrapped = nullptr);
    void setActive(bool active);

    InputNodePtr focusNode() const { return m_focusNode; }
    foundation::SRECT focusRect() const { return m_focusRect; }
    void setTextFocus(const InputNodePtr& field) { m_textFocus = field; }
    InputNodePtr textFocus() const { return m_textFocus.lock(); }
    void setScriptFocus(const InputNodePtr& node) { m_scriptFocus = node; }
    InputNodePtr scriptFocus() const { return m_scriptFocus.lock(); }
    foundation::SRECT focusRectangleBounds() const { return m_focusRectBounds; }
    int pointerState() const { return m_pointerState; }
    bool active() const { return m_active; }
    // The one-shot bit that swallows the next key (set by a script focus change during key-down events).
    void swallowNextKey() { m_swallowNextKey = true; }
    GlimtKey& lastKey() { return m_lastKey; }

private:
    int32_t keyOfRect(const foundation::SRECT& r) const { return r.xmin / 3 + r.ymin * 2; }
    void saveFocus();
    void restoreFocus();

    InputScene& m_scene;
    FocusHost& m_host;
    KeyListener& m_listener;
    InputNodePtr m_focusNode;
    foundation::SRECT m_focusRect { foundation::SRECT::empty() };
    InputNodePtr m_savedFocus;
    foundation::SRECT m_savedFocusRect { foundation::SRECT::empty() };
    InputNodeRef m_textFocus;
    InputNodeRef m_scriptFocus;
    InputNodeRef m_playerFocus;
    foundation::SRECT m_focusRectBounds { foundation::SRECT::empty() };
    int m_focusOrigin { 0 };
    int m_pointerState { -1 };
    bool m_active { true };
    bool m_swallowNextKey { false };
    GlimtKey m_lastKey;
};

} // namespace player::input
