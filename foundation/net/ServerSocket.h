#pragma once

#include <atomic>

struct addrinfo;

namespace foundation {

class GlimtString;


// A listening TCP socket. The owner closes it explicitly: the destructor leaves
// the descriptor alone. accept blocks, so it runs on a thread of its own, and
// close may be called from another thread to end it.
class PlatformServerSocket {
public:
    static constexpr int kDefaultBacklog = 128;

    PlatformServerSocket() = default;
    PlatformServerSocket(const PlatformServerSocket&) = delete;
    PlatformServerSocket& operator=(const PlatformServerSocket&) = delete;

    // Binds a new socket to a resolved (passive) address; fails when already bound.
    bool bind(const addrinfo* entry);
    // A backlog of 0 or less listens with the default.
    bool listen(int backlog);
    // The accepted descriptor, or -1.
    int accept();
    bool close();
    bool localAddressString(GlimtString& text) const;
    int localPort() const;
    int descriptor() const { return m_fd.load(); }

private:
    std::atomic<int> m_fd { -1 };
};

// Holds the list a passive resolution returned, until freeAddressList.
struct ResolvedAddressList {
    addrinfo* list { nullptr };
};

// Resolves a local address to bind to (a null host gives the wildcard address);
// returns the first entry, or null.
const addrinfo* resolvePassiveAddress(
    ResolvedAddressList& holder, const char* host, int port, int flags, int family, int socketType, int protocol);
void freeAddressList(ResolvedAddressList& holder);

// The numeric text and port of a socket address.
struct SocketAddressText {
    static constexpr int kTextSize = 64;
    char text[kTextSize] {};
    unsigned port { 0 };
    int family { 0 };
};

// Fill the text from an address in the system layout: empty text and port 0 for a
// family other than IPv4 and IPv6 (still true). The name functions read a socket's
// local or remote address and fail for a closed or unconnected socket.
bool formatSockaddrText(const void* address, SocketAddressText& out);
bool formatSocketNameText(int fd, SocketAddressText& out);
bool formatPeerNameText(int fd, SocketAddressText& out);

// The same into a string; the family is reported when asked for.
bool formatSockaddr(const void* address, GlimtString& text, unsigned& port, int* family);
bool formatSocketName(int fd, GlimtString& text, unsigned& port, int* family);
bool formatPeerName(int fd, GlimtString& text, unsigned& port, int* family);

} // namespace foundation
