// Class 400: the legacy XMLSocket. connect asks the player's sandbox and starts an attempt over the
// player's sockets (XMLSocketService), send writes one zero-terminated message, close lets the
// socket go.

#include "foundation/text/PlatformText.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/XMLSocket.h"
#include "net/connections/xml/XMLSocketMessages.h"

#include <string>
#include <vector>

namespace legacy {

namespace {

enum : int64_t { kConnect = 0, kSend = 1, kClose = 2 };

bool isSocketObject(ScriptObject& object)
{
    if (object.kind == kKindXMLSocket || object.kind == kKindXMLSocketPending)
        return true;
    return object.kind == kKindObject && object.canAttachNativeData();
}

void connect(NativeCallInfo& call, ScriptObject& self)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    if (call.argc != 2)
        return;
    player->toStringIfObject(call.args[0]);
    player->toNumberIfObject(call.args[1]);
    XMLSocketTransport* transport = player->xmlSocketTransport();
    if (!transport) {
        player->raiseNotImplemented("XMLSocket.connect");
        return;
    }
    player->xmlSockets().close(self);
    int32_t port = player->toInteger(call.args[1]);
    if (!netconn::isValidXMLSocketPort(port))
        return;
    std::string host;
    if (!call.args[0].isUndefinedOrNull())
        host = textOfValue(player, call.args[0]);
    if (!isSocketObject(self))
        return;
    if (host.empty())
        host = transport->movieHost();
    if (host.empty() || !transport->mayReach(host))
        return;
    call.result.initBoolean(player->xmlSockets().connect(*transport, self, host, port));
}

void send(NativeCallInfo& call, ScriptObject& self)
{
    CorePlayer* player = call.player;
    for (int32_t i = 0; i < call.argc; ++i)
        player->toStringIfObject(call.args[i]);
    XMLSocketConnection* connection = XMLSocketService::connectionOf(self);
    if (!connection || !connection->connected())
        return;
    bool toCodePage = player->calcContentVersion() >= 6 && player->useCodePage();
    std::vector<std::string> texts;
    for (int32_t i = 0; i < call.argc; ++i) {
        std::string text = textOfValue(player, call.args[i]);
        if (toCodePage && !text.empty()) {
            char* converted = foundation::utf8ToPlatform(text.c_str(), false);
            text = converted ? converted : "";
            grumel::systemFree(converted);
            // A text the code page cannot carry ends the message there.
            if (text.empty())
                break;
        }
        texts.push_back(std::move(text));
    }
    connection->write(netconn::frameXMLSocketMessage(texts));
}

} // namespace

void xmlSocketNatives(NativeCallInfo& call)
{
    ScriptObject* self = call.thisValue.getObject();
    if (!self)
        return;
    switch (call.methodId) {
    case kConnect:
        connect(call, *self);
        break;
    case kSend:
        send(call, *self);
        break;
    case kClose:
        // Only a socket closes: an attempt still waiting for the server's permission goes on.
        if (self->kind == kKindXMLSocket)
            call.player->xmlSockets().close(*self);
        break;
    default:
        break;
    }
}

} // namespace legacy
