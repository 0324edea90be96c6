/*
 * Carries a byte stream over a TCP descriptor, directly or through OpenSSL once the handshake is
 * done. Connecting and the handshake wait, and afterwards reads and writes turn "not now" into 0
 * and an ended or broken stream into -1 with the state set. The descriptor, the TLS objects and
 * the state live in one Impl, whose release frees them in a fixed order. TLS can be started only
 * once on an open descriptor, and connecting or attaching again first closes what was there.
 */
#include "platform/tls/StreamSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::tls {

namespace {

// OpenSSL writes its records with write(2), which raises SIGPIPE when the peer has gone and
// would end the process. The signal is held back on the calling thread for the call, and one
// the call raised is taken before it is let through again.
class SigPipeGuard {
public:
    SigPipeGuard()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to someone else and must survive the guard.
        // This also lets guards nest: an inner one leaves the signal of an outer one alone.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~SigPipeGuard()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            // A zero timeout takes the pending signal without waiting. It must happen before the
            // old mask returns, or the signal would be delivered at that moment.
            timespec none {};
            sigtimedwait(&m_set, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigPipeGuard(const SigPipeGuard&) = delete;
    SigPipeGuard& operator=(const SigPipeGuard&) = delete;

private:
    sigset_t m_set;
    sigset_t m_previous;
    bool m_wasPending { false };
};

} // namespace

// Groups OpenSSL's many verification codes into the few faults callers tell apart. A code without
// a case of its own, such as a bad certificate signature, becomes Invalid.
CertificateFault certificateFaultOf(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_OK:
        return CertificateFault::None;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return CertificateFault::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CertificateFault::NotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return CertificateFault::NameMismatch;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CertificateFault::UntrustedSigners;
    case X509_V_ERR_CERT_REVOKED:
        return CertificateFault::Revoked;
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return CertificateFault::InvalidChain;
    default:
        return CertificateFault::Invalid;
    }
}

struct StreamSocket::Impl {
    int fd { -1 };
    // An attached descriptor belongs to the caller.
    bool ownsDescriptor { true };
    SSL_CTX* context { nullptr };
    SSL* ssl { nullptr };
    StreamState state { StreamState::Closed };
    long verifyResult { 0 };

