// The server half of NetConnectionObject: connecting to an RTMP server with the connect
// command, calls with their responders, and each tick's delivery of what the server sent:
// the answer to the connect command, call results, statuses and calls of the client's methods.

#include "player/library/net/NetConnectionObject.h"

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "player/globals/CTGlobals.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/PeerConnection.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/RtmpConnection.h"
#include "player/library/net/SharedObjectNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/DataStream.h"

#include <memory>
#include <string>
#include <vector>

namespace player {

namespace {

// Command messages handled per tick; the rest wait, so that a flood cannot starve the frame.
constexpr int kCommandsPerTick = 16;
// What the connect command announces: the capabilities, audio and video codecs and video
// functions of a client that plays everything this system decodes.
constexpr double kClientCapabilities = 239;
constexpr double kAudioCodecs = 3575;
constexpr double kVideoCodecs = 252;
constexpr double kVideoFunction = 1;
// Messages kept for stream ids that no stream has yet; past this the oldest go.
constexpr size_t kMaxUnclaimedMessages = 256;
// User control messages name their event in two bytes and their stream in the next four.
constexpr uint32_t kControlEventBytes = 6;

// Where a server URL leads and, for a server this system reaches, its connection made ready;
// worked out in a frame of its own, which throws nothing.
[[gnu::noinline]] ServerRoute prepareServer(pondrak::String* command, pondrak::String* proxyType,
    std::unique_ptr<RtmpConnection>& server, ServerAddress& address, bool& refused, PlayerAvmCore& core)
{
    std::string proxy = proxyType ? PlayerAvmCore::utf8(proxyType) : std::string("none");
    ServerRoute route = routeOfServerURL(PlayerAvmCore::utf8(command), address);
    if (route != ServerRoute::Rtmp && route != ServerRoute::Rtmfp)
        return route;
    SecurityContext* caller = core.callerSecurityContext();
    refused = !caller || core.security().checkLoadURL(*caller, address.url, neturl::AccessKind::Data) != kAccessAllowed;
    if (route == ServerRoute::Rtmp)
        server = std::make_unique<RtmpConnection>(address, std::move(proxy));
    return route;
}

bool isObject(pondrak::Atom value)
{
    return api::display::objectOfAtom(value) != nullptr;
}

} // namespace

void NetConnectionObject::connectToServer(pondrak::String* command, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    std::unique_ptr<RtmpConnection> made;
    ServerAddress address;
    bool refused = false;
    switch (prepareServer(command, m_proxyType.get(), made, address, refused, core)) {
    case ServerRoute::Remoting:
        connectToGateway(command);
        return;
    case ServerRoute::Rtmfp:
        connectPeerToServer(command, address, refused, args, argc);
        return;
    case ServerRoute::Unresolvable:
    case ServerRoute::Rtmp:
        break;
    }
    endConnection();
    m_uri = command;
    if (!made || refused) {
        reportStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    m_server = std::move(made);
    beginServerConnection();
    writeConnectCommand(*m_server, m_server->address(), args, argc);
    m_server->start();
    if (auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection)))
        cls->startServing(this);
}

void NetConnectionObject::beginServerConnection()
{
    m_answered = false;
    m_commandFault = false;
    m_nextTransaction = 2;
    m_calls = playerCore().toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
}

// "connect", transaction 1, the connection's description, then the script's arguments.
void NetConnectionObject::writeConnectCommand(ServerCommandChannel& channel, const ServerAddress& address, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    pondrak::ScriptObject* description = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
    auto set = [&](const char* name, pondrak::Atom value) {
        toplevel->setPublicProperty(description->toAtom(), core.internStringLatin1(name), value);
    };
    auto text = [&](const std::string& value) {
        return core.newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
    };
    set("app", text(address.app));
    set("type", core.internStringLatin1("nonprivate")->toAtom());
    set("tcUrl", text(address.url));
    set("kxad", pondrak::falseAtom);
    set("capabilities", core.doubleToAtom(kClientCapabilities));
    set("audioCodecs", core.doubleToAtom(kAudioCodecs));
    set("videoCodecs", core.doubleToAtom(kVideoCodecs));
    set("videoFunction", core.doubleToAtom(kVideoFunction));
    set("objectEncoding", core.doubleToAtom(double(m_objectEncoding)));
    pondrak::serialization::Amf0Writer writer(channel.commandBytes(), toplevel);
    writer.writeAtom(core.internStringLatin1("connect")->toAtom());
    writer.writeAtom(core.doubleToAtom(1));
    writer.writeAtom(description->toAtom());
    for (uint32_t i = 0; i < argc; ++i)
        writer.writeAtom(args[i]);
}

