// The server half of NetStreamObject: a stream of an RTMP connection asks the server for its
// id, then plays, pauses, seeks and closes by commands on that id; the server's statuses,
// script data and media come back through the connection and go to the script and the engine.

#include "player/library/net/NetStreamObject.h"

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "player/core/PlayerTelemetry.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/RtmpConnection.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace player {

namespace {

// User control events of a stream: it begins (anew), all of it was sent, or nothing more comes
// for now; it is a recording; a ping and its answer. Each names its event in two bytes and
// its stream (a ping: its time) in the next four.
constexpr uint16_t kStreamBegin = 0;
constexpr uint16_t kStreamEnd = 1;
constexpr uint16_t kStreamDry = 2;
constexpr uint16_t kStreamIsRecorded = 4;
constexpr uint16_t kPingRequest = 6;
constexpr uint16_t kPingResponse = 7;
// The server's buffer ran empty, or is ready again.
constexpr uint16_t kServerBufferEmpty = media::PlayBuffer::kServerBufferEmpty;
constexpr uint16_t kServerBufferReady = media::PlayBuffer::kServerBufferReady;
constexpr uint32_t kControlEventBytes = 6;
// The server switches the stream to other media at the time the event carries: what is queued
// from there on goes; the second kind also ends AVC video with an end of sequence (a switch
// served from the buffer), the third ends a switch at an offset.
constexpr uint16_t kSwitchCut = 43;
constexpr uint16_t kSwitchCutInBuffer = 44;
constexpr uint16_t kSwitchCutAtOffset = 45;
// The event type, the stream id, then the switch time.
constexpr uint32_t kSwitchEventBytes = 10;
// A recorded stream paused with the server still sending asks it to hold once this much is
// buffered (or twice the buffer time, whichever is more; never more than the pause buffer time).
constexpr uint32_t kHoldFloorMs = 60000;
// Pausing with more than this buffered (or twice the buffer time) drops the buffer, and the
// server is asked to pause: it sends again from the pause's time when the stream resumes.
constexpr uint32_t kSmartPauseLimitMs = 600000;

// After a seek served from the buffer the server stops sending while more than this (or three
// times the buffer time) is buffered.
constexpr uint32_t kMostBufferedAfterSeekMs = 90000;

bool isNumberAtom(pondrak::Atom value)
{
    return pondrak::atomKind(value) == pondrak::kDoubleType || pondrak::atomKind(value) == pondrak::kIntptrType;
}

// Sound, pictures and data in either encoding, and the system's own sound, picture and data
// types (40, 41, 50), which travel as 8, 9 and 18 do.
bool isMediaOrData(uint8_t type)
{
    switch (type) {
    case uint8_t(netconn::MessageType::Audio):
    case uint8_t(netconn::MessageType::Video):
    case uint8_t(netconn::MessageType::Amf3Data):
    case uint8_t(netconn::MessageType::Amf0Data):
    case uint8_t(netconn::MessageType::FilteredAudio):
    case uint8_t(netconn::MessageType::FilteredVideo):
    case 50:
        return true;
    default:
        return false;
    }
}

// The milliseconds of a time in seconds the server takes; 0 for what is no time.
uint32_t milliseconds(double seconds)
{
    double ms = seconds * 1000;
    if (std::isnan(ms) || ms < 0)
        return 0;
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

} // namespace

bool NetStreamObject::onServer() const
{
    if (!m_connection)
        return false;
    if (m_serverOverPeer)
        return m_connection->isPeerServerConnection();
    return m_connection->server();
}

// play(name, start = -2, length = -1, reset = true): the server plays a live stream of the name
// (start -1), a recorded one (start 0 and more) or either (-2).
void NetStreamObject::playOnServer(pondrak::Atom* args, uint32_t count)
{
    PlayerAvmCore& core = playerCore();
    NetStreamPlayback& playback = checkedPlayback();
    double start = count > 1 ? core.atomToNumber(args[1]) : -2;
    std::string name;
    if (pondrak::atomKind(args[0]) == pondrak::kStringType && !pondrak::isNullOrUndefined(args[0]))
        name = PlayerAvmCore::utf8(core.atomToString(args[0]));
    {
        // The profiler times the start of a play of a named stream; no script runs inside.
        std::optional<TelemetryTextSpan> span;
        if (!name.empty())
            span.emplace(core.playerTelemetry(), ".network.rtmp.play", name);
        // A stream paused here while the server still sends asks it to hold before the play
        // drops what it buffered.
        if (playback.engine().isPaused())
            holdServer(false);
        playback.resetOutputs();
        playback.engine().playFromServer(start > 0 ? milliseconds(start) : 0, name);
        m_smartPaused = false;
        m_resetOnResume = false;
        m_resumeSent = false;
        m_bufferFlushed = false;
        m_transmitStopped = false;
        startServing();
    }
    pondrak::Atom command[4] = { args[0], core.doubleToAtom(std::isnan(start) ? -2 : start * 1000),
        count > 2 ? core.doubleToAtom(core.atomToNumber(args[2]) * 1000) : core.doubleToAtom(-1000),
        count > 3 ? args[3] : pondrak::trueAtom };
    sendServerCommand("play", command, count > 3 ? 4 : 3);
}

// play2(options) of a stream of a server, or of a stream playing a peer (whose publisher takes
// the commands it knows and drops the others), by the options' transition: "reset" (or none),
// "append" and "stop" are plays of streamName from start for len (seconds); "switch" asks the
// server to change to streamName at an offset after the stream's time (`prepareSwitch`);
// "resume" asks it to continue from where the buffer ends, which for a stream that has played
// nothing is a reset; any other transition, and options that are no object, go to the server
// unchanged.
void NetStreamObject::play2ByTransition(pondrak::Atom options)
{
    PlayerAvmCore& core = playerCore();
    NetStreamPlayback& playback = checkedPlayback();
    pondrak::Toplevel* toplevel = core.toplevel();
    if (!api::display::objectOfAtom(options)) {
        sendPlay2(options);
        return;
    }
    auto member = [&](const char* name) { return toplevel->getPublicProperty(options, core.internStringLatin1(name)); };
    pondrak::Atom transition = member("transition");
    std::string kind = "reset";
    if (pondrak::atomKind(transition) == pondrak::kStringType && !pondrak::isNullOrUndefined(transition))
        kind = PlayerAvmCore::utf8(core.atomToString(transition));
    media::NetStreamEngine& engine = playback.engine();
    if (kind == "resume") {
        double streamTime = engine.time();
        double buffered = engine.bufferLength() / 1000.0;
        if (buffered == 0 && streamTime == 0) {
            kind = "reset";
        } else {
            // What arrives before the server continues belongs to the old position.
            toplevel->setPublicProperty(options, core.internStringLatin1("offset"), core.doubleToAtom(streamTime + buffered));
            engine.setSendPending(true);
            sendPlay2(options);
            return;
        }
    }
    if (kind == "switch") {
        if (prepareSwitch(options))
            sendPlay2(options);
        return;
    }
    if (kind != "reset" && kind != "append" && kind != "stop") {
        sendPlay2(options);
        return;
    }
    pondrak::Atom name = member("streamName");
    bool named = pondrak::atomKind(name) == pondrak::kStringType && !pondrak::isNullOrUndefined(name);
    if (kind == "stop" || !named) {
        pondrak::Atom stop = pondrak::falseAtom;
        playOnConnection(&stop, 1);
        return;
    }
    pondrak::Atom start = member("start");
    pondrak::Atom length = member("len");
    pondrak::Atom args[4] = { name, isNumberAtom(start) ? start : core.doubleToAtom(-2), isNumberAtom(length) ? length : core.doubleToAtom(-1),
        pondrak::falseAtom };
    uint32_t count = 1;
    if (kind == "append")
        count = 4;
    else if (isNumberAtom(length))
        count = 3;
    else if (isNumberAtom(start))
        count = 2;
    playOnConnection(args, count);
}

// A negative offset asks for the switch where what is buffered ends: after the later of the
// stream's time and the media handed on, plus what is buffered, at most 3 s of it. The server's
// transition is then awaited (`transitionPending`); seeks served from the buffer meanwhile do
// not ask the server to send more.
bool NetStreamObject::prepareSwitch(pondrak::Atom options)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    media::NetStreamEngine& engine = checkedPlayback().engine();
    pondrak::String* offsetName = core.internStringLatin1("offset");
    pondrak::Atom given = toplevel->getPublicProperty(options, offsetName);
    double streamTime = engine.time();
    if (isNumberAtom(given)) {
        double offset = core.atomToNumber(given);
        if (offset < 0) {
            double handedOn = std::max(streamTime, engine.lastDecodedMs() / 1000.0);
            offset = handedOn + std::min(engine.bufferLength() / 1000.0, 3.0);
            toplevel->setPublicProperty(options, offsetName, core.doubleToAtom(offset));
            if (engine.bufferTimeMs() && onServer())
                engine.setSwitchOffsetMs(int64_t(offset * 1000));
        }
        if (!(offset > streamTime)) {
            engine.notifyStatus("NetStream.Play.Failed", "error", "Switch offset is earlier than current stream time");
            return false;
        }
    }
    engine.setTransitionPending(true);
    return true;
}

