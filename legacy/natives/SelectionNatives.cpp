// Class 600: the keyboard focus and the text selection of the calling timeline's display list.
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/DisplayFocus.h"

#include <algorithm>

namespace legacy {

namespace {

// Scripts reach these through call.methodId, so the values are part of the interface with the
// callers and cannot be renumbered; an id outside the list ends in the default case and leaves the
// result untouched.
enum SelectionMethod : int64_t {
    kBeginIndex = 0,
    kEndIndex = 1,
    kCaretIndex = 2,
    kGetFocus = 3,
    kSetFocus = 4,
    kSetSelection = 5,
};

constexpr int kTextFieldCharacter = 9;
constexpr int kButtonCharacter = 2;
constexpr int kSpriteCharacter = 6;
constexpr int kMovieRootCharacter = 97;

// Whether content of version 6 and later may give the focus to the node.
bool acceptsFocus(CorePlayer* player, ScriptThread* node)
{
    // A text field or button qualifies by its type alone. A clip or movie root has to act as a
    // button or carry a script member focusEnabled that converts to true; without a script object
    // it is refused.
    switch (node->characterType()) {
    case kTextFieldCharacter:
    case kButtonCharacter:
        return true;
    case kSpriteCharacter:
    case kMovieRootCharacter: {
        if (node->actsAsButton())
            return true;
        ScriptAtom enabled;
        ScriptObject* object = player->timelineObject(node);
        return object && player->getMemberByName(object, "focusEnabled", &enabled) && player->toBoolean(enabled);
    }
    default:
        return false;
    }
}

// The result starts as false and turns true only where the focus is really changed, so each early
// return reports failure. Exactly one argument is required.
void setFocus(NativeCallInfo& call, DisplayFocus& focus)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    if (call.argc != 1)
        return;
    // Null or undefined is a request to clear the focus, and counts as success.
    if (call.args[0].isUndefinedOrNull()) {
        focus.setFocus(nullptr, true);
        call.result.initBoolean(true);
        return;
    }
    // The text is copied because path is freed before the bound-variable lookup needs it; a null
    // path gives an empty copy.
    char* path = player->toCString(call.args[0]);
    std::string text = path ? path : "";
    ScriptObject* found = player->resolveTarget(player->timelineObject(call.target), path, 0);
    grumel::systemFree(path);
    ScriptThread* node = found ? found->getTimeline() : nullptr;
    // A name that names no clip is a bound variable's: its field takes the focus.
    if (!node)
        node = player->textFieldBoundTo(call.target, player->boundVariableKeyForText(call.target, text.c_str()));
    if (!node)
        return;
    // Older content gives the focus to the first button inside a clip.
    if (player->calcContentVersion() < 6 && node->characterType() != kTextFieldCharacter)
        node = node->firstButtonInSubtree();
    // Tested again because the button search above has replaced node.
    if (!node)
        return;
    if (player->calcContentVersion() >= 6 && !acceptsFocus(player, node))
        return;
    focus.setFocus(node, true);
    call.result.initBoolean(true);
}

} // namespace

void selectionNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Arguments are converted in place before the focus and the selection are read, so the indexes
    // below describe the state after conversion.
    if (call.methodId == kSetFocus && call.argc >= 1)
        player->toStringIfObject(call.args[0]);
    if (call.methodId == kSetSelection) {
        for (int32_t i = 0; i < 2 && i < call.argc; ++i)
            player->toNumberIfObject(call.args[i]);
    }
    if (!call.target)
        return;
    DisplayFocus* focus = player->displayFocusOf(call.target);
    if (!focus) {
        player->raiseNotImplemented("Selection");
        return;
    }
    // Both indexes stay -1 unless the focused node reports a text selection.
    ScriptThread* focused = focus->focus();
    int32_t anchor = -1;
    int32_t caret = -1;
    bool textFocused = focused && focused->textSelection(&anchor, &caret);
    switch (call.methodId) {
    case kBeginIndex:
        // The anchor may lie after the caret: with anchor 7 and caret 3 the begin index is 3, the
        // end index 7 and the caret index 3.
        call.result.initInt(textFocused ? std::min(anchor, caret) : -1, player);
        return;
    case kEndIndex:
        call.result.initInt(textFocused ? std::max(anchor, caret) : -1, player);
        return;
    case kCaretIndex:
        call.result.initInt(textFocused ? caret : -1, player);
        return;
    case kGetFocus: {
        if (!focused) {
            call.result.setNull();
            return;
        }
        // A field without a name of its own is named by its bound variable: the variable's clip and
        // its name.
        std::string variable = focused->boundVariable();
        std::string name = focused->instanceName() ? focused->instanceName() : "";
        std::string path = player->getTargetPath(focused, '.');
        if (name.empty() && !variable.empty()) {
            // The last "." or ":" splits clip from name: "form.city" looks up "form" from the
            // field's parent and appends ".city" to that clip's path, while plain "city" is
            // appended to the parent's own path. If no owner is found the variable's text is
            // returned unchanged.
            size_t separator = variable.find_last_of(".:");
            std::string clipPath = separator == std::string::npos ? std::string() : variable.substr(0, separator);
            ScriptThread* owner = focused->parentThread();
            if (!clipPath.empty())
                owner = player->findClipByPath(owner, clipPath.c_str());
            path = owner ? player->getTargetPath(owner, '.') + "." + variable.substr(separator == std::string::npos ? 0 : separator + 1)
                         : variable;
        }
        call.result.initString(player, path.c_str(), focused->movieVersion());
        return;
    }
    case kSetFocus:
        setFocus(call, *focus);
        return;
    case kSetSelection:
        // Both ends are needed and a text selection must have the focus; otherwise the call does
        // nothing.
        if (call.argc == 2 && textFocused)
            focused->setTextSelection(player->toInteger(call.args[0]), player->toInteger(call.args[1]));
        return;
    default:
        return;
    }
}

} // namespace legacy