void NetConnectionObject::call(pondrak::String* command, ResponderObject* responder, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    if (m_remoting) {
        callGateway(command, responder, args, argc);
        return;
    }
    ServerCommandChannel* channel = commandChannel();
    if (!channel)
        return;
    pondrak::Toplevel* toplevel = core.toplevel();
    uint32_t transaction = 0;
    if (responder) {
        transaction = m_nextTransaction++;
        m_calls->setUintProperty(transaction, responder->toAtom());
    }
    pondrak::serialization::Amf0Writer writer(channel->commandBytes(), toplevel);
    writer.writeAtom(command ? command->toAtom() : pondrak::nullObjectAtom);
    writer.writeAtom(core.doubleToAtom(double(transaction)));
    writer.writeAtom(pondrak::nullObjectAtom);
    for (uint32_t i = 0; i < argc; ++i)
        writer.writeAtom(args[i]);
    channel->sendCommand();
}

bool NetConnectionObject::serviceServer()
{
    if (m_remoting) {
        sendRemotingBatch();
        return m_remoting != nullptr;
    }
    if (!m_server)
        return false;
    RtmpConnection* server = m_server.get();
    std::string code;
    // The transport's own reports are its faults: a certificate refused, a proxy that wants
    // credentials.
    while (server->io().takeStatusCode(code)) {
        reportStatus(code.c_str(), "error");
        if (m_server.get() != server)
            return false;
    }
    // Publishing streams send what their microphones captured and hear their queues' statuses;
    // a handler may close streams, so the list is taken first.
    std::vector<NetStreamObject*> streams;
    for (uint32_t i = 0; m_streams && i < m_streams->get_length(); ++i)
        streams.push_back(static_cast<NetStreamObject*>(api::display::objectOfAtom(m_streams->getUintProperty(i))));
    for (NetStreamObject* stream : streams) {
        if (arrayHolds(m_streams, stream->toAtom()))
            stream->servicePublishing();
        if (m_server.get() != server)
            return m_server != nullptr;
    }
    // The transport's end is seen before the messages are taken: what arrived before it is
    // still delivered in this tick.
    bool ended = server->io().state() == netconn::NetConnectionIO::State::Closed;
    int commands = 0;
    m_commandFault = false;
    while (commands < kCommandsPerTick && !m_commandFault) {
        std::unique_ptr<netconn::MediaTag> message(server->io().takeIncoming());
        if (!message)
            break;
        if (routeServerMessage(std::move(message)))
            ++commands;
        if (m_server.get() != server)
            return m_server != nullptr;
    }
    if (ended && commands < kCommandsPerTick && !m_commandFault)
        loseServer();
    return m_server != nullptr;
}

bool NetConnectionObject::routeServerMessage(std::unique_ptr<netconn::MediaTag> message)
{
    uint8_t type = message->type();
    if (type == uint8_t(netconn::MessageType::Amf0SharedObject) || type == uint8_t(netconn::MessageType::Amf3SharedObject)) {
        pondrak::playerlib::dispatchSharedObjectMessage(&playerCore(), this, type, message->data(), message->dataSize());
        return false;
    }
    bool isCommand = type == uint8_t(netconn::MessageType::Amf0Command) || type == uint8_t(netconn::MessageType::Amf3Command);
    if (!isCommand || message->streamId() != 0) {
        routeToStream(std::move(message));
        return false;
    }
    const uint8_t* payload = message->data();
    uint32_t length = message->dataSize();
    bool amf3 = type == uint8_t(netconn::MessageType::Amf3Command);
    bool handled = false;
    playerCore().runNative([&] { handled = handleServerCommand(payload, length, amf3); });
    if (!handled)
        m_commandFault = true;
    return true;
}

void NetConnectionObject::networkChanged()
{
    if (!m_server && !m_peer)
        return;
    RtmpConnection* server = m_server.get();
    PeerConnectionLink* peer = m_peer;
    reportStatus("NetConnection.Connect.NetworkChange");
    // The handler may have closed the connection or made another.
    if (server && server == m_server.get())
        server->networkChanged();
    else if (peer && peer == m_peer && m_connected)
        peer->adapter().onNetworkChange();
}

