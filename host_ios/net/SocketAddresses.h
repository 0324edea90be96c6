#pragma once

#include <string>
#include <sys/socket.h>

namespace hostios {

// The numeric text and port of an IPv4 or IPv6 address; false for other families.
bool numericAddress(const sockaddr* address, socklen_t length, std::string& text, int& port);
// The same for a socket's own name (local) or its peer's (remote); empty text and port 0
// when there is none.
void socketName(int fd, bool remote, std::string& text, int& port);

// Script errors of the socket natives: kind and number.
struct SocketError {
    enum class Kind {
        None,
        IOError,
        RangeError,
        ArgumentError,
        SecurityError,
    };
    Kind kind { Kind::None };
    int number { 0 };

    static SocketError none() { return {}; }
    explicit operator bool() const { return kind != Kind::None; }
};

} // namespace hostios
