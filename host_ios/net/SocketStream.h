#pragma once

#include "platform/tls/StreamSocket.h"

#include <mutex>
#include <string>

// The byte transport of the net-connection layer's plain, TLS and proxied connections:
// one TCP connection, optionally secured, used from the transport's network thread and
// closed from any thread. A recursive lock makes read, write and close exclusive.
namespace hostios {

class SocketStream {
public:
    // connectTLS and startTLSOnTunnel answer this on success, 0 on failure.
    static constexpr int kSecured = 10;

    SocketStream() = default;
    ~SocketStream() { close(); }

    bool connect(const std::string& host, int port);
    int connectTLS(const std::string& host, int port);
    // TLS on a connection that has passed a proxy's CONNECT exchange.
    int startTLSOnTunnel(const std::string& host);
    // Bytes read; 0 after a 20 ms pause when nothing is there; -1 when closed or failed.
    int read(void* buffer, int length);
    // Bytes written; 0 when the connection cannot take them now; -1 on failure.
    int write(const void* bytes, int length);
    bool close();

    static bool isSecureSocketAvailable() { return true; }
    // The trust anchors for TLS (tests); the system's when empty.
    void setTrustedCertificatesFile(std::string file) { m_trustedCertificates = std::move(file); }

private:
    std::recursive_mutex m_lock;
    platform::tls::StreamSocket m_socket;
    bool m_connected { false };
    std::string m_trustedCertificates;
};

} // namespace hostios
