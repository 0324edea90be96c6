// The native half of NetConnection: the checks of a connect command, the connection without a
// server that local playback uses, its status events, and the plain fields of the class.
#include "player/library/net/NetConnectionObject.h"
#include "api/display/EventSystem.h"

#include "player/globals/CTGlobals.h"
#include "player/library/net/NetGroupObject.h"
#include "player/library/net/NetMonitorObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/PeerConnection.h"
#include "net/connections/RemotingEnvelope.h"
#include "net/connections/rtmp/MediaTag.h"
#include "player/library/net/RtmpConnection.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace player {

namespace {

// The schemes a server connection can be made with; anything else with a scheme is no
// connection URL at all.
bool isConnectionScheme(const std::string& scheme)
{
    // The comparison is exact, so it relies on schemeOf having lower-cased the text: "RTMP" would
    // match nothing here, while "rtmp" does.
    for (const char* known : { "http", "https", "rtmp", "rtmpt", "rtmps", "rtmfp", "rtmpe", "rtmpte" }) {
        if (scheme == known)
            return true;
    }
    return false;
}

// The lower-cased scheme of a URL text, empty for a relative reference.
std::string schemeOf(const std::string& text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(uint8_t(c)) && c != '+' && c != '-' && c != '.')
            return std::string();
        scheme += char(std::tolower(uint8_t(c)));
    }
    // Index 0 exists because a colon at position 0 has already returned. A scheme must begin with
    // a letter, so "1a:b" counts as relative.
    return std::isalpha(uint8_t(scheme[0])) ? scheme : std::string();
}

// The command's form: what connect does with it, decided in a frame of its own that holds
// the texts, so that nothing with a destructor lives where the errors are thrown.
enum class CommandKind { Asfunction, NotAConnectionURL, ServerURL, ServerlessPeer };

[[gnu::noinline]] CommandKind kindOfCommand(pondrak::String* command)
{
    std::string text = PlayerAvmCore::utf8(command);
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    std::string scheme = schemeOf(text);
    // This test has to precede the scheme list: "asfunction" is not in that list and would
    // otherwise get the argument error instead of the security error.
    if (scheme == "asfunction")
        return CommandKind::Asfunction;
    // An empty scheme passes this check, which is how a relative URL gets on to the server branch.
    if (!scheme.empty() && !isConnectionScheme(scheme))
        return CommandKind::NotAConnectionURL;
    if (isServerlessPeerURL(text))
        return CommandKind::ServerlessPeer;
    return CommandKind::ServerURL;
}

// The text an adapter query answers, as a script string; the query's own text lives and dies in
// this frame.
[[gnu::noinline]] pondrak::String* adapterText(PlayerAvmCore& core, peer::RtmfpConnectionAdapter& adapter,
    std::string (peer::RtmfpConnectionAdapter::*query)())
{
    std::string text = (adapter.*query)();
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

pondrak::ClassClosure* NetConnectionClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<NetConnectionClass, NetConnectionObject>(cvtable);
}

uint32_t NetConnectionClass::get_defaultObjectEncoding()
{
    return m_defaultObjectEncoding;
}

void NetConnectionClass::set_defaultObjectEncoding(uint32_t version)
{
    m_defaultObjectEncoding = version;
}

namespace {

pondrak::ArrayObject* newConnectionList(pondrak::AvmCore* core)
{
    return static_cast<pondrak::ArrayClass*>(static_cast<PlayerAvmCore*>(core)->toplevel()->builtinClass(pondrak::BuiltinClassId::Array))
        ->newArray(0);
}

// Copies the list into a plain vector, so that callers can loop over it while handlers add to or
// remove from the array itself. A list that was never created gives an empty vector.
std::vector<NetConnectionObject*> connectionsOf(pondrak::ArrayObject* list)
{
    std::vector<NetConnectionObject*> connections;
    for (uint32_t i = 0; list && i < list->get_length(); ++i)
        connections.push_back(static_cast<NetConnectionObject*>(api::display::objectOfAtom(list->getUintProperty(i))));
    return connections;
}

} // namespace

