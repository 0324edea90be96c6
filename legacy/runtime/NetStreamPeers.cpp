// The peer-to-peer half of the legacy NetStream, on an "rtmfp:" connection: a stream made for
// direct connections publishes a name; the connection makes a subscriber stream for each peer
// that opens a stream towards this end, and the publisher of the name the peer plays serves it
// once the publisher's onPeerConnect accepts. Statuses and commands between the two ends are AMF0
// command messages on the subscriber's flows, script data are data messages, and the publisher's
// camera and microphone reach each subscriber that wants them. The decisions every engine shares
// (names, status texts, the peer's commands and wishes) are peer::DirectPublishing's.

#include "legacy/runtime/NetStream.h"

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/PeerLink.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include <chrono>
#include <cmath>

namespace legacy {

uint64_t steadyNowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

namespace {

// A value that is a number as it is, anything else as NaN.
double numberOrNaN(CorePlayer& player, const ScriptAtom& value)
{
    return value.isNumber() ? player.toNumber(value) : NAN;
}

} // namespace

void NetStream::setPeerStream(peer::AdapterStream* record, uint32_t id, PeerRole role)
{
    m_peerStream = record;
    m_streamId = id;
    m_peerRole = role;
    m_peerClockStartMs = steadyNowMs();
}

void NetStream::holdObject(ScriptObject& object)
{
    ScriptAtom value;
    value.initObject(&object);
    m_heldObject.set(value);
}

void NetStream::forgetPublisher(const NetStream& gone)
{
    if (m_publisher == &gone) {
        m_publisher = nullptr;
        m_playedName.clear();
    }
}

void NetStream::leavePublisher()
{
    if (m_publisher)
        m_publisher->dropSubscriber(*this);
}

std::vector<NetStream*> NetStream::subscribers() const
{
    std::vector<NetStream*> served;
    for (NetStream* stream : m_connection->peerStreams()) {
        if (stream->m_publisher == this)
            served.push_back(stream);
    }
    return served;
}

void NetStream::sendToPeer(uint8_t type, const std::vector<uint8_t>& bytes, uint64_t sentAtMs)
{
    if (m_closed || !m_peerStream)
        return;
    // A time before the stream was made is its start.
    uint32_t timestamp = sentAtMs > m_peerClockStartMs ? uint32_t(sentAtMs - m_peerClockStartMs) : 0;
    m_connection->sendPeerMessage(*this, type, bytes, timestamp);
}

void NetStream::sendToSubscribers(uint8_t type, const std::vector<uint8_t>& bytes, uint64_t sentAtMs)
{
    if (m_peerRole == PeerRole::Group) {
        sendToPeer(type, bytes, sentAtMs);
        return;
    }
    for (NetStream* subscriber : subscribers()) {
        if (subscriber->m_wishes.wants(type))
            subscriber->sendToPeer(type, bytes, sentAtMs);
    }
}

void NetStream::sendPeerStatus(const char* code, const char* level, const std::string& description)
{
    ScriptAtom infoAtom = statusInfo(code, level, description);
    sendToPeer(uint8_t(netconn::MessageType::Amf0Command), commandBytes("onStatus", &infoAtom, 1), steadyNowMs());
}

bool NetStream::publishesToPeers()
{
    bool publisher = m_peerRole == PeerRole::DirectPublisher || m_peerRole == PeerRole::Group;
    return publisher && !m_publishedName.empty() && !m_closed;
}

void NetStream::sendToPeers(uint8_t type, const std::vector<uint8_t>& bytes, uint32_t publishTimeMs)
{
    if (publishesToPeers())
        sendToSubscribers(type, bytes, m_publishStartMs + publishTimeMs);
}

// publish(name): the name ("/" in front unless it has one) is published to the peers that play
// it; publish(false) gives it up. Another publisher of the name on the connection gives it up
// first, and so does this stream's earlier name; the peers already waiting for the name are
// offered to onPeerConnect. A stream that plays a peer cannot publish, and a name that is no
// text, or an empty one, is a bad name.
void NetStream::publishToPeers(const ScriptAtom* args, int32_t count)
{
    if (m_peerRole == PeerRole::Player) {
        dispatchStatus("NetStream.Publish.Failed", "error");
        return;
    }
    if (m_peerRole == PeerRole::Group) {
        publishToGroup(args, count);
        return;
    }
    if (m_peerRole != PeerRole::DirectPublisher || m_closed)
        return;
    if (count > 0 && args[0].getType() == kTypeBoolean && !m_player.toBoolean(args[0])) {
        unpublish();
        return;
    }
    if (count < 1 || !args[0].isString() || textOfValue(&m_player, args[0]).empty()) {
        dispatchStatus("NetStream.Publish.BadName", "error");
        return;
    }
    std::string full = peer::publishedNameOf(textOfValue(&m_player, args[0]));
    for (NetStream* other : m_connection->peerStreams()) {
        if (other != this && other->m_peerRole == PeerRole::DirectPublisher && other->m_publishedName == full)
            other->unpublish();
    }
    unpublish();
    m_publishedName = full;
    m_publishing = true;
    m_publishStartMs = steadyNowMs();
    if (m_media)
        m_media->setPublishing(true);
    std::string description = peer::publishDescription(full, peer::PublishEvent::Published);
    for (NetStream* subscriber : m_connection->peerStreams()) {
        if (subscriber->m_peerRole != PeerRole::Subscriber || subscriber->m_publisher || subscriber->m_playedName != full)
            continue;
        if (!askPeerConnect(*subscriber)) {
            subscriber->sendPeerStatus("NetStream.Play.Failed", "error", std::string());
            continue;
        }
        acceptSubscriber(*subscriber, std::string());
        subscriber->sendPeerStatus("NetStream.Play.PublishNotify", "status", description);
    }
    dispatchStatus("NetStream.Publish.Start", "status", description);
}

void NetStream::unpublish()
{
    if (m_publishedName.empty())
        return;
    std::string description = peer::publishDescription(m_publishedName, peer::PublishEvent::Unpublished);
    for (NetStream* subscriber : subscribers()) {
        subscriber->sendPeerStatus("NetStream.Play.UnpublishNotify", "status", description);
        dropSubscriber(*subscriber);
    }
    m_publishedName.clear();
    m_publishing = false;
    if (m_media)
        m_media->setPublishing(false);
    dispatchStatus("NetStream.Unpublish.Success", "status", description);
}

// onPeerConnect(subscriber) on the publisher's own object: a Boolean answer decides, anything
// else (or no handler) accepts.
bool NetStream::askPeerConnect(NetStream& subscriber)
{
    ScriptObject* self = object();
    ScriptObject* peerObject = subscriber.object();
    if (!self || !peerObject)
        return true;
    ScriptAtom argument;
    argument.initObject(peerObject);
    ScriptAtom answer;
    if (!callLegacyMethod(m_player, *self, "onPeerConnect", &argument, 1, &answer))
        return true;
    return answer.getType() != kTypeBoolean || m_player.toBoolean(answer);
}

void NetStream::acceptSubscriber(NetStream& subscriber, const std::string& askedName)
{
    // A subscriber has one publisher at a time.
    for (NetStream* other : m_connection->peerStreams()) {
        if (other != this)
            other->dropSubscriber(subscriber);
    }
    subscriber.m_publisher = this;
    if (m_media)
        m_media->restartPublishedPictures();
    // The start of the stream: the peer may not read its samples, then Stream Begin.
    ScriptAtom access[3];
    access[0].initString(&m_player, "|RtmpSampleAccess", m_player.calcContentVersion());
    access[1].initBoolean(false);
    access[2].initBoolean(false);
    uint64_t now = steadyNowMs();
    subscriber.sendToPeer(uint8_t(netconn::MessageType::Amf0Data), valueBytes(access, 3), now);
    subscriber.sendToPeer(uint8_t(netconn::MessageType::UserControl), peer::streamBeginEvent(subscriber.m_streamId), now);
    if (askedName.empty())
        return;
    // Each status goes to the peer and to the publisher's own object.
    const std::pair<const char*, peer::SubscriberStatus> statuses[] = { { "NetStream.Play.Reset", peer::SubscriberStatus::Reset },
        { "NetStream.Play.Start", peer::SubscriberStatus::Start } };
    for (const auto& [code, status] : statuses) {
        std::string description = peer::subscriberDescription(status, askedName);
        subscriber.sendPeerStatus(code, "status", description);
        dispatchStatus(code, "status", description);
    }
}

bool NetStream::dropSubscriber(NetStream& subscriber)
{
    if (subscriber.m_publisher != this)
        return false;
    subscriber.m_publisher = nullptr;
    subscriber.m_playedName.clear();
    return true;
}

bool NetStream::handleSubscriberCommand(const std::vector<ScriptAtom>& values)
{
    peer::SubscriberCommand command = peer::subscriberCommandOf(textOfValue(&m_player, values[0]));
    if (command == peer::SubscriberCommand::None)
        return false;
    const ScriptAtom* wish = values.size() > 3 ? &values[3] : nullptr;
    // receiveAudio and receiveVideo take a Boolean only: a frame rate leaves the pictures on.
    bool isFlag = wish && wish->getType() == kTypeBoolean;
    switch (command) {
    case peer::SubscriberCommand::ReceiveAudio:
        // Without a server nobody waits for the sound's end: no break in the sound is sent.
        if (isFlag)
            m_wishes.setAudio(m_player.toBoolean(*wish));
        break;
    case peer::SubscriberCommand::ReceiveVideo:
        if (isFlag)
            m_wishes.setVideo(m_player.toBoolean(*wish));
        break;
    case peer::SubscriberCommand::CloseStream:
        leavePublisher();
        break;
    case peer::SubscriberCommand::Pause:
        subscriberPause(wish);
        break;
    case peer::SubscriberCommand::Play:
        subscriberPlay(values);
        break;
    case peer::SubscriberCommand::None:
        break;
    }
    return true;
}

// play(name, start, length) from the peer: a name of a publisher on this connection (with or
// without its "/") is served once that publisher's onPeerConnect accepts; a refusal passes the
// peer on to the next publisher of the name. play(false) stops, and the statuses of the stop stay
// on this side.
void NetStream::subscriberPlay(const std::vector<ScriptAtom>& values)
{
    int32_t count = int32_t(values.size());
    double start = count > 4 ? numberOrNaN(m_player, values[4]) : NAN;
    double length = count > 5 ? numberOrNaN(m_player, values[5]) : NAN;
    if (!peer::isValidSubscriberPlay(count, start, length)) {
        sendPeerStatus("NetConnection.Call.BadValue", "error", std::string());
        return;
    }
    const ScriptAtom& name = values[3];
    if (name.getType() == kTypeBoolean && !m_player.toBoolean(name)) {
        NetStream* publisher = m_publisher;
        if (!publisher)
            return;
        std::string stopped = peer::subscriberDescription(peer::SubscriberStatus::Stop, publisher->m_publishedName);
        publisher->dropSubscriber(*this);
        dispatchStatus("NetStream.Play.Stop", "status", stopped);
        publisher->dispatchStatus("NetStream.Play.Stop", "status", stopped);
        return;
    }
    std::string asked = name.isString() ? textOfValue(&m_player, name) : std::string();
    if (asked.empty())
        return;
    m_playedName = peer::publishedNameOf(asked);
    for (NetStream* publisher : m_connection->peerStreams()) {
        if (publisher->m_peerRole != PeerRole::DirectPublisher || publisher->m_publishedName != m_playedName)
            continue;
        if (!publisher->askPeerConnect(*this)) {
            sendPeerStatus("NetStream.Play.Failed", "error", std::string());
            continue;
        }
        publisher->acceptSubscriber(*this, asked);
        return;
    }
}

void NetStream::subscriberPause(const ScriptAtom* wish)
{
    using Request = peer::SubscriberWishes::PauseRequest;
    if (wish && wish->getType() == kTypeBoolean)
        m_wishes.pause(m_player.toBoolean(*wish) ? Request::Pause : Request::Resume);
    else if (!wish || wish->getType() == kTypeUndefined)
        m_wishes.pause(Request::Toggle);
    // The statuses go on the subscriber's own flow: a paused subscriber still hears them.
    if (m_wishes.isPaused()) {
        sendPeerStatus("NetStream.Pause.Notify", "status", peer::subscriberDescription(peer::SubscriberStatus::Pause, m_playedName));
        return;
    }
    sendPeerStatus("NetStream.Unpause.Notify", "status", peer::subscriberDescription(peer::SubscriberStatus::Unpause, m_playedName));
    sendPeerStatus("NetStream.Play.Start", "status", peer::subscriberDescription(peer::SubscriberStatus::Start, m_playedName));
}

peer::RtmfpConnectionAdapter* NetStream::groupAdapter() const
{
    PeerLink* link = m_connection->peerLink();
    return link && m_groupHandle && !m_closed && m_peerStream ? &link->adapter() : nullptr;
}

// publish(name) over a group: the group must let this member publish the name, else it is a bad
// name; publish(false) stops publishing.
void NetStream::publishToGroup(const ScriptAtom* args, int32_t count)
{
    peer::RtmfpConnectionAdapter* adapter = groupAdapter();
    if (count > 0 && args[0].getType() == kTypeBoolean && !m_player.toBoolean(args[0])) {
        std::string description = peer::publishDescription(m_publishedName, peer::PublishEvent::Unpublished);
        if (adapter)
            adapter->unpublishFromGroup(m_groupHandle);
        m_publishedName.clear();
        m_publishing = false;
        if (m_media)
            m_media->setPublishing(false);
        dispatchStatus("NetStream.Unpublish.Success", "status", description);
        return;
    }
    std::string name = count > 0 && args[0].isString() ? textOfValue(&m_player, args[0]) : std::string();
    if (name.empty() || !adapter || !adapter->publishToGroup(m_groupHandle, name)) {
        dispatchStatus("NetStream.Publish.BadName", "error");
        return;
    }
    m_publishedName = "/" + name;
    m_publishing = true;
    m_publishStartMs = steadyNowMs();
    if (m_media)
        m_media->setPublishing(true);
    dispatchStatus("NetStream.Publish.Start", "status", peer::publishDescription(m_publishedName, peer::PublishEvent::Published));
}

// play(name) over a group: the stream takes the media of the group's stream of that name live, as
// it comes; a Boolean stops playing. A name the group does not carry fails.
void NetStream::playFromGroup(const ScriptAtom* args, int32_t count)
{
    peer::RtmfpConnectionAdapter* adapter = groupAdapter();
    if (count > 0 && args[0].getType() == kTypeBoolean) {
        if (adapter)
            adapter->playFromGroup(m_groupHandle, nullptr);
        m_playedName.clear();
        return;
    }
    std::string name = count > 0 && args[0].isString() ? textOfValue(&m_player, args[0]) : std::string();
    if (name.empty() || !adapter || !adapter->playFromGroup(m_groupHandle, &name)) {
        dispatchStatus("NetStream.Play.Failed", "error");
        return;
    }
    m_playedName = name;
    if (m_media)
        m_media->playFromServer(0, name);
    m_paused = false;
    dispatchStatus("NetStream.Play.Reset", "status", peer::subscriberDescription(peer::SubscriberStatus::Reset, name));
    dispatchStatus("NetStream.Play.Start", "status", peer::subscriberDescription(peer::SubscriberStatus::Start, name));
}

} // namespace legacy
