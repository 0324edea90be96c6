/*
 * Parses a server URL into a route and address, reads the values of received command messages, and
 * sends commands and messages through the connection's NetConnectionIO. A command's bytes are
 * first written into the shared m_bytes buffer; start or sendCommand then turns them into one
 * message through takeCommand, which empties the buffer. The connect command must therefore be in
 * the buffer before start is called. The transport opener and the address check are process-wide,
 * guarded by one mutex.
 */
#include "player/library/net/RtmpConnection.h"

#include "net/connections/rtmp/MediaTag.h"
#include "platform/NetworkChanges.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/library/Serialization/Amf0Reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <strings.h>

namespace player {

namespace {

// Guards both s_opener and s_addressCheck; holders only copy or replace them and never call them
// under the lock.
std::mutex s_openerLock;
netconn::TransportOpener s_opener;
netconn::LocalAddressCheck s_addressCheck;

// Returns a copy taken under the lock. The constructor asks once, so replacing the opener affects
// only connections created later; an empty opener brings back the socket default.
netconn::TransportOpener currentOpener()
{
    std::lock_guard<std::mutex> guard(s_openerLock);
    if (s_opener)
        return s_opener;
    return [](const netconn::TransportAttempt& attempt) { return netconn::openSocketTransport(attempt); };
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// host[:port] or [v6 address][:port]; false when the port is not a number of 1 to 65535.
bool splitAuthority(const std::string& authority, std::string& host, int32_t& port)
{
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t end = authority.find(']');
        if (end == std::string::npos)
            return false;
        // Brackets are dropped: "[::1]:1935" gives host "::1" and port 1935. Without them the
        // colons inside the address could not be told from the port's.
        host = authority.substr(1, end - 1);
        if (end + 1 < authority.size()) {
            if (authority[end + 1] != ':')
                return false;
            portText = authority.substr(end + 2);
        }
    } else {
        size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
    }
    if (host.empty())
        return false;
    // No port, or a bare trailing colon, leaves the caller's port as it was, -1 for a fresh
    // ServerAddress.
    if (portText.empty())
        return true;
    // Five digits at most keeps stoi from overflowing; "70000" passes here and fails the range
    // check below.
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
        return false;
    port = std::stoi(portText);
    return port >= 1 && port <= 65535;
}

} // namespace

// Fills address only as far as parsing gets: Remoting leaves it untouched, while Unresolvable may
// already have set the scheme and URL.
ServerRoute routeOfServerURL(const std::string& given, ServerAddress& address)
{
    // For an all-blank string the search gives npos; min caps it at the size, so substr yields an
    // empty string instead of throwing.
    std::string url = given.substr(std::min(given.size(), given.find_first_not_of(" \t\r\n")));
    struct Scheme {
        const char* prefix;
        netconn::SchemeKind kind;
    };
    // Each prefix includes its colon, so "rtmpt:" cannot match "rtmp:" and at most one entry fits.
    static const Scheme schemes[] = {
        { "rtmp:", netconn::SchemeKind::Rtmp },
        { "rtmpt:", netconn::SchemeKind::Rtmpt },
        { "rtmps:", netconn::SchemeKind::Rtmps },
        { "rtmfp:", netconn::SchemeKind::Rtmfp },
    };
    const Scheme* found = nullptr;
    for (const Scheme& scheme : schemes) {
        if (startsWithNoCase(url, scheme.prefix))
            found = &scheme;
    }
    if (!found)
        return ServerRoute::Remoting;
    address.scheme = found->kind;
    address.url = url;
    std::string rest = url.substr(std::char_traits<char>::length(found->prefix));
    if (rest.rfind("//", 0) == 0) {
        size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!splitAuthority(authority, address.host, address.port))
            return ServerRoute::Unresolvable;
        address.app = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    } else if (rest.rfind("/", 0) == 0) {
        // A server on this machine: the movie's own host is not known to this connection.
        address.host = "localhost";
        address.app = rest.substr(1);
    } else {
        return ServerRoute::Unresolvable;
    }
    return found->kind == netconn::SchemeKind::Rtmfp ? ServerRoute::Rtmfp : ServerRoute::Rtmp;
}

int32_t readCommandValues(pondrak::Toplevel* toplevel, const uint8_t* payload, uint32_t length, pondrak::Atom* values)
{
    pondrak::serialization::MemoryInput input(payload, length);
    pondrak::serialization::Amf0Reader reader(input, toplevel);
    int32_t count = 0;
    // The cap protects the caller's fixed array; values past the 64th stay unread.
    while (input.available() > 0 && count < kMaxCommandValues)
        values[count++] = reader.readAtom();
    return count;
}