void NetConnectionClass::startServing(NetConnectionObject* connection)
{
    if (!m_serving)
        m_serving = newConnectionList(core());
    // Removing the connection before appending it keeps it in the list once, however often serving
    // starts; a repeated start moves it to the end.
    stopServing(connection);
    m_serving->append(connection->toAtom());
}

void NetConnectionClass::stopServing(NetConnectionObject* connection)
{
    removeFromArray(m_serving, connection->toAtom());
}

void NetConnectionClass::serviceConnections()
{
    // Peer-to-peer connections send what their publishing streams' microphones captured.
    for (NetConnectionObject* connection : connectionsOf(m_peerConnections)) {
        if (arrayHolds(m_peerConnections, connection->toAtom()))
            connection->servicePeerPublishing();
    }
    // This early return skips only the server part, so the peer-to-peer connections above are
    // serviced even when no server connection is listed.
    if (!m_serving || m_serving->get_length() == 0)
        return;
    // A handler may close any connection or open another: each is serviced only while it is
    // still listed, and one opened meanwhile waits for the next tick.
    for (NetConnectionObject* connection : connectionsOf(m_serving)) {
        // The membership test must come first: a connection that an earlier handler ended has left
        // the list and must not be serviced again in this tick. A false result means its server is
        // gone, and it then leaves the list here.
        if (arrayHolds(m_serving, connection->toAtom()) && !connection->serviceServer())
            stopServing(connection);
    }
}


void NetConnectionClass::addPeerConnection(NetConnectionObject* connection)
{
    if (!m_peerConnections)
        m_peerConnections = newConnectionList(core());
    // As in startServing, removal before the append prevents a duplicate, which would have the
    // connection serviced twice in a tick.
    removeFromArray(m_peerConnections, connection->toAtom());
    m_peerConnections->append(connection->toAtom());
}

void NetConnectionClass::removePeerConnection(NetConnectionObject* connection)
{
    removeFromArray(m_peerConnections, connection->toAtom());
}

bool NetConnectionClass::hasNetworkConnections() const
{
    // Both lists are created on first use, so each is tested for null before its length is read.
    return (m_serving && m_serving->get_length() > 0) || (m_peerConnections && m_peerConnections->get_length() > 0);
}

// A handler may close or open connections: each hears the change only while it is still listed.
void NetConnectionClass::networkChanged()
{
    // Both lists are copied before the first handler runs, so a connection opened by a handler
    // does not hear this change. The test in the loop accepts either list.
    std::vector<NetConnectionObject*> connections = connectionsOf(m_serving);
    std::vector<NetConnectionObject*> peers = connectionsOf(m_peerConnections);
    connections.insert(connections.end(), peers.begin(), peers.end());
    for (NetConnectionObject* connection : connections) {
        if (arrayHolds(m_serving, connection->toAtom()) || arrayHolds(m_peerConnections, connection->toAtom()))
            connection->networkChanged();
    }
}

void notifyNetConnectionsOfNetworkChange(PlayerAvmCore& core)
{
    auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection));
    // The check comes before runNative, so the player's entry bracket is not opened when no
    // connection would hear the change.
    if (cls && cls->hasNetworkConnections())
        core.runNative([&] { cls->networkChanged(); });
}

bool hasNetworkConnections(PlayerAvmCore& core)
{
    auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection));
    return cls && cls->hasNetworkConnections();
}

NetConnectionObject::NetConnectionObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
    PlayerAvmCore& core = playerCore();
    // The default is copied once, at construction: changing it later affects only connections made
    // afterwards. Without the class object the member keeps its initial 3.
    if (auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection)))
        m_objectEncoding = cls->get_defaultObjectEncoding();
}

PlayerAvmCore& NetConnectionObject::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

// Defined here rather than in the header because the unique_ptr members hold types that the header
// only declares; destroying them needs the complete types included above.
NetConnectionObject::~NetConnectionObject() = default;