bool NetConnectionObject::handleServerCommand(const uint8_t* payload, uint32_t length, bool amf3)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Atom values[kMaxCommandValues + 1];
    uint8_t type = uint8_t(amf3 ? netconn::MessageType::Amf3Command : netconn::MessageType::Amf0Command);
    int32_t count = readMessageValues(core.toplevel(), type, payload, length, values);
    if (count < 3 || pondrak::atomKind(values[0]) != pondrak::kStringType || pondrak::isNullOrUndefined(values[0]))
        return false;
    for (int32_t i = count; i < 4; ++i)
        values[i] = pondrak::undefinedAtom;
    pondrak::String* name = core.atomToString(values[0]);
    uint32_t transaction = commandTransaction(core, values[1]);
    bool isResult = commandNameIs(name, "_result");
    bool isError = commandNameIs(name, "_error");
    if (transaction == 1 && !m_answered) {
        if (!isResult && !isError)
            return false;
        answerConnect(isResult, values[2], values[3]);
        return true;
    }
    if (isResult || isError) {
        answerCall(isResult, transaction, values[3], this);
        return true;
    }
    if (commandNameIs(name, "onStatus")) {
        if (!isObject(values[3]))
            return false;
        m_reporting = true;
        dispatchNetStatusObject(core, this, values[3]);
        m_reporting = false;
        return true;
    }
    runServerCall(this, m_client ? m_client.get() : this, name, transaction, values + 2, count - 3, 0, CommandFraming::Amf0);
    return true;
}

void NetConnectionObject::answerConnect(bool accepted, pondrak::Atom properties, pondrak::Atom info)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    m_answered = true;
    // FIXME: the server's capabilities (properties) decide whether it keeps a connection
    // across a lost transport; no such server is supported yet.
    (void)properties;
    if (accepted) {
        // The answer must describe values the way this connection encodes them.
        pondrak::Atom encoding = isObject(info) ? toplevel->getPublicProperty(info, core.internStringLatin1("objectEncoding"))
                                                : pondrak::undefinedAtom;
        double announced = pondrak::isNullOrUndefined(encoding) ? 0 : core.atomToNumber(encoding);
        if (announced != double(m_objectEncoding)) {
            if (m_server)
                m_server->io().close();
            else
                stopPeer();
            reportStatus("NetConnection.Connect.Failed", "error", "objectEncoding error");
            return;
        }
        if (m_server)
            m_server->io().releaseCommands();
        else if (m_peer)
            m_peer->adapter().serverAccepted();
        m_connected = true;
    }
    if (!isObject(info))
        return;
    m_reporting = true;
    dispatchNetStatusObject(core, this, info);
    m_reporting = false;
}

void NetConnectionObject::answerCall(bool isResult, uint32_t transaction, pondrak::Atom value, pondrak::ScriptObject* statusTarget)
{
    if (transaction == 0 || !m_calls)
        return;
    pondrak::Atom kept = m_calls->getUintProperty(transaction);
    // A stream's creation: the answer is its id.
    if (auto* stream = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(kept))) {
        m_calls->delUintProperty(transaction);
        double id = isResult && pondrak::atomKind(value) != pondrak::kStringType ? playerCore().atomToNumber(value) : 0;
        if (id >= 1 && id <= double(0xFFFFFF)) {
            if (!m_streams)
                m_streams = static_cast<pondrak::ArrayClass*>(playerCore().toplevel()->builtinClass(pondrak::BuiltinClassId::Array))->newArray(0);
            m_streams->append(stream->toAtom());
        }
        uint32_t streamId = id >= 1 && id <= double(0xFFFFFF) ? uint32_t(id) : 0;
        stream->serverStreamCreated(streamId);
        // What arrived for the id before it was known goes to the stream now, oldest first.
        for (size_t i = 0; streamId && i < m_unclaimed.size();) {
            if (m_unclaimed[i]->streamId() != streamId) {
                ++i;
                continue;
            }
            std::unique_ptr<netconn::MediaTag> message = std::move(m_unclaimed[i]);
            m_unclaimed.erase(m_unclaimed.begin() + ptrdiff_t(i));
            stream->receiveServerMessage(std::move(message));
        }
        return;
    }
    ResponderObject* responder = ResponderObject::of(kept);
    if (!responder)
        return;
    m_calls->delUintProperty(transaction);
    ResponderObject::Call which = isResult ? ResponderObject::Call::Result : ResponderObject::Call::Status;
    if (responder->responds(which)) {
        responder->respond(which, value);
        return;
    }
    // A failed call whose responder takes no status reports it where the answer came.
    if (isResult || !isObject(value))
        return;
    if (statusTarget != this) {
        dispatchNetStatusObject(playerCore(), statusTarget, value);
        return;
    }
    m_reporting = true;
    dispatchNetStatusObject(playerCore(), this, value);
    m_reporting = false;
}

