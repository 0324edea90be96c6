// The "setPeerInfo" command: the addresses this end can be reached at, for the server to hand
// to peers that want to open flows here.
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include "net/connections/Amf0Output.h"
#include "net/connections/BigEndianBuffer.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/support/NetAddress.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>

namespace peer {

namespace {

// Loopback (127/8, ::1) and link-local (169.254/16, fe80::/10) addresses reach no peer.
bool isAdvertised(const NetAddress& address)
{
    // Address bytes are in network order, so the tests below read them from the left as they are
    // written in text.
    const uint8_t* bytes = address.addressBytes();
    if (address.family() == AF_INET)
        return bytes[0] != 127 && !(bytes[0] == 169 && bytes[1] == 254);
    if (address.family() != AF_INET6)
        return false;
    static const uint8_t loopback[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    if (std::equal(bytes, bytes + 16, loopback))
        return false;
    // The mask keeps the top two bits of the second byte, which with 0xfe make the ten bits of the
    // prefix: fe80 and febf are refused (0xbf & 0xc0 is 0x80), while fec0 passes.
    return !(bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80);
}

} // namespace

std::vector<uint8_t> buildPeerInfoCommand(const std::vector<std::vector<uint8_t>>& addresses, uint32_t objectEncoding,
    uint8_t* messageType)
{
    netconn::BigEndianBuffer buffer;
    netconn::Amf0Output amf(buffer);
    *messageType = 20;
    // Type 17 is the RTMP command message of AMF3 connections and starts with a zero byte; the
    // values after it are still written as AMF0, so both types share the code below.
    if (objectEncoding >= 3) {
        buffer.writeU8(0);
        *messageType = 17;
    }
    amf.string("setPeerInfo");
    // Transaction number 0 asks for no reply, and the null stands where a command object would go.
    amf.number(0);
    amf.null();
    for (const std::vector<uint8_t>& raw : addresses) {
        RefPtr<NetAddress> address = makeRef<NetAddress>();
        // The size test comes first because setFromSockaddr gets a bare pointer and cannot tell
        // how many bytes lie behind it. Entries that fail are left out, so the command may carry
        // no address at all.
        if (raw.size() < sizeof(sockaddr_in) || !address->setFromSockaddr(raw.data()) || !isAdvertised(*address))
            continue;
        char text[NetAddress::kTextSize];
        size_t length = address->toText(text, 0);
        if (length)
            amf.string(std::string_view(text, length));
    }
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.position());
}

void RtmfpConnectionAdapter::setPeerInfo()
{
    if (!m_transport)
        return;
    std::vector<std::vector<uint8_t>> addresses;
    for (int family : { AF_INET, AF_INET6 }) {
        // Port 0 means there is no socket of this family whose addresses could be told.
        uint16_t port = localPort(family);
        if (!port)
            continue;
        for (std::vector<uint8_t>& address : m_transport->localAddresses(family, port))
            addresses.push_back(std::move(address));
    }
    // The relayed address is the relay client's, which lives on the protocol thread.
    std::vector<uint8_t> relayed;
    // Stays false when the call is refused or times out, and the command then goes out without a
    // relayed address.
    bool hasRelayed = false;
    callOnProtocolThread([&] { hasRelayed = relayedAddress(&relayed); });
    if (hasRelayed)
        addresses.push_back(std::move(relayed));
    uint8_t type = 0;
    std::vector<uint8_t> body = buildPeerInfoCommand(addresses, m_transport->objectEncoding(), &type);
    auto* message = new netconn::MediaTag(uint32_t(body.size()));
    if (!message->data()) {
        delete message;
        return;
    }
    message->setType(type);
    message->setTimestamp(m_transport->currentTime());
    message->setDataSize(uint32_t(body.size()));
    std::copy(body.begin(), body.end(), message->data());
    m_transport->sendMessage(message);
}

} // namespace peer
