// The native half of NetStream: the construction and play checks, the stream's commands handed
// to its engine, appended bytes, and the players' per-tick service of the streams that play.
#include "player/library/net/NetStreamObject.h"
#include "api/display/EventSystem.h"

#include "net/connections/rtmp/NetConnectionIO.h"
#include "net/peer/adapter/AdapterTransport.h"
#include "net/url/security/SandboxChecks.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/library/media/SoundObjects.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetMonitorObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/video/CTStageVideoView.h"
#include "player/library/net/RtmpConnection.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/URLPermissions.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace player {

using pondrak::Atom;

namespace {

// Stream numbers run 1, 2, 3 ... and start over before they would reach 2^53.
uint64_t nextSerialNumber()
{
    static uint64_t s_counter = 0;
    if (++s_counter >= (uint64_t(1) << 53))
        s_counter = 1;
    return s_counter;
}

// Whether a peer ID may be used on a connection without peer-to-peer sessions: only the server
// stream's own ID, and nothing naming a group.
[[gnu::noinline]] bool isAcceptedPeerID(pondrak::String* peerID)
{
    std::string text = PlayerAvmCore::utf8(peerID);
    bool group = text.size() >= 2 && std::toupper(uint8_t(text[0])) == 'G' && text[1] == ':';
    return !group && text == "connectToVDR";
}

[[gnu::noinline]] bool startsWithAsfunction(pondrak::String* name)
{
    std::string text = PlayerAvmCore::utf8(name);
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    std::string prefix = text.substr(0, 11);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return prefix == "asfunction:";
}

// The URL the name loads, and whether it is refused or names no local file: worked out in a
// frame of its own, which throws nothing.
struct PlayTarget {
    int verdict { kAccessAllowed };
    bool local { false };
};

[[gnu::noinline]] PlayTarget resolvePlayTarget(
    PlayerAvmCore& core, SecurityContext& caller, pondrak::String* name, bool checked, std::string& url)
{
    PlayTarget target;
    url = core.resolveLoadURL(PlayerAvmCore::utf8(name), caller.url());
    if (checked)
        target.verdict = core.security().checkLoadURL(caller, url, neturl::AccessKind::Media);
    std::string path;
    target.local = localMediaPath(core, url, path);
    return target;
}

// The milliseconds of a seek's target; -1 (refused by the engine) for negative and NaN offsets.
int32_t seekTargetMs(double offset)
{
    double ms = offset * 1000;
    if (std::isnan(ms) || ms < 0)
        return -1;
    return ms >= double(INT32_MAX) ? INT32_MAX : int32_t(ms);
}

// Hands a copy of the byte array's bytes to the engine, so that nothing the engine does can
// see them move.
[[gnu::noinline]] void appendCopy(media::NetStreamEngine& engine, pondrak::ByteArrayObject& bytes)
{
    uint32_t length = bytes.get_length();
    if (length == 0)
        return;
    std::vector<uint8_t> copy(bytes.store().data(), bytes.store().data() + length);
    engine.appendBytes(copy.data(), copy.size());
}

} // namespace

// --- The class: the streams that play

pondrak::ClassClosure* NetStreamClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<NetStreamClass, NetStreamObject>(cvtable);
}

PlayerAvmCore& NetStreamClass::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

void NetStreamClass::startServing(NetStreamObject* stream)
{
    if (!m_serving) {
        m_serving = static_cast<pondrak::ArrayClass*>(playerCore().toplevel()->builtinClass(pondrak::BuiltinClassId::Array))
                        ->newArray(0);
    }
    m_serving->append(stream->toAtom());
}

void NetStreamClass::stopServing(NetStreamObject* stream)
{
    removeFromArray(m_serving.get(), stream->toAtom());
}

bool NetStreamClass::isServing(NetStreamObject* stream)
{
    return arrayHolds(m_serving.get(), stream->toAtom());
}