// A server, or the peer a stream plays, gets what the transition leaves to it.
void NetStreamObject::sendPlay2(pondrak::Atom options)
{
    if (onServer())
        sendServerCommand("play2", &options, 1);
    else
        sendPeerCommand("play2", &options, 1);
}

void NetStreamObject::playOnConnection(pondrak::Atom* args, uint32_t count)
{
    if (onServer())
        playOnServer(args, count);
    else
        playFromPeer(args, count);
}

// A live stream pauses with the server: "pause" and the stream time, and the server's statuses
// are the stream's; what it buffered goes when it pauses (the server sends anew when it
// resumes). A recorded one that buffers pauses here and reports its own statuses
// (`pauseRecorded`, `resumeRecorded`). Once the state changed, a resume after the buffer was
// dropped restarts decoding from where the stream stands.
void NetStreamObject::pauseOnServer(bool pause)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    bool wasPaused = engine.isPaused();
    engine.pause(pause, false);
    bool changed = engine.isPlaying() && pause != wasPaused;
    if (!engine.pausesLocally()) {
        if (changed && pause && engine.bufferTimeMs()) {
            engine.resetPlayBuffer(true, false);
            m_bufferFlushed = true;
        } else if (changed && engine.decodesAhead()) {
            engine.emptyDecodeAhead();
            m_bufferFlushed = true;
        }
        pondrak::Atom command[2] = { pause ? pondrak::trueAtom : pondrak::falseAtom, playerCore().doubleToAtom(engine.time() * 1000) };
        sendServerCommand("pause", command, 2);
    } else if (pause) {
        pauseRecorded(true, wasPaused);
    } else {
        resumeRecorded(wasPaused);
    }
    if (!changed || pause)
        return;
    if (m_bufferFlushed)
        engine.restartDecodingHere();
    m_bufferFlushed = false;
}

