// An "rtmfp:" net connection in the player: the adapter's connection thread, its status events
// and the messages of its streams handed to the NetConnection on the main thread, and the
// streams' outgoing messages queued for the protocol thread.
#include "player/library/net/PeerConnection.h"

#include "net/connections/rtmp/MediaTag.h"
#include "player/core/TaskMessage.h"
#include "player/library/net/NetConnectionObject.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace player {

bool isServerlessPeerURL(const std::string& command)
{
    static const char kServerless[] = "rtmfp:";
    if (command.size() != sizeof kServerless - 1)
        return false;
    for (size_t i = 0; i < command.size(); ++i) {
        if (std::tolower(uint8_t(command[i])) != kServerless[i])
            return false;
    }
    return true;
}

PeerConnectionLink::PeerConnectionLink(::CorePlayer* player, NetConnectionObject& owner, uint32_t objectEncoding,
    std::string relayHost)
    : foundation::NetworkASync(player)
    , m_owner(grumel::collectorOf(&owner))
    , m_objectEncoding(objectEncoding)
    , m_relayHost(std::move(relayHost))
{
    m_owner = &owner;
    m_context.netConnection = &owner;
    m_adapter.attach(this);
}

PeerConnectionLink::~PeerConnectionLink()
{
    stop();
}

bool PeerConnectionLink::start(const std::string& url)
{
    // The connect (which may resolve the relay's host) and the loop run on the connection's
    // thread.
    setActive(false);
    m_thread = std::thread([this, url] {
        if (m_adapter.connect(std::string(), 0, url) == 1) {
            m_adapter.run();
            return;
        }
        auto* failed = new peer::AdapterEventRecord;
        failed->kind = peer::StatusEventKind;
        failed->code = "NetConnection.Connect.Failed";
        failed->level = "error";
        queueEvent(failed);
    });
    return true;
}

void PeerConnectionLink::stop()
{
    if (NetConnectionObject* owner = m_owner.get())
        owner->forgetPeer(this);
    m_owner = nullptr;
    // The adapter's close waits (for a bounded time) for the loop to stop, or makes a connect
    // under way fail.
    if (m_thread.joinable()) {
        m_adapter.close();
        m_thread.join();
    }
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
    postMessage(new TaskMessage([this] { m_adapter.setPeerInfo(); }));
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
    // Messages of the connection itself come from a server, and there is none.
    peer::AdapterStream* stream = context ? context->owner : nullptr;
    if (!stream)
        return;
    toOwner([stream, held](NetConnectionObject& owner) {
        auto copy = std::unique_ptr<netconn::MediaTag>(held->copy(nullptr));
        if (copy)
            owner.peerMessage(stream, std::move(copy));
    });
}

void PeerConnectionLink::peerStreamPending()
{
    toOwner([](NetConnectionObject& owner) { owner.admitPeerStreams(); });
}

void PeerConnectionLink::peerStreamGone(peer::AdapterStream* stream)
{
    toOwner([stream](NetConnectionObject& owner) { owner.peerStreamGone(stream); });
}

peer::AdapterStream* PeerConnectionLink::newStream()
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    m_streamRecords.push_back(std::make_unique<peer::AdapterStream>());
    peer::AdapterStream* stream = m_streamRecords.back().get();
    m_openStreams.push_back(stream);
    return stream;
}

void PeerConnectionLink::closeStream(peer::AdapterStream* stream)
{
    {
        std::lock_guard<std::mutex> hold(m_streamLock);
        auto found = std::find(m_openStreams.begin(), m_openStreams.end(), stream);
        if (found == m_openStreams.end())
            return;
        m_openStreams.erase(found);
    }
    // What was queued before the close goes out first; later messages find no flow.
    m_adapter.closeStreamFlows(stream);
    m_adapter.callOnProtocolThread([stream] { stream->target.closed = true; });
}

void PeerConnectionLink::sendStreamMessage(
    peer::AdapterStream* stream, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body)
{
    auto tag = std::make_unique<netconn::MediaTag>(uint32_t(body.size()));
    if (!body.empty() && !tag->data())
        return;
    tag->setType(type);
    tag->setStreamId(stream->id);
    tag->setTimestamp(timestamp);
    tag->setDataSize(uint32_t(body.size()));
    std::copy(body.begin(), body.end(), tag->data());
    {
        std::lock_guard<std::mutex> hold(m_outgoingLock);
        m_outgoing.emplace_back(std::move(tag), stream);
    }
    m_adapter.kickOutput();
}

bool PeerConnectionLink::sendQueued()
{
    // The loop of a connection without a server offers the queue once a wake-up, and wake-ups
    // merge: everything that can go now goes. A message whose flow is still opening stays at
    // the head, and those behind it wait for its flow.
    bool sent = false;
    for (;;) {
        netconn::MediaTag* tag;
        peer::AdapterStream* stream;
        {
            std::lock_guard<std::mutex> hold(m_outgoingLock);
            if (m_outgoing.empty())
                return sent;
            tag = m_outgoing.front().first.get();
            stream = m_outgoing.front().second;
        }
        // Only this thread takes messages off the queue, so the head stays while it is offered.
        peer::SendResult result = m_adapter.sendMessage(tag, stream);
        if (result == peer::SendResult::Later)
            return sent;
        sent = sent || result == peer::SendResult::Sent;
        std::lock_guard<std::mutex> hold(m_outgoingLock);
        m_outgoing.pop_front();
    }
}

peer::AdapterStream* PeerConnectionLink::streamById(uint32_t id)
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    for (peer::AdapterStream* stream : m_openStreams) {
        if (stream->id == id)
            return stream;
    }
    return nullptr;
}

std::vector<peer::AdapterStream*> PeerConnectionLink::streams()
{
    // Closed streams too: the adapter's final clean-up lets go of every flow a record holds.
    std::lock_guard<std::mutex> hold(m_streamLock);
    std::vector<peer::AdapterStream*> all;
    for (const auto& record : m_streamRecords)
        all.push_back(record.get());
    return all;
}

void PeerConnectionLink::sendMessage(netconn::MediaTag* message)
{
    // Without a server there is nobody to send connection commands to.
    delete message;
}

std::vector<std::vector<uint8_t>> PeerConnectionLink::localAddresses(int family, uint16_t port)
{
    std::vector<std::vector<uint8_t>> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list))
        return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != family)
            continue;
        std::vector<uint8_t> raw(sizeof(sockaddr_in6));
        if (family == AF_INET) {
            std::memcpy(raw.data(), entry->ifa_addr, sizeof(sockaddr_in));
            reinterpret_cast<sockaddr_in*>(raw.data())->sin_port = htons(port);
        } else {
            std::memcpy(raw.data(), entry->ifa_addr, sizeof(sockaddr_in6));
            reinterpret_cast<sockaddr_in6*>(raw.data())->sin6_port = htons(port);
        }
        addresses.push_back(std::move(raw));
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace player
