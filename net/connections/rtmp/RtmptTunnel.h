#pragma once

// The RTMP byte stream carried over HTTP (or HTTPS): the client side of the RTMPT tunnel, as one
// of a connection's transports. Opening posts "/open/1" and reads the session id the server
// gives; the bytes the connection writes are collected and posted as one "/send/<id>/<n>" when
// the connection next reads; with nothing to send, "/idle/<id>/<n>" polls at the interval the
// server's last answer asked for; closing posts "/close/<id>/<n>". Every answer's first byte
// is that interval (an even byte ends the tunnel), the rest are the server's RTMP bytes.
// Requests go over one kept-alive HTTP/1.1 connection, opened again when the server closes it,
// and are pipelined: while answers are awaited, more requests may start, up to one more than
// the number the server's open answer names in "X-RTMPT-Max-Pipelined-Requests" (1 without
// it). Answers are taken in request order as they come, without waiting for them; each needs a
// Content-Length.

#include "net/connections/rtmp/NetConnectionIO.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::tls {
class StreamSocket;
}

namespace netconn {

class RtmptTunnel final : public ByteTransport {
public:
    // The longest session id a server may give.
    static constexpr size_t kMaxSessionId = 32;
    // The longest answer taken; a larger one ends the tunnel.
    static constexpr size_t kMaxAnswer = 16 * 1024 * 1024;

    ~RtmptTunnel() override;

    // Opens a tunnel to the server (HTTPS with its certificate and host checked when secure);
    // null when the server gives no session. status tells a failed TLS handshake's fault.
    static std::unique_ptr<RtmptTunnel> open(const std::string& host, int32_t port, bool secure, std::string& status,
        const std::string& trustedCertificatesFile = {});

    // ByteTransport
    int32_t read(uint8_t* buffer, int32_t length) override;
    int32_t write(const uint8_t* bytes, int32_t length) override;
    void close() override;

    const std::string& sessionId() const { return m_session; }
    // How many requests may await answers beyond the first: the server's
    // "X-RTMPT-Max-Pipelined-Requests" when above 0, else 1.
    int32_t maxPipelined() const { return m_maxPipelined; }
    // Milliseconds between polls, from the last answer's first byte.
    int32_t pollInterval() const { return m_pollInterval; }
    // The Content-Type of every request.
    void setContentType(std::string type) { m_contentType = std::move(type); }

private:
    RtmptTunnel(std::string host, int32_t port, bool secure, std::string trustedCertificatesFile);

    // What an answer read came to.
    enum class AnswerState { Taken, NotYet, Failed };
    // A request written whose answer has not been taken: its bytes (sent again on a new
    // connection when the server closed the old one first) and when it has failed.
    struct SentRequest {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point deadline;
    };

    // A new socket to the server; while closing only for the closing request itself.
    bool connectSocket(std::string* status, bool forClosing = false);
    // Writes a POST (on a new connection when the server closed the last); false when it could
    // not be written.
    bool startRequest(const std::string& path, const uint8_t* body, size_t length);
    bool writeAll(const std::vector<uint8_t>& bytes, const std::chrono::steady_clock::time_point& deadline);
    // A new connection that carries again every request whose answer was still awaited.
    bool reconnectAndResend();
    // Takes the oldest awaited answer when it came whole (waiting for it when asked): its body
    // and headers. A connection closed before anything of the answer came carries the awaited
    // requests again on a new one, once.
    AnswerState takeNextAnswer(std::vector<uint8_t>& answer, std::string* headers, bool wait);
    // One POST and the whole body of its answer, after every answer awaited before it; false
    // when it could not be made or its answer was not a whole 200 answer.
    bool post(const std::string& path, const uint8_t* body, size_t length, std::vector<uint8_t>& answer, std::string* headers = nullptr);
    // The path of the session's next request: the kind, the session id and the next number.
    std::string sessionPath(const char* kind);
    // Takes an answer of the session: the interval byte, then the bytes for the reader.
    bool takeAnswer(const std::vector<uint8_t>& answer);

    std::string m_host;
    int32_t m_port;
    bool m_secure;
    std::string m_trustedCertificatesFile;
    std::string m_contentType { "application/x-fcs" };
    std::unique_ptr<platform::tls::StreamSocket> m_socket;
    // Bytes of the socket read past the answer being taken.
    std::vector<uint8_t> m_received;
    // Requests whose answers are awaited, oldest first.
    std::deque<SentRequest> m_sent;
    int32_t m_maxPipelined { 1 };
    std::string m_session;
    uint64_t m_sequence { 0 };
    std::vector<uint8_t> m_outgoing;
    std::vector<uint8_t> m_incoming;
    size_t m_incomingAt { 0 };
    int32_t m_pollInterval { 0 };
    std::chrono::steady_clock::time_point m_lastAnswer;
    bool m_ended { false };
    // The closing request was made (or needs none); the socket was cut to end a request.
    bool m_closed { false };
    std::atomic<bool> m_interrupted { false };
    std::atomic<bool> m_closing { false };
    // Held by the request that runs; the socket's replacement and closing under its own lock.
    std::mutex m_requestLock;
    std::mutex m_socketLock;
};

} // namespace netconn