// The server goes on sending ("pauseRaw" true) until the buffer holds enough
// (`stepServerControl`); with a long buffer already the stream drops it and asks the server to
// pause ("pause" true): it sends anew from the pause's time when the stream resumes.
void NetStreamObject::pauseRecorded(bool pause, bool wasPaused)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    engine.notifyPauseLocally(pause, false);
    if (engine.bufferLength() <= std::max(2 * uint64_t(engine.bufferTimeMs()), uint64_t(kSmartPauseLimitMs))) {
        if (!wasPaused)
            m_smartPaused = true;
        sendRecordedPause("pauseRaw", true, PauseAnswer::Swallowed);
        return;
    }
    m_bufferFlushed = true;
    engine.restartAt(milliseconds(engine.time()), media::NetStreamEngine::RestartMark::Await);
    m_smartPaused = false;
    sendRecordedPause("pause", true, PauseAnswer::Swallowed);
}

// A stream paused here with the server still sending asks it to go on ("pauseRaw" false), which
// sends from the stream's time again: the buffer goes, unless a resume while playing asked to
// keep it. Otherwise the server is asked to continue ("pause" false); a resume while playing
// asks that the buffer be kept when the server begins again.
void NetStreamObject::resumeRecorded(bool wasPaused)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    bool repeated = !wasPaused;
    if (m_smartPaused) {
        if (m_resetOnResume) {
            engine.resetPlayBuffer(false, true);
            engine.setSendPending(false);
        } else {
            m_bufferFlushed = true;
            engine.restartAt(milliseconds(engine.time()));
        }
        engine.notifyPauseLocally(false, true);
        sendRecordedPause("pauseRaw", false, PauseAnswer::Heard);
    } else {
        engine.notifyPauseLocally(false, !repeated && m_resetOnResume);
        sendRecordedPause("pause", false, PauseAnswer::Heard);
        m_resumeSent = true;
    }
    m_smartPaused = false;
    if (repeated) {
        m_resetOnResume = true;
        engine.setSendPending(true);
    }
}

