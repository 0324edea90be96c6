/*
 * Turns each callback of the protocol thread into a PeerDelivery and appends it to a queue guarded
 * by one mutex, which takeDeliveries empties for the main thread. The callbacks build their report
 * first and pass it to deliver, so the lock covers only the push and reports keep their order of
 * arrival.
 */
#include "legacy/runtime/PeerLink.h"

namespace legacy {

PeerLink::PeerLink(std::string relayHost)
    : peer::AdapterLink(0, std::move(relayHost))
{
}

PeerLink::~PeerLink()
{
    // The thread calls this link's overrides: it ends before they go.
    stopThread();
}

std::deque<PeerDelivery> PeerLink::takeDeliveries()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::deque<PeerDelivery> taken;
    // The swap leaves the member empty and keeps the lock short; the caller works through the
    // reports without holding it.
    taken.swap(m_deliveries);
    return taken;
}

void PeerLink::deliver(PeerDelivery delivery)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_deliveries.push_back(std::move(delivery));
}

void PeerLink::queueEvent(peer::AdapterEventRecord* record)
{
    PeerDelivery delivery;
    // The delivery owns the record from here on; its kind stays at the default, Record.
    delivery.record.reset(record);
    deliver(std::move(delivery));
}

void PeerLink::receiveMessage(netconn::MediaTag* message, peer::FlowSlot* context, peer::RecvFlow*)
{
    // Ownership is taken before the early return below, so that a dropped message is freed too.
    std::unique_ptr<netconn::MediaTag> held(message);
    uint64_t serial = serialOf(context);
    // Messages of the connection itself come from its server; without one there are none.
    if (!serial && adapter().isServerless())
        return;
    PeerDelivery delivery;
    delivery.kind = PeerDelivery::Kind::Message;
    delivery.message = std::move(held);
    delivery.streamSerial = serial;
    deliver(std::move(delivery));
}

void PeerLink::serverLost()
{
    PeerDelivery delivery;
    delivery.kind = PeerDelivery::Kind::ServerLost;
    deliver(std::move(delivery));
}

void PeerLink::peerStreamPending()
{
    PeerDelivery delivery;
    delivery.kind = PeerDelivery::Kind::PeersPending;
    deliver(std::move(delivery));
}

void PeerLink::peerStreamGone(peer::AdapterStream* stream)
{
    PeerDelivery delivery;
    delivery.kind = PeerDelivery::Kind::PeerGone;
    delivery.streamSerial = stream->serial;
    deliver(std::move(delivery));
}

void PeerLink::peerInfoDue()
{
    PeerDelivery delivery;
    delivery.kind = PeerDelivery::Kind::PeerInfoDue;
    deliver(std::move(delivery));
}

} // namespace legacy
