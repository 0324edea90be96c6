/*
 * Holds one socket address in a union of the IPv4 and IPv6 layouts and converts it to and from
 * raw, wire and text forms. The family stored in that memory decides how the rest is read: the
 * length and byte accessors follow it, and the conversions, comparison and hash are built on them.
 * Code that replaces the address therefore clears the storage and sets the family before it writes
 * address bytes through those accessors. Reading through the IPv6 member, the larger of the two,
 * covers both layouts.
 */
#include "net/peer/support/NetAddress.h"

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/IndexList.h"
#include "platform/Sockets.h"

#include <cstdio>
#include <cstring>

namespace peer {

namespace {

constexpr uint8_t kMappedPrefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF };
// Top bit of the wire form's first byte; the origin takes the lowest two bits.
constexpr uint8_t kFlagIPv6 = 0x80;

void releaseAddress(void* item, int32_t)
{
    RefCounted::release(static_cast<RefCounted*>(item));
}

} // namespace

NetAddress::NetAddress()
{
    std::memset(&m_v6, 0, sizeof m_v6);
}

// Folds every family other than the two supported ones into 0, so callers can use the result as a
// test for whether an address is set.
int NetAddress::family() const
{
    int family = platformSocketAddressFamily(&m_v6);
    return family == AF_INET || family == AF_INET6 ? family : 0;
}

size_t NetAddress::sockaddrLength() const
{
    return platformSocketAddressLength(family());
}

size_t NetAddress::addressLength() const
{
    switch (family()) {
    case AF_INET:
        return 4;
    case AF_INET6:
        return 16;
    }
    return 0;
}

// Points into this object, so the bytes change with the address and last only as long as it does.
// Null when there is no family.
const uint8_t* NetAddress::addressBytes() const
{
    switch (family()) {
    case AF_INET:
        return reinterpret_cast<const uint8_t*>(&m_v4.sin_addr);
    case AF_INET6:
        return m_v6.sin6_addr.s6_addr;
    }
    return nullptr;
}

uint16_t NetAddress::port() const
{
    return uint16_t(platformSocketAddressPort(&m_v6));
}

bool NetAddress::setPort(uint16_t port)
{
    return family() && platformSetSocketAddressPort(&m_v6, port);
}

bool NetAddress::setFromSockaddr(const void* raw)
{
    if (!raw)
        return false;
    int family = platformSocketAddressFamily(raw);
    size_t length = platformSocketAddressLength(family);
    if (family != AF_INET && family != AF_INET6)
        return false;
    // The family was checked first, so a refused input leaves the old address in place. Clearing
    // keeps the tail of a longer IPv6 address from surviving under an IPv4 one.
    std::memset(&m_v6, 0, sizeof m_v6);
    std::memcpy(&m_v6, raw, length);
    platformSetSocketAddressFamily(&m_v6, family, length);
    return true;
}

bool NetAddress::copyFrom(const NetAddress* other)
{
    return other && setFromSockaddr(&other->m_v6);
}

bool NetAddress::copyToSockaddr(void* buffer, size_t* length) const
{
    size_t size = sockaddrLength();
    // On failure neither the buffer nor the length is changed, so the caller does not learn the
    // size needed.
    if (!buffer || !length || !size || *length < size)
        return false;
    std::memcpy(buffer, &m_v6, size);
    *length = size;
    return true;
}

bool NetAddress::canConvertTo(int to) const
{
    int from = family();
    if (!from)
        return false;
    if (from == to || (from == AF_INET && to == AF_INET6))
        return true;
    return from == AF_INET6 && to == AF_INET && !std::memcmp(m_v6.sin6_addr.s6_addr, kMappedPrefix, sizeof kMappedPrefix);
}

