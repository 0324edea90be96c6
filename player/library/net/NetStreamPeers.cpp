// The peer-to-peer half of NetStreamObject, on an "rtmfp:" connection: a stream made for direct
// connections publishes a name; a stream made with a peer's ID plays that peer's publisher; the
// connection makes a subscriber stream for each peer that connects, and the publisher of the
// name the peer asks for serves it once its script's onPeerConnect accepts. Commands and
// statuses between the two ends are AMF command messages on the stream's flows, script data are
// data messages, and media go to the stream's engine as a server's would.

#include "player/library/net/NetStreamObject.h"

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/adapter/AdapterTransport.h"
#include "net/peer/adapter/DirectPublishing.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/PeerConnection.h"
#include "player/library/net/RtmpConnection.h"
#include "player/library/natives/PackageNatives.h"
#include "net/url/security/SandboxChecks.h"
#include "player/security/SecurityContext.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Serialization/Amf0Writer.h"

#include <chrono>
#include <cmath>

namespace player {

using pondrak::Atom;

namespace {

// The AMF types come in pairs: writePeerMessage turns 18 into 15 and 20 into 17 when the
// connection's object encoding is 3 or more, and receivePeerMessage takes either form of a pair.
constexpr uint8_t kUserControl = 4;
constexpr uint8_t kAmf3Data = 15;
constexpr uint8_t kAmf3Command = 17;
constexpr uint8_t kAmf0Data = 18;
constexpr uint8_t kAmf0Command = 20;
constexpr uint8_t kAudio = 8;
constexpr uint8_t kVideo = 9;

// What the second argument of the constructor makes of a stream on a peer-to-peer connection.
enum class PeerStreamKind { DirectPublisher, Server, Admitted, Group, PeerId, Invalid };

// A null peerID is classified as the text "connectToVDR", so the null case goes through the same
// parser as a given string. Only the local publisher kind depends on admitting: it gives Admitted
// while the connection is making a stream for an arriving peer, and Server otherwise.
[[gnu::noinline]] PeerStreamKind peerStreamKindOf(pondrak::String* peerID, bool admitting)
{
    switch (peer::peerStreamKindOf(peerID ? PlayerAvmCore::utf8(peerID) : std::string("connectToVDR"))) {
    case peer::PeerStreamKind::DirectPublisher:
        return PeerStreamKind::DirectPublisher;
    case peer::PeerStreamKind::LocalPublisher:
        return admitting ? PeerStreamKind::Admitted : PeerStreamKind::Server;
    case peer::PeerStreamKind::Server:
        return PeerStreamKind::Server;
    case peer::PeerStreamKind::Group:
        return PeerStreamKind::Group;
    case peer::PeerStreamKind::PeerId:
        return PeerStreamKind::PeerId;
    case peer::PeerStreamKind::Invalid:
        break;
    }
    return PeerStreamKind::Invalid;
}

[[gnu::noinline]] void setPeerTarget(peer::AdapterStream& stream, pondrak::String* peerID)
{
    std::string text = PlayerAvmCore::utf8(peerID);
    // The target is stored in lower case, so the same ID in another case gives the same target.
    // The cast to uint8_t matters: tolower is undefined for a negative value, which a plain char
    // above 0x7F can become.
    for (char& c : text)
        c = char(std::tolower(uint8_t(c)));
    stream.target.setText(text);
}

// The steady clock doesn't jump when the system time is changed. Its values mean nothing by
// themselves; they are only compared with and subtracted from each other, as with
// m_peerClockStart.
uint64_t nowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool isStringValue(Atom value)
{
    // The kind alone is not enough, because a null can carry the string kind. Callers go straight
    // on to atomToString and use the result.
    return pondrak::atomKind(value) == pondrak::kStringType && !pondrak::isNullOrUndefined(value);
}

// A number value as it is, anything else as NaN.
double numberOrNaN(PlayerAvmCore& core, Atom value)
{
    // No script conversion takes place: the string "5" gives NaN here, not 5. The play check
    // therefore sees the same value for an argument of the wrong type as for a missing one.
    bool numeric = pondrak::atomKind(value) == pondrak::kIntptrType || pondrak::atomKind(value) == pondrak::kDoubleType;
    return numeric ? core.atomToNumber(value) : NAN;
}

} // namespace

uint32_t NetStreamObject::peerClock() const
{
    return uint32_t(nowMs() - m_peerClockStart);
}

// The absolute time on the clock that sendToPeerAt expects in its last argument; peerClock is
// relative to the stream and must not be passed there.
uint64_t NetStreamObject::peerTimeNow()
{
    return nowMs();
}

// The role is settled before the stream touches the connection, so a constructor that throws in
// the switch leaves nothing registered. Afterwards the clock is started, the adapter record is
// obtained, and the record gets its id and target according to the role.
void NetStreamObject::ctorOnPeerConnection(NetConnectionObject* connection, pondrak::String* peerID)
{
    PlayerAvmCore& core = playerCore();
    switch (peerStreamKindOf(peerID, connection->isAdmittingPeer())) {
    case PeerStreamKind::Server:
        // Without a server there is nobody to make the stream.
        if (!connection->isPeerServerConnection())
            runningToplevel(core)->throwNotImplementedError("NetStream of an RTMFP connection to a server");
        // No role is assigned on this path. The flag is what peerGone tests to treat the stream as
        // a server's, and closeOnPeer leaves a stream without a role alone.
        m_serverOverPeer = true;
        break;
    case PeerStreamKind::Group:
        m_peerRole = PeerRole::Group;
        break;
    case PeerStreamKind::Invalid:
        // This call leaves by throwing, so the case has no break and does not run on into the next
        // one.
        core.throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kConnectionFailedError, { peerID });
    case PeerStreamKind::DirectPublisher:
        m_peerRole = PeerRole::DirectPublisher;
        break;
    case PeerStreamKind::Admitted:
        m_peerRole = PeerRole::Subscriber;
        break;
    case PeerStreamKind::PeerId:
        m_peerRole = PeerRole::Player;
        break;
    }
    m_connection = connection;
    m_playback = std::make_unique<NetStreamPlayback>(core, *this);
    m_peerClockStart = nowMs();
    m_peerStream = connection->addPeerStream(this);
    // Without a record the object still exists for the script but counts as closed from the start:
    // sends, commands and incoming messages all return early on m_peerClosed.
    if (!m_peerStream) {
        m_peerClosed = true;
        return;
    }
    // A direct publisher has the fixed id 1, while players and group streams take the connection's
    // next number. For an admitted subscriber the id in the record is left as addPeerStream gave
    // it.
    if (m_peerRole == PeerRole::DirectPublisher)
        m_peerStream->id = 1;
    if (m_peerRole == PeerRole::Player) {
        m_peerStream->id = connection->nextPeerStreamNumber();
        setPeerTarget(*m_peerStream, peerID);
    }
    if (m_peerRole == PeerRole::Group) {
        m_peerStream->id = connection->nextPeerStreamNumber();
        joinStreamGroup(connection, peerID);
    }
}