// A server's call runs a handler of the client by its name alone: neither a path from the root
// nor an operation of an object that is its own client.
void NetConnectionObject::runServerCall(pondrak::ScriptObject* receiver, pondrak::ScriptObject* client, pondrak::String* name,
    uint32_t transaction, pondrak::Atom* args, int32_t argc, uint32_t streamId, CommandFraming framing)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Atom result = pondrak::undefinedAtom;
    bool ran = false;
    if (isClientHandlerName(receiver, client, name))
        ran = callbackByName(core, receiver, client, name, argc, args, &result);
    // The handler may have closed the connection.
    ServerCommandChannel* channel = commandChannel();
    if (transaction == 0 || !channel)
        return;
    pondrak::Atom answer[kCallAnswerValues];
    callAnswerValues(core, ran, transaction, result, answer);
    beginCommand(channel->commandBytes().bytes, framing);
    pondrak::serialization::Amf0Writer writer(channel->commandBytes(), core.toplevel());
    for (pondrak::Atom value : answer)
        writer.writeAtom(value);
    channel->sendCommand(streamId, netconn::MessageType(commandType(framing)));
}

void NetConnectionObject::beginCommand(std::vector<uint8_t>& bytes, CommandFraming framing)
{
    if (framing == CommandFraming::Amf3)
        bytes.push_back(0);
}

uint8_t NetConnectionObject::commandType(CommandFraming framing)
{
    return uint8_t(framing == CommandFraming::Amf3 ? netconn::MessageType::Amf3Command : netconn::MessageType::Amf0Command);
}

void NetConnectionObject::createServerStream(NetStreamObject* stream)
{
    ServerCommandChannel* channel = commandChannel();
    if (!channel || !m_calls)
        return;
    // Over RTMFP the stream is the connection's while it asks for and holds an id, and its
    // messages go on the flows of a record of its own.
    if (stream->isServerStreamOverPeer()) {
        if (!m_peer)
            return;
        if (!stream->peerStream())
            stream->setServerPeerStream(m_peer->newStream());
        listPeerStream(stream);
    }
    PlayerAvmCore& core = playerCore();
    uint32_t transaction = m_nextTransaction++;
    m_calls->setUintProperty(transaction, stream->toAtom());
    pondrak::serialization::Amf0Writer writer(channel->commandBytes(), core.toplevel());
    writer.writeAtom(core.internStringLatin1("createStream")->toAtom());
    writer.writeAtom(core.doubleToAtom(double(transaction)));
    writer.writeAtom(pondrak::nullObjectAtom);
    channel->sendCommand();
}

// Over RTMFP a stream's messages go on its own flows, which name the stream by its record's id.
void NetConnectionObject::sendOverPeerStream(uint32_t streamId, uint8_t type, const std::vector<uint8_t>& bytes, uint32_t timestamp)
{
    NetStreamObject* stream = m_peer && m_peerServer ? streamOfId(streamId) : nullptr;
    peer::AdapterStream* record = stream ? stream->peerStream() : nullptr;
    if (!record)
        return;
    // The record takes the id once, before its first message: the protocol thread reads it only
    // for the flows that message opens, which the queue's lock orders after this.
    if (record->id != streamId)
        record->id = streamId;
    m_peer->sendStreamMessage(record, type, timestamp, bytes);
}

void NetConnectionObject::sendStreamCommand(uint32_t streamId, std::vector<uint8_t>& bytes, CommandFraming framing)
{
    if (!m_server) {
        sendOverPeerStream(streamId, commandType(framing), bytes, 0);
        bytes.clear();
        return;
    }
    m_server->commandBytes().bytes.swap(bytes);
    bytes.clear();
    m_server->sendCommand(streamId, netconn::MessageType(commandType(framing)));
}

void NetConnectionObject::sendStreamMessage(uint32_t streamId, uint8_t type, const std::vector<uint8_t>& bytes, uint32_t timestamp)
{
    if (m_server)
        m_server->sendMessage(type, streamId, bytes.data(), bytes.size(), timestamp);
    else
        sendOverPeerStream(streamId, type, bytes, timestamp);
}

void NetConnectionObject::setServerBufferLength(uint32_t streamId, uint32_t milliseconds)
{
    if (m_server)
        m_server->io().setBufferLength(streamId, milliseconds);
    else
        sendOverPeerStream(streamId, uint8_t(netconn::MessageType::UserControl),
            netconn::NetConnectionIO::bufferLengthEvent(streamId, milliseconds), 0);
}

void NetConnectionObject::dropServerStream(NetStreamObject* stream)
{
    for (uint32_t i = 0; m_streams && i < m_streams->get_length(); ++i) {
        if (m_streams->getUintProperty(i) == stream->toAtom()) {
            m_streams->removeAt(int32_t(i));
            break;
        }
    }
}

