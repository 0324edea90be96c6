/*
 * Gathers encoded calls and headers and joins them into one request body. Calls are serialized as
 * they are added, since they no longer change, while headers stay as records that can be replaced
 * or removed until takeEnvelope writes them out.
 */
#include "net/connections/RemotingEnvelope.h"

#include <strings.h>

namespace netconn {

namespace {

constexpr size_t kMaxText = 0xFFFF;

void putU16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void putU32(std::vector<uint8_t>& out, size_t value)
{
    putU16(out, (value >> 16) & 0xFFFF);
    putU16(out, value & 0xFFFF);
}

void putText(std::vector<uint8_t>& out, const std::string& text)
{
    // Only the low 16 bits of the length are written, so callers check against kMaxText first:
    // 65536 would go out as 0.
    putU16(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

bool RemotingEnvelope::addCall(const std::string& target, const std::string& response, const std::vector<uint8_t>& value)
{
    // Everything is checked before the first append, which keeps m_bodies and m_bodyCount in step
    // when a call is refused.
    if (m_bodyCount == kMaxBodies || target.size() > kMaxText || response.size() > kMaxText || value.size() > UINT32_MAX)
        return false;
    putText(m_bodies, target);
    putText(m_bodies, response);
    putU32(m_bodies, value.size());
    m_bodies.insert(m_bodies.end(), value.begin(), value.end());
    ++m_bodyCount;
    return true;
}

bool RemotingEnvelope::setHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>& value)
{
    if (name.empty() || name.size() > kMaxText || value.size() > UINT32_MAX)
        return false;
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (strcasecmp(it->name.c_str(), name.c_str()) != 0)
            continue;
        // Erasing invalidates the iterator, so the loop must not go on; one match is enough,
        // because names are kept unique apart from case.
        if (value.empty())
            m_headers.erase(it);
        else
            *it = RemotingHeader { name, mustUnderstand, value };
        return true;
    }
    // Removing a name that is not held changes nothing and still succeeds.
    if (!value.empty() && m_headers.size() < kMaxText)
        m_headers.push_back(RemotingHeader { name, mustUnderstand, value });
    return true;
}

std::vector<uint8_t> RemotingEnvelope::takeEnvelope()
{
    std::vector<uint8_t> envelope;
    putU16(envelope, m_version);
    putU16(envelope, m_headers.size());
    for (const RemotingHeader& header : m_headers) {
        putText(envelope, header.name);
        envelope.push_back(header.mustUnderstand ? 1 : 0);
        putU32(envelope, header.value.size());
        envelope.insert(envelope.end(), header.value.begin(), header.value.end());
    }
    putU16(envelope, m_bodyCount);
    envelope.insert(envelope.end(), m_bodies.begin(), m_bodies.end());
    // Bytes and count are reset together, or the next envelope's count would not match its bodies.
    m_bodies.clear();
    m_bodyCount = 0;
    return envelope;
}

} // namespace netconn
