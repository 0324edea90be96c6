// An "rtmfp:" net connection in the player: its status events and the messages of its streams
// handed to the NetConnection on the main thread (the thread, the streams' records and their
// outgoing queue are the shared peer::AdapterLink's).
#include "player/library/net/PeerConnection.h"

#include "net/connections/rtmp/MediaTag.h"
#include "player/core/TaskMessage.h"
#include "player/library/net/NetConnectionObject.h"

namespace player {

PeerConnectionLink::PeerConnectionLink(::CorePlayer* player, NetConnectionObject& owner, uint32_t objectEncoding,
    std::string relayHost)
    : foundation::NetworkASync(player)
    , peer::AdapterLink(objectEncoding, std::move(relayHost))
    , m_owner(grumel::collectorOf(&owner))
{
    m_owner = &owner;
    setConnectionObject(&owner);
}

PeerConnectionLink::~PeerConnectionLink()
{
    stop();
}

bool PeerConnectionLink::start(const std::string& url)
{
    setActive(false);
    return startThread(url);
}

void PeerConnectionLink::stop()
{
    if (NetConnectionObject* owner = m_owner.get())
        owner->forgetPeer(this);
    m_owner = nullptr;
    stopThread();
    setActive(true);
}

void PeerConnectionLink::queueEvent(peer::AdapterEventRecord* record)
{
    std::shared_ptr<peer::AdapterEventRecord> held(record);
    postMessage(new TaskMessage([this, held] { deliver(*held); }));
}

void PeerConnectionLink::deliver(const peer::AdapterEventRecord& record)
{
    if (NetConnectionObject* owner = m_owner.get())
        owner->peerRecord(record);
}

void PeerConnectionLink::peerInfoDue()
{
    postMessage(new TaskMessage([this] { adapter().setPeerInfo(); }));
}

void PeerConnectionLink::toOwner(std::function<void(NetConnectionObject&)> work)
{
    postMessage(new TaskMessage([this, work = std::move(work)] {
        if (NetConnectionObject* owner = m_owner.get())
            work(*owner);
    }));
}

void PeerConnectionLink::receiveMessage(netconn::MediaTag* message, peer::FlowSlot* context, peer::RecvFlow*)
{
    std::shared_ptr<netconn::MediaTag> held(message);
    // The stream is named by its serial: it may close, and its record go, before the message
    // reaches the main thread.
    uint64_t serial = serialOf(context);
    if (!serial) {
        // Messages of the connection itself come from its server.
        if (adapter().isServerless())
            return;
        toOwner([held](NetConnectionObject& owner) {
            if (auto copy = std::unique_ptr<netconn::MediaTag>(held->copy(nullptr)))
                owner.peerServerMessage(std::move(copy));
        });
        return;
    }
    toOwner([serial, held](NetConnectionObject& owner) {
        auto copy = std::unique_ptr<netconn::MediaTag>(held->copy(nullptr));
        if (copy)
            owner.peerMessage(serial, std::move(copy));
    });
}

void PeerConnectionLink::serverLost()
{
    toOwner([](NetConnectionObject& owner) { owner.peerServerLost(); });
}

void PeerConnectionLink::sendCommand(uint32_t streamId, netconn::MessageType type)
{
    sendConnectionMessage(uint8_t(type), streamId, 0, m_bytes.bytes);
    m_bytes.bytes.clear();
}

void PeerConnectionLink::peerStreamPending()
{
    toOwner([](NetConnectionObject& owner) { owner.admitPeerStreams(); });
}

void PeerConnectionLink::peerStreamGone(peer::AdapterStream* stream)
{
    toOwner([serial = stream->serial](NetConnectionObject& owner) { owner.peerStreamGone(serial); });
}

} // namespace player