void NetConnectionObject::connect(pondrak::String* command, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    // The flag is set while reportStatus dispatches, so a status handler that calls connect gets
    // this error. It is raised before anything is changed, which leaves the current connection as
    // it was.
    if (m_reporting)
        core.throwFormattedError(pondrak::BuiltinClassId::IOError, kConnectInStatusHandlerError, {});
    if (command) {
        // The command is classified before this method ends the old connection, so a refused
        // command leaves that one running. The first two cases need no break because their calls
        // throw.
        switch (kindOfCommand(command)) {
        case CommandKind::Asfunction:
            core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kAsfunctionRefusedError, { command });
        case CommandKind::NotAConnectionURL:
            runningToplevel(playerCore())->throwArgumentError(pondrak::kInvalidParameterError);
        case CommandKind::ServerURL:
            NetMonitorClass::noteConnection(core, this);
            connectToServer(command, args, argc);
            return;
        case CommandKind::ServerlessPeer:
            NetMonitorClass::noteConnection(core, this);
            connectPeerToPeer(command);
            return;
        }
    }
    // A second connect ends the first connection before the new one starts.
    endConnection();
    NetMonitorClass::noteConnection(core, this);
    // The uri of a connection made with a null command is the text "null", not a null reference.
    m_uri = core.internStringLatin1("null");
    // Set before the status goes out, so that a handler of the success status already reads
    // connected as true and passes checkConnected.
    m_connected = true;
    reportStatus("NetConnection.Connect.Success");
}

void NetConnectionObject::close()
{
    endConnection();
}

void NetConnectionObject::endConnection()
{
    // This comes first and runs for every kind of connection; it returns at once when there is no
    // peer link. It leaves m_connected alone, so the next line still sees whether a peer-to-peer
    // connection was connected.
    stopPeer();
    bool wasConnected = m_connected;
    // Cleared before the closing status is reported. A handler that calls close again then finds
    // neither a connected flag nor a gateway, and "Closed" is not reported a second time.
    m_connected = false;
    bool wasRemoting = m_remoting != nullptr;
    if (wasRemoting) {
        // What was called in this frame still goes; the answers reach their responders, whose
        // table each request keeps.
        sendRemotingBatch();
        // The envelope may go only after the batch has been sent. Resetting it also makes
        // isRemoting answer false from here on.
        m_remoting.reset();
        m_calls = nullptr;
        if (auto* cls = static_cast<NetConnectionClass*>(playerCore().events().apiClass(api::display::ApiClass::NetConnection)))
            cls->stopServing(this);
    }
    if (m_server) {
        // The shared objects leave while the server object still exists; the reset on the next
        // line destroys it.
        leaveSharedObjects();
        m_server.reset();
        m_calls = nullptr;
        m_streams = nullptr;
        // Waiting messages are matched to streams by id alone. If they were kept, one meant for
        // stream 1 of the old server could reach stream 1 of the next.
        m_unclaimed.clear();
        if (auto* cls = static_cast<NetConnectionClass*>(playerCore().events().apiClass(api::display::ApiClass::NetConnection)))
            cls->stopServing(this);
    }
    // A gateway's connection is never connected, yet its end is reported as any other's; then
    // its last envelope's own closing status follows, which carries no code.
    if (wasConnected || wasRemoting)
        reportStatus("NetConnection.Connect.Closed");
    if (wasRemoting)
        reportGatewayClosed();
}

void NetConnectionObject::reportStatus(const char* code, const char* level, const char* description)
{
    m_reporting = true;
    dispatchNetStatus(playerCore(), this, { code, level, description, std::string() });
    m_reporting = false;
}

// The connection reports its success from its own thread; the relay named by "RTMFPTURNProxy"
// carries its traffic when one is configured.
void NetConnectionObject::connectPeerToPeer(pondrak::String* command)
{
    PlayerAvmCore& core = playerCore();
    // The old connection must end before m_peer is overwritten, since stopPeer finds the link to
    // stop through that member. It also leaves m_connected false until peerStatus receives the
    // success code.
    endConnection();
    m_uri = command;
    m_peer = new PeerConnectionLink(core.corePlayer().asyncHandle(), *this, m_objectEncoding,
        core.corePlayer().globals().configuration().turnProxy);
    // A link that does not start is taken down again and never listed; this method reports no
    // status for it, and the uri stays set.
    if (!m_peer->start("rtmfp:")) {
        stopPeer();
        return;
    }
    if (auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection)))
        cls->addPeerConnection(this);
}

