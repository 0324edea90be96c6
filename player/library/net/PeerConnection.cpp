// An "rtmfp:" net connection in the player: the adapter's connection thread, and its status
// events handed to the NetConnection on the main thread.
#include "player/library/net/PeerConnection.h"

#include "net/connections/rtmp/MediaTag.h"
#include "player/core/TaskMessage.h"
#include "player/library/net/NetConnectionObject.h"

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
    NetConnectionObject* owner = m_owner.get();
    if (!owner || record.kind != peer::StatusEventKind)
        return;
    owner->peerStatus(record.code.c_str(), record.level.c_str());
}

void PeerConnectionLink::receiveMessage(netconn::MediaTag* message, peer::FlowSlot*, peer::RecvFlow*)
{
    // No stream takes peer messages yet.
    delete message;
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
