// Class 2101: legacy NetStream objects over the streams of legacy NetConnections
// (runtime/NetStream.h): made for a connection (203), told the server's id (201), their commands
// (202: play, pause, seek ...), data (3), buffer time (4), close (0) and the figures of their
// playback. Publishing (attachAudio, attachVideo), peer-to-peer streams and the settings of the
// buffer beyond its time raise 1001.
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"

#include <cmath>

namespace legacy {

namespace {

enum NetStreamMethod : int64_t {
    kStreamClose = 0,
    kStreamAttachAudio = 1,
    kStreamAttachVideo = 2,
    kStreamSend = 3,
    kStreamSetBufferTime = 4,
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
    kStreamFarID = 340,
    kStreamNearNonce = 341,
    kStreamFarNonce = 342,
};

// The stream of a NetStream object (the this value, or the first argument for the methods the
// newer interface calls with the stream in front).
NetStream* streamOfCall(NativeCallInfo& call, bool firstArgument)
{
    ScriptObject* object = firstArgument && call.argc >= 1 ? call.args[0].getObject() : call.thisValue.getObject();
    if (!object || object->kind != kKindNetStream)
        return nullptr;
    return call.player->netConnections().findStream(*object);
}

// new NetStream(connection, peerID): the peer becomes a stream of the connection's. A peer ID
// other than the server's own ("connectToVDR") asks for a peer-to-peer stream, which is not built.
void constructStream(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* peer = call.argc >= 1 ? call.args[0].getObject() : nullptr;
    ScriptObject* connectionObject = call.argc >= 2 ? call.args[1].getObject() : nullptr;
    if (!peer || !connectionObject || peer->kind != kKindObject || peer->nativeData())
        return;
    if (call.argc >= 3 && !call.args[2].isUndefinedOrNull() && textOfValue(player, call.args[2]) != "connectToVDR") {
        player->raiseNotImplemented("NetStream (peer-to-peer)");
        return;
    }
    NetConnection* connection = player->netConnections().find(*connectionObject);
    if (!connection)
        return;
    peer->kind = kKindNetStream;
    NetStream* stream = connection->addStream(*peer);
    if (NetStreamMediaHost* host = player->netStreamMediaHost())
        stream->setMedia(host->createMedia(*stream));
}

void setNumberResult(NativeCallInfo& call, double value) { call.result.initNumber(call.player, value); }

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
    case kStreamFarID:
    case kStreamNearNonce:
    case kStreamFarNonce:
        // The far ID and nonces are a peer stream's; this engine makes streams of servers alone
        // (a peer ID asks for 1001 when the stream is made), and those read them empty, as the
        // newer NetStream reads them for a server's stream.
        if (streamOfCall(call, false))
            call.result.initString(player, "", player->calcContentVersion());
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
    case kStreamAttachVideo:
        // Detaching what was never attached does nothing; publishing a source is not built.
        if (call.argc >= 1 && call.args[0].getType() == kTypeObject)
            player->raiseNotImplemented(call.methodId == kStreamAttachAudio ? "NetStream.attachAudio" : "NetStream.attachVideo");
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
    case kStreamTime:
        setNumberResult(call, stream->time());
        return;
    case kStreamCurrentFps:
        setNumberResult(call, stream->currentFps());
        return;
    case kStreamBufferTime:
        setNumberResult(call, stream->bufferTime());
        return;
    case kStreamBufferLength:
        setNumberResult(call, stream->bufferLength());
        return;
    case kStreamBytesLoaded:
        setNumberResult(call, stream->bytesLoaded());
        return;
    case kStreamBytesTotal:
        setNumberResult(call, stream->bytesTotal());
        return;
    case kStreamLiveDelay:
        player->raiseNotImplemented("NetStream.liveDelay");
        return;
    default:
        // Frame counts, codec ids, multicast and the buffer settings beyond bufferTime.
        player->raiseNotImplemented("NetStream");
        return;
    }
}

} // namespace legacy
