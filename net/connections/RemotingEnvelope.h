#pragma once

// The remote calls of an HTTP connection collected for one request, and the envelope they
// travel in, for both script engines' connections to remoting gateways. Every call and header
// a script makes during a frame goes into the connection's envelope; at the next tick it is
// posted to the gateway. Headers stay for every later envelope, bodies go with the envelope
// that carries them.
//
// Envelope, big endian, strings a 16-bit byte length and the bytes:
//   version (u16), header count (u16),
//   each header: name, must-understand (u8), value length (u32), one AMF0 value,
//   body count (u16),
//   each body: target, response, value length (u32), one AMF0 value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netconn {

struct RemotingHeader {
    std::string name;
    bool mustUnderstand { false };
    // One encoded AMF0 value.
    std::vector<uint8_t> value;
};

class RemotingEnvelope {
public:
    // The most bodies one envelope can count; a call past it waits for the next envelope.
    static constexpr uint16_t kMaxBodies = 0xFFFF;

    explicit RemotingEnvelope(uint16_t version)
        : m_version(version)
    {
    }

    uint16_t version() const { return m_version; }
    uint16_t bodyCount() const { return m_bodyCount; }
    const std::vector<RemotingHeader>& headers() const { return m_headers; }

    // Queues a call of the target; the server answers under the response path. False when the
    // envelope is full or a text is longer than a string of the envelope can be.
    bool addCall(const std::string& target, const std::string& response, const std::vector<uint8_t>& value);
    // Sets the header of that name, replacing one whose name differs only in letter case; an
    // empty value removes it instead. False for an empty or too long name.
    bool setHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>& value);
    // The envelope of the headers and the queued calls; the calls go, the headers stay.
    std::vector<uint8_t> takeEnvelope();

private:
    uint16_t m_version;
    uint16_t m_bodyCount { 0 };
    std::vector<RemotingHeader> m_headers;
    // The bodies as they go into the envelope, oldest first.
    std::vector<uint8_t> m_bodies;
};

} // namespace netconn
