#include "net/peer/support/TurnClient.h"

#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RandomSource.h"

#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace peer {

namespace {

constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kLengthLimit = 0xFFFF;

uint16_t readU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void putU16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

// The XOR address value of a socket address against the message's bytes from offset 4.
bool xorAddressValue(const NetAddress& address, const uint8_t* message, uint8_t* out, uint32_t* length)
{
    bool v6 = address.family() == AF_INET6;
    if (!v6 && address.family() != AF_INET)
        return false;
    out[0] = 0;
    out[1] = v6 ? 2 : 1;
    putU16(out + 2, uint16_t(address.port() ^ (TurnClient::kMagicCookie >> 16)));
    uint32_t size = v6 ? 16 : 4;
    const uint8_t* raw = address.addressBytes();
    for (uint32_t i = 0; i < size; ++i)
        out[4 + i] = raw[i] ^ message[4 + i];
    *length = 4 + size;
    return true;
}

// The socket address of an XOR address value (checked for family and size by the caller).
RefPtr<NetAddress> addressOfXorValue(const uint8_t* value, const uint8_t* message)
{
    sockaddr_storage raw {};
    uint16_t port = uint16_t(readU16(value + 2) ^ (TurnClient::kMagicCookie >> 16));
    if (value[1] == 1) {
        auto* address = reinterpret_cast<sockaddr_in*>(&raw);
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        auto* bytes = reinterpret_cast<uint8_t*>(&address->sin_addr);
        for (int i = 0; i < 4; ++i)
            bytes[i] = value[4 + i] ^ message[4 + i];
    } else {
        auto* address = reinterpret_cast<sockaddr_in6*>(&raw);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        for (int i = 0; i < 16; ++i)
            address->sin6_addr.s6_addr[i] = value[4 + i] ^ message[4 + i];
    }
    RefPtr<NetAddress> address = makeRef<NetAddress>();
    address->setFromSockaddr(&raw);
    return address;
}

} // namespace

TurnClient::TurnClient(AlarmList* alarms, RandomSource* random, TurnListener* listener, void* context)
    : m_alarms(alarms)
    , m_listener(listener)
    , m_context(context)
    , m_family(AF_INET)
{
    if (!alarms || !listener)
        std::abort();
    uint8_t seed[8] = {};
    if (random && random->fill(seed, sizeof seed)) {
        for (uint8_t byte : seed)
            m_transaction = m_transaction << 8 | byte;
    }
}

TurnClient::~TurnClient()
{
    RefCounted::release(m_software);
}

bool TurnClient::setSoftwareText(const char* text)
{
    if (text && std::strlen(text) > kSoftwareLimit)
        return false;
    RefCounted::release(m_software);
    m_software = nullptr;
    if (text) {
        m_software = new ByteBuffer;
        m_software->append(text, uint32_t(std::strlen(text)));
    }
    return true;
}

void TurnClient::cancelAlarm(CallbackAlarm*& alarm)
{
    if (!alarm)
        return;
    CallbackAlarm* gone = alarm;
    alarm = nullptr;
    gone->cancel();
}

bool TurnClient::start(const void* serverAddress, int family)
{
    if (m_closed || (family != AF_INET && family != AF_INET6))
        return false;
    stop();
    if (!serverAddress)
        return true;
    RefPtr<NetAddress> server = makeRef<NetAddress>();
    if (!server->setFromSockaddr(serverAddress))
        return false;
    m_server = server;
    m_family = family;
    // The alarm holds the client (its user data) until it is cancelled; the list holds the
    // alarm.
    m_refresh = new CallbackAlarm(onRefreshAlarm, this, true);
    m_alarms->start(m_refresh, 0, kRequestPeriodMs);
    RefCounted::release(m_refresh);
    return true;
}

void TurnClient::onRefreshAlarm(CallbackAlarm*, uint64_t, void* self)
{
    static_cast<TurnClient*>(self)->sendRequest();
}