// Serializes the head values and then the tail values into m_peerBytes and returns the message
// type to send them with. The two parts let a caller put fixed values such as the command name
// before the script's arguments without copying them. The bytes last only until the next call, so
// each caller sends them before writing another message.
uint8_t NetStreamObject::writePeerMessage(
    uint8_t amf0Type, const Atom* head, uint32_t headCount, const Atom* tail, uint32_t tailCount)
{
    PlayerAvmCore& core = playerCore();
    bool amf3 = m_connection && m_connection->get_objectEncoding() >= 3;
    // The bytes are the object's, not the frame's: a value the writer refuses ends in its error.
    if (!m_peerBytes)
        m_peerBytes = std::make_unique<CommandBytes>();
    m_peerBytes->bytes.clear();
    // The AMF3 message types begin with one zero byte, and the values after it are still written
    // by the AMF0 writer. With encoding 3, a kAmf0Command message therefore starts with 0 and is
    // returned as type 17.
    if (amf3)
        m_peerBytes->bytes.push_back(0);
    pondrak::serialization::Amf0Writer writer(*m_peerBytes, core.toplevel());
    for (uint32_t i = 0; i < headCount; ++i)
        writer.writeAtom(head[i]);
    for (uint32_t i = 0; i < tailCount; ++i)
        writer.writeAtom(tail[i]);
    if (!amf3)
        return amf0Type;
    return amf0Type == kAmf0Command ? kAmf3Command : kAmf3Data;
}

void NetStreamObject::sendToPeer(uint8_t type, const std::vector<uint8_t>& bytes)
{
    // The time is taken once here, so that all subscribers of a publisher get the message for the
    // same moment, each converted to its own stream clock.
    sendToPeerAt(type, bytes, nowMs());
}

// The time is absolute, and each stream that really sends makes it relative to its own start. For
// a time of 10500, a subscriber started at 10000 gets timestamp 500, and one started at 10600 gets
// 0.
void NetStreamObject::sendToPeerAt(uint8_t type, const std::vector<uint8_t>& bytes, uint64_t at)
{
    if (m_peerClosed || !m_connection)
        return;
    if (m_peerRole == PeerRole::DirectPublisher) {
        // A publisher's messages go to each subscriber it serves, as the subscriber wants them.
        for (NetStreamObject* subscriber : subscriberList()) {
            // The wishes are tested only on this way through the publisher. A message sent on the
            // subscriber itself, such as a status or Stream Begin, skips them. Subscribers have
            // another role than DirectPublisher, so the call below goes one level deep and ends at
            // the link.
            if (!subscriber->m_subscriberWishes.wants(type))
                continue;
            subscriber->sendToPeerAt(type, bytes, at);
        }
        return;
    }
    PeerConnectionLink* link = m_connection->peerLink();
    // Each stream's clock starts when the stream was made; a time before that is its start.
    uint32_t timestamp = at > m_peerClockStart ? uint32_t(at - m_peerClockStart) : 0;
    // With no link or no record the message is dropped silently; callers get no sign of it.
    if (link && m_peerStream)
        link->sendStreamMessage(m_peerStream, type, timestamp, bytes);
}

