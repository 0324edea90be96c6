#include "debug/debugger/HeadlessDebuggerPrompt.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace debugger {

namespace {

class SystemPromptClock final : public PromptClock {
public:
    bool waitReadable(int descriptor, int milliseconds) override
    {
        pollfd ready { descriptor, POLLIN, 0 };
        return ::poll(&ready, 1, milliseconds) > 0;
    }
};

} // namespace

PromptClock& systemPromptClock()
{
    static SystemPromptClock clock;
    return clock;
}

int32_t effectiveListenPort(int32_t port)
{
    return port ? port : kDefaultListenPort;
}

int listenForDebuggerOn(const std::string& host, int32_t port)
{
    if (port <= 0 || port > 65535)
        return -1;
    addrinfo hints {};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    int descriptor = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    // A debugger that reconnects soon after a session must not find the port held by the last one.
    int reuse = 1;
    if (descriptor >= 0)
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    bool listening = descriptor >= 0 && ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK) == 0
        && ::bind(descriptor, found->ai_addr, found->ai_addrlen) == 0 && ::listen(descriptor, 1) == 0;
    ::freeaddrinfo(found);
    if (!listening && descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    return descriptor;
}

HeadlessDebuggerPrompt::HeadlessDebuggerPrompt(std::optional<std::string> host, FILE* out, PromptClock& clock)
    : m_host(std::move(host))
    , m_out(out)
    , m_clock(clock)
{
}

std::optional<std::string> HeadlessDebuggerPrompt::promptForHost()
{
    return std::exchange(m_host, std::nullopt);
}

int HeadlessDebuggerPrompt::waitForDebugger(const std::string& host, int32_t port)
{
    port = effectiveListenPort(port);
    int listening = listenForDebuggerOn(host, port);
    if (listening < 0) {
        fprintf(m_out, "Korva QOR: Listening for Port.\nThe QOR application was unable to listen on the port %d. Please use another port.\n", port);
        fflush(m_out);
        return -1;
    }
    int accepted = -1;
    for (int secondsLeft = kListenSeconds; secondsLeft > 0; --secondsLeft) {
        fprintf(m_out, "Korva QOR: Waiting for Connection\nThe QOR application is waiting for the debugger to make a connection. This may take upto %d seconds.\n",
            secondsLeft);
        fflush(m_out);
        if (!m_clock.waitReadable(listening, 1000))
            continue;
        accepted = ::accept(listening, nullptr, nullptr);
        if (accepted >= 0)
            break;
    }
    ::close(listening);
    if (accepted < 0) {
        fprintf(m_out, "Korva QOR\nUnable to connect to the debugger.\n");
        fflush(m_out);
    }
    return accepted;
}

} // namespace debugger
