// Class 2100: the legacy NetConnection. connect starts a connection of the object (a null
// connection for null or undefined, a media server's over RTMP otherwise), close ends it, call
// sends a command whose answer reaches the responder, and the getters tell how the connection
// runs (runtime/NetConnection.h); a URL of no media-server scheme names an HTTP gateway, whose
// calls and headers go as remoting batches (runtime/RemotingBatch.h). "rtmfp:" alone connects to
// peers without a server (runtime/PeerLink.h), and the peer-to-peer getters read its adapter;
// "rtmfp://host/app" connects through that server, whose streams it makes as an RTMP one does.

#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/PeerLink.h"
#include "net/connections/rtmp/TransportPlan.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string>

namespace legacy {

namespace {

enum NetConnectionMethod : int64_t {
    kNetConnectionConnect = 0,
    kNetConnectionClose = 1,
    kNetConnectionCall = 2,
    kNetConnectionAddHeader = 3,
    kNetConnectionProxyType = 4,
    kNetConnectionUsingTLS = 5,
    kNetConnectionProtocol = 6,
    kNetConnectionNearID = 7,
    kNetConnectionFarID = 8,
    kNetConnectionNearNonce = 9,
    kNetConnectionFarNonce = 10,
    kNetConnectionInitialise = 200,
    kNetConnectionScriptConnect = 300,
};

// The object, or the first object on its prototype chain that is not a plain object, is a net
// connection.
bool isNetConnectionObject(ScriptObject* object)
{
    int steps = 0;
    for (ScriptObject* link = object; link && steps < 256; link = link->getPrototype(), ++steps) {
        if (link->kind == kKindConnection)
            return true;
        if (link->kind != kKindObject || link->nativeData())
            return false;
    }
    return false;
}

void setText(CorePlayer* player, ScriptObject* object, const char* name, const std::string& text)
{
    ScriptAtom value;
    value.initString(player, text.c_str(), player->calcContentVersion());
    object->setVariableByName(name, value, 0);
}

// A text result in the content version of the running code.
void setText(CorePlayer* player, NativeCallInfo& call, const std::string& text)
{
    call.result.initString(player, text.c_str(), player->calcContentVersion());
}

// The object's current connection goes: its "uri" is undefined, it hears the close, and the
// list deletes the connection at its next step.
void endConnection(CorePlayer* player, ScriptObject* self, NetConnection* connection)
{
    self->setVariableByName("uri", ScriptAtom(), 0);
    connection->close();
    player->netConnections().release(connection);
}

// A connection that fails before it has a transport: the object hears
// "NetConnection.Connect.Failed" from a connection made for the report alone.
void reportConnectFailed(CorePlayer* player, ScriptObject* self)
{
    NetConnection failed(*player, *self, false);
    failed.setConnected(false);
}

// A number member of the object as an integer (doubles truncated, beyond the 32-bit range
// saturated); the fallback when it is missing or no number.
int32_t integerMember(CorePlayer* player, ScriptObject* self, const char* name, int32_t fallback)
{
    ScriptAtom value;
    if (!player->getMemberByName(self, name, &value) || (value.getType() != kTypeInteger && value.getType() != kTypeDouble))
        return fallback;
    double number = player->toNumber(value);
    if (!(number == number))
        return fallback;
    return int32_t(std::clamp(std::trunc(number), double(INT32_MIN), double(INT32_MAX)));
}

// The object's proxy discovery: "gpadZone" (-1, none), "gpadPort" (67), "gpadOnly" (a Boolean,
// or a number other than 0; it makes the default wait 250 ms) and "gpadWait" (100 ms); the
// request names the URL given to connect.
netconn::ProxyDiscoverySettings proxyDiscoveryOf(CorePlayer* player, ScriptObject* self, const std::string& uri)
{
    netconn::ProxyDiscoverySettings settings;
    settings.zone = integerMember(player, self, "gpadZone", -1);
    settings.port = integerMember(player, self, "gpadPort", 67);
    ScriptAtom only;
    if (player->getMemberByName(self, "gpadOnly", &only)) {
        if (only.getType() == kTypeBoolean)
            settings.only = player->toBoolean(only);
        else if (only.getType() == kTypeInteger || only.getType() == kTypeDouble)
            settings.only = player->toNumber(only) != 0;
    }
    settings.waitMilliseconds = integerMember(player, self, "gpadWait", settings.only ? 250 : 100);
    settings.uri = uri;
    return settings;
}

void connect(NativeCallInfo& call, NetConnectionHost& host, ScriptObject* self)
{
    CorePlayer* player = call.player;
    if (!isNetConnectionObject(self) || call.argc < 1)
        return;
    if (NetConnection* old = player->netConnections().find(*self)) {
        if (old->isDispatching())
            return;
        endConnection(player, self, old);
    }
    call.result.initBoolean(false);
    std::string url = textOfValue(player, call.args[0]);
    self->deleteVariable(player->intern("gpadInfo").getStringRep());
    setText(player, self, "uri", url);
    if (url.empty())
        return;
    bool nullConnect = call.args[0].isUndefinedOrNull();
    if (nullConnect) {
        NetConnection* made = player->netConnections().add(std::make_unique<NetConnection>(*player, *self, true));
        call.result.initBoolean(true);
        made->setConnected(true);
        return;
    }
    if (peer::isServerlessPeerURL(url)) {
        // No server: no URL check and no connect command; the success comes from the
        // connection's thread.
        auto connection = std::make_unique<NetConnection>(*player, *self, false);
        connection->startPeerToPeer(url, host.peerRelayHost());
        player->netConnections().add(std::move(connection));
        call.result.initBoolean(true);
        return;
    }
    std::string completed;
    if (!resolveConnectURL(url, host.movieURL(), &completed)) {
        reportConnectFailed(player, self);
        return;
    }
    std::string scheme = completed.substr(0, completed.find(':') + 1);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!host.mayConnect(completed)) {
        reportConnectFailed(player, self);
        return;
    }
    if (scheme == "rtmfp:") {
        // Through a server: the answer to the connect command decides the connection.
        auto connection = std::make_unique<NetConnection>(*player, *self, false);
        if (!connection->startPeerToServer(url, completed, host.movieURL(), call.args + 1, call.argc - 1, host.peerRelayHost())) {
            connection->setConnected(false);
            return;
        }
        player->netConnections().add(std::move(connection));
        call.result.initBoolean(true);
        return;
    }
    if (scheme == "http:" || scheme == "https:") {
        // A gateway's connection is made at once; its calls are posted as they are made.
        auto connection = std::make_unique<NetConnection>(*player, *self, false);
        connection->startRemoting(completed);
        player->netConnections().add(std::move(connection));
        call.result.initBoolean(true);
        return;
    }
    std::string proxyType;
    ScriptAtom proxy;
    if (player->getMemberByName(self, "proxyType", &proxy) && proxy.getType() == kTypeString)
        proxyType = textOfValue(player, proxy);
    netconn::ProxyDiscoverySettings discovery = proxyDiscoveryOf(player, self, url);
    discovery.targets = host.proxyDiscoveryTargets();
    auto connection = std::make_unique<NetConnection>(*player, *self, false);
    if (!connection->start(url, completed, host.movieURL(), call.args + 1, call.argc - 1, netconn::proxyKindOf(proxyType),
            host.transportOpener(), discovery)) {
        connection->setConnected(false);
        return;
    }
    player->netConnections().add(std::move(connection));
    call.result.initBoolean(true);
}

void transportGetter(NativeCallInfo& call, NetConnection* connection)
{
    CorePlayer* player = call.player;
    if (connection && connection->isConnected() && connection->peerLink()) {
        // A peer-to-peer connection has neither a proxy nor TLS.
        if (call.methodId == kNetConnectionUsingTLS)
            call.result.initBoolean(false);
        else
            setText(player, call, call.methodId == kNetConnectionProtocol ? "rtmfp" : "none");
        return;
    }
    if (!connection || !connection->isConnected() || !connection->io()) {
        if (call.methodId != kNetConnectionProtocol)
            call.result.setNull();
        return;
    }
    netconn::TransportKind kind = connection->io()->transportKind();
    std::string text;
    switch (call.methodId) {
    case kNetConnectionProxyType:
        text = netconn::connectedProxyType(kind);
        break;
    case kNetConnectionUsingTLS:
        call.result.initBoolean(kind == netconn::TransportKind::TlsSocket || kind == netconn::TransportKind::ConnectProxyTls
            || kind == netconn::TransportKind::TunnelHttps);
        return;
    default:
        text = netconn::protocolName(kind);
        break;
    }
    setText(player, call, text);
}

// nearID and farID of an "rtmfp:" connection; the nonces of its server session, empty without
// one. Other connections have no such identity.
void peerGetter(NativeCallInfo& call, NetConnection* connection)
{
    CorePlayer* player = call.player;
    PeerLink* link = connection ? connection->peerLink() : nullptr;
    bool nonce = call.methodId == kNetConnectionNearNonce || call.methodId == kNetConnectionFarNonce;
    if (!link && !nonce) {
        player->raiseNotImplemented("NetConnection.nearID of a connection other than RTMFP");
        return;
    }
    std::string text;
    if (link) {
        peer::RtmfpConnectionAdapter& adapter = link->adapter();
        switch (call.methodId) {
        case kNetConnectionNearID:
            text = adapter.nearId();
            break;
        case kNetConnectionFarID:
            text = adapter.farId();
            break;
        case kNetConnectionNearNonce:
            text = adapter.nearNonce();
            break;
        default:
            text = adapter.farNonce();
            break;
        }
    }
    setText(player, call, text);
}

} // namespace

void netConnectionNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.argc >= 1
        && (call.methodId == kNetConnectionConnect || call.methodId == kNetConnectionCall
            || call.methodId == kNetConnectionScriptConnect)) {
        player->toStringIfObject(call.args[0]);
    }
    if (call.methodId == kNetConnectionInitialise) {
        ScriptObject* object = call.argc >= 1 ? call.args[0].getObject() : nullptr;
        if (object && object->canAttachNativeData() && !object->nativeData()) {
            object->kind = kKindConnection;
            setText(player, object, "contentType", "application/x-vdc");
            ScriptAtom no;
            no.initBoolean(false);
            object->setVariableByName("isConnected", no, 0);
        }
        return;
    }
    NetConnectionHost* host = player->netConnectionHost();
    if (!host) {
        player->raiseNotImplemented("NetConnection");
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    if (!self)
        return;
    NetConnection* connection = player->netConnections().find(*self);
    switch (call.methodId) {
    case kNetConnectionConnect:
        connect(call, *host, self);
        return;
    case kNetConnectionClose:
        if (connection && !connection->isDispatching())
            endConnection(player, self, connection);
        return;
    case kNetConnectionCall:
        if (connection)
            connection->call(call.args, call.argc);
        return;
    case kNetConnectionAddHeader:
        // Headers go with remoting gateways' calls alone; a server connection takes none.
        if (connection && connection->isRemoting())
            connection->addHeader(call.args, call.argc);
        return;
    case kNetConnectionProxyType:
    case kNetConnectionUsingTLS:
    case kNetConnectionProtocol:
        transportGetter(call, connection);
        return;
    case kNetConnectionNearID:
    case kNetConnectionFarID:
    case kNetConnectionNearNonce:
    case kNetConnectionFarNonce:
        peerGetter(call, connection);
        return;
    default:
        // 300 is the newer script interface's connect, which legacy content never calls.
        return;
    }
}

} // namespace legacy

namespace legacy {

// Class 2108: the groups of peer-to-peer connections. A group is made (203) only for a calling
// script NetGroup, and every other method acts on such a group; a call that finds none does
// nothing and leaves its result undefined. Legacy content calls without a script NetGroup, and
// this player's script NetGroup objects hold their groups in the peer adapter themselves, so
// every call reaching this class finds no group.
void peerGroupNatives(NativeCallInfo&)
{
}

} // namespace legacy