// Builds the info object a script's onStatus handler expects and sends it as an "onStatus" command
// to the other end. Nothing is dispatched to this side's script: where both ends should hear a
// status, the caller also calls dispatchNetStatus.
void NetStreamObject::sendPeerStatus(const char* code, const char* level, const std::string& description)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    core.runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom info = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        toplevel->setPublicProperty(info, core.internStringLatin1("level"), core.internStringLatin1(level)->toAtom());
        toplevel->setPublicProperty(info, core.internStringLatin1("code"), core.internStringLatin1(code)->toAtom());
        // An empty description leaves the property off the object altogether instead of sending an
        // empty string, as with NetStream.Play.Failed.
        if (!description.empty()) {
            toplevel->setPublicProperty(info, core.internStringLatin1("description"),
                core.newStringUTF8(reinterpret_cast<const uint8_t*>(description.data()), int32_t(description.size()))
                    ->toAtom());
        }
        // The command layout is name, transaction, command object, then arguments. Transaction 0
        // asks for no answer, which is also how answerPeerCall reads it.
        Atom values[] = { core.internStringLatin1("onStatus")->toAtom(), pondrak::AvmCore::intToAtom(0),
            pondrak::nullObjectAtom, info };
        uint8_t type = writePeerMessage(kAmf0Command, values, 4, nullptr, 0);
        sendToPeer(type, m_peerBytes->bytes);
    });
}

// Only a stream that plays a peer has a publisher to command. In other roles, or once closed, the
// call does nothing, which receiveMediaOnPeer relies on, as it makes no test of its own.
void NetStreamObject::sendPeerCommand(const char* name, const Atom* args, uint32_t count)
{
    if (m_peerRole != PeerRole::Player || m_peerClosed)
        return;
    Atom command[] = { playerCore().internStringLatin1(name)->toAtom(), pondrak::AvmCore::intToAtom(0), pondrak::nullObjectAtom };
    uint8_t type = writePeerMessage(kAmf0Command, command, 3, args, count);
    sendToPeer(type, m_peerBytes->bytes);
}

void NetStreamObject::playFromPeer(Atom* args, uint32_t count)
{
    if (m_peerRole == PeerRole::Group) {
        playFromGroup(args, count);
        return;
    }
    NetStreamPlayback& playback = checkedPlayback();
    if (m_peerRole != PeerRole::Player || m_peerClosed)
        return;
    // The command carries the arguments as given: the publisher checks them. It is written
    // before the engine restarts, so that a value the writer refuses changes nothing.
    Atom command[] = { playerCore().internStringLatin1("play")->toAtom(), pondrak::AvmCore::intToAtom(0), pondrak::nullObjectAtom };
    // At most four arguments are sent: name, start, length and reset. With the three command
    // values before them, the publisher's subscriberPlay then sees a count of 7 at most; further
    // arguments are dropped here.
    uint8_t type = writePeerMessage(kAmf0Command, command, 3, args, count < 4 ? count : 4);
    // A peer's stream is live: the engine takes its media as they come.
    playback.resetOutputs();
    playback.engine().playFromServer(0);
    startServing();
    // The request goes out last, when the engine is already set up for live media, so that
    // whatever the publisher sends in reply finds it ready.
    sendToPeer(type, m_peerBytes->bytes);
}

// A null name ends the publication, an empty one is refused with a status, and any other takes the
// name over on this connection. Peers whose play came before the publication are then offered to
// onPeerConnect one by one, and the publisher's own Publish.Start comes after them.
void NetStreamObject::publishToPeers(pondrak::String* name)
{
    PlayerAvmCore& core = playerCore();
    checkedPlayback();
    if (m_peerRole == PeerRole::Group) {
        publishToGroup(name);
        return;
    }
    if (m_peerRole == PeerRole::Player) {
        dispatchNetStatus(core, this, { "NetStream.Publish.Failed", "error", std::string(), std::string() });
        return;
    }
    if (m_peerRole != PeerRole::DirectPublisher || m_peerClosed)
        return;
    if (!name) {
        unpublish("NetStream.Unpublish.Success");
        return;
    }
    if (name->length() == 0) {
        dispatchNetStatus(core, this, { "NetStream.Publish.BadName", "error", std::string(), std::string() });
        return;
    }
    // subscriberPlay passes the asked name through the same function, so the two can be compared
    // as plain strings.
    std::string full = peer::publishedNameOf(PlayerAvmCore::utf8(name));
    // Another publisher of the name on this connection gives it up.
    for (NetStreamObject* other : m_connection->peerStreamObjects()) {
        if (other != this && other->m_peerRole == PeerRole::DirectPublisher && other->m_publishedName == full)
            other->unpublish("NetStream.Unpublish.Success");
    }
    // Publishing again on the same stream ends the earlier publication first, even under the same
    // name. Without an earlier name this does nothing and gives no status.
    unpublish("NetStream.Unpublish.Success");
    m_publishedName = full;
    restartPublishedSound();
    std::string description = peer::publishDescription(full, peer::PublishEvent::Published);
    // The peers already waiting for the name are offered to the script.
    for (NetStreamObject* subscriber : m_connection->peerStreamObjects()) {
        // A waiting peer is a subscriber whose last play named this publication but found no
        // publisher or was refused. subscriberPlay keeps the name in m_playedName for this test.
        if (subscriber->m_peerRole != PeerRole::Subscriber || subscriber->m_playedName != full)
            continue;
        bool served = false;
        for (NetStreamObject* other : m_connection->peerStreamObjects())
            served = served || arrayHolds(other->m_subscribers.get(), subscriber->toAtom());
        if (served)
            continue;
        if (!askPeerConnect(subscriber)) {
            subscriber->sendPeerStatus("NetStream.Play.Failed", "error", std::string());
            continue;
        }
        // The empty name makes acceptSubscriber leave out Play.Reset and Play.Start. A peer that
        // was waiting hears PublishNotify instead.
        acceptSubscriber(subscriber, std::string());
        subscriber->sendPeerStatus("NetStream.Play.PublishNotify", "status", description);
    }
    dispatchNetStatus(core, this, { "NetStream.Publish.Start", "status", description, std::string() });
}

