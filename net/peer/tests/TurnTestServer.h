#pragma once

// coturn's turnserver for tests: started with --no-auth on a free loopback port, relaying on
// 127.0.0.1, stopped by its process id. running() is false where coturn is not installed. The
// relay client asks for no permissions, so a server that checks them relays nothing between a
// peer and the client; one started without the checks (--server-relay) relays both ways.

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace peer::testing {

inline uint16_t freeUdpPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class TurnServer {
public:
    enum class PeerChecks { Permissions, None };
    // A server that wants long-term credentials answers every request of a client without them
    // with an error: it refuses allocations.
    enum class Allocations { Granted, Refused };

    // Relayed addresses are taken on the relay address (loopback unless given).
    explicit TurnServer(const std::string& relayAddress = "127.0.0.1", PeerChecks checks = PeerChecks::Permissions,
        Allocations allocations = Allocations::Granted)
    {
        if (::access("/usr/bin/turnserver", X_OK))
            return;
        // The free port is let go before the server takes it, and another process may take it
        // meanwhile: a server that then cannot listen never answers, and starts again on
        // another port. The last one is kept whatever it does, so that its test fails.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = freeUdpPort();
            if (start(relayAddress, checks, allocations) && (waitUntilAnswering() || attempt == 2))
                return;
            stop();
        }
    }
    ~TurnServer() { stop(); }
    bool running() const { return m_pid > 0; }
    uint16_t port { 0 };

private:
    bool start(const std::string& relayAddress, PeerChecks checks, Allocations allocations)
    {
        std::string listening = "--listening-port=" + std::to_string(port);
        std::string relay = "--relay-ip=" + relayAddress;
        // The arguments are laid out before forking: the child of a process with other threads
        // may not allocate.
        std::vector<const char*> arguments = { "turnserver", "-n", "--listening-ip=127.0.0.1", listening.c_str(),
            relay.c_str(), "--no-tls", "--no-dtls", "--no-cli", "--allow-loopback-peers", "--no-stdout-log",
            "--log-file=/dev/null", "--min-port=40000", "--max-port=60000" };
        if (allocations == Allocations::Granted) {
            arguments.push_back("--no-auth");
        } else {
            arguments.push_back("--lt-cred-mech");
            arguments.push_back("--user=glimt:unsent");
            arguments.push_back("--realm=glimt.test");
        }
        if (checks == PeerChecks::None)
            arguments.push_back("--server-relay");
        arguments.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Its complaints about protocols the host lacks stay out of the test's output.
            int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execv("/usr/bin/turnserver", const_cast<char* const*>(arguments.data()));
            _exit(127);
        }
        return m_pid > 0;
    }
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    // Asks with a Binding request (every 50 ms, at most 5 s) until the server answers; whether
    // it did.
    bool waitUntilAnswering()
    {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        timeval wait { 0, 50000 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint8_t binding[20] = { 0, 1, 0, 0, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        uint8_t answer[512];
        bool answered = false;
        for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
            ::sendto(fd, binding, sizeof binding, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
            answered = ::recv(fd, answer, sizeof answer, 0) > 0;
        }
        ::close(fd);
        return answered;
    }

    pid_t m_pid { -1 };
};

} // namespace peer::testing