void NetStreamClass::serviceStreams()
{
    if (!m_serving || m_serving->get_length() == 0)
        return;
    // A handler may close any stream, or start another: each is stepped only while it still
    // plays, and a stream started meanwhile waits for the next tick.
    std::vector<NetStreamObject*> streams;
    for (uint32_t i = 0; i < m_serving->get_length(); ++i)
        streams.push_back(static_cast<NetStreamObject*>(api::display::objectOfAtom(m_serving->getUintProperty(i))));
    for (NetStreamObject* stream : streams) {
        if (!isServing(stream) || !stream->playback())
            continue;
        stream->stepServerControl();
        if (isServing(stream) && stream->playback())
            stream->playback()->frameStep();
    }
}

void NetStreamClass::stopAll()
{
    while (m_serving && m_serving->get_length() > 0) {
        auto* stream = static_cast<NetStreamObject*>(api::display::objectOfAtom(m_serving->getUintProperty(0)));
        stream->stopPlayback();
        // A stream that left no entry behind would keep this loop going.
        if (m_serving->get_length() > 0 && m_serving->getUintProperty(0) == stream->toAtom())
            m_serving->removeAt(0);
    }
}

// --- The object

NetStreamObject::NetStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
    , m_serialNumber(nextSerialNumber())
{
}

NetStreamObject::~NetStreamObject()
{
    // A policy file still asked about must not answer to a stream that has gone.
    silencePermission(m_dataPolicy);
}

PlayerAvmCore& NetStreamObject::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

void NetStreamObject::ctor(NetConnectionObject* connection, pondrak::String* peerID)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = runningToplevel(core);
    if (!connection)
        toplevel->throwNullArgumentError("connection");
    connection->checkConnected();
    if (connection->isPeerToPeer()) {
        ctorOnPeerConnection(connection, peerID);
    } else {
        if (peerID && !isAcceptedPeerID(peerID))
            core.throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kConnectionFailedError, { peerID });
        m_connection = connection;
        m_playback = std::make_unique<NetStreamPlayback>(core, *this);
    }
    NetMonitorClass::announceStream(core, this, connection);
}

NetStreamPlayback& NetStreamObject::checkedPlayback()
{
    if (!m_playback || m_disposed)
        playerCore().throwFormattedError(pondrak::BuiltinClassId::Error, kNetStreamInvalidError, {});
    return *m_playback;
}

NetStreamClass* NetStreamObject::streamClass()
{
    return static_cast<NetStreamClass*>(playerCore().events().apiClassFor(api::display::ApiClass::NetStream, this));
}

void NetStreamObject::startServing()
{
    if (m_serving)
        return;
    NetStreamClass* cls = streamClass();
    if (!cls)
        return;
    cls->startServing(this);
    m_serving = true;
}

void NetStreamObject::stopServing()
{
    if (!m_serving)
        return;
    m_serving = false;
    if (NetStreamClass* cls = streamClass())
        cls->stopServing(this);
}

void NetStreamObject::play(Atom* args, uint32_t count)
{
    PlayerAvmCore& core = playerCore();
    if (count == 0) {
        core.throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kTooFewArgumentsError,
            { core.internStringLatin1("0"), core.internStringLatin1("1") });
    }
    if (onServer()) {
        playOnServer(args, count);
        return;
    }
    if (m_peerRole != PeerRole::None) {
        playFromPeer(args, count);
        return;
    }
    SecurityContext* caller = core.callerSecurityContext();
    if (!caller)
        core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    Atom first = args[0];
    pondrak::String* name = core.atomToString(first);
    NetStreamPlayback& playback = checkedPlayback();
    if (!m_connection)
        return;
    bool namedByString = pondrak::atomKind(first) == pondrak::kStringType && !pondrak::isNullOrUndefined(first);
    bool checked = core.corePlayer().contentVersion() < 10 || namedByString;
    // play(null): the stream takes the bytes the script appends.
    if (!checked && pondrak::isNullOrUndefined(first)) {
        playback.resetOutputs();
        playback.engine().playAppended();
        startServing();
        return;
    }
    playURL(*caller, name, checked, PlayKind::Media);
}

