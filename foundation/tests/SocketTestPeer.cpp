/*
 * Runs a Python script as the far end of a socket test, and supplies loopback addresses and player
 * services for such tests. The constructor starts the script through a pipe and takes the port
 * from its first output line; finish() closes the pipe and turns the wait status into an exit
 * code. loopbackFamilies() probes which address families can be bound here, and those values suit
 * the peer and the other helpers.
 */
#include "foundation/tests/SocketTestPeer.h"

#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace foundation {

static std::string peerScriptPath()
{
    // The tests run in their own folder; a direct run from elsewhere finds the
    // script beside this source file.
    if (!access("socket_peer.py", R_OK))
        return "socket_peer.py";
    std::string source = __FILE__;
    return source.substr(0, source.find_last_of('/') + 1) + "socket_peer.py";
}

PythonSocketPeer::PythonSocketPeer(const char* mode, int family)
{
    // Without the system interpreter, the bare name leaves the search along PATH to the shell that
    // popen() starts.
    const char* python = !access("/usr/bin/python3", X_OK) ? "/usr/bin/python3" : "python3";
    std::string command
        = std::string(python) + " " + peerScriptPath() + " " + mode + " " + (family == AF_INET6 ? "6" : "4");
    m_pipe = popen(command.c_str(), "r");
    if (!m_pipe) {
        m_problem = "cannot start python3";
        return;
    }
    char line[32];
    // Blocks until the script prints a line or ends. atoi() gives 0 for text that is no number, so
    // such a line counts as no port. The pipe stays open on failure, and finish() still collects
    // the child.
    if (!fgets(line, sizeof(line), m_pipe) || (m_port = std::atoi(line)) <= 0) {
        m_port = 0;
        m_problem = "the python peer did not report a port";
    }
}

int PythonSocketPeer::finish()
{
    if (!m_pipe)
        return -1;
    int status = pclose(m_pipe);
    // Makes a second call return -1 instead of closing the pipe twice, since the destructor also
    // calls finish().
    m_pipe = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PythonSocketPeer::~PythonSocketPeer()
{
    finish();
}

SocketAddress loopbackAddress(int family, unsigned port)
{
    sockaddr_storage storage {};
    size_t length;
    if (family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(*v6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(*v4);
    }
    SocketAddress address;
    address.fromSockaddr(&storage, length);
    address.setPort(port);
    return address;
}

bool hasLoopback(int family)
{
    int fd = socket(family, SOCK_STREAM, 0);
    if (fd == -1)
        return false;
    // Port 0 lets the system pick a free port, so a port already in use cannot make the family
    // look missing.
    SocketAddress address = loopbackAddress(family, 0);
    bool bound = !bind(fd, static_cast<const sockaddr*>(address.storage()), socklen_t(address.length()));
    close(fd);
    return bound;
}

std::vector<int> loopbackFamilies()
{
    std::vector<int> families;
    for (int family : { AF_INET, AF_INET6 }) {
        if (hasLoopback(family))
            families.push_back(family);
    }
    return families;
}

const char* loopbackHost(int family, bool bracketed)
{
    if (family != AF_INET6)
        return "127.0.0.1";
    return bracketed ? "[::1]" : "::1";
}

TestPlayerServices::TestPlayerServices()
{
    ASyncPlayerServices::install(this);
    SocketPlayerServices::install(this);
}

TestPlayerServices::~TestPlayerServices()
{
    ASyncPlayerServices::install(nullptr);
    SocketPlayerServices::install(nullptr);
}

} // namespace foundation
