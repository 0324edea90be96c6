#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

namespace peer {

class IndexList;

// An IPv4 or IPv6 UDP endpoint: a socket address in the platform's layout plus the origin tag
// that the protocol's address option carries. It converts between the platform form, the
// protocol's compact wire form (a flags byte, the address, the port) and text.
class NetAddress : public RefCounted {
public:
    enum Origin : uint8_t {
        Unknown = 0,
        Local = 1,
        Remote = 2,
        Relay = 3,
    };

    // Bare text: no brackets and no port.
    static constexpr int kTextBare = 1;
    // Room toText needs, the NUL included.
    static constexpr size_t kTextSize = 48;
    static constexpr size_t kWireSizeIPv4 = 7;
    static constexpr size_t kWireSizeIPv6 = 19;

    NetAddress();

    // A socket address of family AF_INET or AF_INET6 in the platform's layout.
    bool setFromSockaddr(const void* raw);
    // The origin is not copied.
    bool copyFrom(const NetAddress* other);
    // length is the room in, the bytes written out.
    bool copyToSockaddr(void* buffer, size_t* length) const;

    int family() const;
    size_t sockaddrLength() const;
    size_t addressLength() const;
    const uint8_t* addressBytes() const;
    uint16_t port() const;
    bool setPort(uint16_t port);
    Origin origin() const { return m_origin; }
    void setOrigin(Origin origin) { m_origin = Origin(origin & 3); }

    // IPv4 converts to IPv6 always, IPv6 to IPv4 only when IPv4-mapped.
    bool canConvertTo(int family) const;
    // Another family clears the address; with keepAddress it carries the address over
    // (a.b.c.d and ::ffff:a.b.c.d); the port and origin stay.
    bool setFamily(int family, bool keepAddress);

    // The compact wire form, 7 or 19 bytes; 7 zero bytes without a family.
    size_t encode(uint8_t* out) const;
    // The bytes read, 0 when they do not fit before end (a null end means 19 are readable).
    size_t decode(const uint8_t* bytes, const uint8_t* end);

    // Same family, port and address; flow information and scope are ignored.
    bool equals(const NetAddress* other) const;
    uint32_t hash() const;
    // Dotted decimal or the short IPv6 form, with port unless bare; the text length, 0 on
    // failure. out holds at least kTextSize bytes.
    size_t toText(char* out, int flags) const;

    // New addresses of the platform socket addresses of other families and null entries skipped;
    // null for a null array with count > 0. The list holds each address's reference.
    static IndexList* makeAddressList(const void* const* raw, size_t count);
    static bool lessByHash(const void* a, const void* b);
    static bool equalAddresses(const void* a, const void* b);

private:
    union {
        sockaddr_in m_v4;
        sockaddr_in6 m_v6;
    };
    Origin m_origin { Unknown };
};

} // namespace peer