// Tells each subscriber, lets it go, and then clears the name. A null status code keeps the
// publisher's own script from hearing of it, as closeOnPeer wants. With no name published the call
// does nothing, so repeating it gives no second status.
void NetStreamObject::unpublish(const char* statusOwnCode)
{
    if (m_publishedName.empty())
        return;
    std::string description = peer::publishDescription(m_publishedName, peer::PublishEvent::Unpublished);
    // subscriberList returns a copy, which is needed here because dropSubscriber takes entries out
    // of the array while the loop runs.
    for (NetStreamObject* subscriber : subscriberList()) {
        subscriber->sendPeerStatus("NetStream.Play.UnpublishNotify", "status", description);
        dropSubscriber(subscriber);
    }
    // The name is cleared before the script is told, so a handler that publishes or closes from
    // within the status finds the stream already unpublished. The description was made earlier
    // because it needs the name.
    m_publishedName.clear();
    if (statusOwnCode)
        dispatchNetStatus(playerCore(), this, { statusOwnCode, "status", description, std::string() });
}

void NetStreamObject::sendToPeers(pondrak::String* handler, Atom* args, uint32_t count)
{
    // Sending belongs to a publisher and to a stream that plays a peer.
    bool publishes = m_peerRole == PeerRole::DirectPublisher || m_peerRole == PeerRole::Group;
    // A publisher must have a name out before it can send; a stream that plays a peer needs none.
    // A subscriber stream, the serving end made for one peer, does not send script data at all.
    if (!handler || m_peerClosed || (publishes && m_publishedName.empty()) || m_peerRole == PeerRole::Subscriber)
        return;
    // A data message has no transaction or command object: the handler name comes first and the
    // arguments follow. handlePeerData on the other end reads it in that form.
    Atom name = handler->toAtom();
    uint8_t type = writePeerMessage(kAmf0Data, &name, 1, args, count);
    sendToPeer(type, m_peerBytes->bytes);
}

bool NetStreamObject::askPeerConnect(NetStreamObject* subscriber)
{
    PlayerAvmCore& core = playerCore();
    Atom result = pondrak::trueAtom;
    bool refused = false;
    core.runNative([&] {
        // The first entry is the receiver's place and not an argument, which is why two entries go
        // with a count of 1. The handler gets the subscriber stream as its one argument.
        Atom argv[] = { pondrak::nullObjectAtom, subscriber->toAtom() };
        bool ran
            = callbackByName(core, this, callbackTarget(), core.internStringLatin1("onPeerConnect"), 1, argv, &result);
        // Only a handler that answers false refuses; any other answer accepts.
        refused = ran && result == pondrak::falseAtom;
    });
    return !refused;
}

// Makes this publisher the one that serves the subscriber and sends the start of the stream. A
// name is given when the peer has just asked to play; it is empty for a peer that was already
// waiting.
void NetStreamObject::acceptSubscriber(NetStreamObject* subscriber, const std::string& name)
{
    // A subscriber has one publisher at a time.
    for (NetStreamObject* other : m_connection->peerStreamObjects()) {
        if (other != this)
            other->dropSubscriber(subscriber);
    }
    appendSubscriber(subscriber);
    // This has to come after the loop above: dropSubscriber puts an open subscriber back among the
    // unconnected ones, and here it is taken out again now that it has a publisher.
    m_connection->removeUnconnected(subscriber);
    restartPictures();
    // The start of the stream: whether the player may read its samples, then Stream Begin.
    PlayerAvmCore& core = playerCore();
    core.runNative([&] {
        // The flags come from the subscriber stream, not from the publisher, and are read at this
        // moment. A script that sets them on the stream it gets in onPeerConnect is in time,
        // because askPeerConnect runs before this. The peer's grantSampleAccess expects audio
        // first, then video.
        Atom access[] = { core.internStringLatin1("|RtmpSampleAccess")->toAtom(),
            subscriber->m_sendAudioSampleAccess ? pondrak::trueAtom : pondrak::falseAtom,
            subscriber->m_sendVideoSampleAccess ? pondrak::trueAtom : pondrak::falseAtom };
        uint8_t type = subscriber->writePeerMessage(kAmf0Data, access, 3, nullptr, 0);
        subscriber->sendToPeer(type, subscriber->m_peerBytes->bytes);
    });
    uint32_t id = subscriber->m_peerStream ? subscriber->m_peerStream->id : 0;
    subscriber->sendToPeer(kUserControl, peer::streamBeginEvent(id));
    if (name.empty())
        return;
    // Each status goes to the peer and to the publisher's own script.
    struct Status {
        const char* code;
        std::string description;
    };
    const Status statuses[] = { { "NetStream.Play.Reset", peer::subscriberDescription(peer::SubscriberStatus::Reset, name) },
        { "NetStream.Play.Start", peer::subscriberDescription(peer::SubscriberStatus::Start, name) } };
    for (const Status& status : statuses) {
        subscriber->sendPeerStatus(status.code, "status", status.description);
        dispatchNetStatus(core, this, { status.code, "status", status.description, std::string() });
    }
}

