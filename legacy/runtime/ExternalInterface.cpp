#include "legacy/runtime/ExternalInterface.h"

#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"

#include <algorithm>

namespace legacy {

LegacyExternalCallback::LegacyExternalCallback(CorePlayer* player, std::string name, int securityDomain,
    ScriptObject* function, ScriptThread* timeline)
    : ExternalCallback(player, std::move(name), securityDomain)
    , m_function(function)
    , m_timeline(timeline)
{
    m_function->addRef();
}

LegacyExternalCallback::~LegacyExternalCallback()
{
    m_function->release();
}

std::string LegacyExternalCallback::invoke(const std::string& request)
{
    ScriptAtom argument;
    argument.initString(m_player, request.c_str(), m_player->calcContentVersion());
    GlimtScriptStack& stack = m_player->operandStack();
    uint32_t depthBefore = stack.depth();
    stack.push(argument);
    if (m_player->callMethod(nullptr, m_timeline, ScriptAtom(), 1, false, m_function))
        m_player->endScriptCall();
    ScriptAtom result = stack.depth() > depthBefore ? stack.pop() : ScriptAtom();
    stack.popMany(stack.depth() > depthBefore ? stack.depth() - depthBefore : 0);
    char* text = m_player->toCString(result);
    std::string answer = text ? text : "";
    grumel::systemFree(text);
    return answer;
}

namespace {

// The host page's functions that turn a script value into the value format.
const char kBridgeScript[] = R"(try { __glimt__toXML; } catch (e) {
__glimt__escapeXML = function(s) {
    return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&apos;");
};
__glimt__arrayToXML = function(obj) {
    var s = "<array>";
    for (var i = 0; i < obj.length; i++)
        s += "<property id=\"" + i + "\">" + __glimt__toXML(obj[i]) + "</property>";
    return s + "</array>";
};
__glimt__argumentsToXML = function(obj, index) {
    var s = "<arguments>";
    for (var i = index; i < obj.length; i++)
        s += __glimt__toXML(obj[i]);
    return s + "</arguments>";
};
__glimt__objectToXML = function(obj) {
    var s = "<object>";
    for (var prop in obj)
        s += "<property id=\"" + prop + "\">" + __glimt__toXML(obj[prop]) + "</property>";
    return s + "</object>";
};
__glimt__toXML = function(value) {
    var type = typeof value;
    if (type == "string")
        return "<string>" + __glimt__escapeXML(value) + "</string>";
    if (type == "undefined")
        return "<undefined/>";
    if (type == "number")
        return "<number>" + value + "</number>";
    if (value == null)
        return "<null/>";
    if (type == "boolean")
        return value ? "<true/>" : "<false/>";
    if (value instanceof Date)
        return "<date>" + value.getTime() + "</date>";
    if (value instanceof Array)
        return __glimt__arrayToXML(value);
    if (type == "object")
        return __glimt__objectToXML(value);
    return "<null/>";
};
})";

struct Entity {
    char character;
    const char* text;
};

const Entity kEntities[] = {
    { '"', "&quot;" },
    { '&', "&amp;" },
    { '\'', "&apos;" },
    { '<', "&lt;" },
    { '>', "&gt;" },
};

std::optional<std::string> askHost(CorePlayer* player, const std::string& text)
{
    if (text.empty() || !player->mayScriptHostPage())
        return std::nullopt;
    std::string answer;
    if (!player->evaluateInHostPage(text, &answer))
        return std::nullopt;
    return answer;
}

} // namespace

const char* ExternalInterface::bridgeScript()
{
    return kBridgeScript;
}

void ExternalInterface::installBridge(CorePlayer* player)
{
    ExternalInterfaceState& state = player->externalInterfaceState();
    if (state.bridgeInstalled)
        return;
    askHost(player, kBridgeScript);
    state.bridgeInstalled = true;
}

std::optional<std::string> ExternalInterface::evaluate(CorePlayer* player, const std::string& script)
{
    return askHost(player, script);
}

std::optional<std::string> ExternalInterface::callHost(CorePlayer* player, const std::string& request)
{
    return askHost(player, request);
}

bool ExternalInterface::addCallback(CorePlayer* player, std::unique_ptr<ExternalCallback> callback)
{
    ExternalInterfaceState& state = player->externalInterfaceState();
    std::string name = callback->name();
    auto held = std::find_if(state.active.begin(), state.active.end(),
        [&](const std::unique_ptr<ExternalCallback>& entry) { return entry->name() == name; });
    if (held == state.active.end()) {
        state.active.insert(state.active.begin(), std::move(callback));
    } else {
        if (!player->securityDomainMayAccess(callback->securityDomain(), (*held)->securityDomain()))
            return false;
        state.replaced.push_back(std::move(*held));
        *held = std::move(callback);
    }
    player->registerHostCallbackName(name);
    return true;
}

std::optional<std::string> ExternalInterface::invokeCallback(CorePlayer* player, const std::string& name,
    const std::string& request)
{
    if (!player->hasExternalInterfaceState())
        return std::nullopt;
    for (const std::unique_ptr<ExternalCallback>& entry : player->externalInterfaceState().active) {
        if (entry->name() == name)
            return entry->invoke(request);
    }
    return std::nullopt;
}

void ExternalInterface::removeCallbacksOf(CorePlayer* player, ScriptThread* timeline, bool stricterRule)
{
    ExternalInterfaceState& state = player->externalInterfaceState();
    std::erase_if(state.active, [&](const std::unique_ptr<ExternalCallback>& entry) {
        if (entry->isNewerInterface())
            return stricterRule && entry->removedWithTimelines();
        return entry->timeline() == timeline;
    });
    if (stricterRule)
        state.replaced.clear();
}

std::string ExternalInterface::escapeXML(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        auto entity = std::find_if(std::begin(kEntities), std::end(kEntities), [c](const Entity& e) { return e.character == c; });
        if (entity == std::end(kEntities))
            escaped += c;
        else
            escaped += entity->text;
    }
    return escaped;
}

std::string ExternalInterface::unescapeXML(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
            [&](const Entity& e) { return text.compare(i, std::char_traits<char>::length(e.text), e.text) == 0; });
        if (text[i] == '&' && entity != std::end(kEntities)) {
            plain += entity->character;
            i += std::char_traits<char>::length(entity->text);
        } else {
            plain += text[i++];
        }
    }
    return plain;
}

std::string ExternalInterface::quoteForScript(const std::string& text)
{
    std::string quoted;
    for (char c : text) {
        switch (c) {
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '"':
            quoted += "\\\"";
            break;
        // A backslash left alone would escape the character after it in the host's script string.
        case '\\':
            quoted += "\\\\";
            break;
        default:
            quoted += c;
            break;
        }
    }
    return quoted;
}

} // namespace legacy
