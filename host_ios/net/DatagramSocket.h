#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct addrinfo;

// The platform socket of a script datagram (UDP) socket: bind, connect, receive with a
// time limit, send, close and the addresses, over the POSIX calls. receive runs on the
// receive thread while the rest run on the player's thread.
namespace hostios {

class DatagramSocket {
public:
    enum SendResult {
        Sent = 0,
        MessageTooLong = 1,
        SendFailed = 2,
    };

    struct Datagram {
        size_t size { 0 };
        std::string sourceAddress;
        int sourcePort { 0 };
        std::string localAddress;
        int localPort { 0 };
    };

    DatagramSocket() = default;
    ~DatagramSocket() { close(); }
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // The first IPv4 or IPv6 entry that binds; IPv6 sockets take IPv6 traffic only.
    bool bind(const addrinfo* list);
    bool connect(const addrinfo* list);
    // Waits at most timeoutMillis for a datagram; size 0 and empty addresses otherwise.
    bool receive(char* buffer, size_t capacity, Datagram& out, int timeoutMillis);
    // To each address in order until one takes it, or on the connected socket without a list.
    SendResult send(const void* data, size_t length, const addrinfo* list);
    bool close();

    void remoteAddress(std::string& text, int& port) const;
    void localAddress(std::string& text, int& port) const;
    int descriptor() const { return m_fd.load(); }

private:
    std::atomic<int> m_fd { -1 };
};

} // namespace hostios