// Runs the peer's play command on the stream that serves it: it checks the arguments, stops on
// false, and otherwise looks for a direct publisher of the name and asks its script.
void NetStreamObject::subscriberPlay(Atom* values, int32_t count)
{
    PlayerAvmCore& core = playerCore();
    // The command's name, transaction and command object, then name, start, length and reset.
    double start = count > 4 ? numberOrNaN(core, values[4]) : NAN;
    double length = count > 5 ? numberOrNaN(core, values[5]) : NAN;
    if (!peer::isValidSubscriberPlay(count, start, length)) {
        sendPeerStatus("NetConnection.Call.BadValue", "error", std::string());
        return;
    }
    Atom name = values[3];
    if (name == pondrak::falseAtom) {
        // play(false): the subscriber stops; the statuses stay on this side.
        for (NetStreamObject* publisher : m_connection->peerStreamObjects()) {
            // The search ends at the first publisher that holds this subscriber, since
            // acceptSubscriber leaves it with only one. If none does, play(false) has no effect
            // and no status.
            if (!arrayHolds(publisher->m_subscribers.get(), toAtom()))
                continue;
            std::string stopped = peer::subscriberDescription(peer::SubscriberStatus::Stop, publisher->m_publishedName);
            publisher->dropSubscriber(this);
            dispatchNetStatus(core, this, { "NetStream.Play.Stop", "status", stopped, std::string() });
            dispatchNetStatus(core, publisher, { "NetStream.Play.Stop", "status", stopped, std::string() });
            return;
        }
        return;
    }
    // A name that is null, empty or not a string is ignored without a status to the peer.
    if (!isStringValue(name) || core.atomToString(name)->length() == 0)
        return;
    std::string asked = PlayerAvmCore::utf8(core.atomToString(name));
    // The name is stored before the search and stays when no publisher is found. That is what
    // marks the subscriber as waiting, so that a later publishToPeers of the name can offer it to
    // the script.
    m_playedName = peer::publishedNameOf(asked);
    for (NetStreamObject* publisher : m_connection->peerStreamObjects()) {
        if (publisher->m_peerRole != PeerRole::DirectPublisher || publisher->m_publishedName != m_playedName)
            continue;
        if (!publisher->askPeerConnect(this)) {
            sendPeerStatus("NetStream.Play.Failed", "error", std::string());
            continue;
        }
        // The statuses describe the name as the peer wrote it, not the form used for matching.
        publisher->acceptSubscriber(this, asked);
        return;
    }
}

// The result says whether the name is one of the subscriber commands, not whether anything was
// done: a stream in another role still returns true for them and ignores them. Only an unknown
// name gives false.
bool NetStreamObject::handleSubscriberCommand(pondrak::String* name, Atom* values, int32_t count)
{
    peer::SubscriberCommand command = peer::subscriberCommandOf(PlayerAvmCore::utf8(name));
    if (command == peer::SubscriberCommand::None)
        return false;
    // Only a stream that serves a peer acts on them.
    if (m_peerRole != PeerRole::Subscriber)
        return true;
    // A missing value becomes undefined, which differs from false: subscriberPause takes undefined
    // as a request to toggle.
    Atom wish = count > 3 ? values[3] : pondrak::undefinedAtom;
    // receiveAudio and receiveVideo take a Boolean only: a frame rate (receiveVideoFPS)
    // leaves the pictures on.
    bool isFlag = wish == pondrak::trueAtom || wish == pondrak::falseAtom;
    switch (command) {
    case peer::SubscriberCommand::ReceiveAudio:
        // An empty sound message tells the peer's stream that no more sound comes, so that its
        // clock no longer waits for any.
        if (isFlag && m_subscriberWishes.setAudio(wish == pondrak::trueAtom) && !m_connection->isServerless())
            sendToPeer(kAudio, {});
        break;
    case peer::SubscriberCommand::ReceiveVideo:
        if (isFlag)
            m_subscriberWishes.setVideo(wish == pondrak::trueAtom);
        break;
    case peer::SubscriberCommand::CloseStream:
        // The peer's closeStream only takes it from its publisher. This stream stays open and
        // returns to the unconnected ones, so a later play can serve it again.
        dropFromPublishers();
        break;
    case peer::SubscriberCommand::Pause:
        subscriberPause(wish);
        break;
    case peer::SubscriberCommand::Play:
        subscriberPlay(values, count);
        break;
    case peer::SubscriberCommand::None:
        break;
    }
    return true;
}

// True pauses, false resumes and undefined toggles. Another value changes nothing, but the peer
// still gets the statuses of the current state. The play time that pauseOnPeer sends as a second
// argument is not used here.
void NetStreamObject::subscriberPause(Atom wish)
{
    using Request = peer::SubscriberWishes::PauseRequest;
    if (wish == pondrak::trueAtom || wish == pondrak::falseAtom)
        m_subscriberWishes.pause(wish == pondrak::trueAtom ? Request::Pause : Request::Resume);
    else if (wish == pondrak::undefinedAtom)
        m_subscriberWishes.pause(Request::Toggle);
    // The statuses go on the subscriber's own flow: a paused subscriber still hears them.
    if (m_subscriberWishes.isPaused()) {
        sendPeerStatus("NetStream.Pause.Notify", "status", peer::subscriberDescription(peer::SubscriberStatus::Pause, m_playedName));
        return;
    }
    sendPeerStatus("NetStream.Unpause.Notify", "status", peer::subscriberDescription(peer::SubscriberStatus::Unpause, m_playedName));
    sendPeerStatus("NetStream.Play.Start", "status", peer::subscriberDescription(peer::SubscriberStatus::Start, m_playedName));
}

