#pragma once

#include <memory>
#include <string>

// A TCP connection to a host and port, optionally wrapped in TLS (OpenSSL), read and
// written without blocking once it is open. TLS verifies the peer against the system's
// roots (or a given PEM file) and the host name.
namespace platform::tls {

enum class StreamState {
    Closed,
    Open,
    Failed,
};

// What a failed handshake's certificate check found.
enum class CertificateFault {
    None, // the certificate passed; the handshake failed otherwise
    Expired,
    NotYetValid,
    NameMismatch,
    UntrustedSigners, // no trusted root: self-signed, unknown issuer
    Revoked,
    InvalidChain,
    Invalid, // any other fault of the certificate
};

// The fault of a verification result (an X509_V_ERR_* value).
CertificateFault certificateFaultOf(long verifyResult);

class StreamSocket {
public:
    StreamSocket();
    ~StreamSocket();
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    // Blocks until the connection is made (or refused); any earlier connection is closed.
    bool connect(const std::string& host, int port);
    // Works over a connected descriptor that stays its owner's: close leaves it open.
    void attach(int descriptor);
    // TLS over the open connection (a direct one, or one that has passed a proxy's
    // CONNECT exchange); blocks until the handshake ends.
    bool startTLS(const std::string& host, const std::string& trustedCertificatesFile = {});

    // Bytes read; 0 when nothing is there now; -1 when closed, failed or never opened.
    int read(void* buffer, int length);
    // Bytes written; 0 when the connection cannot take bytes now; -1 on failure.
    int write(const void* bytes, int length);
    void close();

    StreamState state() const;
    // Whether a read may find bytes now: decrypted bytes are held, or the descriptor is readable.
    bool hasPendingInput() const;
    bool isSecure() const;
    // The verification fault of a failed handshake (an X509_V_ERR_* value), 0 for none.
    long verifyResult() const;
    // The numeric address of this end of the connection ("192.0.2.7", "fe80::1"), empty when
    // nothing is open.
    std::string localAddress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::tls