// The checks of a name a stream without a server plays, then the play (or the preload of its
// script data) of the URL it resolves to.
void NetStreamObject::playURL(SecurityContext& caller, pondrak::String* name, bool checked, PlayKind kind)
{
    PlayerAvmCore& core = playerCore();
    NetStreamPlayback& playback = checkedPlayback();
    if (checked && startsWithAsfunction(name))
        core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kAsfunctionRefusedError, { name });
    PlayTarget target = resolvePlayTarget(core, caller, name, checked, m_requestedURL);
    if (target.verdict != kAccessAllowed)
        throwSecurityError(core, target.verdict, "NetStream.play", caller.url().c_str(), m_requestedURL.c_str());
    playback.stopDownload();
    playback.resetOutputs();
    playback.stopNativePlayback();
    decideDataAccess(caller);
    // A movie the system plays itself, on a StageVideo, plays through the system player.
    if (kind == PlayKind::Media && isNativeMovieURL(m_requestedURL) && playback.showsOnStageVideo()) {
        playback.engine().close();
        playback.startNativePlayback(m_requestedURL);
        startServing();
        return;
    }
    bool reading = kind == PlayKind::ScriptDataOnly ? playback.engine().preloadMetaData(m_requestedURL)
                                                    : playback.engine().play(m_requestedURL);
    if (reading && !target.local)
        playback.startDownload(caller, m_requestedURL);
    startServing();
}

// The URL's pictures are the calling code's to read when it is of the caller's domain (or of a
// trusted sandbox); otherwise only what the server's policy file grants, asked now when the
// script set checkPolicyFile, and never without it.
void NetStreamObject::decideDataAccess(SecurityContext& caller)
{
    silencePermission(m_dataPolicy);
    m_policyChecked = m_checkPolicyFile;
    m_dataVerdict = dataAccessVerdict(&caller, m_requestedURL);
    if (m_dataVerdict == kAccessAllowed || !m_checkPolicyFile)
        return;
    URLPermissionAsk ask;
    ask.target = m_requestedURL;
    ask.wantsData = true;
    URLPermissionAnswer answer = requestURLPermission(playerCore(), &caller, m_dataPolicy, ask, [this](bool allowed) {
        m_dataVerdict = allowed ? kAccessAllowed : int32_t(neturl::kVerdictNoPolicyGrant);
    });
    if (answer != URLPermissionAnswer::Pending)
        m_dataVerdict = answer == URLPermissionAnswer::Allowed ? kAccessAllowed : int32_t(neturl::kVerdictNoPolicyGrant);
}

void NetStreamObject::preloadEmbeddedData(Atom param)
{
    PlayerAvmCore& core = playerCore();
    if (pondrak::isNullOrUndefined(param)) {
        core.throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kTooFewArgumentsError,
            { core.internStringLatin1("0"), core.internStringLatin1("1") });
    }
    if (!api::display::objectOfAtom(param))
        return;
    checkedPlayback();
    if (!m_connection)
        return;
    if (!m_connection->isServerless())
        core.throwFormattedError(pondrak::BuiltinClassId::Error, kIncorrectSequenceError, {});
    Atom streamName = core.toplevel()->getPublicProperty(param, core.internStringLatin1("streamName"));
    if (pondrak::atomKind(streamName) != pondrak::kStringType || pondrak::isNullOrUndefined(streamName))
        return;
    SecurityContext* caller = core.callerSecurityContext();
    if (!caller)
        core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    playURL(*caller, core.atomToString(streamName), true, PlayKind::ScriptDataOnly);
}

void NetStreamObject::play2(Atom param)
{
    checkedPlayback();
    if (onServer() || m_peerRole != PeerRole::None) {
        play2ByTransition(param);
        return;
    }
    play2WithoutServer(param);
}

