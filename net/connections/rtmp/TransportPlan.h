#pragma once

// The order in which a server connection tries its transports: from the URL's scheme, whether
// the URL named a port, and the connection's "proxyType", the list of attempts (transport, host,
// port), tried in turn until one opens.

#include <cstdint>
#include <string>
#include <vector>

namespace netconn {

// The scheme of a connection URL, numbered as the connection engine numbers them.
enum class SchemeKind : int32_t { Rtmp = 1, Http = 2, Rtmpt = 3, Rtmps = 4, Rtmfp = 7 };

// "proxyType", compared without regard to case: "HTTP", "CONNECT", "best", "CONNECTOnly";
// anything else is None.
enum class ProxyKind : int32_t { None = 0, Http = 1, Connect = 2, Best = 3, ConnectOnly = 4 };

enum class TransportKind : int32_t {
    Socket, // a plain TCP socket
    TlsSocket, // a TCP socket secured by TLS, certificate and host name checked
    ConnectProxy, // a TCP socket through an HTTP CONNECT proxy
    ConnectProxyTls, // the same with TLS started over the proxy's tunnel
    TunnelHttp, // the RTMPT tunnel over HTTP
    TunnelHttps, // the RTMPT tunnel over HTTPS
};

struct TransportAttempt {
    TransportKind kind;
    std::string host;
    int32_t port;

    bool operator==(const TransportAttempt&) const = default;
};

ProxyKind proxyKindOf(const std::string& proxyType);
// 1935 for rtmp, 80 for rtmpt, 443 for rtmps; -1 for the others.
int32_t defaultPort(SchemeKind);
// The attempts in order; port -1 when the URL named none.
std::vector<TransportAttempt> transportPlan(const std::string& host, int32_t port, SchemeKind, ProxyKind);
// The name a transport kind is shown by ("rtmp", "rtmpt", "rtmps") and its proxy type ("none",
// "HTTP", "HTTPS", "CONNECT").
const char* protocolName(TransportKind);
const char* connectedProxyType(TransportKind);

} // namespace netconn
