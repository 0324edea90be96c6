#pragma once

// A proxy discovery service on loopback for tests: it counts the requests it hears and, when it
// has a proxy to name ("host:port"), answers each with an acknowledgement naming it; a stranger
// answers with the transaction id of another request, as a host that answers what it did not
// hear would.

#include "foundation/net/PlatformSocket.h"
#include "net/connections/rtmp/KxadDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace netconn::testing {

class DiscoveryResponder {
public:
    enum class Answers { ToTheRequest, ToAnotherRequest };

    explicit DiscoveryResponder(std::string proxyInfo, Answers answers = Answers::ToTheRequest)
        : m_proxyInfo(std::move(proxyInfo))
        , m_answers(answers)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        timeval tick { 0, 20000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            m_target.fromSockaddr(&local, sizeof local);
        m_thread = std::thread([this] { serve(); });
    }
    ~DiscoveryResponder()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    const foundation::SocketAddress& target() const { return m_target; }
    int requests() const { return m_requests; }

private:
    void serve()
    {
        while (!m_stop) {
            uint8_t buffer[1024];
            sockaddr_storage from {};
            socklen_t fromLength = sizeof from;
            ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            KxadMessage request;
            if (got < 2 || !request.parse(buffer, size_t(got)))
                continue;
            ++m_requests;
            if (m_proxyInfo.empty())
                continue;
            uint32_t transaction = request.transactionId() ^ (m_answers == Answers::ToAnotherRequest ? 1u : 0u);
            KxadMessage answer(2, transaction);
            answer.addOption(53, { 5 });
            std::string text = "tag=kxadresp;proxyinfo=" + m_proxyInfo + ";affinity=1";
            answer.addOption(43, std::vector<uint8_t>(text.begin(), text.end()));
            std::vector<uint8_t> bytes = answer.serialize();
            ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    std::string m_proxyInfo;
    Answers m_answers;
    int m_fd { -1 };
    foundation::SocketAddress m_target;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_requests { 0 };
    std::thread m_thread;
};

} // namespace netconn::testing
