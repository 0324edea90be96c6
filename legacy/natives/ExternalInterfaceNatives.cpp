// Class 14: the host-page bridge of legacy content. This platform has no host page, so evaluation and
// calls into it answer null and no host is available; callbacks are still kept.
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/ExternalInterface.h"

#include <string>

namespace legacy {

namespace {

// Dispatches the bridge's script calls by method id to ExternalInterface and turns the answers
// into script values. The text methods first convert an object argument to a string, which can run
// content, so the entry point checks that the calling clip still exists before it goes on. The
// helpers then copy the first argument into a std::string and write text, null or a boolean to the
// call's result.
enum ExternalInterfaceMethod : int64_t {
    kInstallBridge = 0,
    kNothing = 1,
    kAddCallback = 2,
    kEvaluate = 3,
    kCallHost = 4,
    kEscapeXML = 5,
    kUnescapeXML = 6,
    kQuote = 7,
    kAvailable = 8,
    kNothingFalse = 100,
};

std::string firstArgumentText(NativeCallInfo& call)
{
    // A missing argument and a null text both read as empty, so the callers need no check of their
    // own.
    if (call.argc < 1)
        return std::string();
    char* text = call.player->toCString(call.args[0]);
    std::string result = text ? text : "";
    grumel::systemFree(text);
    return result;
}

void setText(NativeCallInfo& call, const std::string& text)
{
    call.result.initString(call.player, text.c_str(), call.player->calcContentVersion());
}

void setTextOrNull(NativeCallInfo& call, const std::optional<std::string>& text)
{
    // No value becomes script null, which stays distinct from an empty text.
    if (text)
        setText(call, *text);
    else
        call.result.setNull();
}

bool addCallback(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (!player->mayScriptHostPage() || call.argc < 2)
        return false;
    ScriptObject* function = call.args[1].getObject();
    std::string name = firstArgumentText(call);
    // Both a function object and a non-empty name are required; otherwise the script gets false.
    if (!function || name.empty())
        return false;
    // The callback records the security domain and target clip in force at registration, and its
    // ownership passes to ExternalInterface.
    auto callback = std::make_unique<LegacyExternalCallback>(player, name, player->currentSecurityDomain(), function,
        call.target);
    return ExternalInterface::addCallback(player, std::move(callback));
}

} // namespace

void externalInterfaceNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // This range, ids 2 to 7, is exactly the methods that read argument 0 as text, so a new text
    // method must fall inside it or convert its argument itself.
    if (call.methodId >= kAddCallback && call.methodId <= kQuote && call.argc >= 1) {
        player->toStringIfObject(call.args[0]);
        // The conversion ran content, which may have removed the calling clip.
        if (call.target && call.target->legacyObject && call.target->legacyObject->isCleared())
            return;
    }
    switch (call.methodId) {
    case kInstallBridge:
        ExternalInterface::installBridge(player);
        return;
    case kNothing:
        call.result.setNull();
        return;
    case kAddCallback:
        call.result.initBoolean(addCallback(call));
        return;
    case kEvaluate:
        setTextOrNull(call, ExternalInterface::evaluate(player, firstArgumentText(call)));
        return;
    case kCallHost:
        setTextOrNull(call, ExternalInterface::callHost(player, firstArgumentText(call)));
        return;
    case kEscapeXML:
        setText(call, ExternalInterface::escapeXML(firstArgumentText(call)));
        return;
    case kUnescapeXML:
        setText(call, ExternalInterface::unescapeXML(firstArgumentText(call)));
        return;
    case kQuote:
        setText(call, ExternalInterface::quoteForScript(firstArgumentText(call)));
        return;
    case kAvailable:
        call.result.initBoolean(player->hostPageAvailable());
        return;
    case kNothingFalse:
        call.result.initBoolean(false);
        return;
    default:
        return;
    }
}

} // namespace legacy