    // Frees everything but leaves the state and verifyResult alone: callers set the state
    // afterwards, and the verification result of a failed handshake stays readable. Calling it
    // twice does no harm, since each member is reset.
    void release()
    {
        if (ssl) {
            SigPipeGuard guard;
            // The shutdown writes a closing alert to the peer, so it has to come before the
            // descriptor is closed. SSL_free does not close a descriptor given with SSL_set_fd;
            // that is left to the ownership check below.
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (context) {
            SSL_CTX_free(context);
            context = nullptr;
        }
        if (fd >= 0 && ownsDescriptor)
            ::close(fd);
        fd = -1;
        // Back to the default, so that a later connect owns the descriptor it opens; attach clears
        // the flag after its own close.
        ownsDescriptor = true;
    }

    // A count of an SSL read or write; 0 when it must wait; -1 with the state set.
    int tlsResult(int n)
    {
        if (n > 0)
            return n;
        // Must come before the error queue is cleared, because SSL_get_error looks at that queue.
        // Clearing it afterwards keeps an old error from being blamed on the next call.
        int error = SSL_get_error(ssl, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            return 0;
        ERR_clear_error();
        // ZERO_RETURN is the peer's orderly TLS close; other errors count as failures.
        state = error == SSL_ERROR_ZERO_RETURN ? StreamState::Closed : StreamState::Failed;
        return -1;
    }

    // The same for a plain recv or send; peerClosed marks the end of the stream.
    int plainResult(ssize_t n, bool peerClosed)
    {
        if (peerClosed) {
            state = StreamState::Closed;
            return -1;
        }
        if (n >= 0)
            return static_cast<int>(n);
        // An interrupted call moved no bytes, so it is reported like a full or empty socket and
        // the caller tries again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        state = StreamState::Failed;
        return -1;
    }

    // Waits for the descriptor during a blocking step of the TLS handshake.
    bool waitFor(int sslError)
    {
        pollfd p { fd, static_cast<short>(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0 };
        // The limit is 10 seconds for each wait, not for the whole handshake; running out of time
        // ends the handshake.
        return poll(&p, 1, 10000) == 1;
    }
};

StreamSocket::StreamSocket()
    : m_impl(std::make_unique<Impl>())
{
}

StreamSocket::~StreamSocket() { close(); }

bool StreamSocket::connect(const std::string& host, int port)
{
    close();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // The port is checked first, so a number outside 0 to 65535 never reaches the resolver.
    if (port < 0 || port > 65535 || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) {
        m_impl->state = StreamState::Failed;
        return false;
    }
    // Tries the resolved addresses in order, IPv4 or IPv6, and keeps the first that accepts.
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Set only after connecting, so that connect itself still blocks; from here on reads
            // and writes return at once.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            m_impl->fd = fd;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(list);
    m_impl->state = m_impl->fd >= 0 ? StreamState::Open : StreamState::Failed;
    return m_impl->fd >= 0;
}

void StreamSocket::attach(int descriptor)
{
    close();
    // A negative descriptor just leaves the stream closed.
    if (descriptor < 0)
        return;
    m_impl->fd = descriptor;
    m_impl->ownsDescriptor = false;
    m_impl->verifyResult = 0;
    m_impl->state = StreamState::Open;
}

bool StreamSocket::hasPendingInput() const
{
    const Impl& impl = *m_impl;
    if (impl.fd < 0)
        return false;
    // OpenSSL may already have taken a whole record off the socket, so decrypted bytes can be
    // waiting while poll sees nothing.
    if (impl.ssl && SSL_pending(impl.ssl) > 0)
        return true;
    pollfd p { impl.fd, POLLIN, 0 };
    // The zero timeout makes this a look, not a wait. A hang-up or socket error also counts, and
    // the next read then reports it.
    return poll(&p, 1, 0) == 1;
}

bool StreamSocket::startTLS(const std::string& host, const std::string& trustedCertificatesFile)
{
    Impl& impl = *m_impl;
    if (impl.fd < 0 || impl.ssl)
        return false;
    impl.context = SSL_CTX_new(TLS_client_method());
    if (!impl.context)
        return false;
    // TLS 1.2 at least, whatever the machine's configuration would allow: the versions before it
    // rest on broken hashes and ciphers.
    if (SSL_CTX_set_min_proto_version(impl.context, TLS1_2_VERSION) != 1) {
        impl.release();
        impl.state = StreamState::Failed;
        return false;
    }
    // With peer verification on, a certificate that does not check out makes SSL_connect fail, so
    // no application data is exchanged.
    SSL_CTX_set_verify(impl.context, SSL_VERIFY_PEER, nullptr);
    bool roots = trustedCertificatesFile.empty()
        ? SSL_CTX_set_default_verify_paths(impl.context) == 1
        : SSL_CTX_load_verify_locations(impl.context, trustedCertificatesFile.c_str(), nullptr) == 1;
    impl.ssl = roots ? SSL_new(impl.context) : nullptr;
    if (!impl.ssl) {
        impl.release();
        impl.state = StreamState::Failed;
        return false;
    }
    SSL_set_fd(impl.ssl, impl.fd);
    // Partial writes let SSL_write return fewer bytes than asked, as send does. The moving buffer
    // lets a caller repeat a write that returned 0 from another address, provided the bytes are
    // the same.
    SSL_set_mode(impl.ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Only receives the parsed form, which is not used; an IPv6 address is large enough for either
    // family.
    in6_addr address;
    bool numeric = inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
    if (numeric) {
        // A numeric host is matched against the certificate's IP addresses. A name is sent to the
        // server as SNI, so it can pick its certificate, and is then matched against the
        // certificate's names.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl.ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(impl.ssl, host.c_str());
        SSL_set1_host(impl.ssl, host.c_str());
    }
    SigPipeGuard guard;
    for (;;) {
        int result = SSL_connect(impl.ssl);
        if (result == 1)
            return true;
        int error = SSL_get_error(impl.ssl, result);
        if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && impl.waitFor(error))
            continue;
        // Must be read before release frees the SSL object. The release also closes an owned
        // descriptor, so after a failed handshake the caller has to connect again.
        impl.verifyResult = SSL_get_verify_result(impl.ssl);
        ERR_clear_error();
        impl.release();
        impl.state = StreamState::Failed;
        return false;
    }
}

int StreamSocket::read(void* buffer, int length)
{
    Impl& impl = *m_impl;
    if (impl.fd < 0 || length < 0)
        return -1;
    // Returning early keeps a zero-byte recv unambiguous: below, 0 can only mean that the peer
    // ended the stream.
    if (length == 0)
        return 0;
    if (impl.ssl) {
        SigPipeGuard guard;
        return impl.tlsResult(SSL_read(impl.ssl, buffer, length));
    }
    ssize_t n = recv(impl.fd, buffer, static_cast<size_t>(length), 0);
    return impl.plainResult(n, n == 0);
}

int StreamSocket::write(const void* bytes, int length)
{
    Impl& impl = *m_impl;
    // Unlike read, this needs the Open state as well as a descriptor, so nothing is sent once the
    // stream has ended or failed.
    if (impl.fd < 0 || impl.state != StreamState::Open || length < 0)
        return -1;
    if (length == 0)
        return 0;
    if (impl.ssl) {
        SigPipeGuard guard;
        return impl.tlsResult(SSL_write(impl.ssl, bytes, length));
    }
    // MSG_NOSIGNAL does for a plain send what SigPipeGuard does for OpenSSL's writes.
    return impl.plainResult(send(impl.fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL), false);
}

void StreamSocket::close()
{
    m_impl->release();
    m_impl->state = StreamState::Closed;
}

StreamState StreamSocket::state() const { return m_impl->state; }

bool StreamSocket::isSecure() const { return m_impl->ssl != nullptr; }

std::string StreamSocket::localAddress() const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (m_impl->fd < 0 || getsockname(m_impl->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    // Stays null for other families, such as a Unix socket that was attached, and the result is
    // then empty.
    const void* bytes = nullptr;
    if (address.ss_family == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr;
    else if (address.ss_family == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    if (!bytes || !inet_ntop(address.ss_family, bytes, text, sizeof text))
        return {};
    return text;
}

long StreamSocket::verifyResult() const { return m_impl->verifyResult; }

} // namespace platform::tls