void NetConnectionObject::stopPeer()
{
    // The link is held in a local because m_peer is cleared before the link is stopped. From then
    // on peerStatus drops whatever status arrives, and forgetPeer no longer matches this link.
    PeerConnectionLink* link = m_peer;
    if (!link)
        return;
    // The streams end with the connection: their adapter records go with the link.
    for (NetStreamObject* stream : peerStreamObjects())
        stream->peerGone();
    for (uint32_t i = 0; m_groups && i < m_groups->get_length(); ++i) {
        if (auto* group = dynamic_cast<NetGroupObject*>(api::display::objectOfAtom(m_groups->getUintProperty(i))))
            group->connectionEnded();
    }
    // The lists are dropped only after their streams and groups have been told, because the loops
    // above find them through these lists.
    m_peerStreams = nullptr;
    m_unconnected = nullptr;
    m_groups = nullptr;
    m_peer = nullptr;
    // These members belong to a session with a server. endConnection clears them only for m_server
    // or a gateway, so an "rtmfp:" connection through a server needs it done here.
    if (m_peerServer) {
        m_peerServer = false;
        m_calls = nullptr;
        m_streams = nullptr;
        m_unclaimed.clear();
    }
    if (auto* cls = static_cast<NetConnectionClass*>(playerCore().events().apiClass(api::display::ApiClass::NetConnection)))
        cls->removePeerConnection(this);
    link->stop();
    if (!link->isCancelled())
        link->cancel();
}

void NetConnectionObject::forgetPeer(PeerConnectionLink* link)
{
    // The comparison keeps the farewell of an earlier link from ending a connection that has since
    // been given a new one. No status is reported on this path.
    if (m_peer == link) {
        m_peer = nullptr;
        m_connected = false;
    }
}

void NetConnectionObject::peerStatus(const char* code, const char* level)
{
    // A status that arrives after stopPeer has cleared the link is dropped, so a closed connection
    // cannot become connected again.
    if (!m_peer)
        return;
    // Only the success code changes the flag here, and it does so before the report, so the
    // handler sees the connection as connected.
    if (!std::strcmp(code, "NetConnection.Connect.Success"))
        m_connected = true;
    reportStatus(code, level);
}

pondrak::String* NetConnectionObject::peerText(const char* member, std::string (peer::RtmfpConnectionAdapter::*query)())
{
    // The order decides the error: an unconnected connection raises the ArgumentError whatever its
    // kind, and only a connected one without a peer link gets the error naming the member. Past
    // both checks m_peer can be used.
    checkConnected();
    if (!m_peer)
        runningToplevel(playerCore())->throwNotImplementedError(member);
    return adapterText(playerCore(), m_peer->adapter(), query);
}

void NetConnectionObject::checkConnected()
{
    if (!m_connected)
        playerCore().throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kNetConnectionNotConnectedError, {});
}

bool NetConnectionObject::get_connected()
{
    return m_connected;
}

uint32_t NetConnectionObject::get_objectEncoding()
{
    return m_objectEncoding;
}

uint32_t NetConnectionObject::get_maxPeerConnections()
{
    return m_maxPeerConnections;
}

void NetConnectionObject::set_maxPeerConnections(uint32_t count)
{
    m_maxPeerConnections = count;
}

double NetConnectionObject::get_httpIdleTimeout()
{
    return m_httpIdleTimeout;
}

void NetConnectionObject::_SetHTTPIdleTimeout(double timeout)
{
    m_httpIdleTimeout = timeout;
}

pondrak::String* NetConnectionObject::get_uri()
{
    return m_uri.get();
}