// Without a server play2 is a play of the options' streamName (from their start, when it is a
// number); options that are no object, or name no stream, would go to a server: there is none,
// so nothing happens.
void NetStreamObject::play2WithoutServer(Atom options)
{
    PlayerAvmCore& core = playerCore();
    if (!api::display::objectOfAtom(options))
        return;
    pondrak::Toplevel* toplevel = core.toplevel();
    Atom name = toplevel->getPublicProperty(options, core.internStringLatin1("streamName"));
    if (pondrak::atomKind(name) != pondrak::kStringType || pondrak::isNullOrUndefined(name))
        return;
    Atom start = toplevel->getPublicProperty(options, core.internStringLatin1("start"));
    bool numeric = pondrak::atomKind(start) == pondrak::kDoubleType || pondrak::atomKind(start) == pondrak::kIntptrType;
    Atom args[2] = { name, start };
    play(args, numeric ? 2 : 1);
}

void NetStreamObject::close()
{
    checkedPlayback();
    stopPlayback();
}

void NetStreamObject::stopPlayback()
{
    stopPublishing();
    if (onServer())
        closeOnServer();
    closeOnPeer();
    if (m_playback) {
        m_playback->stopDownload();
        m_playback->stopNativePlayback();
        m_playback->engine().close();
        m_playback->resetOutputs();
        m_playback->updateHeldBytes();
    }
    stopServing();
}

void NetStreamObject::dispose()
{
    close();
    // The playback stays until the object goes: a status handler of this very stream may be
    // what disposes of it.
    m_disposed = true;
}

void NetStreamObject::pause()
{
    if (onServer())
        return pauseOnServer(true);
    if (checkedPlayback().nativePlayer())
        return checkedPlayback().pauseNatively(true);
    if (pauseOnPeer(true))
        return;
    checkedPlayback().engine().pause(true);
}

void NetStreamObject::resume()
{
    if (onServer())
        return pauseOnServer(false);
    if (checkedPlayback().nativePlayer())
        return checkedPlayback().pauseNatively(false);
    if (pauseOnPeer(false))
        return;
    checkedPlayback().engine().pause(false);
}

void NetStreamObject::togglePause()
{
    if (onServer())
        return pauseOnServer(!checkedPlayback().engine().isPaused());
    if (CTStageVideoView* native = checkedPlayback().nativePlayer())
        return checkedPlayback().pauseNatively(native->controller().playState() != platform::video::CTVideoViewController::Paused);
    if (pauseOnPeer(!checkedPlayback().engine().isPaused()))
        return;
    checkedPlayback().engine().togglePause();
}

pondrak::Atom NetStreamObject::get_soundTransform()
{
    SoundTransformObject* made = SoundTransformObject::make(playerCore(), checkedPlayback().soundTransform());
    return made ? made->toAtom() : pondrak::nullObjectAtom;
}

void NetStreamObject::set_soundTransform(pondrak::Atom transform)
{
    if (pondrak::isNullOrUndefined(transform))
        return;
    PlayerAvmCore& core = playerCore();
    auto* given = dynamic_cast<SoundTransformObject*>(api::display::objectOfAtom(transform));
    if (!given)
        core.toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, core.atomToErrorString(transform),
            core.internConstantStringLatin1("glimt.media.SoundTransform"));
    checkedPlayback().setSoundTransform(given->toSoundXform());
}

void NetStreamObject::seek(double offset)
{
    if (onServer())
        return seekOnServer(offset);
    if (checkedPlayback().nativePlayer())
        return checkedPlayback().seekNatively(seekTargetMs(offset));
    checkedPlayback().engine().seek(seekTargetMs(offset));
}

double NetStreamObject::get_time()
{
    if (CTStageVideoView* native = checkedPlayback().nativePlayer())
        return native->getTime();
    return checkedPlayback().engine().time();
}

double NetStreamObject::get_bufferTime()
{
    return checkedPlayback().engine().bufferTimeMs() / 1000.0;
}

