/*
 * Turns key downs, key ups and key presses into script events and offers them to the legacy
 * engine, focus navigation and text fields. The calls depend on each other: keyDown raises the
 * pending count that keyUp lowers, and it notes a cancel that the next keyPress consumes. Down and
 * up both overwrite the last key held by KeyboardFocus, whose key code goes into keyboard
 * focus-change events. keyPress tries one consumer after another and stops at the first that takes
 * the key, so the order of its tests decides who wins.
 */
#include "player/input/KeyEntries.h"

#include "foundation/text/TextEncoding.h"

namespace player::input {

namespace {

// Sets a flag for the duration of a scope.
class FlagScope {
public:
    FlagScope(bool& flag, bool value)
        : m_flag(flag)
    {
        m_flag = value;
    }
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

KeyEntries::KeyEntries(InputScene& scene, KeyboardFocus& focus, KeyHost& host, KeyListener& listener)
    : m_scene(scene)
    , m_focus(focus)
    , m_host(host)
    , m_listener(listener)
{
}

InputNodePtr KeyEntries::keyTarget() const
{
    InputNodePtr focus = m_focus.scriptFocus();
    return focus ? focus : m_scene.rootNode();
}

// Plain keys give their id. Special ones are translated: Delete (6) gives 127, Tab (18) gives 9
// and Escape (19) gives 27, while an arrow such as Left (1) gives 0.
int32_t KeyEntries::charCodeOf(const GlimtKey& key) const
{
    if (!key.special)
        return key.keyId;
    switch (key.keyId) {
    case kKeyDelete:
        return 127;
    case 8:
    case kKeyEnter:
    case kKeySpace:
        return key.keyId;
    case kKeyTab:
        return 9;
    case kKeyEscape:
        return 27;
    default:
        return 0;
    }
}

bool KeyEntries::dispatch(KeyEventRecord& event, bool* cancelled)
{
    *cancelled = false;
    // A target without a display object gets no event, and the key counts as neither handled nor
    // cancelled.
    if (!event.target || !event.target->hasDisplayObject())
        return false;
    return m_listener.dispatchKeyEvent(event, cancelled);
}

bool KeyEntries::blocked() const
{
    return m_host.paused() || m_host.runningDebuggerScript() || m_host.quitting();
}

GlimtKey& KeyEntries::recordLastKey(const GlimtKey& key, bool down)
{
    GlimtKey& last = m_focus.lastKey();
    // The copy replaces cachedKeyCode too, so the code cached for the previous stroke is not
    // reused for this one.
    last = key;
    if (InputNodePtr field = m_focus.textFocus())
        last.securityContext = m_host.securityContextOf(field);
    last.down = down;
    return last;
}

bool KeyEntries::keyDown(const GlimtKey& key, bool* defaultPrevented)
{
    // Stays true when the key down is blocked; otherwise the event's own outcome replaces it
    // below.
    if (defaultPrevented)
        *defaultPrevented = true;
    m_keyDownCancelled = false;
    FlagScope gesture(m_userGesture, key.keyId == kKeyEnter);
    // Counted before the blocked test, so a key pressed while paused still has its key up accepted
    // later.
    ++m_pendingKeyUps;
    if (blocked())
        return false;
    GlimtKey& last = recordLastKey(key, true);
    m_savedKeyLocation = key.keyLocation;

    KeyEventRecord event;
    event.type = "keyDown";
    event.target = keyTarget();
    event.cancelable = true;
    event.charCode = charCodeOf(key);
    event.keyCode = last.keyCode();
    event.keyLocation = key.keyLocation;
    bool cancelled = false;
    bool handled = dispatch(event, &cancelled);
    m_keyDownCancelled = cancelled;
    if (defaultPrevented)
        *defaultPrevented = cancelled;
    // A separate statement with |=, so the legacy engine sees the key even after a script listener
    // handled or cancelled it.
    handled |= m_host.legacyKeyEvent(true, last);
    return handled;
}

bool KeyEntries::keyUp(const GlimtKey& key)
{
    // From content version 8 a key up needs a counted key down: after one down, a second up finds
    // 0 and is ignored. Older content still gets the event, with the count held at 0.
    if (m_host.contentVersion() >= 8 && m_pendingKeyUps <= 0)
        return false;
    if (m_pendingKeyUps > 0)
        --m_pendingKeyUps;
    FlagScope gesture(m_userGesture, true);
    if (blocked())
        return false;
    GlimtKey& last = recordLastKey(key, false);
    // The key up reports the location saved at key down, overriding the one recordLastKey has just
    // copied in.
    last.keyLocation = m_savedKeyLocation;

    KeyEventRecord event;
    event.type = "keyUp";
    event.target = keyTarget();
    event.charCode = charCodeOf(key);
    event.keyCode = last.keyCode();
    event.keyLocation = last.keyLocation;
    bool cancelled = false;
    bool handled = dispatch(event, &cancelled);
    handled |= m_host.legacyKeyEvent(false, last);
    return handled;
}

bool KeyEntries::keyPress(GlimtKey key, bool keyDownAllowed, int* wrapped)
{
    // The cancel is spent on this press whether or not keyDownAllowed lets the press through.
    if (m_keyDownCancelled) {
        m_keyDownCancelled = false;
        if (!keyDownAllowed)
            return false;
    }
    // Tested before the paused check, so Escape leaves full screen even while the player is
    // paused.
    if (key.keyId == kKeyEscape && m_host.fullScreen()) {
        m_host.leaveFullScreen();
        return true;
    }
    if (wrapped)
        *wrapped = 0;
    if (m_host.paused() || m_host.runningDebuggerScript())
        return false;
    if (m_host.runButtonKeyConditions(key.keyId))
        return true;

    // Clipboard commands go to the edit target or the script focus; a text field handles its own.
    bool commandDone = false;
    InputNodePtr commandTarget;
    if (m_host.contentVersion() >= 10 && key.special) {
        // The edit target lasts for one special key; it is cleared even if that key is no
        // clipboard command.
        commandTarget = m_editTarget.lock();
        m_editTarget.reset();
        if (!commandTarget)
            commandTarget = m_focus.scriptFocus();
        const char* command = nullptr;
        switch (key.keyId) {
        case kKeyClear:
            command = "clear";
            break;
        case kKeyCut:
            command = "cut";
            break;
        case kKeyCopy:
            command = "copy";
            break;
        case kKeyPaste:
            command = "paste";
            break;
        case kKeySelectAll:
            command = "selectAll";
            break;
        default:
            break;
        }
        if (command && commandTarget && commandTarget->kind() != InputNode::Kind::TextField) {
            KeyEventRecord event;
            event.type = command;
            event.target = commandTarget;
            event.cancelable = true;
            bool paste = key.keyId == kKeyPaste;
            // With the timer at 2000 the window reads 17000 while the paste listeners run, and it
            // closes when dispatch returns.
            if (paste)
                m_pasteWindow = m_host.timerMilliseconds() + kPasteWindowMs;
            bool cancelled = false;
            dispatch(event, &cancelled);
            if (paste)
                m_pasteWindow = -1;
            if (cancelled)
                return true;
            commandDone = true;
        }
    }
    // Before focus navigation, which consumes the keys of a focused object: Tab still moves on.
    bool tab = key.special && key.keyId == kKeyTab;
    if (InputNodePtr focused = m_focus.focusNode(); focused && !tab && m_host.focusKeyPress(focused, key))
        return true;
    if (m_focus.keyFocusNavigation(key, wrapped))
        return true;
    if (m_host.clientConsumesKey(key))
        return true;
    if (InputNodePtr field = m_focus.textFocus()) {
        // The command has already gone to another object as an event, so the field must not act on
        // the same key again.
        if (commandDone)
            return false;
        return m_host.textFieldKeyPress(field, key);
    }
    InputNodePtr focus = m_focus.scriptFocus();
    if (!focus)
        return false;
    // Amounts to requiring content version 10 or more and a key not already sent as a command.
    if ((m_host.contentVersion() < 10 && !commandDone) || commandDone)
        return false;
    // Of the special keys only Enter and Space go on as characters, and only without noTextInput.
    // The others end here, consumed unless they are Menu, Back or marked noTextInput.
    if (key.special || key.noTextInput) {
        bool asCharacter = key.special && !key.noTextInput && (key.keyId == kKeyEnter || key.keyId == kKeySpace);
        if (!asCharacter)
            return !(key.keyId == kKeyMenu || key.keyId == kKeyBack || key.noTextInput);
    }
    int32_t code = key.special && key.keyId == kKeyTab ? 9 : key.keyId;
    if (!code)
        return false;
    KeyEventRecord event;
    event.type = "textInput";
    event.target = focus;
    event.cancelable = true;
    char text[4] = {};
    // A 16-bit code takes at most three bytes of UTF-8, which text has room for.
    int length = foundation::encodeUTF8Char(static_cast<uint16_t>(code), 0, text, text + 3);
    event.text.assign(text, length > 0 ? static_cast<size_t>(length) : 0);
    bool cancelled = false;
    return dispatch(event, &cancelled);
}

} // namespace player::input
