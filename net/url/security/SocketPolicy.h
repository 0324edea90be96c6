#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace neturl {

enum class SocketTransport {
    Plain, // "xmlsocket://"
    Tls, // "tlssocket://"
};

// Why a socket policy load stopped before its server closed.
enum class SocketPolicyFailure : int {
    None = 0,
    TooBig = 1,
    NotPolicy = 2,
};

struct SocketTarget {
    std::string host;
    int32_t port { 0 };
};

// "xmlsocket://" (or "tlssocket://" for TLS), a host (a bracketed IPv6 address, a numeric
// address written canonically, or a valid host name), ":" and a port of 1 to 65535, nothing
// after it; anything else is no socket URL.
std::optional<SocketTarget> parseSocketURL(const std::string& url, SocketTransport transport);

// The bytes a socket policy server sends, gathered until the NUL byte that ends the document:
// a reply that grows past 20480 bytes, or whose first element shows it is no policy document,
// fails at once.
class SocketPolicyReader {
public:
    static constexpr size_t kMaxReplyBytes = 20480;
    // What a socket policy server is sent: "<policy-file-request/>" and its NUL byte.
    static const char kRequest[];
    static constexpr size_t kRequestBytes = 23;

    enum class State {
        Reading,
        Terminated, // the NUL came: the document is complete
        TooBig,
        NotPolicy,
        Failed, // closed without a byte
    };

    // Adds a chunk; the state afterwards. Once the reader left Reading, chunks are ignored.
    State append(const char* bytes, size_t length);
    // The connection closed: a reply without its NUL still counts when it has bytes.
    State close();
    State state() const { return m_state; }
    // The document up to the NUL byte.
    const std::string& text() const { return m_text; }

private:
    std::string m_buffer;
    std::string m_text;
    size_t m_capacity { 0 };
    bool m_lookedLikePolicy { false };
    State m_state { State::Reading };
};

} // namespace neturl
