#include "host_ios/net/SocketAddresses.h"

#include <netdb.h>
#include <netinet/in.h>

namespace hostios {

bool numericAddress(const sockaddr* address, socklen_t length, std::string& text, int& port)
{
    text.clear();
    port = 0;
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return false;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(address, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    text = host;
    port = std::atoi(service);
    return true;
}

void socketName(int fd, bool remote, std::string& text, int& port)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    sockaddr* address = reinterpret_cast<sockaddr*>(&storage);
    int result = fd < 0 ? -1 : remote ? getpeername(fd, address, &length) : getsockname(fd, address, &length);
    if (result != 0) {
        text.clear();
        port = 0;
        return;
    }
    numericAddress(address, length, text, port);
}

} // namespace hostios