bool NetAddress::setFamily(int to, bool keepAddress)
{
    if (to != AF_INET && to != AF_INET6)
        return false;
    // An address without a family cannot keep its address, so a new object gets its family only
    // with keepAddress false.
    if (keepAddress && !canConvertTo(to))
        return false;
    int from = family();
    // The same family is a success that leaves the address as it is, even with keepAddress false.
    if (from == to)
        return true;
    uint8_t address[16] = {};
    if (from == AF_INET) {
        std::memcpy(address, kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(address + 12, &m_v4.sin_addr, 4);
    } else if (from == AF_INET6) {
        std::memcpy(address, m_v6.sin6_addr.s6_addr + 12, 4);
    }
    uint16_t oldPort = port();
    std::memset(&m_v6, 0, sizeof m_v6);
    platformSetSocketAddressFamily(&m_v6, to, platformSocketAddressLength(to));
    platformSetSocketAddressPort(&m_v6, oldPort);
    if (keepAddress) {
        if (to == AF_INET6)
            std::memcpy(m_v6.sin6_addr.s6_addr, address, 16);
        else
            std::memcpy(&m_v4.sin_addr, address, 4);
    }
    return true;
}

size_t NetAddress::encode(uint8_t* out) const
{
    size_t length = addressLength();
    if (!length) {
        std::memset(out, 0, kWireSizeIPv4);
        return kWireSizeIPv4;
    }
    out[0] = uint8_t((length == 16 ? kFlagIPv6 : 0) | m_origin);
    std::memcpy(out + 1, addressBytes(), length);
    uint16_t value = port();
    out[1 + length] = uint8_t(value >> 8);
    out[2 + length] = uint8_t(value);
    return length + 3;
}

size_t NetAddress::decode(const uint8_t* bytes, const uint8_t* end)
{
    if (!bytes || (end && end <= bytes))
        return 0;
    bool isIPv6 = bytes[0] & kFlagIPv6;
    size_t size = isIPv6 ? kWireSizeIPv6 : kWireSizeIPv4;
    // Returning here, before anything is written, keeps the old address when the input is too
    // short.
    if (end && size_t(end - bytes) < size)
        return 0;
    int to = isIPv6 ? AF_INET6 : AF_INET;
    std::memset(&m_v6, 0, sizeof m_v6);
    // The family has to be set before the next lines, because addressLength and addressBytes
    // depend on it.
    platformSetSocketAddressFamily(&m_v6, to, platformSocketAddressLength(to));
    size_t length = addressLength();
    std::memcpy(const_cast<uint8_t*>(addressBytes()), bytes + 1, length);
    platformSetSocketAddressPort(&m_v6, unsigned(bytes[1 + length]) << 8 | bytes[2 + length]);
    m_origin = Origin(bytes[0] & 3);
    return size;
}

bool NetAddress::equals(const NetAddress* other) const
{
    if (!other || family() != other->family() || port() != other->port())
        return false;
    // Families match by now, so both sides have the same address length.
    return !std::memcmp(addressBytes(), other->addressBytes(), addressLength());
}

uint32_t NetAddress::hash() const
{
    int kind = family();
    if (!kind)
        return 0;
    // Hashes a zeroed copy that holds just family, port and address. Scope, flow information and
    // padding would otherwise give different hashes to addresses that equals calls the same.
    NetAddress normal;
    platformSetSocketAddressFamily(&normal.m_v6, kind, sockaddrLength());
    platformSetSocketAddressPort(&normal.m_v6, port());
    std::memcpy(const_cast<uint8_t*>(normal.addressBytes()), addressBytes(), addressLength());
    return hashBytes(&normal.m_v6, uint32_t(sockaddrLength()));
}

// The short IPv6 form: groups in lower-case hex, the longest run of two or more zero groups
// (the first on a tie) as "::", and an IPv4-mapped or IPv4-compatible address ending in dotted
// decimal.
static size_t formatIPv6(const uint8_t* address, char* out)
{
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = uint16_t(address[2 * i] << 8 | address[2 * i + 1]);
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && !groups[j])
            ++j;
        // The strict comparison keeps the first of two equal runs: 2001:db8:0:0:1:0:0:1 becomes
        // 2001:db8::1:0:0:1.
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    // A lone zero group is written as 0, not shortened.
    if (runLength < 2)
        runStart = -1;
    bool dotted = runStart == 0 && ((runLength == 5 && groups[5] == 0xFFFF) || runLength == 6);
    int hexGroups = dotted ? 6 : 8;
    size_t n = 0;
    for (int i = 0; i < hexGroups;) {
        if (i == runStart) {
            n += size_t(std::snprintf(out + n, 4, "::"));
            i += runLength;
            continue;
        }
        // No colon goes before the first group or right after the "::", which already separates.
        if (i && i != runStart + runLength)
            out[n++] = ':';
        n += size_t(std::snprintf(out + n, 6, "%x", groups[i]));
        ++i;
    }
    if (dotted) {
        // After ffff a colon is still due; after a run of six the "::" has supplied it.
        if (runLength == 5)
            out[n++] = ':';
        n += size_t(std::snprintf(out + n, 16, "%u.%u.%u.%u", address[12], address[13], address[14], address[15]));
    }
    out[n] = 0;
    return n;
}

// The longest text is 39 characters of IPv6, two brackets and a colon with five port digits: 47,
// or 48 with the NUL. On failure out is not written, so the result must be checked before the text
// is used.
size_t NetAddress::toText(char* out, int flags) const
{
    int kind = family();
    if (!out || !kind)
        return 0;
    bool bare = flags & kTextBare;
    const uint8_t* address = addressBytes();
    size_t n = 0;
    if (kind == AF_INET) {
        n = size_t(std::snprintf(out, kTextSize, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]));
    } else {
        // The brackets set the address apart from the port, as in [2001:db8::1]:443.
        if (!bare)
            out[n++] = '[';
        n += formatIPv6(address, out + n);
        if (!bare)
            out[n++] = ']';
    }
    if (!bare)
        n += size_t(std::snprintf(out + n, kTextSize - n, ":%u", unsigned(port())));
    out[n] = 0;
    return n;
}

IndexList* NetAddress::makeAddressList(const void* const* raw, size_t count)
{
    if (!raw && count)
        return nullptr;
    // No retain function is given, because leak below hands each new address's reference to the
    // list. Skipped entries leave no gap, so positions in the list need not match those in raw.
    IndexList* list = new IndexList(nullptr, releaseAddress);
    for (size_t i = 0; i < count; ++i) {
        RefPtr<NetAddress> address = makeRef<NetAddress>();
        if (raw[i] && address->setFromSockaddr(raw[i]))
            list->append(static_cast<RefCounted*>(address.leak()));
    }
    return list;
}

// Different addresses with the same hash are equivalent in this order; equalAddresses tells them
// apart.
bool NetAddress::lessByHash(const void* a, const void* b)
{
    return static_cast<const NetAddress*>(a)->hash() < static_cast<const NetAddress*>(b)->hash();
}

bool NetAddress::equalAddresses(const void* a, const void* b)
{
    return static_cast<const NetAddress*>(a)->equals(static_cast<const NetAddress*>(b));
}

} // namespace peer