void TurnClient::onTimeoutAlarm(CallbackAlarm*, uint64_t, void* self)
{
    static_cast<TurnClient*>(self)->timedOut();
}

void TurnClient::beginMessage(ByteBuffer* out, uint16_t type)
{
    uint8_t header[kHeaderSize] = {};
    putU16(header, type);
    header[4] = uint8_t(kMagicCookie >> 24);
    header[5] = uint8_t(kMagicCookie >> 16);
    header[6] = uint8_t(kMagicCookie >> 8);
    header[7] = uint8_t(kMagicCookie);
    // The counter's high four bytes, then all eight of it.
    for (int i = 0; i < 4; ++i)
        header[8 + i] = uint8_t(m_transaction >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i)
        header[12 + i] = uint8_t(m_transaction >> (56 - 8 * i));
    ++m_transaction;
    out->append(header, sizeof header);
}

void TurnClient::appendAttribute(ByteBuffer* out, uint16_t type, const void* value, uint32_t length)
{
    uint8_t header[4];
    putU16(header, type);
    putU16(header + 2, uint16_t(length));
    static const uint8_t padding[3] = {};
    out->append(header, 4);
    if (length)
        out->append(value, length);
    if (length % 4)
        out->append(padding, 4 - length % 4);
}

void TurnClient::finishMessage(ByteBuffer* out)
{
    putU16(out->data() + 2, uint16_t(out->length() - kHeaderSize));
}

void TurnClient::sendToServer(const ByteBuffer& message)
{
    if (!m_server)
        return;
    sockaddr_storage raw {};
    size_t length = sizeof raw;
    if (m_server->copyToSockaddr(&raw, &length))
        m_listener->send(this, m_context, message.data(), message.length(), &raw, length);
}

void TurnClient::sendRequest()
{
    RefPtr<TurnClient> keep = keepAlive(this);
    if (!m_timeout) {
        m_timeout = new CallbackAlarm(onTimeoutAlarm, this, true);
        m_alarms->start(m_timeout, kTimeoutMs, 0);
        RefCounted::release(m_timeout);
    }
    ByteBuffer message;
    if (m_allocated) {
        beginMessage(&message, RefreshRequest);
    } else {
        beginMessage(&message, AllocateRequest);
        static const uint8_t udp[4] = { 0x11, 0, 0, 0 };
        appendAttribute(&message, RequestedTransport, udp, 4);
        if (m_family == AF_INET6) {
            static const uint8_t v6[4] = { 0x02, 0, 0, 0 };
            appendAttribute(&message, RequestedAddressFamily, v6, 4);
        }
        if (m_software)
            appendAttribute(&message, Software, m_software->data(), m_software->length());
    }
    finishMessage(&message);
    sendToServer(message);
}

void TurnClient::timedOut()
{
    RefPtr<TurnClient> keep = keepAlive(this);
    cancelAlarm(m_timeout);
    m_allocated = false;
    stop();
    m_listener->failed(this, m_context);
}

void TurnClient::stop()
{
    RefPtr<TurnClient> keep = keepAlive(this);
    cancelAlarm(m_refresh);
    cancelAlarm(m_timeout);
    m_relayed = RefPtr<NetAddress>();
    if (m_allocated) {
        ByteBuffer message;
        beginMessage(&message, RefreshRequest);
        static const uint8_t zero[4] = {};
        appendAttribute(&message, Lifetime, zero, 4);
        finishMessage(&message);
        sendToServer(message);
    }
    m_allocated = false;
}

void TurnClient::close()
{
    RefPtr<TurnClient> keep = keepAlive(this);
    stop();
    m_closed = true;
}

bool TurnClient::relayedAddress(void* out, size_t* length) const
{
    return m_relayed && out && length && m_relayed->copyToSockaddr(out, length);
}

