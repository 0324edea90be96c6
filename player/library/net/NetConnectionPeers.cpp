// The streams of a peer-to-peer NetConnection: the list that keeps them alive, the subscribers
// no publisher serves yet (unconnectedPeerStreams), the admission of the peers that open a
// stream towards this end, and the routing of what the link delivers to the stream it names.

#include "player/library/net/NetConnectionObject.h"

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/adapter/AdapterTransport.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "player/library/net/NetGroupObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/PeerConnection.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <algorithm>

namespace player {

using pondrak::Atom;

bool arrayHolds(pondrak::ArrayObject* array, Atom value)
{
    for (uint32_t i = 0; array && i < array->get_length(); ++i) {
        if (array->getUintProperty(i) == value)
            return true;
    }
    return false;
}

bool removeFromArray(pondrak::ArrayObject* array, Atom value)
{
    for (uint32_t i = 0; array && i < array->get_length(); ++i) {
        if (array->getUintProperty(i) == value) {
            array->removeAt(int32_t(i));
            return true;
        }
    }
    return false;
}

namespace {

pondrak::ArrayObject* newArray(PlayerAvmCore& core)
{
    return static_cast<pondrak::ArrayClass*>(core.toplevel()->builtinClass(pondrak::BuiltinClassId::Array))
        ->newArray(0);
}

} // namespace

peer::AdapterStream* NetConnectionObject::addPeerStream(NetStreamObject* stream)
{
    if (!m_peer)
        return nullptr;
    listPeerStream(stream);
    return m_peer->newStream();
}

void NetConnectionObject::listPeerStream(NetStreamObject* stream)
{
    if (!m_peer)
        return;
    if (!m_peerStreams)
        m_peerStreams = newArray(playerCore());
    if (!arrayHolds(m_peerStreams.get(), stream->toAtom()))
        m_peerStreams->append(stream->toAtom());
}

void NetConnectionObject::removePeerStream(NetStreamObject* stream)
{
    removeFromArray(m_peerStreams.get(), stream->toAtom());
    removeUnconnected(stream);
}

std::vector<NetStreamObject*> NetConnectionObject::peerStreamObjects()
{
    std::vector<NetStreamObject*> streams;
    for (uint32_t i = 0; m_peerStreams && i < m_peerStreams->get_length(); ++i) {
        if (auto* stream
            = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(m_peerStreams->getUintProperty(i))))
            streams.push_back(stream);
    }
    return streams;
}

NetStreamObject* NetConnectionObject::peerStreamOf(uint64_t streamSerial)
{
    // Only a stream still open on the link: a closed one's record may be another's by now.
    peer::AdapterStream* record = m_peer ? m_peer->openStream(streamSerial) : nullptr;
    if (!record)
        return nullptr;
    for (NetStreamObject* stream : peerStreamObjects()) {
        if (stream->peerStream() == record)
            return stream;
    }
    return nullptr;
}

void NetConnectionObject::addUnconnected(NetStreamObject* stream)
{
    if (!m_unconnected)
        m_unconnected = newArray(playerCore());
    if (!arrayHolds(m_unconnected.get(), stream->toAtom()))
        m_unconnected->append(stream->toAtom());
}

void NetConnectionObject::servicePeerPublishing()
{
    for (NetStreamObject* stream : peerStreamObjects())
        stream->servicePublishing();
}

void NetConnectionObject::removeUnconnected(NetStreamObject* stream)
{
    removeFromArray(m_unconnected.get(), stream->toAtom());
}

void NetConnectionObject::peerMessage(uint64_t streamSerial, std::unique_ptr<netconn::MediaTag> message)
{
    NetStreamObject* stream = peerStreamOf(streamSerial);
    if (!stream)
        return;
    // What a server sends for its stream goes where the same message of an RTMP server would.
    if (stream->isServerStreamOverPeer()) {
        routeServerMessage(std::move(message));
        return;
    }
    stream->receivePeerMessage(std::move(message));
}

void NetConnectionObject::releasePeerStream(NetStreamObject* stream, peer::AdapterStream* record)
{
    if (m_peer && record)
        m_peer->closeStream(record);
    // Unlisted until it asks for an id again, the stream is the script's alone.
    removeFromArray(m_peerStreams.get(), stream->toAtom());
}