// A server that is told to pause answers "NetStream.Pause.Notify", "pauseRaw" included (some
// servers pause on it as on "pause"): the script heard the pause from the stream already.
void NetStreamObject::sendRecordedPause(const char* name, bool pause, PauseAnswer answer)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    if (answer == PauseAnswer::Swallowed)
        ++m_pauseNotifySkips;
    if (std::strcmp(name, "pause") == 0)
        engine.setSendPending(true);
    pondrak::Atom command[2] = { pause ? pondrak::trueAtom : pondrak::falseAtom, playerCore().doubleToAtom(double(milliseconds(engine.time()))) };
    sendServerCommand(name, command, 2);
}

void NetStreamObject::holdServer(bool force)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    bool smartPaused = m_smartPaused;
    m_smartPaused = false;
    if (force || (smartPaused && engine.pausesLocally()))
        sendRecordedPause("pause", true, PauseAnswer::Swallowed);
}

void NetStreamObject::stepServerControl()
{
    if (!m_smartPaused || !onServer() || !m_playback)
        return;
    media::NetStreamEngine& engine = m_playback->engine();
    if (!engine.isPaused() || !engine.pausesLocally())
        return;
    uint64_t limit = std::min(std::max(2 * uint64_t(engine.bufferTimeMs()), uint64_t(kHoldFloorMs)), uint64_t(engine.maxPauseBufferTimeMs()));
    if (engine.bufferLength() >= limit)
        holdServer(false);
}

void NetStreamObject::transmitInBackground(bool on)
{
    if (onServer() && m_serverStreamId && m_playback && !m_publishing)
        setTransmit(on);
}

// The commands carry whether the stream is paused or suspended in the background, and the
// stream's time.
void NetStreamObject::setTransmit(bool on)
{
    if (m_transmitStopped == !on)
        return;
    media::NetStreamEngine& engine = checkedPlayback().engine();
    m_transmitStopped = !on;
    engine.setSendPending(true);
    bool held = engine.isPaused() || engine.isBackgroundSuspended();
    pondrak::Atom command[2] = { held ? pondrak::trueAtom : pondrak::falseAtom,
        playerCore().doubleToAtom(double(milliseconds(engine.time()))) };
    sendServerCommand(on ? "startTransmit" : "stopTransmit", command, 2);
}

// A seek of a playing stream inside what the buffer holds is served there and the server is
// told with "seekRaw"; any other is asked of the server ("seek"): what is buffered goes at once,
// and what still arrives for the old position is dropped until the server begins the stream
// anew. The server reports the seek before its media for the new position.
void NetStreamObject::seekOnServer(double offset)
{
    NetStreamPlayback& playback = checkedPlayback();
    media::NetStreamEngine& engine = playback.engine();
    m_serverSeekMs = milliseconds(offset);
    pondrak::Atom command[1] = { playerCore().doubleToAtom(double(m_serverSeekMs)) };
    m_seekServedInBuffer = false;
    if (engine.isPlaying() && !m_publishing && engine.decodesAhead()) {
        // Nothing is buffered to seek in: what is queued goes, and what still arrives for the
        // old position is dropped until the server begins the stream at the new one.
        engine.reportSeekStart(m_serverSeekMs);
        engine.restartAt(m_serverSeekMs, media::NetStreamEngine::RestartMark::Await);
        m_bufferFlushed = false;
        sendServerCommand("seek", command, 1);
        return;
    }
    if (!engine.isPlaying() || m_publishing || !engine.bufferTimeMs()) {
        sendServerCommand("seek", command, 1);
        return;
    }
    engine.reportSeekStart(m_serverSeekMs);
    bool backwards = int64_t(m_serverSeekMs) < engine.playHeadMs();
    if (engine.seekInBuffer(m_serverSeekMs)) {
        tellServerOfSeekInBuffer(m_serverSeekMs, backwards);
        return;
    }
    m_resetOnResume = false;
    if (engine.isPaused())
        holdServer(false);
    engine.restartAt(m_serverSeekMs, media::NetStreamEngine::RestartMark::Await);
    m_bufferFlushed = false;
    sendServerCommand("seek", command, 1);
}

