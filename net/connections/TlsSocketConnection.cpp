#include "net/connections/TlsSocketConnection.h"

namespace netconn {

TlsSocketConnection::Result connectionResultOfVerify(long verifyResult)
{
    using platform::tls::CertificateFault;
    switch (platform::tls::certificateFaultOf(verifyResult)) {
    case CertificateFault::None:
        return TlsSocketConnection::HandshakeFailed;
    case CertificateFault::Expired:
        return TlsSocketConnection::CertificateExpired;
    case CertificateFault::NotYetValid:
        return TlsSocketConnection::NotYetValid;
    case CertificateFault::NameMismatch:
        return TlsSocketConnection::PrincipalMismatch;
    case CertificateFault::UntrustedSigners:
        return TlsSocketConnection::UntrustedSigners;
    case CertificateFault::Revoked:
        return TlsSocketConnection::CertificateRevoked;
    case CertificateFault::InvalidChain:
        return TlsSocketConnection::InvalidChain;
    case CertificateFault::Invalid:
        break;
    }
    return TlsSocketConnection::CertificateInvalid;
}

TlsSocketConnection::TlsSocketConnection(CorePlayer* player, SocketSecurity security)
    : foundation::SocketConnection(player)
    , m_security(security)
{
}

TlsSocketConnection::TlsSocketConnection(CorePlayer* player, int acceptedDescriptor)
    : foundation::SocketConnection(player, acceptedDescriptor)
    , m_security(SocketSecurity::Plain)
{
}

TlsSocketConnection::~TlsSocketConnection()
{
    // The handshake may still run on the connect thread: it ends before the session goes.
    stopConnectThread();
    m_tls.close();
}

bool TlsSocketConnection::connect(const char* host, int port)
{
    if (!foundation::SocketConnection::connect(host, port))
        return false;
    m_result.store(NoConnection);
    return true;
}

bool TlsSocketConnection::connectAddress(const foundation::SocketAddress& address, const char* host, int port)
{
    if (!foundation::SocketConnection::connectAddress(address, host, port))
        return false;
    m_result.store(NoConnection);
    return true;
}

bool TlsSocketConnection::secureConnection(int descriptor)
{
    if (!isSecure()) {
        m_result.store(Secure);
        return true;
    }
    m_tls.attach(descriptor);
    // The peer's name is the host the connection was asked for, also when it went to an
    // address found earlier.
    bool secured = m_tls.startTLS(getHost().text());
    if (secured && m_chainBuildingCertificates.empty()) {
        m_result.store(Secure);
        return true;
    }
    m_result.store(m_chainBuildingCertificates.empty() ? connectionResultOfVerify(m_tls.verifyResult()) : ChainBuildingCertificates);
    m_tls.close();
    return false;
}

void TlsSocketConnection::close()
{
    // While the connect thread runs the handshake owns the session: closing the socket under
    // it makes it give up, and the session goes with the connection.
    if (!isConnectThreadRunning())
        m_tls.close();
    foundation::SocketConnection::close();
}

int32_t TlsSocketConnection::send(const uint8_t* bytes, uint32_t count)
{
    if (!isSecure())
        return foundation::SocketConnection::send(bytes, count);
    if (!m_tls.isSecure())
        return -1;
    return m_tls.write(bytes, int(count));
}

int TlsSocketConnection::pollInput()
{
    if (!isSecure())
        return foundation::SocketConnection::pollInput();
    if (!m_tls.isSecure())
        return -1;
    return m_tls.hasPendingInput() ? 1 : 0;
}

int32_t TlsSocketConnection::receiveInput(uint8_t* buffer, uint32_t size)
{
    if (!isSecure())
        return foundation::SocketConnection::receiveInput(buffer, size);
    int read = m_tls.read(buffer, int(size));
    if (read > 0)
        return read;
    // A record that has not come whole yet gives nothing now; a closed or failed session ends
    // the connection.
    return read == 0 ? -1 : 0;
}

} // namespace netconn