void NetConnectionObject::set_objectEncoding(uint32_t version)
{
    // The value is checked before the state, so setting 5 on a connected connection raises the
    // invalid value error, not the one for a read-only property.
    if (version != 0 && version != 3)
        runningToplevel(playerCore())->throwArgumentError(pondrak::kInvalidEnumValueError, "objectEncoding");
    // The encoding is fixed while connected because commandFraming reads it for each command: 3
    // frames commands as AMF3, 0 as AMF0. A gateway's connection never counts as connected, so its
    // encoding can still be changed.
    if (m_connected) {
        runningToplevel(playerCore())->throwReferenceErrorNamed(
            pondrak::kConstWriteError, playerCore().internStringLatin1("objectEncoding"), traits());
    }
    m_objectEncoding = version;
}

pondrak::Atom NetConnectionObject::get_client()
{
    // Until a client is stored the connection is its own client, so server calls look for their
    // handlers on it.
    return m_client ? m_client->toAtom() : toAtom();
}

void NetConnectionObject::set_client(pondrak::Atom object)
{
    m_client = clientToStore(playerCore(), this, object);
}

pondrak::String* NetConnectionObject::get_proxyType()
{
    return m_proxyType ? m_proxyType.get() : playerCore().internStringLatin1("none");
}

void NetConnectionObject::set_proxyType(pondrak::String* type)
{
    // Only null is refused; any other text is stored as given, without a check against the known
    // proxy types.
    if (!type)
        runningToplevel(playerCore())->throwNullArgumentError("proxyType");
    m_proxyType = type;
}

pondrak::ArrayObject* NetConnectionObject::get_unconnectedPeerStreams()
{
    checkConnected();
    auto* array
        = static_cast<pondrak::ArrayClass*>(runningToplevel(playerCore())->builtinClass(pondrak::BuiltinClassId::Array))->newArray(0);
    // The script gets a new array, so its changes do not reach m_unconnected. Empty slots are left
    // out: a list of A, null, B is answered as A, B, and a list never created as an empty array.
    for (uint32_t i = 0; m_unconnected && i < m_unconnected->get_length(); ++i) {
        pondrak::Atom stream = m_unconnected->getUintProperty(i);
        if (!pondrak::isNullOrUndefined(stream))
            array->append(stream);
    }
    return array;
}

// A connection without a server has no transport: "none", false and "rtmp", as for a plain
// socket.
pondrak::String* NetConnectionObject::get_connectedProxyType()
{
    checkConnected();
    // Only m_server is asked here, so a connection without that transport answers "none".
    const char* type = m_server ? netconn::connectedProxyType(m_server->io().transportKind()) : "none";
    return playerCore().internStringLatin1(type);
}

bool NetConnectionObject::get_usingTLS()
{
    checkConnected();
    // The null test guards the call to io, and makes the answer false for a connection without
    // that transport.
    return m_server && m_server->io().transportKind() == netconn::TransportKind::TlsSocket;
}

pondrak::String* NetConnectionObject::get_protocol()
{
    checkConnected();
    // The peer link is tested first, so an "rtmfp:" connection answers "rtmfp" whether or not it
    // goes through a server.
    const char* name = m_peer ? "rtmfp" : m_server ? netconn::protocolName(m_server->io().transportKind()) : "rtmp";
    return playerCore().internStringLatin1(name);
}

pondrak::String* NetConnectionObject::get_nearID()
{
    // The text is used only for the error that peerText raises; the member pointer selects the
    // query. The same holds for the three getters below.
    return peerText("NetConnection.nearID of a connection other than RTMFP", &peer::RtmfpConnectionAdapter::nearId);
}

pondrak::String* NetConnectionObject::get_farID()
{
    return peerText("NetConnection.farID of a connection other than RTMFP", &peer::RtmfpConnectionAdapter::farId);
}

pondrak::String* NetConnectionObject::get_nearNonce()
{
    // The adapter is asked at each read and nothing is cached here, so the answer follows the
    // current link.
    return peerText("NetConnection.nearNonce of a connection other than RTMFP", &peer::RtmfpConnectionAdapter::nearNonce);
}

pondrak::String* NetConnectionObject::get_farNonce()
{
    return peerText("NetConnection.farNonce of a connection other than RTMFP", &peer::RtmfpConnectionAdapter::farNonce);
}

} // namespace player
