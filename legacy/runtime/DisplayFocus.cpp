#include "legacy/runtime/DisplayFocus.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/natives/NativeTable.h"

namespace legacy {

namespace {

constexpr int kTextFieldCharacter = 9;

bool alive(ScriptThread* node)
{
    return node && node->legacyObject && !node->legacyObject->isCleared();
}

ScriptAtom clipArgument(ScriptThread* node, bool qualifies)
{
    ScriptAtom value;
    value.setNull();
    if (qualifies)
        value.initClip(node);
    return value;
}

} // namespace

bool DisplayFocus::qualifies(ScriptThread* node) const
{
    return alive(node) && !node->unloading();
}

bool DisplayFocus::setFocus(ScriptThread* node, bool sendEvents)
{
    if (node == m_focus)
        return false;
    if (m_window)
        m_window->focusChangeBegins();
    if (sendEvents)
        sendFocusEvents(node, 0);
    else if (m_focus && m_window)
        m_window->setTextFocusOff();
    if (node && !alive(node))
        return false;
    bool editable = false;
    if (m_focus && m_focus->characterType() == kTextFieldCharacter) {
        m_focus->showCaret(false);
        editable = m_focus->isEditableText();
    }
    m_focus = node;
    bool windowDraws = node && m_window && m_window->drawsFocusFor(node);
    if (node) {
        if (node->characterType() == kTextFieldCharacter) {
            node->showCaret(true);
            if (node->isEditableText())
                editable = true;
            else if (m_window)
                m_window->setReadOnlyText();
        }
        m_rect = windowDraws ? foundation::SRECT::empty() : node->stagePixelBounds();
    } else {
        if (m_window)
            m_window->clearFocusDisplay();
        m_rect = foundation::SRECT::empty();
    }
    if (m_window && !windowDraws)
        m_window->focusChangeEnds();
    return editable;
}

void DisplayFocus::sendFocusEvents(ScriptThread* node, int)
{
    if (node && node == m_lastNotified)
        return;
    ScriptThread* old = m_focus;
    bool oldQualifies = qualifies(old);
    bool newQualifies = qualifies(node);
    ScriptAtom oldArgument = clipArgument(old, oldQualifies);
    ScriptAtom newArgument = clipArgument(node, newQualifies);
    GlimtScriptStack& stack = m_player->operandStack();
    if (oldQualifies) {
        stack.push(newArgument);
        m_player->callMethodForResult(old->legacyObject, m_player->intern("onKillFocus"), 1);
    }
    if (node && !alive(node)) {
        newQualifies = false;
        newArgument.setNull();
    }
    if (old && m_window)
        m_window->setTextFocusOff();
    m_lastNotified = node;
    if (newQualifies) {
        stack.push(oldArgument);
        m_player->callMethodForResult(node->legacyObject, m_player->intern("onSetFocus"), 1);
    }

    // Selection's listeners hear of the change through the broadcast of its _listeners.
    ScriptObject* global = m_player->getGlobalObject(false);
    ScriptAtom selection;
    if (!global || !m_player->getMemberByName(global, "Selection", &selection) || !selection.getObject())
        return;
    broadcastMessageByName(m_player, selection, "onSetFocus", { oldArgument, newArgument });
}

} // namespace legacy