// Runs a call from the other end on this stream's client handlers and answers it if the caller
// gave a transaction. A name that may not be called still gets an answer, with ran left false, so
// the caller is not kept waiting.
void NetStreamObject::answerPeerCall(pondrak::String* name, uint32_t transaction, Atom* values, int32_t count)
{
    // The stream that plays a peer runs its publisher's calls, the stream that serves a peer
    // the subscriber's; the stream's own operations and paths are never called.
    if (m_peerRole != PeerRole::Player && m_peerRole != PeerRole::Subscriber)
        return;
    PlayerAvmCore& core = playerCore();
    Atom result = pondrak::undefinedAtom;
    bool ran = false;
    // The arguments start at values[3], and values[2], the command object, takes the receiver's
    // place. A message of 5 values therefore calls the handler with 2 arguments.
    if (!isReservedStreamHandler(name) && isClientHandlerName(this, callbackTarget(), name))
        ran = callbackByName(core, this, callbackTarget(), name, count - 3, values + 2, &result);
    // The handler may have closed the stream.
    if (transaction == 0 || m_peerClosed)
        return;
    Atom answer[kCallAnswerValues];
    callAnswerValues(core, ran, transaction, result, answer);
    uint8_t type = writePeerMessage(kAmf0Command, answer, kCallAnswerValues, nullptr, 0);
    sendToPeer(type, m_peerBytes->bytes);
}

// Script data name their handler in the first value. The name's own slot serves as the receiver's
// place in the call, so a message of 3 values passes 2 arguments.
void NetStreamObject::handlePeerData(Atom* values, int32_t count)
{
    PlayerAvmCore& core = playerCore();
    if (count < 1 || !isStringValue(values[0]))
        return;
    pondrak::String* name = core.atomToString(values[0]);
    if (name->equalsLatin1("|RtmpSampleAccess")) {
        // The message is used up here in every role and never reaches a script handler, but only a
        // stream that plays a peer takes its values.
        if (m_peerRole == PeerRole::Player)
            grantSampleAccess(values, count);
        return;
    }
    if (isReservedStreamHandler(name) || !isClientHandlerName(this, callbackTarget(), name))
        return;
    callbackByName(core, this, callbackTarget(), name, count - 1, values);
}

// Each message replaces both grants. Only an exact true grants, and a missing value takes the
// grant away: with a count of 2, audio follows the message and video becomes false.
void NetStreamObject::grantSampleAccess(const Atom* values, int32_t count)
{
    m_audioAccessGranted = count > 1 && values[1] == pondrak::trueAtom;
    m_videoAccessGranted = count > 2 && values[2] == pondrak::trueAtom;
}

// Returns if the script may read the pictures and throws a security error naming the operation
// otherwise. A stream with a remote source depends on the publisher's last grant; other streams
// depend on the verdict for the requested URL.
void NetStreamObject::checkVideoSampleAccess(const char* operation)
{
    PlayerAvmCore& core = playerCore();
    if (!hasRemoteSource()) {
        // A file played by URL (appended bytes are the script's own).
        if (m_dataVerdict == kAccessAllowed || m_requestedURL.empty() || !m_connection || !m_connection->isServerless())
            return;
        // The text is kept in the object because its pointer goes to a call that leaves this frame
        // by throwing.
        m_refusedURL = m_requestedURL;
        SecurityContext* caller = core.callerSecurityContext();
        // The error tells two cases apart: a policy was checked and gave no grant, or the policy
        // check was never made.
        uint32_t verdict = m_policyChecked ? neturl::kVerdictNoPolicyGrant : neturl::kVerdictPolicyFlagMissing;
        throwSecurityError(core, verdict, operation, caller ? caller->url().c_str() : "", m_refusedURL.c_str());
    }
    if (m_videoAccessGranted)
        return;
    m_refusedURL = m_connection && m_connection->get_uri() ? PlayerAvmCore::utf8(m_connection->get_uri()) : "unknown URL";
    SecurityContext* caller = core.callerSecurityContext();
    throwSecurityError(core, neturl::kVerdictNoPolicyGrant, operation, caller ? caller->url().c_str() : "",
        m_refusedURL.c_str());
}

// Guards the sample access properties for reading as well as writing. The connection is tested
// first, so an unconnected stream gets the connection error whatever its role. The Subscriber role
// passes because those are the streams whose flags acceptSubscriber sends.
void NetStreamObject::checkPublishingToPeers()
{
    checkedPlayback();
    if (!m_connection || !m_connection->get_connected())
        playerCore().throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kNetConnectionNotConnectedError, {});
    bool publishing = m_peerRole == PeerRole::DirectPublisher || m_peerRole == PeerRole::Subscriber;
    if (!m_connection->isPeerToPeer() || !publishing)
        playerCore().throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kNetStreamInvalidError, {});
}

bool NetStreamObject::get_audioSampleAccess()
{
    checkPublishingToPeers();
    return m_sendAudioSampleAccess;
}

