#include "debug/debugger/ListeningCountdown.h"

#include "debug/debugger/DebuggerPrompts.h"

#include <cstdio>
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

std::string formatted(const char* format, int32_t value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, int(value));
    return text;
}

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

namespace prompttext {

std::string waiting(int32_t secondsLeft)
{
    return formatted("The QOR application is waiting for the debugger to make a connection. This may take upto %d seconds.",
        secondsLeft);
}

std::string listenError(int32_t port)
{
    return formatted("The QOR application was unable to listen on the port %d. Please use another port.", port);
}

} // namespace prompttext

ListeningCountdown::ListeningCountdown(const std::string& host, int32_t port)
    : m_port(effectiveListenPort(port))
    , m_listening(listenForDebuggerOn(host, m_port))
    , m_secondsLeft(m_listening >= 0 ? kListenSeconds : 0)
{
}

ListeningCountdown::~ListeningCountdown()
{
    stopListening();
    if (m_accepted >= 0)
        ::close(m_accepted);
}

void ListeningCountdown::stopListening()
{
    if (m_listening >= 0)
        ::close(m_listening);
    m_listening = -1;
}

bool ListeningCountdown::step(PromptClock& clock, int milliseconds)
{
    if (m_listening < 0)
        return false;
    if (clock.waitReadable(m_listening, milliseconds)) {
        int accepted = ::accept(m_listening, nullptr, nullptr);
        if (accepted >= 0) {
            m_accepted = accepted;
            stopListening();
            return false;
        }
    }
    if (--m_secondsLeft > 0)
        return true;
    stopListening();
    return false;
}

void ListeningCountdown::cancel()
{
    stopListening();
}

int ListeningCountdown::takeConnection()
{
    return std::exchange(m_accepted, -1);
}

} // namespace debugger