void NetStreamObject::tellServerOfSeekInBuffer(uint32_t targetMs, bool backwards)
{
    m_seekServedInBuffer = true;
    m_serverSeekMs = targetMs;
    m_bufferFlushed = false;
    pondrak::Atom position = playerCore().doubleToAtom(double(targetMs));
    sendServerCommand("seekRaw", &position, 1);
    regulateServerAfterSeek(backwards);
}

void NetStreamObject::regulateServerAfterSeek(bool backwards)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    uint64_t buffered = engine.bufferLength();
    uint64_t bufferTime = engine.bufferTimeMs();
    if (backwards || buffered >= bufferTime || !engine.progressivePause() || engine.transitionPending()) {
        if (buffered > std::max(3 * bufferTime, uint64_t(kMostBufferedAfterSeekMs)) && !engine.isPaused())
            setTransmit(false);
        return;
    }
    setTransmit(true);
}

// The stream leaves its connection (the server there is not told: that connection is usually
// gone) and asks the new one for an id; a paused stream stays paused there.
void NetStreamObject::attach(NetConnectionObject* connection)
{
    NetStreamPlayback& playback = checkedPlayback();
    if (!connection)
        runningToplevel(playerCore())->throwNullArgumentError("connection");
    if (!m_connection || !m_connection->get_connected() || !connection->get_connected())
        return;
    // Streams of a peer-to-peer connection belong to its sessions; they do not move.
    if (m_peerRole != PeerRole::None || connection->isPeerToPeer() || !connection->server())
        return;
    if (m_serverStreamId)
        m_connection->dropServerStream(this);
    m_connection = connection;
    m_serverStreamId = 0;
    m_creatingServerStream = false;
    m_heldCommands.clear();
    if (playback.engine().isPaused()) {
        PlayerAvmCore& core = playerCore();
        pondrak::Atom command[2] = { pondrak::trueAtom, core.doubleToAtom(std::floor(playback.engine().time() * 1000)) };
        sendServerCommand("pause", command, 2);
        return;
    }
    m_creatingServerStream = true;
    m_connection->createServerStream(this);
}

void NetStreamObject::receiveVideoFPS(double rate)
{
    checkedPlayback();
    pondrak::Atom value = playerCore().doubleToAtom(rate);
    if (onServer()) {
        sendServerCommand("receiveVideo", &value, 1);
        return;
    }
    sendPeerCommand("receiveVideo", &value, 1);
}

void NetStreamObject::closeOnServer()
{
    if (m_serverStreamId) {
        sendServerCommand("closeStream", nullptr, 0);
        m_connection->forgetServerStream(this);
        // The publish queue's media go on the record's flows: it leaves them first.
        if (m_serverOverPeer) {
            releasePublishQueue();
            m_connection->releasePeerStream(this, std::exchange(m_peerStream, nullptr));
        }
    }
    m_serverStreamId = 0;
    m_heldCommands.clear();
    m_bufferFlushed = false;
    m_resetOnResume = false;
    m_transmitStopped = false;
}

void NetStreamObject::sendServerCommand(const char* name, pondrak::Atom* args, uint32_t count)
{
    PlayerAvmCore& core = playerCore();
    NetConnectionObject::CommandFraming framing = m_connection->commandFraming();
    auto bytes = std::make_unique<CommandBytes>();
    CommandBytes& written = *bytes;
    m_heldCommands.push_back({ std::move(bytes), framing });
    NetConnectionObject::beginCommand(written.bytes, framing);
    pondrak::serialization::Amf0Writer writer(written, core.toplevel());
    writer.writeAtom(core.internStringLatin1(name)->toAtom());
    writer.writeAtom(core.doubleToAtom(0));
    writer.writeAtom(pondrak::nullObjectAtom);
    for (uint32_t i = 0; i < count; ++i)
        writer.writeAtom(args[i]);
    if (m_serverStreamId) {
        serverStreamCreated(m_serverStreamId);
        return;
    }
    if (!m_creatingServerStream) {
        m_creatingServerStream = true;
        m_connection->createServerStream(this);
    }
}

