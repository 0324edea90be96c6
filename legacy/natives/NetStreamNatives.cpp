// Class 2101: legacy NetStream objects over the streams of legacy NetConnections
// (runtime/NetStream.h): made for a connection (203), told the server's id (201), their commands
// (202: play, publish, pause, seek ...), the camera and microphone they publish (2, 1), data (3),
// buffer time (4), close (0), the policy-file flag (5, 6), the figures of their playback
// (300-313) and the buffer's settings beyond its time (400-455), the statistics object (343),
// moving to another connection (345) and stepping inside the buffer (453). A stream of a
// peer-to-peer connection plays a peer's direct stream, publishes to peers directly, or publishes
// and plays over a group; attaching a device the player cannot publish raises 1001.
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "net/peer/adapter/AdapterLink.h"

#include <cmath>
#include <utility>

namespace legacy {

namespace {

enum NetStreamMethod : int64_t {
    kStreamClose = 0,
    kStreamAttachAudio = 1,
    kStreamAttachVideo = 2,
    kStreamSend = 3,
    kStreamSetBufferTime = 4,
    kStreamCheckPolicyFile = 5,
    kStreamSetCheckPolicyFile = 6,
    kStreamResult = 201,
    kStreamCall = 202,
    kStreamConstruct = 203,
    kStreamTime = 300,
    kStreamCurrentFps = 301,
    kStreamBufferTime = 302,
    kStreamBufferLength = 303,
    kStreamLiveDelay = 304,
    kStreamBytesLoaded = 305,
    kStreamBytesTotal = 306,
    kStreamDecodedFrames = 307,
    kStreamVideoCodec = 311,
    kStreamAudioCodec = 313,
    kStreamFarID = 340,
    kStreamNearNonce = 341,
    kStreamFarNonce = 342,
    kStreamInfo = 343,
    kStreamAttach = 345,
    kStreamMaxPauseBufferTime = 400,
    kStreamSetMaxPauseBufferTime = 401,
    kStreamBackBufferTime = 410,
    kStreamSetBackBufferTime = 411,
    kStreamBufferTimeMax = 450,
    kStreamSetBufferTimeMax = 451,
    kStreamBackBufferLength = 452,
    kStreamStep = 453,
    kStreamInBufferSeek = 454,
    kStreamSetInBufferSeek = 455,
    // The setter of the read-only properties (time, currentFps ...).
    kStreamReadOnlySetter = 1000,
};

// The buffer setting a method reads or writes, and whether it writes.
bool bufferSettingOf(int64_t method, NetStreamMedia::BufferSetting& setting, bool& writes)
{
    switch (method) {
    case kStreamMaxPauseBufferTime:
    case kStreamSetMaxPauseBufferTime:
        setting = NetStreamMedia::BufferSetting::MaxPauseBufferTime;
        break;
    case kStreamBackBufferTime:
    case kStreamSetBackBufferTime:
        setting = NetStreamMedia::BufferSetting::BackBufferTime;
        break;
    case kStreamBufferTimeMax:
    case kStreamSetBufferTimeMax:
        setting = NetStreamMedia::BufferSetting::BufferTimeMax;
        break;
    default:
        return false;
    }
    writes = method == kStreamSetMaxPauseBufferTime || method == kStreamSetBackBufferTime || method == kStreamSetBufferTimeMax;
    return true;
}

// The stream of a NetStream object (the this value, or the first argument for the methods the
// newer interface calls with the stream in front).
NetStream* streamOfCall(NativeCallInfo& call, bool firstArgument)
{
    ScriptObject* object = firstArgument && call.argc >= 1 ? call.args[0].getObject() : call.thisValue.getObject();
    if (!object || object->kind != kKindNetStream)
        return nullptr;
    return call.player->netConnections().findStream(*object);
}

// What the peer ID given to new NetStream asks for (none: the server's stream).
peer::PeerStreamKind peerStreamKindOf(CorePlayer* player, const ScriptAtom* peerID)
{
    if (!peerID || peerID->isUndefinedOrNull())
        return peer::PeerStreamKind::Server;
    return peer::peerStreamKindOf(textOfValue(player, *peerID));
}

// new NetStream(connection, peerID): the peer becomes a stream of the connection's. On a
// peer-to-peer connection a peer's ID plays that peer's direct stream, "directConnections"
// publishes to peers and a group specifier ("G:...") joins that group for the stream; a
// connection to peers alone has no server whose streams it could make; one through a server
// makes the server's streams, whose messages go on flows of their own. A text that is none of
// these makes no stream.
void constructStream(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* streamObject = call.argc >= 1 ? call.args[0].getObject() : nullptr;
    ScriptObject* connectionObject = call.argc >= 2 ? call.args[1].getObject() : nullptr;
    if (!streamObject || !connectionObject || streamObject->kind != kKindObject || streamObject->nativeData())
        return;
    NetConnection* connection = player->netConnections().find(*connectionObject);
    peer::PeerStreamKind kind = peerStreamKindOf(player, call.argc >= 3 ? &call.args[2] : nullptr);
    bool toPeers = connection && connection->peerLink();
    if (!toPeers && kind != peer::PeerStreamKind::Server) {
        player->raiseNotImplemented("NetStream (peer-to-peer)");
        return;
    }
    switch (toPeers ? kind : peer::PeerStreamKind::Server) {
    case peer::PeerStreamKind::Server:
    case peer::PeerStreamKind::LocalPublisher:
        // A stream for a connecting peer is never a legacy movie's to make; a connection to
        // peers alone has no server to make one.
        if (toPeers && (kind == peer::PeerStreamKind::LocalPublisher || !connection->isPeerServerConnection())) {
            player->raiseNotImplemented("NetStream of an RTMFP connection to a server");
            return;
        }
        break;
    case peer::PeerStreamKind::DirectPublisher:
    case peer::PeerStreamKind::PeerId:
    case peer::PeerStreamKind::Group:
        break;
    case peer::PeerStreamKind::Invalid:
        return;
    }
    if (!connection)
        return;
    NetStream* stream = nullptr;
    if (kind == peer::PeerStreamKind::PeerId)
        stream = connection->addPeerStream(*streamObject, textOfValue(player, call.args[2]));
    else if (kind == peer::PeerStreamKind::DirectPublisher)
        stream = connection->addPublisherStream(*streamObject);
    else if (kind == peer::PeerStreamKind::Group)
        stream = connection->addGroupStream(*streamObject, textOfValue(player, call.args[2]));
    else if (toPeers)
        stream = connection->addServerStreamOverPeer(*streamObject);
    else
        stream = connection->addStream(*streamObject);
    if (!stream)
        return;
    streamObject->kind = kKindNetStream;
    if (NetStreamMediaHost* host = player->netStreamMediaHost())
        stream->setMedia(host->createMedia(*stream));
}

void setNumberResult(NativeCallInfo& call, double value) { call.result.initNumber(call.player, value); }

// The figures the stream keeps (with or without a media player), in seconds where they are times;
// false for another method.
bool streamFigure(int64_t method, const NetStream& stream, double& value)
{
    switch (method) {
    case kStreamTime:
        value = stream.time();
        return true;
    case kStreamCurrentFps:
        value = stream.currentFps();
        return true;
    case kStreamBufferTime:
        value = stream.bufferTime();
        return true;
    case kStreamBufferLength:
        value = stream.bufferLength();
        return true;
    case kStreamBytesLoaded:
        value = stream.bytesLoaded();
        return true;
    case kStreamBytesTotal:
        value = stream.bytesTotal();
        return true;
    default:
        return false;
    }
}

// The figures of the media player's decoding and buffer.
bool mediaFigure(int64_t method, NetStreamMedia& media, double& value)
{
    switch (method) {
    case kStreamLiveDelay:
        value = media.liveDelayMs() / 1000.0;
        return true;
    case kStreamBackBufferLength:
        value = media.backBufferLengthMs() / 1000.0;
        return true;
    case kStreamDecodedFrames:
        value = media.decodedFrames();
        return true;
    case kStreamVideoCodec:
        value = media.videoCodec();
        return true;
    case kStreamAudioCodec:
        value = media.audioCodec();
        return true;
    default:
        return false;
    }
}

// info: a new object of the stream's statistics.
void streamInfo(NativeCallInfo& call, NetStreamMedia& media)
{
    CorePlayer* player = call.player;
    StreamStatistics figures;
    if (!media.statistics(figures)) {
        player->raiseNotImplemented("NetStream.info");
        return;
    }
    const std::pair<const char*, double> fields[] = {
        { "currentBytesPerSecond", figures.currentBytesPerSecond },
        { "byteCount", figures.byteCount },
        { "maxBytesPerSecond", figures.maxBytesPerSecond },
        { "audioBytesPerSecond", figures.audioBytesPerSecond },
        { "audioByteCount", figures.audioByteCount },
        { "videoBytesPerSecond", figures.videoBytesPerSecond },
        { "videoByteCount", figures.videoByteCount },
        { "dataBytesPerSecond", figures.dataBytesPerSecond },
        { "dataByteCount", figures.dataByteCount },
        { "droppedFrames", figures.droppedFrames },
        { "playbackBytesPerSecond", figures.playbackBytesPerSecond },
        { "audioBufferByteLength", figures.audioBufferByteLength },
        { "videoBufferByteLength", figures.videoBufferByteLength },
        { "dataBufferByteLength", figures.dataBufferByteLength },
        { "audioBufferLength", figures.audioBufferLength },
        { "videoBufferLength", figures.videoBufferLength },
        { "dataBufferLength", figures.dataBufferLength },
        { "SRTT", figures.SRTT },
        { "audioLossRate", figures.audioLossRate },
        { "videoLossRate", figures.videoLossRate },
    };
    ScriptObject* info = player->newScriptObject(0);
    for (const auto& [name, value] : fields) {
        ScriptAtom number;
        number.initNumber(player, value);
        info->setVariableByName(name, number, 0);
    }
    call.result.initObject(info);
}

} // namespace

void netStreamNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Streams live on the connections of the player's host.
    if (!player->netConnectionHost()) {
        player->raiseNotImplemented("NetStream");
        return;
    }
    switch (call.methodId) {
    case kStreamConstruct:
        constructStream(call);
        return;
    case kStreamResult:
        if (NetStream* stream = streamOfCall(call, true); stream && call.argc >= 2) {
            double id = player->toNumber(call.args[1]);
            stream->streamCreated(id >= 1 && id <= 4294967295.0 ? uint32_t(id) : 0);
        }
        return;
    case kStreamAttach:
        // (stream, connection): the stream moves to the connection.
        if (NetStream* stream = streamOfCall(call, true); stream && call.argc >= 2) {
            ScriptObject* connection = call.args[1].getObject();
            if (NetConnection* to = connection ? player->netConnections().find(*connection) : nullptr)
                stream->moveTo(*to);
        }
        return;
    case kStreamFarID:
    case kStreamNearNonce:
    case kStreamFarNonce:
        // The far ID and nonces are a peer stream's; a server's stream reads them empty, as the
        // newer NetStream reads them.
        if (NetStream* stream = streamOfCall(call, false))
            call.result.initString(player, stream->peerText(int32_t(call.methodId - kStreamFarID)).c_str(), player->calcContentVersion());
        return;
    default:
        break;
    }
    NetStream* stream = streamOfCall(call, false);
    if (!stream && call.methodId == kStreamCall)
        stream = streamOfCall(call, true);
    if (!stream)
        return;
    switch (call.methodId) {
    case kStreamClose:
        stream->close();
        stream->connection().releaseStream(stream);
        return;
    case kStreamAttachAudio:
        if (!stream->attachMicrophone(call.argc >= 1 ? &call.args[0] : nullptr))
            player->raiseNotImplemented("NetStream.attachAudio");
        return;
    case kStreamAttachVideo:
        if (!stream->attachCamera(call.argc >= 1 ? &call.args[0] : nullptr, call.argc >= 2 ? &call.args[1] : nullptr))
            player->raiseNotImplemented("NetStream.attachVideo");
        return;
    case kStreamSend:
        stream->send(call.args, call.argc);
        return;
    case kStreamSetBufferTime:
        if (call.argc >= 1)
            stream->setBufferTime(player->toNumber(call.args[0]));
        return;
    case kStreamCall: {
        // (this, name, responder, ...args): the stream's own commands take no responder.
        if (call.argc < 2)
            return;
        player->toStringIfObject(call.args[1]);
        stream->call(textOfValue(player, call.args[1]), call.args + 3, call.argc > 3 ? call.argc - 3 : 0);
        return;
    }
    case kStreamCheckPolicyFile:
        call.result.initBoolean(stream->checkPolicyFile());
        return;
    case kStreamSetCheckPolicyFile:
        if (call.argc >= 1)
            stream->setCheckPolicyFile(player->toBoolean(call.args[0]));
        return;
    // Numbers the stream takes without effect, the setter of its read-only properties among them.
    case 308:
    case 309:
    case 310:
    case 312:
    case 344:
    case kStreamReadOnlySetter:
        return;
    case kStreamStep:
        // The frames are the fourth argument (an object reduced to its number).
        if (call.argc >= 4) {
            player->toNumberIfObject(call.args[3]);
            stream->stepFrames(player->toInteger(call.args[3]));
        }
        return;
    default:
        break;
    }
    double figure = 0;
    if (streamFigure(call.methodId, *stream, figure)) {
        setNumberResult(call, figure);
        return;
    }
    // What the media player keeps of the stream's decoding and buffer.
    NetStreamMedia* media = stream->media();
    if (!media) {
        player->raiseNotImplemented("NetStream");
        return;
    }
    NetStreamMedia::BufferSetting setting;
    bool writes = false;
    if (bufferSettingOf(call.methodId, setting, writes)) {
        if (!writes)
            setNumberResult(call, media->bufferSettingMs(setting) / 1000.0);
        else if (call.argc >= 1)
            media->setBufferSetting(setting, player->toNumber(call.args[0]));
        return;
    }
    if (mediaFigure(call.methodId, *media, figure)) {
        setNumberResult(call, figure);
        return;
    }
    switch (call.methodId) {
    case kStreamInfo:
        streamInfo(call, *media);
        return;
    case kStreamInBufferSeek:
        call.result.initBoolean(media->inBufferSeek());
        return;
    case kStreamSetInBufferSeek:
        if (call.argc >= 1)
            media->setInBufferSeek(player->toBoolean(call.args[0]));
        return;
    default:
        player->raiseNotImplemented("NetStream");
        return;
    }
}

} // namespace legacy