void NetConnectionObject::peerStreamGone(uint64_t streamSerial)
{
    NetStreamObject* stream = peerStreamOf(streamSerial);
    // A server's stream ends by its server's statuses, not by its flows.
    if (!stream || stream->isServerStreamOverPeer())
        return;
    // The stream stays the script's; the connection lets go of it.
    stream->peerGone();
    dispatchNetStatus(
        playerCore(), this, { "NetStream.Connect.Closed", "status", std::string(), std::string(), "stream", stream });
}

void NetConnectionObject::admitPeerStreams()
{
    PlayerAvmCore& core = playerCore();
    for (peer::PendingPeerStream record :
        m_peer ? m_peer->adapter().pendingPeerStreams() : std::vector<peer::PendingPeerStream>()) {
        if (!m_peer)
            return;
        peer::RtmfpConnectionAdapter& adapter = m_peer->adapter();
        // A peer beyond the connection's limit, or one gone before its turn, is refused.
        if (record.closed
            || adapter.peerStreamCount() >= int32_t(std::min<uint32_t>(m_maxPeerConnections, INT32_MAX))) {
            adapter.attachPeerStream(nullptr, &record);
            continue;
        }
        NetStreamObject* stream = nullptr;
        pondrak::ClassClosure* cls = core.events().apiClassFor(api::display::ApiClass::NetStream, this);
        m_admitting = true;
        core.runNative([&] {
            if (!cls)
                return;
            Atom argv[] = { pondrak::nullObjectAtom, toAtom(), core.internStringLatin1("LocalPublisher")->toAtom() };
            stream = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(cls->construct(2, argv)));
        });
        m_admitting = false;
        if (!stream || !stream->peerStream()) {
            adapter.attachPeerStream(nullptr, &record);
            continue;
        }
        adapter.attachPeerStream(stream->peerStream(), &record);
        addUnconnected(stream);
        dispatchNetStatus(
            core, this, { "NetStream.Connect.Success", "status", std::string(), std::string(), "stream", stream });
    }
}

void NetConnectionObject::addGroup(NetGroupObject* group)
{
    if (!m_groups)
        m_groups = newArray(playerCore());
    if (!arrayHolds(m_groups.get(), group->toAtom()))
        m_groups->append(group->toAtom());
}

void NetConnectionObject::removeGroup(NetGroupObject* group)
{
    removeFromArray(m_groups.get(), group->toAtom());
}

void NetConnectionObject::peerRecord(const peer::AdapterEventRecord& record)
{
    if (!m_peer)
        return;
    if (record.kind == peer::StatusEventKind && !record.target) {
        peerStatus(record.code.c_str(), record.level.c_str());
        return;
    }
    // Once its server accepted the connection, the server learns where this end listens.
    if (record.kind == peer::PeerEventsReadyKind) {
        if (m_peerServer)
            m_peer->adapter().setPeerInfo();
        return;
    }
    if (record.streamSerial) {
        streamRecord(record);
        return;
    }
    // A group's record: only while the group of its join is listed (a closed group's records
    // are dropped, and a newer group in its memory has another serial).
    NetGroupObject* group = nullptr;
    for (uint32_t i = 0; record.groupSerial && m_groups && i < m_groups->get_length(); ++i) {
        auto* listed = dynamic_cast<NetGroupObject*>(api::display::objectOfAtom(m_groups->getUintProperty(i)));
        if (listed && listed->joinSerial() == record.groupSerial)
            group = listed;
    }
    if (!group)
        return;
    if (record.kind == peer::StatusEventKind) {
        dispatchNetStatus(playerCore(), this, { record.code.c_str(), record.level.c_str(), std::string(), std::string(), "group", group });
        return;
    }
    group->groupEvent(record);
}

// A record of a stream over a group: its join's status, or its attachment to a stream of its
// name. Only while the stream of the record's serial is open.
void NetConnectionObject::streamRecord(const peer::AdapterEventRecord& record)
{
    NetStreamObject* stream = peerStreamOf(record.streamSerial);
    if (!stream)
        return;
    if (record.kind == peer::StatusEventKind) {
        dispatchNetStatus(playerCore(), this, { record.code.c_str(), record.level.c_str(), std::string(), std::string(), "stream", stream });
        return;
    }
    if (record.kind == peer::MulticastResetKind)
        stream->multicastReset();
}

} // namespace player