void NetStreamObject::set_audioSampleAccess(bool value)
{
    checkPublishingToPeers();
    // Setting the flag sends nothing. It reaches the peer the next time acceptSubscriber starts
    // this stream.
    m_sendAudioSampleAccess = value;
}

bool NetStreamObject::get_videoSampleAccess()
{
    checkPublishingToPeers();
    return m_sendVideoSampleAccess;
}

void NetStreamObject::set_videoSampleAccess(bool value)
{
    checkPublishingToPeers();
    m_sendVideoSampleAccess = value;
}

// Sorts an incoming message by type and owns it until it is handled. Sound and pictures are handed
// on to the engine, and only in the roles that play; in the others they are dropped. Types not
// named here are ignored.
void NetStreamObject::receivePeerMessage(std::unique_ptr<netconn::MediaTag> message)
{
    if (m_peerClosed || !m_playback)
        return;
    uint8_t type = message->type();
    if (type == kAudio || type == kVideo) {
        if (m_peerRole == PeerRole::Player || m_peerRole == PeerRole::Group)
            m_playback->engine().receiveMessage(std::move(message));
        return;
    }
    if (type == kUserControl) {
        receiveControlEvent(*message);
        return;
    }
    if (type == kAmf0Command || type == kAmf3Command) {
        dispatchCommand(*message);
        return;
    }
    if (type != kAmf0Data && type != kAmf3Data)
        return;
    PlayerAvmCore& core = playerCore();
    const netconn::MediaTag& received = *message;
    // A peer's malformed message ends in the reader's error, inside this entry.
    core.runNative([&] {
        Atom values[kMaxCommandValues + 1];
        int32_t count = readMessageValues(core.toplevel(), received.type(), received.data(), received.dataSize(), values);
        handlePeerData(values, count);
    });
}

// Gives a snapshot, so callers can drop subscribers or run script while they go through it. The
// cast leaves out an entry that is not a stream.
std::vector<NetStreamObject*> NetStreamObject::subscriberList()
{
    std::vector<NetStreamObject*> list;
    if (!m_subscribers)
        return list;
    for (uint32_t i = 0; i < m_subscribers->get_length(); ++i) {
        if (auto* stream
            = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(m_subscribers->getUintProperty(i))))
            list.push_back(stream);
    }
    return list;
}

// The array is made with the first subscriber, so m_subscribers stays null on a stream that never
// served one. Adding a subscriber twice keeps one entry.
void NetStreamObject::appendSubscriber(NetStreamObject* subscriber)
{
    if (!m_subscribers) {
        m_subscribers
            = static_cast<pondrak::ArrayClass*>(playerCore().toplevel()->builtinClass(pondrak::BuiltinClassId::Array))
                  ->newArray(0);
    }
    if (!arrayHolds(m_subscribers.get(), subscriber->toAtom()))
        m_subscribers->append(subscriber->toAtom());
}

// Returns false and changes nothing if the subscriber is not in this stream's list, so
// dropFromPublishers can simply try each stream until one answers true.
bool NetStreamObject::dropSubscriber(NetStreamObject* subscriber)
{
    if (!removeFromArray(m_subscribers.get(), subscriber->toAtom()))
        return false;
    // Without its played name the subscriber no longer counts as waiting, so a later publication
    // does not pick it up until it plays again.
    subscriber->m_playedName.clear();
    if (!subscriber->m_peerClosed)
        m_connection->addUnconnected(subscriber);
    return true;
}

void NetStreamObject::dropFromPublishers()
{
    if (!m_connection)
        return;
    for (NetStreamObject* publisher : m_connection->peerStreamObjects()) {
        if (publisher->dropSubscriber(this))
            return;
    }
}

// The script gets a new array on each read; changing it does not change who is served.
pondrak::ArrayObject* NetStreamObject::get_peerStreams()
{
    auto* array
        = static_cast<pondrak::ArrayClass*>(runningToplevel(playerCore())->builtinClass(pondrak::BuiltinClassId::Array))
              ->newArray(0);
    for (NetStreamObject* subscriber : subscriberList())
        array->append(subscriber->toAtom());
    return array;
}