void NetStreamObject::serverStreamCreated(uint32_t id)
{
    m_creatingServerStream = false;
    if (!id) {
        m_heldCommands.clear();
        dispatchNetStatus(playerCore(), this, { "NetStream.Play.Failed", "error", std::string(), std::string() });
        return;
    }
    bool announced = m_serverStreamId == id;
    m_serverStreamId = id;
    // A stream without a buffer time leaves the server's default.
    if (!announced && m_playback && m_playback->engine().bufferTimeMs())
        m_connection->setServerBufferLength(id, m_playback->engine().bufferTimeMs());
    for (HeldCommand& command : m_heldCommands)
        m_connection->sendStreamCommand(id, command.bytes->bytes, command.framing);
    m_heldCommands.clear();
}

void NetStreamObject::receiveServerMessage(std::unique_ptr<netconn::MediaTag> message)
{
    if (!m_playback)
        return;
    uint8_t type = message->type();
    if (isMediaOrData(type)) {
        m_playback->engine().receiveMessage(std::move(message));
        return;
    }
    dispatchCommand(*message);
}

void NetStreamObject::dispatchCommand(const netconn::MediaTag& message)
{
    uint8_t type = message.type();
    bool amf3 = type == uint8_t(netconn::MessageType::Amf3Command);
    if (!amf3 && type != uint8_t(netconn::MessageType::Amf0Command))
        return;
    // An AMF3 command is taken only by a stream whose connection encodes in AMF3.
    if (amf3 && (!m_connection || m_connection->commandFraming() != NetConnectionObject::CommandFraming::Amf3))
        return;
    PlayerAvmCore& core = playerCore();
    const netconn::MediaTag* received = &message;
    // Malformed bytes end in the reader's error, inside this entry.
    core.runNative([&] {
        pondrak::Atom values[kMaxCommandValues + 1];
        int32_t count = readMessageValues(core.toplevel(), type, received->data(), received->dataSize(), values);
        dispatchCommandValues(values, count);
    });
}

// Names are matched without regard to case, in this order: answers to calls pending on the
// connection, statuses, the commands of a peer the stream serves, then calls of the client's
// handlers.
void NetStreamObject::dispatchCommandValues(pondrak::Atom* values, int32_t count)
{
    PlayerAvmCore& core = playerCore();
    if (count < 3 || pondrak::atomKind(values[0]) != pondrak::kStringType || pondrak::isNullOrUndefined(values[0]))
        return;
    if (count == 3)
        values[3] = pondrak::undefinedAtom;
    pondrak::String* name = core.atomToString(values[0]);
    uint32_t transaction = commandTransaction(core, values[1]);
    bool isResult = commandNameIs(name, "_result");
    if (isResult || commandNameIs(name, "_error")) {
        if (m_connection)
            m_connection->answerCall(isResult, transaction, values[3], this);
        return;
    }
    if (commandNameIs(name, "onStatus")) {
        receiveStatusCommand(values[3]);
        return;
    }
    if (handleSubscriberCommand(name, values, count))
        return;
    if (!onServer()) {
        answerPeerCall(name, transaction, values, count);
        return;
    }
    m_connection->runServerCall(this, callbackTarget(), name, transaction, values + 2, count - 3, m_serverStreamId, m_connection->commandFraming());
}

