#pragma once

// A server connection through an HTTP proxy's CONNECT tunnel: which proxy carries a connection
// (the platform's proxy settings, on Linux the environment's), and the exchange that opens the
// tunnel over a socket to it. After a "200" answer the socket carries the server's bytes as a
// direct connection would; TLS may start over it.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::tls {
class StreamSocket;
}

namespace netconn {

struct ProxyAddress {
    std::string host;
    int32_t port { 0 };
};

// Which proxy carries a connection to the host and port; false for none.
using ProxyLookup = std::function<bool(const std::string& host, int32_t port, bool secure, ProxyAddress& proxy)>;

// The environment's proxy settings, as command-line tools read them: "https_proxy" (or
// "HTTPS_PROXY") for a secure connection, "http_proxy" (or "HTTP_PROXY") otherwise, given as
// "host:port" or "http://[user@]host[:port][/]" (port 1080 when none is named); "no_proxy" (or
// "NO_PROXY") lists hosts and domain suffixes that connect directly, "*" for all.
bool environmentProxyFor(const std::string& host, int32_t port, bool secure, ProxyAddress& proxy);
// The same from given texts (the proxy setting and the no-proxy list).
bool proxyFromSettings(const std::string& setting, const std::string& noProxy, const std::string& host, ProxyAddress& proxy);

enum class ProxyAnswer { Tunnel, AuthenticationRequired, Refused };

// Connects the socket to the proxy and asks it for a tunnel to the host and port with
// "CONNECT host:port HTTP/1.1" and no other header; the answer's status decides: "200" opens
// the tunnel, "401" or "407" asks for credentials this system does not send, anything else (a
// short answer, none within the time, a closed connection) refuses. Reads nothing past the answer's
// header, which is at most 4096 bytes.
ProxyAnswer connectThroughProxy(platform::tls::StreamSocket& socket, const ProxyAddress& proxy, const std::string& host, int32_t port,
    int32_t timeoutMilliseconds = 10000);

} // namespace netconn
