// The relay proxy: a UDP socket towards the configured TURN server, the relay client's
// allocation on it, the move to the server's next address when an allocation fails, and the
// datagrams of the relay interface.
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RandomSource.h"
#include "net/peer/support/TurnClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peer {

namespace {

// The crypto adapter's random bytes as a random source, for the relay client's transactions.
class CryptoRandom : public RandomSource {
public:
    explicit CryptoRandom(CryptoAdapter* crypto)
        : m_crypto(crypto)
    {
    }
    bool fill(void* buffer, size_t n) override { return m_crypto->randomBytes(buffer, uint32_t(n)); }
    bool isAvailable() const override { return true; }

private:
    CryptoAdapter* m_crypto;
};

} // namespace

void RtmfpConnectionAdapter::RelayListener::allocated(TurnClient*, void*)
{
    adapter->m_relayAllocated = true;
    adapter->m_relayEverAllocated = true;
    // An allocation changes the addresses this end can be reached at, so peer info falls due
    // again.
    adapter->noteAddressChange();
}

void RtmfpConnectionAdapter::RelayListener::failed(TurnClient*, void*)
{
    adapter->m_relayAllocated = false;
    // With peer events on, a relay that never had an allocation is given up here; one that had an
    // allocation before moves on and tries again.
    if (adapter->m_peerEventsEnabled.load() && !adapter->m_relayEverAllocated)
        return;
    if (adapter->m_relayAddresses.empty())
        return;
    // Wraps round, so the servers are tried in a circle: of 3 addresses, index 2 is followed by 0.
    // A single address is simply tried again.
    adapter->m_relayCurrent = (adapter->m_relayCurrent + 1) % adapter->m_relayAddresses.size();
    adapter->openRelaySocket();
}

void RtmfpConnectionAdapter::RelayListener::deliver(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
    const void* source, size_t, void*)
{
    RefPtr<NetAddress> from = makeRef<NetAddress>();
    if (!adapter->m_instance || !from->setFromSockaddr(source))
        return;
    // The origin marks the sender as reached through the relay, and key 2 is the relay's
    // interface, so the packet is not taken for one from the IPv4 or IPv6 socket.
    from->setOrigin(NetAddress::Relay);
    adapter->m_instance->receivePacket(bytes, length, *from, adapter->m_interfaceKeys[2]);
}

void RtmfpConnectionAdapter::RelayListener::send(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
    const void* destination, size_t destinationLength)
{
    if (adapter->m_relaySocket >= 0)
        ::sendto(adapter->m_relaySocket, bytes, length, 0, static_cast<const sockaddr*>(destination), socklen_t(destinationLength));
}

void RtmfpConnectionAdapter::onNetworkChange()
{
    // The relay client and the alarm belong to the protocol thread, so the change is handled
    // there. The client starts afresh with the same server, as a TURN allocation is tied to the
    // local address it was made from.
    postWork([this] {
        if (m_relayClient && !m_relayAddresses.empty())
            m_relayClient->start(m_relayAddresses[m_relayCurrent].data(), AF_INET);
        noteAddressChange();
    });
}

void RtmfpConnectionAdapter::noteAddressChange()
{
    // A change while the alarm runs does not postpone it.
    if (m_addressAlarm || !m_instance)
        return;
    m_addressAlarm = m_instance->scheduleAlarm(5000, 0, [this](TaskAlarm*, uint64_t) {
        // Clearing the pointer lets the next change schedule a new alarm; while it is set,
        // noteAddressChange returns early and later changes are covered by this one report.
        RefCounted::release(m_addressAlarm);
        m_addressAlarm = nullptr;
        m_transport->peerInfoDue();
    });
    m_instance->pingOpenSessions();
}

void RtmfpConnectionAdapter::pingSessions()
{
    callOnProtocolThread([this] {
        if (m_instance)
            m_instance->pingOpenSessions();
    });
}

