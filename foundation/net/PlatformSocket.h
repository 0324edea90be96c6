#pragma once

#include "foundation/text/GlimtString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct addrinfo;

namespace foundation {

// A socket address in the system layout, copied and embedded as a unit. Only
// addresses that fit the 128-byte storage are ever held; a longer source leaves
// the record invalid.
class SocketAddress {
public:
    static constexpr size_t kStorageSize = 128;

    SocketAddress();
    virtual ~SocketAddress() = default;
    SocketAddress(const SocketAddress&) = default;
    SocketAddress& operator=(const SocketAddress&) = default;

    // Clears the record, then copies the address when it fits; answers isValid.
    bool fromSockaddr(const void* bytes, size_t length);
    // The unspecified address of AF_INET or AF_INET6 with port 0; other families
    // leave the record invalid.
    void setAny(int family);
    void setPort(unsigned port);
    SocketAddress withPort(unsigned port) const;

    bool equals(const SocketAddress& other) const;
    bool equalsIgnoringPort(const SocketAddress& other) const;

    // Address text comes from the formatting functions of ServerSocket.h; this
    // answers a fixed marker only.
    virtual GlimtString toString() const;
    virtual bool isValid() const { return m_valid; }

    int family() const;
    unsigned port() const;
    const void* storage() const { return m_storage; }
    int length() const { return m_length; }

private:
    void clear();

    bool m_valid { false };
    alignas(8) uint8_t m_storage[kStorageSize];
    int32_t m_length { 0 };
};

// Resolves host and port for a stream (TCP) or datagram (UDP) socket of any
// family. A host in brackets ("[::1]") must close them. Returns 0 or the
// resolver's error code; the caller frees the list with freeResolvedAddresses.
int resolveSocketAddress(const char* host, int port, int flags, addrinfo** out, bool stream);
void freeResolvedAddresses(addrinfo* list);

// A new socket protected against SIGPIPE, or -1. Family AF_UNSPEC tries IPv6 and
// falls back to IPv4.
int createSocket(int family, int type, int protocol);
void setNoSigPipe(int fd);

// What a socket that can be selected on exposes to the selector.
class SelectableSocket {
public:
    virtual ~SelectableSocket() = default;
    virtual int descriptor() const = 0;
};

enum SocketConnectFlags : int {
    kSocketConnectKeepNagle = 1,
};

// A TCP socket. Everything blocks unless the socket was made non-blocking; close
// may be called from another thread while a connect is in progress, after the
// owner has marked the socket as closing.
class PlatformSocket : public SelectableSocket {
public:
    PlatformSocket() = default;
    ~PlatformSocket() override;
    PlatformSocket(const PlatformSocket&) = delete;
    PlatformSocket& operator=(const PlatformSocket&) = delete;

    virtual bool isOpen() const { return m_fd.load() != -1; }
    virtual bool connectHost(const char* host, int port, int flags);
    bool connectAddress(const SocketAddress& address);
    void adoptDescriptor(int fd);
    virtual bool close();
    // A byte count, or -1 for an error; a peer that closed gives -1 on a blocking
    // socket and 0 on a non-blocking one.
    virtual int receive(void* buffer, size_t size);
    virtual int send(const void* data, size_t length);
    virtual bool localAddressString(GlimtString& text, unsigned& port) const;
    virtual bool remoteAddressString(GlimtString& text, unsigned& port) const;
    virtual int localPort() const;
    virtual int remotePort() const;

    int descriptor() const override { return m_fd.load(); }
    // The pending socket error, or -1 when it cannot be read.
    int getSocketError() const;
    // -1 error, 1 readable (data, end of stream or a pending error), 0 not yet; never blocks.
    int pollReadable() const;
    bool setNonBlocking();

    void setClosing() { m_closing.store(true); }
    bool isClosing() const { return m_closing.load(); }
    bool isBlocking() const { return m_blocking.load(); }
    const SocketAddress& peer() const { return m_peer; }
    const SocketAddress& local() const { return m_local; }

private:
    bool connectCandidate(const addrinfo& candidate);
    void readLocalAddress();

    std::atomic<bool> m_closing { false };
    std::atomic<int> m_fd { -1 };
    std::atomic<bool> m_blocking { true };
    SocketAddress m_peer;
    SocketAddress m_local;
    std::mutex m_closeLock;
};

// A UDP socket, non-blocking once opened.
class PlatformDatagramSocket : public SelectableSocket {
public:
    static constexpr int kReceiveBufferSize = 262144;

    PlatformDatagramSocket() = default;
    ~PlatformDatagramSocket() override;
    PlatformDatagramSocket(const PlatformDatagramSocket&) = delete;
    PlatformDatagramSocket& operator=(const PlatformDatagramSocket&) = delete;

    virtual bool isOpen() const { return m_fd != -1; }
    virtual bool close();
    virtual int receiveFrom(void* buffer, size_t size, SocketAddress& from);
    virtual int sendTo(const void* data, size_t length, const SocketAddress& to);
    // Broadcasts to every host of the local link (IPv4 broadcast, or the IPv6
    // all-nodes group) when the socket is not open yet; the socket stays open.
    virtual int sendDiscovery(const void* data, size_t length, int port, int family);
    virtual bool open(int family);
    virtual bool bind(const SocketAddress& address);
    virtual bool setReuseAddress(int value);
    virtual bool setMembership(bool join, const SocketAddress& group);
    virtual bool joinSourceGroup(const SocketAddress& group, const SocketAddress& source);
    virtual int localPort() const;

    int descriptor() const override { return m_fd; }
    int family() const { return m_family; }
    bool isBlocking() const { return m_blocking; }

private:
    bool setBroadcast(int value);
    int sendDiscoveryIPv6(const void* data, size_t length, int port);
    int sendDiscoveryIPv4(const void* data, size_t length, int port);

    int m_family { 0 };
    int m_fd { -1 };
    bool m_blocking { true };
};

} // namespace foundation