void NetStreamObject::set_bufferTime(double bufferTime)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    uint32_t before = engine.bufferTimeMs();
    // A stream paused here while its server still sends asks it to hold before it stops
    // buffering: without a buffer nothing keeps what the server sends while paused.
    if (onServer() && before && media::NetStreamEngine::millisecondsOf(bufferTime) == 0 && engine.isPaused())
        holdServer(false);
    engine.setBufferTime(bufferTime);
    // The other end already holds the value it was last told.
    if (engine.bufferTimeMs() == before)
        return;
    if (peerPlayActive()) {
        restartPeerBuffer();
        return;
    }
    // A server stream tells the server how much to send ahead; a stream of a peer's publisher
    // that does not play it (yet) tells the peer.
    if (onServer() && m_serverStreamId)
        m_connection->setServerBufferLength(m_serverStreamId, engine.bufferTimeMs());
    else if (m_peerRole == PeerRole::Player && m_peerStream)
        sendToPeer(uint8_t(netconn::MessageType::UserControl), netconn::NetConnectionIO::bufferLengthEvent(m_peerStream->id, engine.bufferTimeMs()));
}

double NetStreamObject::get_maxPauseBufferTime()
{
    return checkedPlayback().engine().maxPauseBufferTimeMs() / 1000.0;
}

void NetStreamObject::set_maxPauseBufferTime(double seconds)
{
    checkedPlayback().engine().setMaxPauseBufferTime(seconds);
}

double NetStreamObject::get_bufferTimeMax()
{
    return checkedPlayback().engine().bufferTimeMaxMs() / 1000.0;
}

void NetStreamObject::set_bufferTimeMax(double seconds)
{
    checkedPlayback().engine().setBufferTimeMax(seconds);
}

double NetStreamObject::get_backBufferTime()
{
    return checkedPlayback().engine().backBufferTimeMs() / 1000.0;
}

void NetStreamObject::set_backBufferTime(double seconds)
{
    checkedPlayback().engine().setBackBufferTime(seconds);
}

double NetStreamObject::get_backBufferLength()
{
    return checkedPlayback().engine().backBufferLength() / 1000.0;
}

bool NetStreamObject::get_inBufferSeek()
{
    return checkedPlayback().engine().inBufferSeekActive();
}

void NetStreamObject::set_inBufferSeek(bool on)
{
    checkedPlayback().engine().setInBufferSeek(on);
}

uint32_t NetStreamObject::get_videoCodec()
{
    return checkedPlayback().engine().videoCodec();
}

uint32_t NetStreamObject::get_audioCodec()
{
    return checkedPlayback().engine().audioCodec();
}

bool NetStreamObject::get_checkPolicyFile()
{
    checkedPlayback();
    return m_checkPolicyFile;
}

void NetStreamObject::set_checkPolicyFile(bool state)
{
    checkedPlayback();
    m_checkPolicyFile = state;
}

bool NetStreamObject::get_audioReliable()
{
    checkedPlayback();
    return m_audioReliable;
}

void NetStreamObject::set_audioReliable(bool reliable)
{
    checkedPlayback();
    m_audioReliable = reliable;
}

bool NetStreamObject::get_videoReliable()
{
    checkedPlayback();
    return m_videoReliable;
}

void NetStreamObject::set_videoReliable(bool reliable)
{
    checkedPlayback();
    m_videoReliable = reliable;
}

bool NetStreamObject::get_dataReliable()
{
    checkedPlayback();
    return m_dataReliable;
}

void NetStreamObject::set_dataReliable(bool reliable)
{
    checkedPlayback();
    m_dataReliable = reliable;
}

bool NetStreamObject::get_useHardwareDecoder()
{
    checkedPlayback();
    return m_useHardwareDecoder;
}

void NetStreamObject::set_useHardwareDecoder(bool value)
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    if (engine.videoCodec() != 0)
        playerCore().throwFormattedError(pondrak::BuiltinClassId::Error, kIncorrectSequenceError, {});
    m_useHardwareDecoder = value;
    engine.setUseHardwareDecoder(value);
}

bool NetStreamObject::get_useJitterBuffer()
{
    checkedPlayback();
    return m_useJitterBuffer;
}

void NetStreamObject::set_useJitterBuffer(bool value)
{
    checkedPlayback();
    m_useJitterBuffer = value;
}