namespace {

// A text of the stream's adapter record, read on the protocol thread.
[[gnu::noinline]] pondrak::String* peerStreamText(
    PlayerAvmCore& core, NetConnectionObject* connection, peer::AdapterStream* stream, peer::AdapterLink::StreamText which)
{
    // Without a connection or link the text is empty, so the ID and nonce properties give an empty
    // string and not null. A closed stream asks with a null record.
    PeerConnectionLink* link = connection ? connection->peerLink() : nullptr;
    std::string text = link ? link->streamText(stream, which) : std::string();
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

pondrak::String* NetStreamObject::get_farID()
{
    return peerStreamText(playerCore(), m_connection.get(), m_peerClosed ? nullptr : m_peerStream, peer::AdapterLink::StreamText::FarId);
}

pondrak::String* NetStreamObject::get_nearNonce()
{
    return peerStreamText(playerCore(), m_connection.get(), m_peerClosed ? nullptr : m_peerStream, peer::AdapterLink::StreamText::NearNonce);
}

pondrak::String* NetStreamObject::get_farNonce()
{
    return peerStreamText(playerCore(), m_connection.get(), m_peerClosed ? nullptr : m_peerStream, peer::AdapterLink::StreamText::FarNonce);
}

// Everything the other end must hear goes out before endPeerStream, because a closed stream sends
// nothing. The publisher's own script gets no unpublish status here, while a stream that plays a
// peer gets Play.Stop at the end.
void NetStreamObject::closeOnPeer()
{
    if (m_peerRole == PeerRole::None || m_peerClosed)
        return;
    if (m_peerRole == PeerRole::DirectPublisher)
        unpublish(nullptr);
    // A stream over a group that publishes a name gives it up, as publish(null) does.
    if (m_peerRole == PeerRole::Group && !m_publishedName.empty())
        publishToGroup(nullptr);
    if (m_peerRole == PeerRole::Player) {
        PlayerAvmCore& core = playerCore();
        core.runNative([&] {
            // The publisher's handleSubscriberCommand answers this command by taking the
            // subscriber from its list.
            Atom values[] = { core.internStringLatin1("closeStream")->toAtom(), pondrak::AvmCore::intToAtom(0),
                pondrak::nullObjectAtom };
            uint8_t type = writePeerMessage(kAmf0Command, values, 3, nullptr, 0);
            sendToPeer(type, m_peerBytes->bytes);
        });
    }
    if (m_peerRole == PeerRole::Subscriber)
        dropFromPublishers();
    // A group stream's handle ends what it publishes and plays as its flows close.
    endPeerStream();
    // A stream that plays a peer hears its stop; closed already, a handler that closes it again
    // finds nothing more to do.
    if (m_peerRole == PeerRole::Player)
        dispatchNetStatus(playerCore(), this, { "NetStream.Play.Stop", "status", std::string(), std::string() });
}

bool NetStreamObject::peerPlayActive()
{
    if (m_peerRole != PeerRole::Player || m_peerClosed || !m_peerStream || !m_connection || !m_connection->get_connected())
        return false;
    media::NetStreamEngine& engine = checkedPlayback().engine();
    return engine.isPlaying() && engine.playStarted();
}

void NetStreamObject::restartPeerBuffer()
{
    media::NetStreamEngine& engine = checkedPlayback().engine();
    // There are three ways to clear the buffer. The first is for a resume that was sent and needs
    // a reset, with a buffer time other than 0; clearing m_resumeSent makes it happen once per
    // resume. Otherwise an engine that decodes ahead empties what it has decoded, and any other
    // gets a plain reset.
    if (m_resetOnResume && m_resumeSent && engine.bufferTimeMs()) {
        engine.resetPlayBuffer(false, true);
        engine.setSendPending(false);
        m_resumeSent = false;
    } else if (engine.decodesAhead()) {
        engine.emptyDecodeAhead();
    } else {
        engine.resetPlayBuffer(false, false);
    }
    // The grants belong to the stream that was playing. Until the next |RtmpSampleAccess message,
    // checkVideoSampleAccess refuses pictures from a remote source.
    m_audioAccessGranted = false;
    m_videoAccessGranted = false;
}

// Returns false when the stream does not play an open peer, so the caller knows that nothing was
// done. Otherwise the engine pauses or resumes at once, without waiting for the publisher.
bool NetStreamObject::pauseOnPeer(bool pause)
{
    if (m_peerRole != PeerRole::Player || m_peerClosed)
        return false;
    // The publisher answers with the statuses of the new state, as a server does.
    media::NetStreamEngine& engine = checkedPlayback().engine();
    engine.pause(pause, false);
    // The position is read after the engine has changed state and is sent multiplied by 1000: a
    // time of 2.5 goes out as 2500.
    Atom values[] = { pause ? pondrak::trueAtom : pondrak::falseAtom, playerCore().doubleToAtom(engine.time() * 1000) };
    sendPeerCommand("pause", values, 2);
    return true;
}

void NetStreamObject::receiveMediaOnPeer(const char* command, bool flag)
{
    Atom value = flag ? pondrak::trueAtom : pondrak::falseAtom;
    sendPeerCommand(command, &value, 1);
}

// Ends the stream's peer side when the other end is already lost. Unlike closeOnPeer it sends no
// closeStream command and dispatches no Play.Stop.
void NetStreamObject::peerGone()
{
    // A server's stream loses its id and its record with its connection; the stream stays the
    // script's.
    if (m_serverOverPeer) {
        m_peerStream = nullptr;
        m_serverStreamId = 0;
        m_creatingServerStream = false;
        m_heldCommands.clear();
        return;
    }
    if (m_peerRole == PeerRole::None || m_peerClosed)
        return;
    if (m_peerRole == PeerRole::Subscriber)
        dropFromPublishers();
    endPeerStream();
}

// The flag is set first, so that anything reached from the calls below already finds the stream
// closed. The record is given to the link while the pointer is still held and is then forgotten,
// and with no link it is only forgotten. Callers test m_peerClosed, so this runs once for a
// stream.
void NetStreamObject::endPeerStream()
{
    m_peerClosed = true;
    if (!m_connection)
        return;
    if (PeerConnectionLink* link = m_connection->peerLink(); link && m_peerStream)
        link->closeStream(m_peerStream);
    m_peerStream = nullptr;
    m_groupHandle = nullptr;
    // Once off the connection's list, the stream is no longer found by the searches for publishers
    // and waiting subscribers. m_connection itself stays set.
    m_connection->removePeerStream(this);
}

} // namespace player