std::vector<std::vector<uint8_t>> AdapterTransport::relayAddresses(const std::string& host)
{
    std::vector<std::vector<uint8_t>> addresses;
    addrinfo hints {};
    // Without a socket type getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(relayProxyPort());
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) || !found)
        return addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        // The list is freed below, so the address bytes are copied out whole.
        const auto* raw = reinterpret_cast<const uint8_t*>(entry->ai_addr);
        addresses.emplace_back(raw, raw + entry->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return addresses;
}

bool RtmfpConnectionAdapter::setUpRelay(const std::string& host)
{
    m_relayAddresses = m_transport->relayAddresses(host);
    if (m_relayAddresses.empty())
        return false;
    m_relayCurrent = 0;
    // The listener needs its adapter before the client can call it, and the interface key must be
    // there before a relayed packet is delivered, so the socket is opened last.
    m_relayListener.adapter = this;
    RefPtr<CryptoRandom> random = makeRef<CryptoRandom>(m_crypto.get());
    m_relayClient = new TurnClient(&m_instance->alarms(), random.get(), &m_relayListener, this);
    m_relayClient->setSoftwareText(("Korva Glimt Player; " + m_transport->playerText()).c_str());
    m_interfaceKeys[2] = m_instance->addInterface(RelayInterface);
    openRelaySocket();
    return true;
}

void RtmfpConnectionAdapter::openRelaySocket()
{
    if (m_relaySocket >= 0) {
        ::close(m_relaySocket);
        m_relaySocket = -1;
        // With -1 in its node the loop stops polling the closed descriptor, and the node stays
        // empty if opening the new socket fails.
        m_relayNode.fd = -1;
    }
    const std::vector<uint8_t>& server = m_relayAddresses[m_relayCurrent];
    int family = reinterpret_cast<const sockaddr*>(server.data())->sa_family;
    int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Zeroed apart from the family, this is the wildcard address with port 0, so the system picks
    // the port.
    sockaddr_storage any {};
    any.ss_family = sa_family_t(family);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in))) {
        ::close(fd);
        return;
    }
    // The socket is stored before the client starts, because RelayListener::send drops whatever
    // the client sends while m_relaySocket is negative.
    m_relaySocket = fd;
    m_relayNode.fd = fd;
    m_relayClient->start(server.data(), AF_INET);
}

void RtmfpConnectionAdapter::readRelayDatagram()
{
    uint8_t buffer[5000];
    sockaddr_storage from {};
    socklen_t fromLength = sizeof from;
    ssize_t got = ::recvfrom(m_relaySocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0 || !m_relayClient)
        return;
    // Only the relay server talks on this socket: anything from another address is dropped.
    RefPtr<NetAddress> source = makeRef<NetAddress>();
    if (!source->setFromSockaddr(&from) || !m_relayClient->serverAddress() || !source->equals(m_relayClient->serverAddress()))
        return;
    m_relayClient->receive(buffer, uint32_t(got), &from, fromLength, nullptr);
}

bool RtmfpConnectionAdapter::relayedAddress(std::vector<uint8_t>* out)
{
    if (!m_relayClient)
        return false;
    sockaddr_storage raw {};
    // Holds the room in raw on the way in and the number of bytes to copy after the call.
    size_t length = sizeof raw;
    if (!m_relayClient->relayedAddress(&raw, &length))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&raw);
    out->assign(bytes, bytes + length);
    return true;
}

void RtmfpConnectionAdapter::closeRelay()
{
    // The client closes first, so that what it still sends on the way can leave through the open
    // socket. A second call finds both gone and does nothing.
    if (m_relayClient) {
        m_relayClient->close();
        RefCounted::release(m_relayClient);
        m_relayClient = nullptr;
    }
    if (m_relaySocket >= 0) {
        ::close(m_relaySocket);
        m_relaySocket = -1;
        m_relayNode.fd = -1;
    }
}

} // namespace peer
