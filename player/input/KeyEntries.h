#pragma once

#include "player/input/KeyboardFocus.h"

#include <cstdint>

namespace player::input {

// What the key entries ask of the player, the legacy engine and the text engine. The defaults behave
// as a player without legacy content and without text fields.
class KeyHost {
public:
    virtual ~KeyHost() = default;
    virtual bool paused() const { return false; }
    virtual bool quitting() const { return false; }
    virtual bool runningDebuggerScript() const { return false; }
    virtual int contentVersion() const { return 10; }
    virtual int32_t timerMilliseconds() const = 0;
    virtual bool fullScreen() const { return false; }
    virtual void leaveFullScreen() { }
    // The legacy keyDown or keyUp clip events and the "Key" listeners; true when a handler ran.
    virtual bool legacyKeyEvent(bool down, const GlimtKey& key)
    {
        (void)down;
        (void)key;
        return false;
    }
    // Buttons whose key-press clip event or condition actions name the key; true when actions ran.
    virtual bool runButtonKeyConditions(int32_t keyId)
    {
        (void)keyId;
        return false;
    }
    // The platform's own use of a key (an input method); iOS consumes nothing.
    virtual bool clientConsumesKey(const GlimtKey& key)
    {
        (void)key;
        return false;
    }
    // The text field with text focus takes the key (text, variable binding, change events).
    virtual bool textFieldKeyPress(const InputNodePtr& field, const GlimtKey& key)
    {
        (void)field;
        (void)key;
        return false;
    }
    // The object with the player's focus takes the key as its own text input (a stage text being
    // edited); false leaves the key to what follows.
    virtual bool focusKeyPress(const InputNodePtr& focus, const GlimtKey& key)
    {
        (void)focus;
        (void)key;
        return false;
    }
    // The security context of a text field's movie (0: none).
    virtual int securityContextOf(const InputNodePtr& field) const
    {
        (void)field;
        return 0;
    }
};

// The view's key entries: key down, key up and key press, with their script events, the pending key-up
// count, the key-down cancel that drops the following press, clipboard commands with the paste window,
// keyboard focus navigation and text input to the script focus.
class KeyEntries {
public:
    // The paste window: milliseconds of getTimer during which a paste may read the clipboard.
    static constexpr int32_t kPasteWindowMs = 15000;

    KeyEntries(InputScene& scene, KeyboardFocus& focus, KeyHost& host, KeyListener& listener);

    bool keyDown(const GlimtKey& key, bool* defaultPrevented = nullptr);
    bool keyUp(const GlimtKey& key);
    bool keyPress(GlimtKey key, bool keyDownAllowed, int* wrapped = nullptr);

    // The script object that receives the next clipboard command (a platform layer may set it).
    void setEditTarget(const InputNodePtr& node) { m_editTarget = node; }
    // getTimer milliseconds until which a paste may read the clipboard; -1 closed.
    int32_t pasteWindow() const { return m_pasteWindow; }
    bool userGesture() const { return m_userGesture; }
    int32_t pendingKeyUps() const { return m_pendingKeyUps; }

private:
    bool dispatch(KeyEventRecord& event, bool* cancelled);
    // Paused, running a debugger-queued script or quitting: key downs and ups do nothing.
    bool blocked() const;
    // The player's last key becomes the record, with the security context of the focused text field.
    GlimtKey& recordLastKey(const GlimtKey& key, bool down);
    int32_t charCodeOf(const GlimtKey& key) const;
    InputNodePtr keyTarget() const;

    InputScene& m_scene;
    KeyboardFocus& m_focus;
    KeyHost& m_host;
    KeyListener& m_listener;
    bool m_keyDownCancelled { false };
    int32_t m_pendingKeyUps { 0 };
    int32_t m_savedKeyLocation { 0 };
    bool m_userGesture { false };
    InputNodeRef m_editTarget;
    int32_t m_pasteWindow { -1 };
};

} // namespace player::input