// A status of the stream from its server or the peer it plays goes to the script, after the
// engine has followed it (a seek or reset moves the clock, a stop plays out what is buffered).
// The server's answers to the pauses of a recorded stream are not heard: the stream reported
// them itself.
void NetStreamObject::receiveStatusCommand(pondrak::Atom info)
{
    PlayerAvmCore& core = playerCore();
    if (!api::display::objectOfAtom(info) || !m_playback)
        return;
    bool remote = hasRemoteSource();
    media::NetStreamEngine& engine = m_playback->engine();
    pondrak::Atom code = core.toplevel()->getPublicProperty(info, core.internStringLatin1("code"));
    if (remote && pondrak::atomKind(code) == pondrak::kStringType && !pondrak::isNullOrUndefined(code)) {
        pondrak::String* text = core.atomToString(code);
        bool recorded = onServer() && engine.pausesLocally();
        if (text->equalsLatin1("NetStream.Pause.Notify") && recorded && m_pauseNotifySkips > 0) {
            --m_pauseNotifySkips;
            return;
        }
        if (text->equalsLatin1("NetStream.Unpause.Notify") && recorded)
            return;
        bool started = text->equalsLatin1("NetStream.Play.Start");
        if (text->equalsLatin1("NetStream.Seek.Notify") && onServer() && !m_seekServedInBuffer)
            engine.restartAt(m_serverSeekMs);
        else if (started)
            engine.serverPlayStarted();
        else if (text->equalsLatin1("NetStream.Play.Stop"))
            engine.serverPlayStopped();
        bool transition = text->equalsLatin1("NetStream.Play.Transition");
        if (transition)
            engine.serverTransition();
        if (started || transition) {
            pondrak::Atom details = core.toplevel()->getPublicProperty(info, core.internStringLatin1("details"));
            if (!pondrak::isNullOrUndefined(details))
                engine.setResourceName(PlayerAvmCore::utf8(core.atomToString(details)));
        }
    }
    dispatchNetStatusObject(core, this, info);
    // A name the server refuses ends the publishing; the code is read again, as the listeners
    // saw it.
    code = core.toplevel()->getPublicProperty(info, core.internStringLatin1("code"));
    if (pondrak::atomKind(code) == pondrak::kStringType && !pondrak::isNullOrUndefined(code)
        && core.atomToString(code)->equalsLatin1("NetStream.Publish.BadName"))
        stopPublishing();
}

void NetStreamObject::receiveControlEvent(const netconn::MediaTag& message)
{
    if (!m_playback || message.dataSize() < kControlEventBytes)
        return;
    media::NetStreamEngine& engine = m_playback->engine();
    uint16_t event = uint16_t(message.payloadU8(0) << 8 | message.payloadU8(1));
    switch (event) {
    case kStreamBegin:
        // After a resume that asked the server to continue where the buffer ends, the stream
        // keeps what it holds; otherwise it begins anew at the next message.
        engine.streamBegin(true, m_resumeSent && m_resetOnResume && onServer() && engine.pausesLocally());
        m_resumeSent = false;
        return;
    case kStreamIsRecorded:
        engine.streamBegin(false);
        return;
    case kStreamEnd:
    case kStreamDry:
        engine.endOfServerData();
        return;
    case kPingRequest:
        // The server's connection answers its pings itself; a peer's are answered on the stream.
        if (!onServer())
            sendToPeer(uint8_t(netconn::MessageType::UserControl), pingAnswer(message));
        return;
    case netconn::NetConnectionIO::kSetBufferLength:
        // The peer that plays this stream says how much it buffers.
        if (message.dataSize() >= netconn::NetConnectionIO::kBufferLengthEventBytes)
            m_peerBufferLengthMs = message.payloadU32(6);
        return;
    case kServerBufferEmpty:
    case kServerBufferReady:
        engine.noteServerBufferEvent(event);
        return;
    case kSwitchCut:
    case kSwitchCutAtOffset:
        if (message.dataSize() >= kSwitchEventBytes)
            engine.cutAtSwitch(message.payloadU32(6), false);
        return;
    case kSwitchCutInBuffer:
        if (message.dataSize() >= kSwitchEventBytes && engine.inBufferSeekActive())
            engine.cutAtSwitch(message.payloadU32(6), true);
        return;
    default:
        return;
    }
}

std::vector<uint8_t> NetStreamObject::pingAnswer(const netconn::MediaTag& message)
{
    std::vector<uint8_t> answer(kControlEventBytes);
    answer[1] = uint8_t(kPingResponse);
    for (uint32_t i = 2; i < kControlEventBytes && i < message.dataSize(); ++i)
        answer[i] = message.payloadU8(i);
    return answer;
}


} // namespace player
