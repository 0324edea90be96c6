/*
 * Turns a socket URL into a host and port, and gathers a policy server's reply piece by piece. The
 * reader is a one-way state machine: append() and close() act only while it is Reading, and the
 * first outcome reached stays. The text is filled only on the way to Terminated, so it means
 * something only in that state.
 */
#include "net/url/security/SocketPolicy.h"

#include "net/url/UrlResolution.h"
#include "net/url/security/IPAddress.h"
#include "net/url/security/PolicyFile.h"

#include <cstring>

namespace neturl {

const char SocketPolicyReader::kRequest[] = "<policy-file-request/>";

std::optional<SocketTarget> parseSocketURL(const std::string& url, SocketTransport transport)
{
    const char* prefix = transport == SocketTransport::Tls ? "tlssocket://" : "xmlsocket://";
    if (!startsWithNoCase(url, 0, prefix))
        return std::nullopt;
    std::string host;
    int64_t port = -1;
    // Both prefixes are 12 characters long, so one offset reaches the host for either transport.
    size_t stop = splitHostPort(url, 12, host, port);
    if (stop != url.size() || port < 1 || port > 65535 || host.empty())
        return std::nullopt;
    IPAddress address;
    // A numeric host is replaced by its canonical text, so different spellings of one address give
    // the same target.
    if (parseNumericHost(host, address))
        host = address.toString();
    else if (!isValidHostName(host))
        return std::nullopt;
    return SocketTarget { host, int32_t(port) };
}

SocketPolicyReader::State SocketPolicyReader::append(const char* bytes, size_t length)
{
    if (m_state != State::Reading)
        return m_state;
    size_t needed = m_buffer.size() + length;
    if (needed + 1 > m_capacity) {
        // The room grows in steps of a thousand bytes; past the limit the reply is refused.
        size_t deficit = needed + 1 - m_capacity;
        // A first chunk of 1500 bytes needs 1501, so two steps are added and the capacity becomes
        // 2000.
        size_t grown = m_capacity + 1000 * (deficit / 1000 + 1);
        if (m_capacity + length > kMaxReplyBytes)
            return m_state = State::TooBig;
        m_capacity = grown;
    }
    m_buffer.append(bytes, length);
    size_t terminator = m_buffer.find('\0');
    if (terminator != std::string::npos) {
        m_text = m_buffer.substr(0, terminator);
        return m_state = State::Terminated;
    }
    if (!m_lookedLikePolicy) {
        if (!PolicyFile::looksLikePolicy(m_buffer))
            return m_state = State::NotPolicy;
        // A plausible start is judged once only.
        m_lookedLikePolicy = !m_buffer.empty() && m_buffer.find('>') != std::string::npos;
    }
    return m_state;
}

SocketPolicyReader::State SocketPolicyReader::close()
{
    if (m_state != State::Reading)
        return m_state;
    if (m_buffer.empty())
        return m_state = State::Failed;
    m_text = m_buffer;
    return m_state = State::Terminated;
}

} // namespace neturl
