#pragma once

#include "foundation/net/SocketConnection.h"
#include "platform/tls/StreamSocket.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace netconn {

// Whether a connection that may run TLS does.
enum class SocketSecurity {
    Plain,
    Tls,
};

// The TLS form of the player's TCP connection: the connect thread runs a client handshake over
// the connected socket (the peer's certificate checked against the system's trusted roots and
// the host name the connection was asked for), then the main thread's reads and writes go
// through TLS. The handshake's outcome is kept as a connection result for the owner. Made
// Plain, it is the plain connection: owners that serve both kinds make one class of it.
class TlsSocketConnection : public foundation::SocketConnection {
public:
    // The outcome of a connect: 0 secure, 2 no connection was made, 3 the handshake failed
    // otherwise, 5..11 a fault of the server's certificate, 12 chain-building certificates were
    // given.
    enum Result : int32_t {
        Secure = 0,
        NotAvailable = 1,
        NoConnection = 2,
        HandshakeFailed = 3,
        ApiFailure = 4,
        CertificateExpired = 5,
        PrincipalMismatch = 6,
        UntrustedSigners = 7,
        CertificateRevoked = 8,
        CertificateInvalid = 9,
        InvalidChain = 10,
        NotYetValid = 11,
        ChainBuildingCertificates = 12,
    };

    TlsSocketConnection(CorePlayer* player, SocketSecurity security);
    // Around a descriptor a server socket accepted: plain and connected from the start.
    TlsSocketConnection(CorePlayer* player, int acceptedDescriptor);

    bool isSecure() const { return m_security == SocketSecurity::Tls; }
    ~TlsSocketConnection() override;

    bool connect(const char* host, int port) override;
    bool connectAddress(const foundation::SocketAddress& address, const char* host, int port) override;
    void close() override;

    // Certificates (DER bytes) offered for building the server's chain, set before a connect.
    // This platform's TLS layer builds no chain from them: a handshake that has any ends in
    // ChainBuildingCertificates and the connect fails, whatever the server's certificate is.
    void setChainBuildingCertificates(std::vector<std::vector<uint8_t>> certificates)
    {
        m_chainBuildingCertificates = std::move(certificates);
    }

    // The last connect's outcome, once the connection reported it.
    Result connectionResult() const { return Result(m_result.load()); }

protected:
    bool secureConnection(int descriptor) override;
    int32_t send(const uint8_t* bytes, uint32_t count) override;
    int pollInput() override;
    int32_t receiveInput(uint8_t* buffer, uint32_t size) override;

private:
    // The handshake on the connect thread, the reads and writes on the main thread once the
    // connect was reported: never both at once.
    platform::tls::StreamSocket m_tls;
    SocketSecurity m_security;
    std::atomic<int32_t> m_result { NoConnection };
    // Read by the connect thread, which the connect that follows the setter starts.
    std::vector<std::vector<uint8_t>> m_chainBuildingCertificates;
};

// The connection result of a handshake that failed with the certificate check's result (an
// X509_V_ERR_* value; 0 when the certificate passed).
TlsSocketConnection::Result connectionResultOfVerify(long verifyResult);

} // namespace netconn
