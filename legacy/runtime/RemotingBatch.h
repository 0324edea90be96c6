#pragma once

// Remote calls of a legacy NetConnection connected to an HTTP gateway (a URL of no media-server
// scheme): the calls and headers of a frame are collected in a RemotingBatch, which the network
// step posts to the gateway as one AMF0 remoting envelope through the player's request queue
// (URLLoadRequest::kRemoting). The response envelope's headers and bodies are dispatched by their
// target paths: "/1/onResult" reaches the responder of call 1, a plain name the connection's own
// object; an error nobody hears goes to the object's "onStatus", then System's.
//
// The envelope is net/connections' RemotingEnvelope. In responses the u32 lengths are not trusted:
// each value is read where it starts.

#include "legacy/core/ScriptAtom.h"
#include "net/connections/RemotingEnvelope.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class NetConnection;
class ScriptObject;

class RemotingBatch : public std::enable_shared_from_this<RemotingBatch> {
public:
    // The most a response may bring: a larger one is a failed call.
    static constexpr size_t kMaxResponseBytes = size_t(16) << 20;

    RemotingBatch(CorePlayer& player, NetConnection& connection, std::string url, uint16_t version);

    const std::string& url() const { return m_url; }
    bool isClosed() const { return m_closed; }
    uint32_t pendingRequests() const { return m_pendingRequests; }
    const netconn::RemotingEnvelope& envelope() const { return m_envelope; }

    // A call: the target (the method name), the response path ("/" or "/N") and one encoded value.
    void addCall(const std::string& target, const std::string& response, const std::vector<uint8_t>& value);
    // Sets, replaces (names compared without regard to case) or, without a value, removes a header.
    void setHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>& value);
    // Queues the envelope as a request to the URL when there are bodies; whether it was queued.
    bool send();
    // Sends what is queued, tells the connection's object the batch closed ("status"), takes no more.
    void close();

    // The gateway's answer, from the request queue.
    void appendResponse(const uint8_t* bytes, size_t length);
    void finishResponse();
    void failed(int status);
    void refused();

private:
    // Reports a status object {level, code, description, details} as a body of the target
    // "onStatus" (empty texts leave description and details out when absent is true).
    void status(const char* level, const char* code, const std::string& description, const std::string& details,
        bool absent = false);
    // One header or body of a response; whether a handler ran.
    bool dispatch(const std::string& target, const ScriptAtom& value, bool isBody);
    // The object a response path names: a clip of the path, else the responder of the id its last
    // segment gives (which the response then answers), else null.
    ScriptObject* pathTarget(const std::string& path);
    void answered();

    CorePlayer& m_player;
    NetConnection& m_connection;
    std::string m_url;
    uint16_t m_version;
    netconn::RemotingEnvelope m_envelope;
    std::vector<uint8_t> m_response;
    uint32_t m_pendingRequests { 0 };
    std::vector<uint32_t> m_answeredIds;
    bool m_closed { false };
};

} // namespace legacy
