/*
 * Decides which transports a connection tries, on which ports and in what order, and gives the
 * names by which a transport kind is reported. The plan is a pure function of its arguments: it
 * opens nothing and only lists attempts. The proxy type first settles whether TLS sockets and
 * CONNECT are allowed, then the scheme picks the kinds.
 */
#include "net/connections/rtmp/TransportPlan.h"

#include <strings.h>

namespace netconn {

ProxyKind proxyKindOf(const std::string& proxyType)
{
    struct Name {
        const char* text;
        ProxyKind kind;
    };
    static const Name names[] = {
        { "HTTP", ProxyKind::Http },
        { "CONNECT", ProxyKind::Connect },
        { "best", ProxyKind::Best },
        { "CONNECTOnly", ProxyKind::ConnectOnly },
    };
    // Whole names are compared, so "connectonly" does not stop at "CONNECT". An empty or unknown
    // name falls through to None.
    for (const Name& name : names) {
        if (strcasecmp(proxyType.c_str(), name.text) == 0)
            return name.kind;
    }
    return ProxyKind::None;
}

int32_t defaultPort(SchemeKind scheme)
{
    switch (scheme) {
    case SchemeKind::Rtmp:
    case SchemeKind::Rtmfp:
        return 1935;
    case SchemeKind::Rtmpt:
        return 80;
    case SchemeKind::Rtmps:
        return 443;
    case SchemeKind::Http:
        break;
    }
    return -1;
}

std::vector<TransportAttempt> transportPlan(const std::string& host, int32_t port, SchemeKind scheme, ProxyKind proxy)
{
    // A named port counts even when it equals the default: rtmp with 1935 given and no proxy type
    // yields one attempt, while -1 yields four.
    bool portGiven = port != -1;
    int32_t target = portGiven ? port : defaultPort(scheme);
    bool viaConnect = proxy == ProxyKind::Connect || proxy == ProxyKind::Best;
    // TLS sockets are only tried when the proxy type allows something other than a tunnel.
    bool tlsCapable = scheme == SchemeKind::Rtmps && (viaConnect || proxy == ProxyKind::ConnectOnly);

    TransportKind direct = TransportKind::Socket;
    TransportKind throughProxy = TransportKind::ConnectProxy;
    if (scheme == SchemeKind::Rtmpt)
        direct = TransportKind::TunnelHttp;
    if (scheme == SchemeKind::Rtmps) {
        direct = tlsCapable ? TransportKind::TlsSocket : TransportKind::TunnelHttps;
        throughProxy = tlsCapable ? TransportKind::ConnectProxyTls : TransportKind::TunnelHttps;
    }

    std::vector<TransportAttempt> plan;
    auto attempt = [&](TransportKind kind, int32_t onPort) { plan.push_back({ kind, host, onPort }); };
    // For rtmpt the CONNECT proxy goes ahead of the direct tunnel; the other schemes try it after
    // their direct transport.
    if (scheme == SchemeKind::Rtmpt && viaConnect)
        attempt(TransportKind::ConnectProxy, target);
    // This type allows no direct attempt and no fallback, so the plan is a single entry even when
    // the URL named no port.
    if (proxy == ProxyKind::ConnectOnly) {
        attempt(throughProxy, target);
        return plan;
    }
    attempt(direct, target);
    if (scheme != SchemeKind::Rtmpt && viaConnect)
        attempt(throughProxy, target);
    // With no port given, rtmps and "best" produce TlsSocket, ConnectProxyTls and TunnelHttps, all
    // on 443.
    if (scheme == SchemeKind::Rtmps && proxy == ProxyKind::Best)
        attempt(TransportKind::TunnelHttps, target);
    if (portGiven || scheme != SchemeKind::Rtmp)
        return plan;
    // An rtmp URL without a port goes on to the ports firewalls leave open, then the tunnel.
    attempt(TransportKind::Socket, 443);
    attempt(TransportKind::Socket, 80);
    attempt(TransportKind::TunnelHttp, 80);
    return plan;
}

const char* protocolName(TransportKind kind)
{
    switch (kind) {
    case TransportKind::TunnelHttp:
        return "rtmpt";
    case TransportKind::TunnelHttps:
        return "rtmps";
    // TLS sockets and both CONNECT kinds are shown as "rtmp" too; only the HTTPS tunnel is shown
    // as "rtmps".
    default:
        return "rtmp";
    }
}

const char* connectedProxyType(TransportKind kind)
{
    switch (kind) {
    case TransportKind::TunnelHttp:
        return "HTTP";
    case TransportKind::TunnelHttps:
        return "HTTPS";
    case TransportKind::ConnectProxy:
    case TransportKind::ConnectProxyTls:
        return "CONNECT";
    default:
        return "none";
    }
}

} // namespace netconn