bool TurnClient::sendToPeer(const uint8_t* bytes, uint32_t length, const void* peerAddress)
{
    if (!m_allocated || length > kDataLimit || (!bytes && length) || !peerAddress)
        return false;
    RefPtr<NetAddress> peer = makeRef<NetAddress>();
    if (!peer->setFromSockaddr(peerAddress))
        return false;
    ByteBuffer message;
    beginMessage(&message, SendIndication);
    uint8_t value[20];
    uint32_t valueLength = 0;
    if (!xorAddressValue(*peer, message.data(), value, &valueLength))
        return false;
    appendAttribute(&message, XorPeerAddress, value, valueLength);
    appendAttribute(&message, Data, bytes, length);
    if (message.length() - kHeaderSize > kLengthLimit)
        return false;
    finishMessage(&message);
    sendToServer(message);
    return true;
}

void TurnClient::receive(const uint8_t* bytes, uint32_t length, const void* source, size_t sourceLength, void* receiveContext)
{
    RefPtr<TurnClient> keep = keepAlive(this);
    bool stun = length >= kHeaderSize && bytes[0] <= 0x3F && !(readU16(bytes + 2) & 3) && readU32(bytes + 4) == kMagicCookie;
    if (!stun) {
        m_listener->deliver(this, m_context, bytes, length, source, sourceLength, receiveContext);
        return;
    }
    uint32_t area = readU16(bytes + 2);
    if (m_closed || !m_server || area > length - kHeaderSize)
        return;
    bool hasError = false;
    bool hasLifetime = false;
    uint32_t lifetime = 0;
    const uint8_t* peerValue = nullptr;
    const uint8_t* relayedValue = nullptr;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    const uint8_t* cursor = bytes + kHeaderSize;
    const uint8_t* end = cursor + area;
    while (end - cursor >= 4) {
        uint16_t type = readU16(cursor);
        uint32_t size = readU16(cursor + 2);
        const uint8_t* value = cursor + 4;
        if (size > uint32_t(end - value))
            return;
        switch (type) {
        case ErrorCode:
        case Lifetime:
            if (size < 4)
                return;
            if (type == ErrorCode) {
                hasError = true;
            } else {
                hasLifetime = true;
                lifetime = readU32(value);
            }
            break;
        case XorPeerAddress:
        case XorRelayedAddress:
            if (size < 2 || (value[1] != 1 && value[1] != 2) || size < (value[1] == 1 ? 8u : 20u))
                return;
            (type == XorPeerAddress ? peerValue : relayedValue) = value;
            break;
        case Data:
            data = value;
            dataLength = size;
            break;
        default:
            break;
        }
        uint32_t padded = (size + 3) & ~3u;
        if (padded > uint32_t(end - value))
            break;
        cursor = value + padded;
    }
    if (hasError)
        return;
    if (!hasLifetime)
        lifetime = 0;
    if (lifetime > 3599)
        lifetime = 3600;
    uint16_t type = readU16(bytes);
    if (type == DataIndication) {
        if (!peerValue || !data)
            return;
        RefPtr<NetAddress> peer = addressOfXorValue(peerValue, bytes);
        sockaddr_storage raw {};
        size_t rawLength = sizeof raw;
        if (peer->copyToSockaddr(&raw, &rawLength))
            m_listener->deliver(this, m_context, data, dataLength, &raw, rawLength, receiveContext);
        return;
    }
    if (type == AllocateSuccess && !m_allocated) {
        m_allocated = true;
        m_relayed = relayedValue ? addressOfXorValue(relayedValue, bytes) : RefPtr<NetAddress>();
        cancelAlarm(m_timeout);
        m_listener->allocated(this, m_context);
    }
    if ((type == AllocateSuccess || type == RefreshSuccess) && m_allocated) {
        if (m_refresh)
            m_refresh->setDue(m_alarms->now() + uint64_t(lifetime * 7 / 8) * 1000 + 1000);
        cancelAlarm(m_timeout);
    }
}

} // namespace peer
