#pragma once

// Looking for an RTMP proxy on the local network before a connection opens its transport: the
// client sends one DHCP inform whose vendor option carries its query, and every proxy that
// hears it answers with an acknowledgement naming itself and a ranking; the lowest affinity
// wins. The messages keep the DHCP layout (the 236-byte fixed header, the magic cookie, then
// options in code order).

#include "foundation/net/PlatformSocket.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace netconn {

struct KxadOption {
    uint8_t code;
    std::vector<uint8_t> value;
};

class KxadMessage {
public:
    static constexpr size_t kHeaderSize = 236;
    static constexpr size_t kMinimumSize = kHeaderSize + 4;
    static constexpr uint8_t kPad = 0;
    static constexpr uint8_t kEnd = 255;

    // A message with every header field 0 and no options, for parse.
    KxadMessage() = default;
    // A new message: the op, the transaction id and otherwise zeros, the vendor class
    // identifier of this client (option 60) and the end option.
    KxadMessage(uint8_t op, uint32_t transactionId);

    uint8_t op() const { return m_header[0]; }
    uint32_t transactionId() const;

    // Options stay in code order: a new one goes before the first of a greater code, or just
    // after the first of the same code; a pad option always goes last.
    void addOption(uint8_t code, const std::vector<uint8_t>& value);
    const KxadOption* findOption(uint8_t code) const;
    const std::vector<KxadOption>& options() const { return m_options; }

    std::vector<uint8_t> serialize() const;
    // At least the header and cookie, then options to the end of the data (reading goes on
    // after the end option); false for a wrong cookie, a zero length or a value running past
    // the end.
    bool parse(const uint8_t* bytes, size_t length);

private:
    std::array<uint8_t, kHeaderSize> m_header {};
    std::vector<KxadOption> m_options;
};

// One proxy's answer: where it is and how it ranks itself; the pairs the answer held beyond
// those, in arrival order.
struct KxadProxyRecord {
    std::string host;
    int32_t port { -1 };
    int32_t timestamp { 0 };
    int32_t wait { 0 };
    int32_t affinity { 0 };
    std::vector<std::pair<std::string, std::string>> extraPairs;
};

// The request of a query (an inform carrying "tag=kxadreq;timestamp=...;zone=...;uri=...").
KxadMessage makeKxadRequest(int32_t clockMilliseconds, int32_t zone, const std::string& uri);
// The record an answer to the request of the transaction id gives: a reply (op 2) with that id
// that is an acknowledgement (option 53 = 5) from a discovery service (option 60 one of the two
// banners) whose option 43 starts with "tag=kxadresp;" and names a host and a port other than
// 0; none otherwise (an answer to another client's request included).
std::optional<KxadProxyRecord> readKxadAnswer(const uint8_t* bytes, size_t length, uint32_t transactionId);
// The lowest affinity in arrival order; of equal ones a later record wins when bit 0 of the
// clock's noise is set. Null when there is none.
const KxadProxyRecord* chooseKxadProxy(const std::vector<KxadProxyRecord>& records, int32_t clockMilliseconds);

// One discovery for one connection attempt: the request is sent, the answers are read until
// the wait is over, and the best one is chosen. Each datagram is read before anything goes back:
// only the sender of a well-formed answer to this request gets its one zero byte, so that
// nobody on the local network can use the client to reflect datagrams at another host, and only
// such an answer can name the connection's proxy.
class KxadDiscovery {
public:
    // Sends to the local link: the IPv4 broadcast address and the IPv6 all-nodes group, at the
    // discovery port.
    void query(int32_t port, const std::string& uri, int32_t zone, int32_t waitMilliseconds, int32_t clockMilliseconds);
    // Sends to the given addresses instead.
    void queryTo(const std::vector<foundation::SocketAddress>& targets, const std::string& uri, int32_t zone,
        int32_t waitMilliseconds, int32_t clockMilliseconds);
    const KxadProxyRecord* best(int32_t clockMilliseconds) const;
    const std::vector<KxadProxyRecord>& answers() const { return m_answers; }

private:
    void collectAnswers(
        std::vector<foundation::PlatformDatagramSocket*>& sockets, uint32_t transactionId, int32_t waitMilliseconds);

    std::vector<KxadProxyRecord> m_answers;
};

} // namespace netconn
