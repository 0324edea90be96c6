/*
 * Runs a legacy connection object over one of three carriers: a socket transport in m_io, a peer
 * link in m_peer, or remoting batches in m_batches. A start method sets the carrier up; then
 * NetConnectionList::pumpAll pumps each connection once a step, which lets its streams step, takes
 * what has arrived and turns it into script calls. Commands pass through receiveServerMessage to
 * handleCommand, which matches answers to m_responders by transaction id, while other messages go
 * to the stream they name. Handlers can close connections or release streams in the middle of a
 * step, so the loops test m_ended after running script, and released streams and connections are
 * merely marked until a point where no loop is walking them.
 */
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/RemotingBatch.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/NetStream.h"
#include "legacy/runtime/PeerLink.h"
#include "legacy/runtime/RemoteSharedObject.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "net/connections/rtmp/TransportPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <strings.h>

namespace legacy {

namespace {

// Letter case is ignored, so "RTMP:" matches "rtmp:". A text shorter than the prefix does not
// match.
bool connectURLStartsWith(const std::string& text, const char* prefix)
{
    size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Removes leading white space alone; trailing white space stays. A text of nothing but white space
// becomes empty, which resolveConnectURL refuses once it has put "http:" in front.
std::string connectURLTrimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The scheme, host and port of an absolute URL: "scheme://host[:port]/...".
struct ConnectURLParts {
    // The scheme keeps its colon at the end and the port its colon at the front. The path begins
    // with its slash. Port and path are empty when the URL has none.
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

// Splits an absolute URL, or returns false when no "//" follows the first colon. An authority of
// "h:1935" gives the host "h" and the port ":1935".
bool splitConnectURL(const std::string& url, ConnectURLParts* parts)
{
    size_t colon = url.find(':');
    // When the colon is the last character, colon + 1 equals the text's size. The compare accepts
    // that position and finds no match, so such a URL is refused without an exception.
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0)
        return false;
    parts->scheme = url.substr(0, colon + 1);
    size_t authorityStart = colon + 3;
    size_t slash = url.find('/', authorityStart);
    std::string authority = url.substr(authorityStart, slash == std::string::npos ? std::string::npos : slash - authorityStart);
    size_t portColon = authority.rfind(':');
    parts->host = portColon == std::string::npos ? authority : authority.substr(0, portColon);
    parts->port = portColon == std::string::npos ? std::string() : authority.substr(portColon);
    parts->path = slash == std::string::npos ? std::string() : url.substr(slash);
    return true;
}

// The comparison is exact, so the scheme must come in lower case and with its colon.
bool isRtmpFamilyScheme(const std::string& scheme)
{
    return scheme == "rtmp:" || scheme == "rtmpt:" || scheme == "rtmps:" || scheme == "rtmfp:";
}

ScriptAtom connectionNumber(CorePlayer& player, double value)
{
    ScriptAtom atom;
    atom.initNumber(&player, value);
    return atom;
}

ScriptAtom connectionText(CorePlayer& player, const std::string& text)
{
    ScriptAtom atom;
    atom.initString(&player, text.c_str(), player.calcContentVersion());
    return atom;
}

} // namespace

// Both entries are strings made for the player's current content version. dispatchStatusTo reads
// "level" back to decide where an unheard status goes.
ScriptObject* newStatusInfo(CorePlayer& player, const char* code, const char* level)
{
    ScriptObject* info = player.newScriptObject(0);
    player.applyGlobalClassByName(info, "Object", true);
    for (const auto& [name, text] : { std::pair { "code", code }, std::pair { "level", level } }) {
        ScriptAtom value;
        value.initString(&player, text, player.calcContentVersion());
        info->setVariableByName(name, value, 0);
    }
    return info;
}

// The result tells whether the target holds a function under that name, not what the function
// returned. The lookup comes before the arguments are pushed, so a missing method leaves the
// operand stack as it was and *result untouched.
bool callLegacyMethod(CorePlayer& player, ScriptObject& target, const char* name, const ScriptAtom* args, int32_t count,
    ScriptAtom* result)
{
    ScriptAtom method;
    if (!player.getMemberByName(&target, name, &method) || method.getType() != kTypeObject || !method.getObject()
        || !method.getObject()->isFunction()) {
        return false;
    }
    // The first argument ends on top.
    for (int32_t i = count - 1; i >= 0; --i)
        player.operandStack().push(args[i]);
    // count tells the call how many of the values just pushed are its arguments; it has to match
    // the loop above.
    ScriptAtom value = player.callMethodForResult(&target, player.intern(name), count);
    if (result)
        result->initCopy(value);
    return true;
}

// Calls the target's "onStatus" with the info object. Statuses that are not objects are ignored,
// and a status whose level is not exactly "error" is dropped when the target has no handler.
void dispatchStatusTo(CorePlayer& player, ScriptObject& target, const ScriptAtom& info)
{
    ScriptObject* infoObject = info.getType() == kTypeObject ? info.getObject() : nullptr;
    if (!infoObject)
        return;
    ScriptAtom level;
    // The level is read before the handler runs, because the handler receives this same object and
    // may change it.
    bool isError = player.getMemberByName(infoObject, "level", &level) && textOfValue(&player, level) == "error";
    bool heard = callLegacyMethod(player, target, "onStatus", &info, 1, nullptr);
    if (heard || !isError)
        return;
    // An error nobody heard goes to System.onStatus.
    if (ScriptObject* listener = systemObject(player))
        callLegacyMethod(player, *listener, "onStatus", &info, 1, nullptr);
}

// Falls back to the global object when there is no "System" object. The result is null when there
// is no global object either, so callers test it.
ScriptObject* systemObject(CorePlayer& player)
{
    ScriptObject* global = player.globalObject();
    ScriptAtom system;
    if (global && player.getMemberByName(global, "System", &system) && system.getObject())
        return system.getObject();
    return global;
}

// Decodes AMF0 values one after another and appends them to the vector. An empty payload succeeds
// with no values. A value that runs past the end fails the whole message, although the values
// before it are already in the vector.
bool readMessageValues(CorePlayer& player, const uint8_t* payload, uint32_t length, size_t limit, std::vector<ScriptAtom>& values)
{
    Amf0Writer reader(payload, int32_t(length), &player, false);
    // Reaching the limit is not an error: the values behind it stay unread and the message still
    // counts as good.
    while (!reader.atEnd() && values.size() < limit) {
        ScriptAtom value;
        reader.readAtom(&value, false);
        if (reader.overrun())
            return false;
        values.push_back(value);
    }
    reader.clearReferences();
    return true;
}

bool resolveConnectURL(const std::string& given, const std::string& base, std::string* completed)
{
    std::string url = connectURLTrimmed(given);
    // The colon is part of each entry, so no entry is the beginning of another and at most one can
    // match: "https:" does not begin with "http:".
    static const char* const kSchemes[] = { "http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:" };
    std::string scheme;
    for (const char* candidate : kSchemes) {
        if (connectURLStartsWith(url, candidate))
            scheme = candidate;
    }
    // Text without a known scheme, a relative path included, is treated as HTTP. "gateway" becomes
    // "http:gateway", and the rest "gateway" is then resolved against the base.
    if (scheme.empty()) {
        url = "http:" + url;
        scheme = "http:";
    }
    std::string rest = url.substr(scheme.size());
    if (rest.empty())
        return false;
    // The URL names its own host, so the base is not consulted.
    if (rest.rfind("//", 0) == 0) {
        *completed = url;
        return true;
    }
    std::string port;
    // A colon directly behind the scheme gives a port without a host: in "rtmp::1935/app" the port
    // becomes ":1935" and the rest "/app". The count starts at 1 to take in the colon itself.
    if (rest[0] == ':') {
        size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        port = rest.substr(0, digits);
        rest = rest.substr(digits);
    }
    ConnectURLParts baseParts;
    bool baseIsFile = connectURLStartsWith(base, "file:");
    bool absoluteBase = splitConnectURL(base, &baseParts);
    // A path from the root keeps the given scheme and port and borrows the host alone from the
    // base. The base's own port is not carried over.
    if (!rest.empty() && rest[0] == '/') {
        std::string host = baseIsFile ? std::string("localhost") : baseParts.host;
        if (!baseIsFile && !absoluteBase)
            return false;
        *completed = scheme + "//" + host + port + rest;
        return true;
    }
    std::string lowered = scheme;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // What remains is a path relative to the movie's directory. That has a meaning for HTTP with
    // an absolute base that is not a file; an RTMP application cannot be found that way.
    if (isRtmpFamilyScheme(lowered) || baseIsFile || !absoluteBase)
        return false;
    *completed = base.substr(0, base.rfind('/')) + port + "/" + rest;
    return true;
}

// The connection refers to its script object through a handle, not a plain pointer. object() can
// therefore return null, and the methods that need the object test for that.
NetConnection::NetConnection(CorePlayer& player, ScriptObject& object, bool nullConnection)
    : m_player(player)
    , m_handle(object.getHandle())
    , m_nullConnection(nullConnection)
{
}

NetConnection::~NetConnection()
{
    // The streams were made with a reference to this connection, and those over a link use records
    // obtained from m_peer, so they are destroyed before either goes.
    m_streams.clear();
    // The link's thread ends before the records its callbacks name go.
    m_peer.reset();
    if (m_io)
        m_io->close();
    // Shared objects bound to the connection leave it; what they sent and nobody acknowledged
    // goes again after their next connect.
    if (RemoteSharedObjectList* objects = m_player.existingRemoteSharedObjects())
        objects->connectionClosed(*this);
}

ScriptObject* NetConnection::object() const
{
    return m_handle ? m_handle->resolve(ScriptObjectHandle::Check::Skip) : nullptr;
}

// The connect command: its name, transaction 1, the command object, then the further arguments
// of connect. Its "gpad" says whether a discovered proxy carries the connection.
netconn::MediaTag* NetConnection::connectCommand(const std::string& url, const std::string& app, const std::string& movieURL,
    const ScriptAtom* extra, int32_t extraCount, uint32_t transaction, bool throughProxy)
{
    ScriptObject* command = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(command, "Object", true);
    command->setVariableByName("app", connectionText(m_player, app), 0);
    // The entry is left out for a movie loaded from a file, so the movie's local path is not sent
    // to the server.
    if (!connectURLStartsWith(movieURL, "file:"))
        command->setVariableByName("zktUrl", connectionText(m_player, movieURL), 0);
    command->setVariableByName("tcUrl", connectionText(m_player, url), 0);
    ScriptAtom flag;
    flag.initBoolean(throughProxy);
    command->setVariableByName("gpad", flag, 0);
    command->setVariableByName("capabilities", connectionNumber(m_player, 232), 0);
    command->setVariableByName("audioCodecs", connectionNumber(m_player, 2551), 0);
    command->setVariableByName("videoCodecs", connectionNumber(m_player, 124), 0);
    command->setVariableByName("videoFunction", connectionNumber(m_player, 1), 0);
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(connectionText(m_player, "connect"), false);
    writer.writeAtom(connectionNumber(m_player, transaction), false);
    ScriptAtom commandAtom;
    commandAtom.initObject(command);
    writer.writeAtom(commandAtom, false);
    for (int32_t i = 0; i < extraCount; ++i)
        writer.writeAtom(extra[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    auto* message = new netconn::MediaTag(uint32_t(bytes.position()));
    message->append(bytes.data(), uint32_t(bytes.position()));
    message->setType(netconn::MessageType::Amf0Command);
    // Stream 0 stands for the connection itself. receiveServerMessage uses the same id to tell the
    // connection's commands from those of a stream.
    message->setStreamId(0);
    return message;
}

// Opens a connection over the socket transport. url is the text reported to the server as "tcUrl",
// while completed is the address that is actually split and dialled. False means that the address
// or its port is unusable and that no transport was created.
bool NetConnection::start(const std::string& url, const std::string& completed, const std::string& movieURL,
    const ScriptAtom* extra, int32_t extraCount, netconn::ProxyKind proxy, netconn::TransportOpener opener,
    const netconn::ProxyDiscoverySettings& discovery)
{
    ConnectURLParts parts;
    if (!splitConnectURL(completed, &parts))
        return false;
    m_uri = completed;
    std::string scheme = parts.scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Any scheme other than the two tested here is handled as plain RTMP.
    netconn::SchemeKind kind = scheme == "rtmpt:" ? netconn::SchemeKind::Rtmpt
        : scheme == "rtmps:"                      ? netconn::SchemeKind::Rtmps
                                                  : netconn::SchemeKind::Rtmp;
    // The value -1 tells the transport plan that the URL names no port. A lone ":" counts as none
    // too, ":1935" gives 1935, and ":0" or ":70000" refuses the connect.
    int32_t port = -1;
    if (parts.port.size() > 1) {
        long number = std::strtol(parts.port.c_str() + 1, nullptr, 10);
        if (number < 1 || number > 65535)
            return false;
        port = int32_t(number);
    }

    // The application name is the path without its first slash, so "/app/room" gives "app/room".
    std::string app = parts.path.rfind('/', 0) == 0 ? parts.path.substr(1) : parts.path;
    // The id is drawn once and used in both forms of the connect command, so the answer carries
    // the same id whichever form was sent.
    uint32_t transaction = m_nextTransactionId++;
    // The lambda captures locals and the caller's arguments by reference, so it may be called only
    // before this method returns.
    auto connectMessage = [&](bool throughProxy) {
        return connectCommand(url, app, movieURL, extra, extraCount, transaction, throughProxy);
    };
    netconn::MediaTag* message = connectMessage(false);

    m_io = std::make_unique<netconn::NetConnectionIO>(opener ? std::move(opener) : netconn::TransportOpener(
        [](const netconn::TransportAttempt& attempt) { return netconn::openSocketTransport(attempt); }));
    // With discovery on, a second connect command whose "gpad" is true is made ready for the case
    // that a proxy is found. It is handed over before start sets the attempts going.
    if (discovery.zone != -1)
        m_io->setProxyDiscovery(discovery, connectMessage(true));
    m_io->start(netconn::transportPlan(parts.host, port, kind, proxy), message);
    return true;
}

// Starts a link without a server. No connect command is queued and m_peerServer is not set here.
// The outcome arrives later as an adapter record, which pumpPeer passes to peerRecord.
void NetConnection::startPeerToPeer(const std::string& uri, const std::string& relayHost)
{
    m_uri = uri;
    m_peer = std::make_unique<PeerLink>(relayHost);
    m_peer->startThread("rtmfp:");
}

bool NetConnection::startPeerToServer(const std::string& url, const std::string& completed, const std::string& movieURL,
    const ScriptAtom* extra, int32_t extraCount, const std::string& relayHost)
{
    ConnectURLParts parts;
    if (!splitConnectURL(completed, &parts))
        return false;
    m_uri = completed;
    // The mark makes sendMessage, call and createStream use the link as the way to a server.
    m_peerServer = true;
    std::string app = parts.path.rfind('/', 0) == 0 ? parts.path.substr(1) : parts.path;
    // The link receives a copy of the bytes in a vector, so the message itself can be freed when
    // this method ends.
    std::unique_ptr<netconn::MediaTag> message(connectCommand(url, app, movieURL, extra, extraCount, m_nextTransactionId++, false));
    m_peer = std::make_unique<PeerLink>(relayHost);
    // The connect command waits in the link's queue for the server flow.
    m_peer->sendConnectionMessage(message->type(), 0, 0, std::vector<uint8_t>(message->data(), message->data() + message->dataSize()));
    return m_peer->startThread(completed);
}

// Makes the stream that plays what another peer publishes. The result is null without a link or
// once the connection has ended, as in the other methods that add streams for script objects over
// a link.
NetStream* NetConnection::addPeerStream(ScriptObject& object, const std::string& peerId)
{
    if (!m_peer || m_ended)
        return nullptr;
    NetStream* stream = addStream(object);
    peer::AdapterStream* record = m_peer->newStream();
    std::string target = peerId;
    // Lower-casing the id makes the letter case used by the script irrelevant.
    std::transform(target.begin(), target.end(), target.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // addGroupStream draws from the same counter, so played streams and group streams of one
    // connection get different ids.
    record->id = ++m_peerStreamNumber;
    // The protocol thread reads the target once the stream's first message goes out, which the
    // queue's lock orders after this.
    record->target.setText(target);
    stream->setPeerStream(record, record->id, NetStream::PeerRole::Player);
    return stream;
}

// Makes a stream of the server that is reached over the link. Its id stays 0 here;
// sendStreamMessage writes the number the server assigned into the record before the first message
// goes out. The role None keeps the stream out of peerStreams and makes peerGone pass it over.
NetStream* NetConnection::addServerStreamOverPeer(ScriptObject& object)
{
    if (!m_peer || !m_peerServer || m_ended)
        return nullptr;
    NetStream* stream = addStream(object);
    stream->setPeerStream(m_peer->newStream(), 0, NetStream::PeerRole::None);
    return stream;
}

NetStream* NetConnection::addPublisherStream(ScriptObject& object)
{
    if (!m_peer || m_ended)
        return nullptr;
    NetStream* stream = addStream(object);
    peer::AdapterStream* record = m_peer->newStream();
    // A publisher's own id is 1: what it publishes goes on its subscribers' flows.
    record->id = 1;
    stream->setPeerStream(record, record->id, NetStream::PeerRole::DirectPublisher);
    return stream;
}

NetStream* NetConnection::addGroupStream(ScriptObject& object, const std::string& specifier)
{
    if (!m_peer || m_ended)
        return nullptr;
    NetStream* stream = addStream(object);
    peer::AdapterStream* record = m_peer->newStream();
    record->id = ++m_peerStreamNumber;
    stream->setPeerStream(record, record->id, NetStream::PeerRole::Group);
    stream->setGroupHandle(m_peer->adapter().connectGroup(specifier, stream, record));
    return stream;
}

// Makes a stream for a remote peer that subscribes here. No script asked for it, so its NetStream
// object is created on the spot. The link must exist, which holds for the call from admitPeers.
NetStream* NetConnection::addSubscriberStream()
{
    ScriptObject* object = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(object, "NetStream", false);
    object->kind = kKindNetStream;
    NetStream* stream = addStream(*object);
    // No script refers to the new object yet, so the stream itself has to hold it.
    stream->holdObject(*object);
    if (NetStreamMediaHost* host = m_player.netStreamMediaHost())
        stream->setMedia(host->createMedia(*stream));
    // The id 0 is provisional: admitPeers sets the real one after the peer's stream is attached.
    stream->setPeerStream(m_peer->newStream(), 0, NetStream::PeerRole::Subscriber);
    return stream;
}

// Returns the streams that have a peer role and are not released. The pointers are good for the
// current step, since a later one may delete a stream that was released meanwhile.
std::vector<NetStream*> NetConnection::peerStreams() const
{
    std::vector<NetStream*> streams;
    for (const std::unique_ptr<NetStream>& stream : m_streams) {
        if (stream && stream->peerRole() != NetStream::PeerRole::None
            && std::find(m_releasedStreams.begin(), m_releasedStreams.end(), stream.get()) == m_releasedStreams.end())
            streams.push_back(stream.get());
    }
    return streams;
}

// The message is dropped without notice when there is no link, the connection has ended or the
// stream has no record on the link.
void NetConnection::sendPeerMessage(NetStream& stream, uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp)
{
    if (m_peer && !m_ended && stream.peerStream())
        m_peer->sendStreamMessage(stream.peerStream(), type, timestamp, payload);
}

// The status goes to the connection's object, not to the stream's. Its "stream" entry tells the
// handler which stream is meant, and is missing when the stream's object no longer exists.
void NetConnection::dispatchStreamStatus(const char* code, NetStream& stream)
{
    ScriptObject* info = newStatusInfo(m_player, code, "status");
    if (ScriptObject* streamObject = stream.object()) {
        ScriptAtom value;
        value.initObject(streamObject);
        info->setVariableByName("stream", value, 0);
    }
    ScriptAtom infoAtom;
    infoAtom.initObject(info);
    dispatchStatusObject(infoAtom);
}

void NetConnection::closePeerStream(NetStream& stream)
{
    // The record is fetched before peerGone runs, so the link can close it whatever peerGone does
    // to the stream's own pointer.
    peer::AdapterStream* record = stream.peerStream();
    stream.peerGone();
    if (m_peer && record)
        m_peer->closeStream(record);
}

// Deliveries name a stream by serial number because it may close between the queueing of a
// delivery and its handling here. The result is null for a stream that was closed or released.
NetStream* NetConnection::streamOfPeerRecord(uint64_t streamSerial) const
{
    // Only a stream still open on the link: a closed one's record may be another's by now.
    const peer::AdapterStream* record = m_peer ? m_peer->openStream(streamSerial) : nullptr;
    for (const std::unique_ptr<NetStream>& stream : m_streams) {
        if (stream && record && stream->peerStream() == record
            && std::find(m_releasedStreams.begin(), m_releasedStreams.end(), stream.get()) == m_releasedStreams.end())
            return stream.get();
    }
    return nullptr;
}

// Works through what the link has queued, in order and on the player's thread. False tells
// NetConnectionList that the connection is finished.
bool NetConnection::pumpPeer()
{
    for (PeerDelivery& delivery : m_peer->takeDeliveries()) {
        // An earlier delivery may have run a handler that closed the connection; the remaining
        // ones are then dropped.
        if (m_ended)
            return false;
        switch (delivery.kind) {
        case PeerDelivery::Kind::Record:
            peerRecord(*delivery.record);
            break;
        case PeerDelivery::Kind::PeerInfoDue:
            m_peer->adapter().setPeerInfo();
            break;
        case PeerDelivery::Kind::PeersPending:
            admitPeers();
            break;
        case PeerDelivery::Kind::PeerGone:
            peerGone(delivery.streamSerial);
            break;
        case PeerDelivery::Kind::ServerLost:
            // The streams lose their link before serverEnded runs the script's handler, so the
            // handler meets streams that are already cut off.
            endPeer();
            serverEnded();
            return false;
        case PeerDelivery::Kind::Message: {
            // Without a stream, a message is kept only if its serial is 0 and there is a server:
            // it is then the server's own. A serial whose stream has closed means the message came
            // too late, and it is dropped.
            NetStream* stream = streamOfPeerRecord(delivery.streamSerial);
            netconn::MediaTag& message = *delivery.message;
            if (!stream && (delivery.streamSerial || !m_peerServer))
                break;
            // A peer whose connection writes AMF3 marks its commands and data with one 0 byte
            // before the AMF0 values; legacy objects read the values.
            uint8_t type = message.type();
            if ((type == uint8_t(netconn::MessageType::Amf3Command) || type == uint8_t(netconn::MessageType::Amf3Data))
                && message.dataSize() > 0 && message.data()[0] == 0) {
                // The content moves down over the marker byte, so 10 bytes become 9. Copying
                // forward in the same buffer works because the destination begins before the
                // source. The type changes too, because handleCommand is reached by AMF0 commands
                // alone.
                std::copy(message.data() + 1, message.data() + message.dataSize(), message.data());
                message.setDataSize(message.dataSize() - 1);
                message.setType(type == uint8_t(netconn::MessageType::Amf3Command) ? netconn::MessageType::Amf0Command
                                                                                     : netconn::MessageType::Amf0Data);
            }
            if (!stream) {
                // The server's own messages: commands to the connection, the rest to streams.
                int commands = 0;
                // The count and the result go unused: over a link, neither the command limit nor a
                // malformed command ends the step.
                receiveServerMessage(std::move(delivery.message), &commands);
            } else if (message.type() == uint8_t(netconn::MessageType::UserControl)) {
                stream->receiveControl(message);
            } else {
                stream->receive(std::move(delivery.message));
            }
            break;
        }
        }
    }
    return !m_ended;
}

// Turns the adapter's events into connection state and statuses for the script. Success and
// failure change the state; other codes are passed on with the level they came with.
void NetConnection::peerRecord(const peer::AdapterEventRecord& record)
{
    if (record.kind == peer::PeerEventsReadyKind) {
        m_peer->adapter().setPeerInfo();
        return;
    }
    // Records of groups and of streams over groups have no legacy object to go to.
    if (record.kind != peer::StatusEventKind || record.target)
        return;
    if (strcasecmp(record.code.c_str(), "NetConnection.Connect.Success") == 0) {
        // The state is stored before the status goes out, so a handler that reads "isConnected"
        // already finds true.
        storeConnected(true);
        // The adapter is up: the data of its server session (none without a server) is read
        // with the size it reports, never with a size below 1.
        peer::RtmfpConnectionAdapter& adapter = m_peer->adapter();
        peer::fetchConnectionData([&adapter](uint8_t* buffer, uint32_t size) { return adapter.copyNearNonce(buffer, size); });
        dispatchStatus(record.code.c_str(), record.level.c_str());
        return;
    }
    if (strcasecmp(record.code.c_str(), "NetConnection.Connect.Failed") != 0) {
        dispatchStatus(record.code.c_str(), record.level.c_str());
        return;
    }
    // The connection failed: its streams end with it, and a connected one reports its close.
    bool wasConnected = m_connected;
    // The end is complete before the script hears of it. storeConnected overwrites m_connected,
    // which is why the old value was saved above to choose between "Closed" and "Failed".
    endPeer();
    storeConnected(false);
    if (wasConnected)
        dispatchStatus("NetConnection.Connect.Closed", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

// Cuts the streams off and stops the link's thread, but keeps the link object, which the
// destructor removes. It needs a link to exist.
void NetConnection::endPeer()
{
    for (const std::unique_ptr<NetStream>& stream : m_streams) {
        // A slot can be empty: handOverStream leaves one behind until the next step.
        if (stream)
            stream->peerGone();
    }
    m_ended = true;
    m_peer->stopThread();
}

// Answers each peer that is waiting to subscribe, by giving it a stream or by attaching it to
// none. The limit is 8 unless the object's "maxPeerConnections" holds a number.
void NetConnection::admitPeers()
{
    peer::RtmfpConnectionAdapter& adapter = m_peer->adapter();
    int32_t limit = 8;
    ScriptAtom value;
    ScriptObject* self = object();
    if (self && m_player.getMemberByName(self, "maxPeerConnections", &value)
        && (value.getType() == kTypeInteger || value.getType() == kTypeDouble)) {
        double number = m_player.toNumber(value);
        // The comparison of the number with itself fails for NaN alone, which keeps 8. The value
        // is clamped before the cast because converting a double outside the int32_t range is
        // undefined. A value of 3.9 gives 3, and 0 or less admits nobody.
        limit = number == number ? int32_t(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0)) : limit;
    }
    for (peer::PendingPeerStream record : adapter.pendingPeerStreams()) {
        // The status sent at the end of each round runs script, which may close the connection.
        if (m_ended)
            return;
        // The count is asked for again in each round, so the peers admitted by earlier rounds
        // weigh against the limit.
        if (record.closed || adapter.peerStreamCount() >= limit) {
            adapter.attachPeerStream(nullptr, &record);
            continue;
        }
        NetStream* stream = addSubscriberStream();
        adapter.attachPeerStream(stream->peerStream(), &record);
        // The peer named the stream's id as it opened it.
        stream->setPeerStream(stream->peerStream(), stream->peerStream()->id, NetStream::PeerRole::Subscriber);
        dispatchStreamStatus("NetStream.Connect.Success", *stream);
    }
}

void NetConnection::peerGone(uint64_t streamSerial)
{
    NetStream* stream = streamOfPeerRecord(streamSerial);
    // A server's stream ends by its server's statuses, not by its flows.
    if (!stream || stream->peerRole() == NetStream::PeerRole::None)
        return;
    // A subscriber leaves its publisher, and the connection lets go of it after the status.
    stream->leavePublisher();
    closePeerStream(*stream);
    dispatchStreamStatus("NetStream.Connect.Closed", *stream);
    // Subscriber streams were created by the connection itself, so it releases them too. Other
    // streams were made for an object of the script and stay listed.
    if (stream->peerRole() == NetStream::PeerRole::Subscriber)
        releaseStream(stream);
}

void NetConnection::sendCommand(const std::vector<uint8_t>& bytes)
{
    sendMessage(uint8_t(netconn::MessageType::Amf0Command), bytes);
}

// Sends a message that belongs to the connection, not to a stream. It does nothing once the
// connection has ended, and a link to a server is preferred to the socket transport.
void NetConnection::sendMessage(uint8_t type, const std::vector<uint8_t>& payload)
{
    if (m_ended)
        return;
    if (m_peer && m_peerServer) {
        m_peer->sendConnectionMessage(type, 0, 0, payload);
        return;
    }
    if (!m_io)
        return;
    auto* message = new netconn::MediaTag(uint32_t(payload.size()));
    message->append(payload.data(), uint32_t(payload.size()));
    message->setType(type);
    message->setStreamId(0);
    m_io->send(message);
}

// Nothing is sent here. The batch at the front of m_batches collects calls until the next pump,
// and the batches behind it were sent and wait for their answers. A list with entries is also what
// marks the connection as a remoting one for call and pump.
void NetConnection::startRemoting(const std::string& completed)
{
    m_uri = completed;
    // Legacy objects encode in AMF0: envelopes of version 0.
    m_batches.insert(m_batches.begin(), std::make_shared<RemotingBatch>(m_player, *this, completed, 0));
}

// The entry stays in the list after the lookup; forgetResponder removes it.
ScriptObject* NetConnection::responderObject(uint32_t id) const
{
    for (const Responder& responder : m_responders) {
        if (responder.id == id)
            return responder.object.getObject();
    }
    return nullptr;
}

// The id comes from the counter that connect and createStream use as well, so one number names one
// request. The entry keeps the object until an answer arrives, forgetResponder removes it or the
// connection closes.
uint32_t NetConnection::addResponder(ScriptObject* responder)
{
    uint32_t id = m_nextTransactionId++;
    ScriptAtom held;
    held.initObject(responder);
    m_responders.push_front(Responder { id, HeldScriptAtom(held) });
    return id;
}

void NetConnection::forgetResponder(uint32_t id)
{
    m_responders.remove_if([id](const Responder& responder) { return responder.id == id; });
}

// Takes the header's name, its must-understand flag and its value. It has an effect only on a
// remoting connection whose current batch is open, and only when the name is a string.
void NetConnection::addHeader(const ScriptAtom* args, int32_t argc)
{
    if (m_batches.empty() || m_batches.front()->isClosed() || argc < 1 || args[0].getType() != kTypeString)
        return;
    std::string name = textOfValue(&m_player, args[0]);
    std::vector<uint8_t> value;
    bool mustUnderstand = false;
    // There are three cases: a missing third argument is encoded as null, a given value is encoded
    // as it is, and an explicit undefined leaves the bytes empty and the flag false.
    if (argc < 3 || args[2].getType() != kTypeUndefined) {
        ScriptAtom written;
        if (argc >= 3)
            written = args[2];
        else
            written.setNull();
        Amf0Writer writer(&m_player, true);
        writer.writeAtom(written, false);
        writer.clearReferences();
        const netconn::BigEndianBuffer& bytes = writer.buffer();
        value.assign(bytes.data(), bytes.data() + bytes.position());
        // Only a real boolean true sets the flag; the number 1 or the text "true" does not.
        mustUnderstand = argc >= 2 && args[1].getType() == kTypeBoolean && m_player.toBoolean(args[1]);
    }
    m_batches.front()->setHeader(name, mustUnderstand, value);
}

// Sends the front batch and puts a fresh one with the same headers before it. When send returns
// false, the current batch stays in front and goes on collecting.
void NetConnection::sendRemoting()
{
    // This copy of the pointer keeps the batch usable while the insertion below shifts the
    // vector's entries.
    std::shared_ptr<RemotingBatch> current = m_batches.front();
    if (!current->isClosed() && current->send()) {
        auto next = std::make_shared<RemotingBatch>(m_player, *this, current->url(), 0);
        // Headers go with every later call.
        for (const netconn::RemotingHeader& header : current->envelope().headers())
            next->setHeader(header.name, header.mustUnderstand, header.value);
        m_batches.insert(m_batches.begin(), std::move(next));
    }
    pruneAnsweredBatches();
}

// Drops sent batches that await no more answers. The list must not be empty, because the search
// begins one past its first entry; both callers make sure of that.
void NetConnection::pruneAnsweredBatches()
{
    // The current batch stays.
    m_batches.erase(std::remove_if(m_batches.begin() + 1, m_batches.end(),
                        [](const std::shared_ptr<RemotingBatch>& batch) { return batch->pendingRequests() == 0; }),
        m_batches.end());
}

// The arguments are the method's name, the responder and then the values for the method. The
// second place is reserved for the responder even when it holds no object, so a value put there is
// not sent.
void NetConnection::call(const ScriptAtom* args, int32_t argc)
{
    if (argc < 1 || m_nullConnection)
        return;
    if (!m_batches.empty()) {
        if (m_batches.front()->isClosed())
            return;
        // The response target carries the responder's id: "/5" for the id 5, and "/" alone when
        // nobody waits for the answer.
        std::string response = "/";
        ScriptObject* responder = argc >= 2 && args[1].getType() == kTypeObject ? args[1].getObject() : nullptr;
        if (responder)
            response += std::to_string(addResponder(responder));
        // The arguments after the responder travel as one strict array.
        ScriptObject* array = m_player.newScriptArray(uint32_t(std::max(argc - 2, 0)));
        // The first two arguments are not part of the array: with four arguments, args[2] and
        // args[3] fill elements 0 and 1.
        for (int32_t i = 2; i < argc; ++i)
            array->setElement(i - 2, args[i]);
        ScriptAtom arguments;
        arguments.initObject(array);
        Amf0Writer writer(&m_player, true);
        writer.writeAtom(arguments, false);
        writer.clearReferences();
        const netconn::BigEndianBuffer& bytes = writer.buffer();
        m_batches.front()->addCall(textOfValue(&m_player, args[0]), response,
            std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()));
        return;
    }
    // This test comes before addResponder, so a call that cannot be sent leaves no entry waiting
    // for an answer.
    if (!m_io && !(m_peer && m_peerServer))
        return;
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(args[0], false);
    // The id 0 asks for no answer; runServerCall reads it the same way in the other direction.
    uint32_t id = 0;
    ScriptObject* responder = argc >= 2 && args[1].getType() == kTypeObject ? args[1].getObject() : nullptr;
    if (responder)
        id = addResponder(responder);
    writer.writeAtom(connectionNumber(m_player, id), false);
    // The null fills the place of the command object between the id and the arguments.
    // handleCommand likewise looks for the first argument in the fourth value.
    ScriptAtom null;
    null.setNull();
    writer.writeAtom(null, false);
    for (int32_t i = 2; i < argc; ++i)
        writer.writeAtom(args[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    sendCommand(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()));
}

// Keeps the member and the object's "isConnected" in step. Changing m_connected elsewhere would
// let the two drift apart.
void NetConnection::storeConnected(bool connected)
{
    m_connected = connected;
    if (ScriptObject* self = object()) {
        ScriptAtom value;
        value.initBoolean(connected);
        self->setVariableByName("isConnected", value, 0);
    }
}

void NetConnection::setConnected(bool connected)
{
    storeConnected(connected);
    if (connected)
        dispatchStatus("NetConnection.Connect.Success", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

// Ends the connection at the script's request. Carrier, streams and responders are dealt with
// first, and the "Closed" status goes out last, so its handler meets a finished connection.
void NetConnection::close()
{
    // A gateway's batches send what is queued and tell the object they closed; those already
    // answered are gone.
    if (!m_batches.empty())
        pruneAnsweredBatches();
    // A copy is walked because closing a batch reports to the object, and its handler may change
    // m_batches.
    std::vector<std::shared_ptr<RemotingBatch>> batches = m_batches;
    for (const std::shared_ptr<RemotingBatch>& batch : batches)
        batch->close();
    // This is worked out before the lines below clear the state it depends on. A socket connection
    // counts as open while its connect is still unanswered, but no longer once the connect was
    // refused.
    bool wasOpen = m_connected || (m_io && !m_answered) || m_nullConnection || m_peer;
    if (RemoteSharedObjectList* objects = m_player.existingRemoteSharedObjects())
        objects->connectionClosed(*this);
    m_ended = true;
    if (m_io)
        m_io->close();
    if (m_peer) {
        for (const std::unique_ptr<NetStream>& stream : m_streams) {
            if (stream)
                stream->peerGone();
        }
        m_peer->stopThread();
    }
    // Requests still waiting are forgotten without a call to their responders.
    m_responders.clear();
    storeConnected(false);
    if (wasOpen)
        dispatchStatus("NetConnection.Connect.Closed", "status");
}

void NetConnection::dispatchStatus(const char* code, const char* level)
{
    ScriptAtom info;
    info.initObject(newStatusInfo(m_player, code, level));
    dispatchStatusObject(info);
}

// A status raised while a handler is already running is dropped, not queued, so an onStatus that
// causes another status does not call itself again. A status without an object to receive it is
// dropped too.
void NetConnection::dispatchStatusObject(const ScriptAtom& info)
{
    ScriptObject* self = object();
    ScriptObject* infoObject = info.getType() == kTypeObject ? info.getObject() : nullptr;
    if (!self || !infoObject || m_dispatching)
        return;
    m_dispatching = true;
    dispatchStatusTo(m_player, *self, info);
    m_dispatching = false;
}

// Performs one step on the player's thread. When it returns false, NetConnectionList releases the
// connection, so false has to mean that nothing more will come from it.
bool NetConnection::pump()
{
    if (m_ended)
        return false;
    // A remoting connection has neither streams nor a transport to serve, so sending its batch is
    // the whole step.
    if (!m_batches.empty()) {
        sendRemoting();
        return true;
    }
    // Deletion belongs at this point, before the pointers for this step are collected. Those
    // pointers then stay usable even when a handler releases a stream.
    deleteReleasedStreams();
    // The streams step first: what their media player reports belongs to this step.
    std::vector<NetStream*> streams;
    // The loop below uses a list of its own because a stream's step may run script that adds
    // streams, and growing m_streams would invalidate an iteration over it.
    for (const std::unique_ptr<NetStream>& stream : m_streams)
        streams.push_back(stream.get());
    for (NetStream* stream : streams) {
        if (stream && std::find(m_releasedStreams.begin(), m_releasedStreams.end(), stream) == m_releasedStreams.end())
            stream->step();
        if (m_ended)
            return false;
    }
    if (m_peer)
        return pumpPeer();
    if (m_nullConnection || !m_io)
        return !m_ended;
    std::string code;
    while (m_io->takeStatusCode(code)) {
        dispatchStatus(code.c_str(), "error");
        if (m_ended)
            return false;
    }
    // The transport's end is seen before the messages are taken: what arrived before it is still
    // delivered in this step.
    bool transportEnded = m_io->state() == netconn::NetConnectionIO::State::Closed;
    int commands = 0;
    // Only commands for the connection count towards the limit; stream messages and shared object
    // messages do not. What is left over waits in the transport for the next step.
    while (commands < kCommandsPerStep && !m_ended) {
        std::unique_ptr<netconn::MediaTag> message(m_io->takeIncoming());
        if (!message)
            break;
        // A malformed command ends this step's commands; later ones wait for the next.
        if (!receiveServerMessage(std::move(message), &commands))
            return !m_ended;
    }
    if (m_ended)
        return false;
    // A count below the limit shows that the loop ended because the queue was empty. At the limit
    // messages may remain, so the end is not reported until a later step has taken them.
    if (transportEnded && commands < kCommandsPerStep) {
        serverEnded();
        return false;
    }
    return true;
}

// Sorts one message from the server: shared object data, a message for a stream, or a command for
// the connection. The result is false only when a command was malformed.
bool NetConnection::receiveServerMessage(std::unique_ptr<netconn::MediaTag> message, int* commands)
{
    if (message->type() == uint8_t(netconn::MessageType::Amf0SharedObject) && message->dataSize() > 0) {
        if (object())
            m_player.remoteSharedObjects().dispatch(*this, message->data(), message->dataSize());
        return true;
    }
    if (message->type() != uint8_t(netconn::MessageType::Amf0Command) || message->streamId() != 0) {
        routeToStream(std::move(message));
        return true;
    }
    // The command is counted even when the script object is gone and nothing handles it, so the
    // limit on a step still holds.
    ++*commands;
    if (!object())
        return true;
    return handleCommand(message->data(), message->dataSize());
}

void NetConnection::serverEnded()
{
    bool wasConnected = m_connected;
    m_ended = true;
    storeConnected(false);
    // A server that answered the connect, even with a refusal, closed the connection; one that
    // never answered failed it.
    if (wasConnected || m_answered)
        dispatchStatus("NetConnection.Connect.Closed", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

// A command is a name, a transaction id, a command object that is skipped here, and then the
// arguments. The result is false when it cannot be read or does not fit this layout.
bool NetConnection::handleCommand(const uint8_t* payload, uint32_t length)
{
    std::vector<ScriptAtom> values;
    if (!readMessageValues(m_player, payload, length, size_t(kMaxCommandValues), values))
        return false;
    if (values.size() < 3 || values[0].getType() != kTypeString)
        return false;
    // Three values are enough for a command, but the code below reads values[3]. The list is
    // extended so that this entry exists and holds a default atom when nothing was sent.
    values.resize(std::max<size_t>(values.size(), 4));
    std::string name = textOfValue(&m_player, values[0]);
    int type = values[1].getType();
    double number = type == kTypeInteger || type == kTypeDouble ? m_player.toNumber(values[1]) : 0;
    // Anything that is not a number from 0 to 4294967295 becomes 0, which stands for no
    // transaction; NaN fails both comparisons and ends there as well. A fraction is cut off, so
    // 7.9 gives 7.
    uint32_t id = number >= 0 && number <= 4294967295.0 ? uint32_t(number) : 0;
    bool isResult = strcasecmp(name.c_str(), "_result") == 0;
    bool isError = strcasecmp(name.c_str(), "_error") == 0;
    // Until the connect is answered, the id 1 belongs to it, and any command with this id other
    // than a result or an error is malformed. Afterwards the id has no special meaning.
    if (id == 1 && !m_answered) {
        if (!isResult && !isError)
            return false;
        answerConnect(isResult, values[3]);
        return true;
    }
    if (isResult || isError) {
        answerCall(isResult, id, values[3]);
        return true;
    }
    if (strcasecmp(name.c_str(), "onStatus") == 0) {
        if (values[3].getType() != kTypeObject)
            return false;
        dispatchStatusObject(values[3]);
        return true;
    }
    // The first three values are left out: a command of five values passes two arguments to the
    // method.
    runServerCall(name, id, values.data() + 3, int32_t(values.size()) - 3);
    return true;
}

void NetConnection::answerConnect(bool accepted, const ScriptAtom& info)
{
    // Set for a refusal as well, because serverEnded uses it to tell a closed connection from one
    // that never got an answer.
    m_answered = true;
    if (accepted) {
        // "gpadInfo" is stored before the status goes out, so the handler can already read it.
        // Only an accepted connect stores it, releases the transport's commands or informs the
        // peer adapter.
        storeDiscoveredProxy();
        if (m_io)
            m_io->releaseCommands();
        else if (m_peer)
            m_peer->adapter().serverAccepted();
    }
    storeConnected(accepted);
    // The script receives the server's own info object. An answer without one changes the state
    // but raises no status.
    if (info.getType() == kTypeObject)
        dispatchStatusObject(info);
}

// The proxy a discovery found carries the connection: the object's "gpadInfo" names it ("ip",
// "port") with every further entry of its answer as text.
void NetConnection::storeDiscoveredProxy()
{
    ScriptObject* self = object();
    std::optional<netconn::KxadProxyRecord> proxy = m_io ? m_io->discoveredProxy() : std::nullopt;
    if (!self || !proxy)
        return;
    ScriptObject* record = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(record, "Object", true);
    record->setVariableByName("ip", connectionText(m_player, proxy->host), 0);
    record->setVariableByName("port", connectionNumber(m_player, proxy->port), 0);
    for (const auto& [name, value] : proxy->extraPairs)
        record->setVariableByName(name.c_str(), connectionText(m_player, value), 0);
    ScriptAtom recordAtom;
    recordAtom.initObject(record);
    self->setVariableByName("gpadInfo", recordAtom, 0);
}

// Gives an answer to whoever asked. An id without an entry is ignored, which covers a second
// answer to the same call and a responder that was forgotten.
void NetConnection::answerCall(bool isResult, uint32_t id, const ScriptAtom& value)
{
    auto found = std::find_if(m_responders.begin(), m_responders.end(), [id](const Responder& entry) { return entry.id == id; });
    if (found == m_responders.end())
        return;
    if (NetStream* stream = found->stream) {
        m_responders.erase(found);
        // For a createStream request the answer is the new stream's number. An error, a value that
        // is not a number or one out of range reports 0 to the stream.
        double number = isResult && (value.getType() == kTypeInteger || value.getType() == kTypeDouble) ? m_player.toNumber(value) : 0;
        stream->streamCreated(number >= 1 && number <= 4294967295.0 ? uint32_t(number) : 0);
        return;
    }
    ScriptAtom responder;
    // The object is copied out before the entry is erased, since the entry holds it and the
    // handler below may change the list.
    responder.initCopy(found->object);
    m_responders.erase(found);
    ScriptObject* target = responder.getObject();
    // An entry whose stream was released before the answer came has no object either, and ends
    // here.
    if (!target)
        return;
    bool ran = callLegacyMethod(m_player, *target, isResult ? "onResult" : "onStatus", &value, 1, nullptr);
    // An error the responder has no method for goes to the connection's own onStatus; a result
    // nobody takes is dropped.
    if (!ran && !isResult)
        dispatchStatusObject(value);
}

void NetConnection::runServerCall(const std::string& name, uint32_t id, ScriptAtom* args, int32_t count)
{
    ScriptObject* self = object();
    ScriptAtom result;
    // A server calls the methods of the connection object alone: a path or a name the object
    // does not hold as a function fails.
    bool ran = self && name.find('/') == std::string::npos && callLegacyMethod(m_player, *self, name.c_str(), args, count, &result);
    // The id 0 means that the server expects no answer. The method that just ran may also have
    // closed the connection, and then none can be sent.
    if (id == 0 || m_ended)
        return;
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(connectionText(m_player, ran ? "_result" : "_error"), false);
    writer.writeAtom(connectionNumber(m_player, id), false);
    ScriptAtom null;
    null.setNull();
    writer.writeAtom(null, false);
    if (ran) {
        writer.writeAtom(result, false);
    } else {
        ScriptAtom failure;
        failure.initObject(newStatusInfo(m_player, "NetConnection.Call.Failed", "error"));
        writer.writeAtom(failure, false);
    }
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    sendCommand(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()));
}

// The list holds pointers, so the address returned stays the same when the list grows.
NetStream* NetConnection::addStream(ScriptObject& object)
{
    m_streams.push_back(std::make_unique<NetStream>(m_player, *this, object));
    return m_streams.back().get();
}

// The search runs from the newest stream backwards, so an object that was given a second stream
// finds the later one.
NetStream* NetConnection::findStream(const ScriptObject& object) const
{
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it) {
        if (*it && (*it)->object() == &object && std::find(m_releasedStreams.begin(), m_releasedStreams.end(), it->get()) == m_releasedStreams.end())
            return it->get();
    }
    return nullptr;
}

// Marks the stream without deleting it, because a step may be using it at this moment;
// deleteReleasedStreams does the rest at the next pump. Releasing it again has no effect.
void NetConnection::releaseStream(NetStream* stream)
{
    if (!stream || std::find(m_releasedStreams.begin(), m_releasedStreams.end(), stream) != m_releasedStreams.end())
        return;
    m_releasedStreams.push_back(stream);
    for (const std::unique_ptr<NetStream>& other : m_streams) {
        if (other)
            other->forgetPublisher(*stream);
    }
    // The entry stays but loses its pointer, so a late answer to createStream is ignored instead
    // of reaching a deleted stream.
    for (Responder& responder : m_responders) {
        if (responder.stream == stream)
            responder.stream = nullptr;
    }
}

// Moves a stream to another connection. Marking it as released here makes a running step of this
// connection skip it, and a mark left on the other side by an earlier move is erased so that the
// stream is not skipped or deleted there.
void NetConnection::handOverStream(NetStream* stream, NetConnection& to)
{
    auto slot = std::find_if(m_streams.begin(), m_streams.end(), [stream](const std::unique_ptr<NetStream>& entry) { return entry.get() == stream; });
    if (slot == m_streams.end() || std::find(m_releasedStreams.begin(), m_releasedStreams.end(), stream) != m_releasedStreams.end())
        return;
    releaseStream(stream);
    // The slot stays, empty, until the next step: a step of this connection may be walking the
    // list.
    std::erase(to.m_releasedStreams, stream);
    // The slot gives up ownership here. The pointer stays among the released ones, but no slot of
    // this list holds it any more, so the next cleanup removes an empty slot and not the stream.
    to.m_streams.push_back(std::unique_ptr<NetStream>(slot->release()));
}

void NetConnection::deleteReleasedStreams()
{
    std::vector<NetStream*> released;
    // The list is emptied by the swap first, so a release made while streams are being destroyed
    // is kept for the next cleanup.
    released.swap(m_releasedStreams);
    std::erase_if(m_streams, [&released](const std::unique_ptr<NetStream>& stream) {
        return !stream || std::find(released.begin(), released.end(), stream.get()) != released.end();
    });
}

void NetConnection::createStream(NetStream& stream)
{
    if (m_nullConnection || !(m_io || (m_peer && m_peerServer)) || m_ended)
        return;
    // The entry carries the stream in place of a responder object, which is how answerCall knows
    // to treat the answer as a stream number.
    Responder entry { m_nextTransactionId++, HeldScriptAtom(), &stream };
    m_responders.push_front(entry);
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(connectionText(m_player, "createStream"), false);
    writer.writeAtom(connectionNumber(m_player, entry.id), false);
    ScriptAtom null;
    null.setNull();
    writer.writeAtom(null, false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    sendCommand(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()));
}

// Sends a message under a stream's id, over the link when there is one and else over the socket
// transport. Over a link, a message whose id matches no stream with a record is dropped.
void NetConnection::sendStreamMessage(uint32_t streamId, uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp)
{
    if (m_peer && !m_ended) {
        // The connection's own messages go to its server; a stream's on its own flows, which
        // name it by its id; nothing goes to a stream that has none.
        if (!streamId && m_peerServer) {
            m_peer->sendConnectionMessage(type, 0, timestamp, payload);
            return;
        }
        for (const std::unique_ptr<NetStream>& stream : m_streams) {
            if (stream && streamId && stream->streamId() == streamId && stream->peerStream()) {
                // A server's stream takes its id once, before its first message goes out.
                if (stream->peerStream()->id != streamId)
                    stream->peerStream()->id = streamId;
                m_peer->sendStreamMessage(stream->peerStream(), type, timestamp, payload);
                return;
            }
        }
        return;
    }
    if (!m_io || m_ended)
        return;
    auto* message = new netconn::MediaTag(uint32_t(payload.size()));
    message->append(payload.data(), uint32_t(payload.size()));
    message->setType(type);
    message->setStreamId(streamId);
    message->setTimestamp(timestamp);
    m_io->send(message);
}

// A link to a server gets the event as an ordinary user control message, so it needs a stream that
// already has this id. The socket transport is given the length itself.
void NetConnection::setStreamBufferLength(uint32_t streamId, uint32_t milliseconds)
{
    if (m_peer && m_peerServer)
        sendStreamMessage(streamId, uint8_t(netconn::MessageType::UserControl), netconn::NetConnectionIO::bufferLengthEvent(streamId, milliseconds));
    else if (m_io && !m_ended)
        m_io->setBufferLength(streamId, milliseconds);
}

void NetConnection::routeToStream(std::unique_ptr<netconn::MediaTag> message)
{
    // A user control event names its stream after the event type.
    bool control = message->type() == uint8_t(netconn::MessageType::UserControl);
    // A control event needs 2 bytes for its type and 4 for the stream id, hence at least 6. The
    // bytes 00 00 00 00 00 05 are an event of type 0 for stream 5.
    if (control && message->dataSize() < 6)
        return;
    uint32_t id = control ? message->payloadU32(2) : message->streamId();
    // The id 0 names no stream; without this test it could match a stream that is still waiting
    // for its number.
    if (!id)
        return;
    for (const std::unique_ptr<NetStream>& stream : m_streams) {
        if (!stream || stream->streamId() != id || std::find(m_releasedStreams.begin(), m_releasedStreams.end(), stream.get()) != m_releasedStreams.end())
            continue;
        if (control)
            stream->receiveControl(*message);
        else
            stream->receive(std::move(message));
        // The message may have been moved into the stream just above, so the loop must not go on
        // to use it.
        return;
    }
}

NetConnection* NetConnectionList::add(std::unique_ptr<NetConnection> connection)
{
    m_connections.push_back(std::move(connection));
    return m_connections.back().get();
}

// The newest connection of an object wins, and released ones are passed over although they still
// exist until the end of the step.
NetConnection* NetConnectionList::find(const ScriptObject& object) const
{
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        if ((*it)->object() == &object && std::find(m_released.begin(), m_released.end(), it->get()) == m_released.end())
            return it->get();
    }
    return nullptr;
}

NetStream* NetConnectionList::findStream(const ScriptObject& object) const
{
    for (const std::unique_ptr<NetConnection>& connection : m_connections) {
        if (std::find(m_released.begin(), m_released.end(), connection.get()) != m_released.end())
            continue;
        if (NetStream* stream = connection->findStream(object))
            return stream;
    }
    return nullptr;
}

// Marks the connection for removal. pumpAll deletes it later, so a handler may cause the release
// of the connection that is calling it.
void NetConnectionList::release(NetConnection* connection)
{
    if (connection && std::find(m_released.begin(), m_released.end(), connection) == m_released.end())
        m_released.push_back(connection);
}

void NetConnectionList::pumpAll()
{
    // Connections made or let go of by the handlers run in this step wait for the next.
    std::vector<NetConnection*> current;
    for (const std::unique_ptr<NetConnection>& connection : m_connections)
        current.push_back(connection.get());
    for (NetConnection* connection : current) {
        // Asked for each connection in turn, because a handler run for an earlier one may have
        // released it since the list was made.
        if (std::find(m_released.begin(), m_released.end(), connection) != m_released.end())
            continue;
        if (!connection->pump())
            release(connection);
    }
    std::vector<NetConnection*> released;
    released.swap(m_released);
    // Connections are destroyed here, after the last pump of the step, so the pointers collected
    // above stay usable throughout the loop.
    std::erase_if(m_connections, [&released](const std::unique_ptr<NetConnection>& connection) {
        return std::find(released.begin(), released.end(), connection.get()) != released.end();
    });
}

} // namespace legacy