int32_t readMessageValues(pondrak::Toplevel* toplevel, uint8_t type, const uint8_t* payload, uint32_t length, pondrak::Atom* values)
{
    if (type == uint8_t(netconn::MessageType::Amf3Command) || type == uint8_t(netconn::MessageType::Amf3Data)) {
        // Length is tested first, so an empty payload is never dereferenced.
        if (length == 0 || payload[0] != 0)
            return 0;
        ++payload;
        --length;
    }
    return readCommandValues(toplevel, payload, length, values);
}

uint32_t commandTransaction(pondrak::AvmCore& core, pondrak::Atom value)
{
    if (pondrak::atomKind(value) != pondrak::kDoubleType && pondrak::atomKind(value) != pondrak::kIntptrType)
        return 0;
    double id = std::trunc(core.atomToNumber(value));
    // NaN fails both comparisons and gives 0, as do negatives and 4294967296; 7.9 gives 7.
    return id >= 0 && id <= 4294967295.0 ? uint32_t(id) : 0;
}

bool commandNameIs(pondrak::String* name, const char* text)
{
    auto length = int32_t(std::char_traits<char>::length(text));
    // Equal length is required, so "closeStream" does not pass for "close".
    return name->length() == length && name->matchesLatin1IgnoreCase(text, length, 0);
}

pondrak::bytes::ByteFault CommandBytes::write(const void* source, uint32_t count)
{
    const auto* from = static_cast<const uint8_t*>(source);
    bytes.insert(bytes.end(), from, from + count);
    return pondrak::bytes::ByteFault::None;
}

RtmpConnection::RtmpConnection(ServerAddress address, std::string proxyType)
    : m_address(std::move(address))
    , m_proxyType(std::move(proxyType))
    , m_io(std::make_unique<netconn::NetConnectionIO>(currentOpener()))
{
}

void RtmpConnection::setTransportOpener(netconn::TransportOpener opener)
{
    std::lock_guard<std::mutex> guard(s_openerLock);
    s_opener = std::move(opener);
}

void RtmpConnection::setLocalAddressCheck(netconn::LocalAddressCheck check)
{
    std::lock_guard<std::mutex> guard(s_openerLock);
    s_addressCheck = std::move(check);
}

bool RtmpConnection::networkChanged()
{
    netconn::LocalAddressCheck check;
    {
        std::lock_guard<std::mutex> guard(s_openerLock);
        check = s_addressCheck;
    }
    // The check is copied out and run after the lock is released, so it may call
    // setLocalAddressCheck without deadlocking. Being read on each call, a new check also applies
    // to existing connections.
    if (!check)
        check = platform::isInterfaceAddress;
    return m_io->onNetworkChange(check);
}

netconn::MediaTag* RtmpConnection::takeCommand(uint32_t streamId, netconn::MessageType type)
{
    auto* message = new netconn::MediaTag(uint32_t(m_bytes.bytes.size()));
    message->append(m_bytes.bytes.data(), uint32_t(m_bytes.bytes.size()));
    message->setType(type);
    message->setStreamId(streamId);
    // Cleared only once the bytes are in the message, so the next command starts from an empty
    // buffer.
    m_bytes.bytes.clear();
    return message;
}

void RtmpConnection::start()
{
    std::vector<netconn::TransportAttempt> plan
        = netconn::transportPlan(m_address.host, m_address.port, m_address.scheme, netconn::proxyKindOf(m_proxyType));
    // The connect command goes out on stream 0, handed over together with the plan.
    m_io->start(std::move(plan), takeCommand(0, netconn::MessageType::Amf0Command));
}

void RtmpConnection::sendCommand(uint32_t streamId, netconn::MessageType type)
{
    m_io->send(takeCommand(streamId, type));
}

// Builds its message from the caller's bytes and leaves m_bytes alone, so a command still being
// written is not disturbed.
void RtmpConnection::sendMessage(uint8_t type, uint32_t streamId, const uint8_t* bytes, size_t length, uint32_t timestamp)
{
    auto* message = new netconn::MediaTag(uint32_t(length));
    message->append(bytes, uint32_t(length));
    message->setType(type);
    message->setStreamId(streamId);
    message->setTimestamp(timestamp);
    m_io->send(message);
}

} // namespace player
