// The small system classes: 13 input method editor, 800 keyboard state, 1021 redraw regions, 1066
// clipboard text, 1999 clip test, 2198 host page test and 2401 signed library cache.
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"

#include <algorithm>
#include <string>

namespace legacy {

namespace {

// Copies the value's text into a string and frees the player's buffer. A null buffer gives an
// empty string, since std::string may not be built from null.
std::string argumentText(CorePlayer* player, const ScriptAtom& value)
{
    char* text = player->toCString(value);
    std::string result = text ? text : "";
    grumel::systemFree(text);
    return result;
}

// The character code of the last key: special keys map to their control characters.
int32_t lastKeyCharacter(const CorePlayer::LastKeyEvent& event)
{
    if (!event.special)
        return event.character;
    // The codes 8, 13 and 32 are the same as key code and as character, so they pass through. A
    // special key outside this list has no character and gives 0.
    switch (event.keyCode) {
    case 18:
        return 9;
    case 19:
        return 27;
    case 6:
        return 127;
    case 8:
    case 13:
    case 32:
        return event.keyCode;
    default:
        return 0;
    }
}

enum KeyMethod : int64_t { kKeyAscii = 0, kKeyCode = 1, kKeyIsDown = 2, kKeyIsToggled = 3, kKeyAccessible = 4 };

} // namespace

void keyNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Without an argument the key code is 0, and the key-state methods ask the platform about that
    // code.
    int32_t keyCode = 0;
    if (call.argc >= 1) {
        player->toNumberIfObject(call.args[0]);
        keyCode = player->toInteger(call.args[0]);
    }
    const CorePlayer::LastKeyEvent& last = player->lastKeyEvent();
    // Another movie's key is told only to content allowed to access that movie.
    bool allowed = !last.present || player->securityDomainMayAccess(player->rootSecurityDomain(), last.securityDomain);
    switch (call.methodId) {
    case kKeyAscii:
        // Content that may not see the key gets 0, the same answer as for a special key without a
        // character, so the result alone does not tell the two apart.
        call.result.initInt(allowed ? lastKeyCharacter(last) : 0, player);
        return;
    case kKeyCode:
        call.result.initInt(allowed ? last.keyCode : 0, player);
        return;
    case kKeyIsDown:
    case kKeyIsToggled:
        // The keyboard state is refreshed before the query below reads it.
        if (allowed)
            player->refreshKeyboardState();
        // The && keeps the platform from being asked at all when access is denied; the answer is
        // then false.
        call.result.initBoolean(allowed
            && (call.methodId == kKeyIsDown ? player->platformIsKeyDown(keyCode) : player->platformIsKeyToggled(keyCode)));
        return;
    case kKeyAccessible:
        call.result.initBoolean(allowed);
        return;
    default:
        return;
    }
}

void redrawRegionNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Method 1 is the one method here, and it does nothing unless the player allows redraw
    // regions.
    if (call.methodId != 1 || call.argc < 1 || !player->redrawRegionsAllowed())
        return;
    player->setShowRedrawRegions(player->toBoolean(call.args[0]) ? 1 : 0);
    // The top byte is forced to opaque whatever script passes: 0x00FF00 becomes 0xFF00FF00.
    // Without a colour argument the regions are opaque red.
    uint32_t color = call.argc >= 2 ? static_cast<uint32_t>(player->toInteger(call.args[1])) | 0xFF000000u : 0xFFFF0000u;
    player->setRedrawRegionColor(color);
}

void clipboardNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Exactly one argument is required; a call with two is ignored like one with none.
    if (call.methodId != 0 || call.argc != 1)
        return;
    // The conversion comes before the permission test, so an object argument is converted even
    // when the call is then refused.
    player->toStringIfObject(call.args[0]);
    // Outside a user action the clipboard stays as it was and a warning is reported.
    if (!player->isUserActionAllowed()) {
        constexpr int kClipboardOutsideUserAction = 101;
        player->reportWarning(kClipboardOutsideUserAction, 3);
        return;
    }
    player->platformSetClipboard(argumentText(player, call.args[0]));
}

void libraryCacheNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Both cache methods need a privileged root context; for other content the result is left as
    // it came.
    if (!player->rootContextPrivileged())
        return;
    if (call.methodId == 207)
        call.result.initNumber(player, player->libraryCacheSize());
    else if (call.methodId == 206)
        player->trimLibraryCache();
}

void hostPageNatives(NativeCallInfo& call)
{
    // The answer is negated: true means there is no host page context. Unprivileged content gets
    // no result.
    if (call.methodId == 101 && call.player->rootContextPrivileged())
        call.result.initBoolean(!call.player->hasHostPageContext());
}

void clipTestNatives(NativeCallInfo& call)
{
    // The only value set here is false, for a target with a window view. In all other cases the
    // result is untouched.
    if (call.methodId == 0 && call.target && call.player->timelineHasWindowView(call.target))
        call.result.initBoolean(false);
}

void inputMethodNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // The player may have no editor, so each case tests the pointer before using it and falls back
    // to false or "UNKNOWN".
    InputMethodEditor* editor = player->inputMethodEditor();
    bool hasArgument = call.argc >= 1;
    // A missing argument counts as undefined, so the type tests below fail before args[0] is read.
    int type = hasArgument ? call.args[0].getType() : kTypeUndefined;
    bool stringArgument = type == kTypeString || type == kTypeName;
    switch (call.methodId) {
    case 0:
        call.result.initBoolean(editor && editor->enabled());
        return;
    case 1:
        // Only a real Boolean is accepted, with no conversion: the number 1 gives false and does
        // not reach the editor.
        call.result.initBoolean(editor && type == kTypeBoolean && editor->setEnabled(player->toBoolean(call.args[0])));
        return;
    case 2:
        call.result.initString(player, editor ? editor->conversionMode().c_str() : "UNKNOWN", player->calcContentVersion());
        return;
    case 3:
        call.result.initBoolean(editor && stringArgument && editor->setConversionMode(argumentText(player, call.args[0])));
        return;
    case 4:
        // The tests run left to right, so the argument is not converted to text unless it is a
        // string and composition is allowed.
        call.result.initBoolean(editor && stringArgument && player->compositionAllowed()
            && editor->setComposition(argumentText(player, call.args[0])));
        return;
    case 5:
        call.result.initBoolean(editor && editor->doConversion());
        return;
    default:
        return;
    }
}

} // namespace legacy