pondrak::Atom NetStreamObject::get_videoStreamSettings()
{
    return pondrak::nullObjectAtom;
}

void NetStreamObject::set_videoStreamSettings(pondrak::Atom) { }

double NetStreamObject::get_bufferLength()
{
    return checkedPlayback().engine().bufferLength() / 1000.0;
}

double NetStreamObject::get_liveDelay()
{
    return checkedPlayback().engine().queuedSpanMs() / 1000.0;
}

void NetStreamObject::receiveMedia(const char* command, bool flag)
{
    checkedPlayback();
    pondrak::Atom value = flag ? pondrak::trueAtom : pondrak::falseAtom;
    if (onServer()) {
        sendServerCommand(command, &value, 1);
        return;
    }
    receiveMediaOnPeer(command, flag);
}

// A step inside what the buffer holds is served there (the server is told where the stream
// stands with "seekRaw"); any other is asked of the server.
void NetStreamObject::step(int32_t frames)
{
    NetStreamPlayback& playback = checkedPlayback();
    if (!onServer())
        return;
    int64_t target = playback.engine().stepInBuffer(frames);
    if (target >= 0) {
        tellServerOfSeekInBuffer(uint32_t(target), frames < 0);
        return;
    }
    pondrak::Atom count = pondrak::AvmCore::intToAtom(frames);
    sendServerCommand("step", &count, 1);
}

// A movie the system player plays is read by that player: what it holds is all of it.
uint32_t NetStreamObject::get_bytesLoaded()
{
    if (CTStageVideoView* native = checkedPlayback().nativePlayer())
        return uint32_t(std::clamp<int64_t>(native->getBytesTotal(), 0, UINT32_MAX));
    return uint32_t(std::clamp<int64_t>(checkedPlayback().engine().bytesLoaded(), 0, UINT32_MAX));
}

uint32_t NetStreamObject::get_bytesTotal()
{
    if (CTStageVideoView* native = checkedPlayback().nativePlayer())
        return uint32_t(std::clamp<int64_t>(native->getBytesTotal(), 0, UINT32_MAX));
    return uint32_t(std::clamp<int64_t>(checkedPlayback().engine().bytesTotal(), 0, UINT32_MAX));
}

Atom NetStreamObject::get_client()
{
    return m_client ? m_client->toAtom() : toAtom();
}

void NetStreamObject::set_client(Atom object)
{
    m_client = clientToStore(playerCore(), this, object);
}

uint32_t NetStreamObject::get_objectEncoding()
{
    checkedPlayback();
    if (m_connection)
        return m_connection->get_objectEncoding();
    auto* cls = static_cast<NetConnectionClass*>(playerCore().events().apiClass(api::display::ApiClass::NetConnection));
    return cls ? cls->get_defaultObjectEncoding() : 3;
}

void NetStreamObject::appendBytes(Atom bytes)
{
    NetStreamPlayback& playback = checkedPlayback();
    auto* array = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!playback.engine().isAppending() || !array)
        runningToplevel(playerCore())->throwTypeError(pondrak::kInvalidParameterError);
    appendCopy(playback.engine(), *array);
    playback.updateHeldBytes();
}

void NetStreamObject::appendBytesAction(pondrak::String* action)
{
    PlayerAvmCore& core = playerCore();
    NetStreamPlayback& playback = checkedPlayback();
    using Action = media::NetStreamEngine::AppendAction;
    struct Entry {
        const char* name;
        Action action;
    };
    static const Entry kActions[] = {
        { "resetBegin", Action::ResetBegin },
        { "resetSeek", Action::ResetSeek },
        { "endSequence", Action::EndSequence },
    };
    if (playback.engine().isAppending() && action) {
        for (const Entry& entry : kActions) {
            if (action->equalsLatin1(entry.name)) {
                playback.engine().appendBytesAction(entry.action);
                playback.updateHeldBytes();
                return;
            }
        }
    }
    runningToplevel(core)->throwTypeError(pondrak::kInvalidParameterError);
}

} // namespace player
