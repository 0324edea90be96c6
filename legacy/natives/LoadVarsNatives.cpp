// Class 301: the transport of the legacy LoadVars and XML classes. Loads and sends become requests
// of the player's request queue; decode sets URL-encoded variables on an object. Class 15 asks the
// player whether an object's code may read a URL.

#include "foundation/text/PlatformText.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/URLLoadRequest.h"

#include <cctype>
#include <string>

namespace legacy {

namespace {

enum : int64_t { kLoad = 0, kSend = 1, kSendAndLoad = 2, kDecode = 3 };

bool equalsNoCase(const std::string& text, const char* word)
{
    size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return i == text.size();
}

const char* operationName(int64_t methodId)
{
    switch (methodId) {
    case kLoad:
        return "LoadVars.load";
    case kSend:
        return "LoadVars.send";
    default:
        return "LoadVars.sendAndLoad";
    }
}

bool isText(const ScriptAtom& value) { return value.getType() == kTypeString || value.getType() == kTypeName; }

// The member of the object (through its prototypes) when it holds a string.
bool stringMember(CorePlayer* player, ScriptObject* object, const char* name, std::string* out)
{
    ScriptAtom value;
    if (!object || !player->getMemberByName(object, name, &value) || !isText(value))
        return false;
    *out = textOfValue(player, value);
    return true;
}

// The headers a script added (addRequestHeader keeps them in "_customHeaders", names and values
// alternately): pairs of texts, the others skipped, as many as the elements present hold; the
// player's URL layer decides which may be sent.
void collectHeaders(CorePlayer* player, ScriptObject* self, URLLoadRequest* request)
{
    ScriptAtom list;
    if (!self || !player->getMemberByName(self, "_customHeaders", &list) || !list.getObject())
        return;
    ScriptObject* headers = list.getObject();
    int32_t length = headers->presentLength();
    for (int32_t i = 0; i + 1 < length; i += 2) {
        ScriptAtom name;
        ScriptAtom value;
        headers->getElement(i, &name);
        headers->getElement(i + 1, &value);
        if (!isText(name) || !isText(value))
            continue;
        request->headers.emplace_back(textOfValue(player, name), textOfValue(player, value));
    }
}

void queueRequest(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    ScriptObject* self = call.thisValue.getObject();
    if (call.argc < 1)
        return;
    if (call.methodId == kSendAndLoad && (call.argc < 2 || !call.args[1].getObject()))
        return;
    for (int32_t i = 0; i < call.argc && i < 3; ++i) {
        if (i == 0 || (call.methodId == kSend && i <= 2) || (call.methodId == kSendAndLoad && i == 2))
            player->toStringIfObject(call.args[i]);
    }
    URLLoadRequest request;
    request.url = textOfValue(player, call.args[0]);
    if (isScriptFunctionURL(request.url, LeadingSpaces::Skip))
        return;
    if (!player->hasURLLoader()) {
        player->raiseNotImplemented(operationName(call.methodId));
        return;
    }
    if (call.methodId != kLoad) {
        std::string data = textOfValue(player, call.thisValue);
        if (player->calcContentVersion() >= 6 && player->useCodePage()) {
            char* converted = foundation::utf8ToPlatform(data.c_str(), false);
            data = converted ? converted : "";
            grumel::systemFree(converted);
        }
        bool get = call.argc > 2 && equalsNoCase(textOfValue(player, call.args[2]), "GET");
        if (get) {
            request.method = URLLoadRequest::Method::Get;
            if (!data.empty())
                request.url += "?" + data;
        } else {
            request.method = URLLoadRequest::Method::Post;
            request.body = data;
            stringMember(player, self, "contentType", &request.contentType);
        }
        collectHeaders(player, self, &request);
    }
    switch (call.methodId) {
    case kLoad:
        request.kind = URLLoadRequest::kLoadsAnswer | URLLoadRequest::kIntoTarget;
        request.target = self;
        break;
    case kSend:
        if (call.argc < 2 || call.args[1].isUndefinedOrNull())
            request.kind = URLLoadRequest::kLoadsAnswer;
        else
            request.window = textOfValue(player, call.args[1]);
        break;
    default:
        request.kind = URLLoadRequest::kLoadsAnswer | URLLoadRequest::kIntoTarget;
        request.target = call.args[1].getObject();
        break;
    }
    if (ScriptObject* target = request.target) {
        constexpr uint32_t kHidden = kVarDontEnum | kVarDontDelete;
        ScriptAtom no;
        no.initBoolean(false);
        target->setVariableByName("loaded", no, kHidden);
        target->setVariableByName("_bytesLoaded", player->newNumberAtom(0), kHidden);
        target->setVariableByName("_bytesTotal", ScriptAtom(), kHidden);
    }
    call.result.initBoolean(player->queueURLRequest(request));
}

void decode(NativeCallInfo& call)
{
    ScriptObject* self = call.thisValue.getObject();
    if (call.argc < 1 || !self || !(self->kind == kKindLoadVars || (self->kind == kKindObject && self->canAttachNativeData())))
        return;
    CorePlayer* player = call.player;
    player->toStringIfObject(call.args[0]);
    decodeQueryString(player, self, textOfValue(player, call.args[0]).c_str());
}

} // namespace

std::string textOfValue(CorePlayer* player, const ScriptAtom& value)
{
    char* raw = player->toCString(value);
    std::string text = raw ? raw : "";
    grumel::systemFree(raw);
    return text;
}

bool isScriptFunctionURL(const std::string& url, LeadingSpaces spaces)
{
    static const char kPrefix[] = "asfunction:";
    size_t start = spaces == LeadingSpaces::Skip ? url.find_first_not_of(' ') : 0;
    if (start == std::string::npos || url.size() - start < sizeof kPrefix - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[start + i])) != kPrefix[i])
            return false;
    }
    return true;
}

void decodeQueryString(CorePlayer* player, ScriptObject* object, const char* text)
{
    bool codePage = player->calcContentVersion() >= 6 && player->useCodePage();
    auto decoded = [&](const std::string& escaped) {
        std::string bytes = unescapeText(escaped.c_str());
        if (!codePage)
            return bytes;
        char* converted = foundation::systemToUTF8(bytes.c_str(), 6, false);
        std::string utf8 = converted ? converted : "";
        grumel::systemFree(converted);
        return utf8;
    };
    std::string all = text;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('&', start);
        if (end == std::string::npos)
            end = all.size();
        std::string piece = all.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        size_t equals = piece.find('=');
        std::string name = decoded(piece.substr(0, equals));
        if (name.empty())
            continue;
        std::string value = equals == std::string::npos ? std::string() : decoded(piece.substr(equals + 1));
        ScriptAtom atom;
        atom.initString(player, value.c_str(), player->calcContentVersion());
        object->setVariableByName(name.c_str(), atom, 0);
    }
}

void loadVarsNatives(NativeCallInfo& call)
{
    if (call.methodId == kDecode)
        decode(call);
    else if (call.methodId >= kLoad && call.methodId <= kSendAndLoad)
        queueRequest(call);
}

// Method 0 with a string URL on an object: the answer reaches the object's onResolveSuccess or
// onResolveFailure; everything else does nothing.
void urlPermissionNatives(NativeCallInfo& call)
{
    ScriptObject* self = call.thisValue.getObject();
    if (call.methodId != 0 || call.argc < 1 || !self || !isText(call.args[0]))
        return;
    CorePlayer* player = call.player;
    if (!player->askURLPermission(*self, textOfValue(player, call.args[0])))
        player->raiseNotImplemented("URLPermission");
}

} // namespace legacy