void NetConnectionObject::forgetServerStream(NetStreamObject* stream)
{
    dropServerStream(stream);
    ServerCommandChannel* channel = commandChannel();
    if (!channel)
        return;
    PlayerAvmCore& core = playerCore();
    // The stream's last command, framed as the stream's commands are, on the connection's stream.
    beginCommand(channel->commandBytes().bytes, commandFraming());
    pondrak::serialization::Amf0Writer writer(channel->commandBytes(), core.toplevel());
    writer.writeAtom(core.internStringLatin1("deleteStream")->toAtom());
    writer.writeAtom(core.doubleToAtom(0));
    writer.writeAtom(pondrak::nullObjectAtom);
    writer.writeAtom(core.doubleToAtom(double(stream->serverStreamId())));
    channel->sendCommand(0, netconn::MessageType(commandType(commandFraming())));
}

NetStreamObject* NetConnectionObject::streamOfId(uint32_t id)
{
    for (uint32_t i = 0; m_streams && i < m_streams->get_length(); ++i) {
        auto* stream = static_cast<NetStreamObject*>(api::display::objectOfAtom(m_streams->getUintProperty(i)));
        if (stream && stream->serverStreamId() == id)
            return stream;
    }
    return nullptr;
}

void NetConnectionObject::routeToStream(std::unique_ptr<netconn::MediaTag> message)
{
    if (message->type() == uint8_t(netconn::MessageType::UserControl)) {
        if (message->dataSize() < kControlEventBytes)
            return;
        if (NetStreamObject* stream = streamOfId(message->payloadU32(2)))
            stream->receiveControlEvent(*message);
        return;
    }
    if (NetStreamObject* stream = streamOfId(message->streamId())) {
        stream->receiveServerMessage(std::move(message));
        return;
    }
    // Audio for no stream is dropped; the rest waits for its stream, within a bound.
    if (message->type() == uint8_t(netconn::MessageType::Audio))
        return;
    if (m_unclaimed.size() >= kMaxUnclaimedMessages)
        m_unclaimed.erase(m_unclaimed.begin());
    m_unclaimed.push_back(std::move(message));
}

ServerCommandChannel* NetConnectionObject::commandChannel() const
{
    if (m_server)
        return m_server.get();
    return m_peerServer ? m_peer : nullptr;
}

// The connection's thread connects to the server; the connect command waits in the link's queue
// for the server flow, and the server's answer arrives as any command does.
void NetConnectionObject::connectPeerToServer(pondrak::String* command, const ServerAddress& address, bool refused,
    pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    endConnection();
    m_uri = command;
    if (refused) {
        reportStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    m_peer = new PeerConnectionLink(core.corePlayer().asyncHandle(), *this, m_objectEncoding,
        core.corePlayer().globals().configuration().turnProxy);
    m_peerServer = true;
    beginServerConnection();
    writeConnectCommand(*m_peer, address, args, argc);
    m_peer->sendCommand();
    if (!m_peer->start(address.url)) {
        stopPeer();
        reportStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    if (auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection)))
        cls->addPeerConnection(this);
}

void NetConnectionObject::peerServerMessage(std::unique_ptr<netconn::MediaTag> message)
{
    if (m_peer && m_peerServer)
        routeServerMessage(std::move(message));
}

// The server flow closed: the server ended the connection, or it was never reached.
void NetConnectionObject::peerServerLost()
{
    if (!m_peer || !m_peerServer)
        return;
    bool reached = m_connected || m_answered;
    stopPeer();
    m_connected = false;
    if (reached)
        reportStatus("NetConnection.Connect.Closed");
    else
        reportStatus("NetConnection.Connect.Failed", "error");
}

SharedObjectChannel* NetConnectionObject::sharedObjectChannel() const
{
    return m_sharedObjectChannel ? m_sharedObjectChannel : m_server.get();
}

void NetConnectionObject::leaveSharedObjects()
{
    pondrak::playerlib::sharedObjectsLoseConnection(&playerCore(), this);
}

void NetConnectionObject::loseServer()
{
    leaveSharedObjects();
    bool answered = m_answered;
    bool wasConnected = m_connected;
    m_connected = false;
    m_server.reset();
    m_calls = nullptr;
    m_streams = nullptr;
    m_unclaimed.clear();
    if (wasConnected || answered)
        reportStatus("NetConnection.Connect.Closed");
    else
        reportStatus("NetConnection.Connect.Failed", "error");
}

} // namespace player
