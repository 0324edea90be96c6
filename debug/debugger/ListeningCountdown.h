#pragma once

#include <cstdint>
#include <string>

namespace debugger {

// The waits of the listening countdown: the system's clock and poll, or a test's fake that
// stands for a minute in no time.
class PromptClock {
public:
    virtual ~PromptClock() = default;
    // Waits up to the time for the listening socket to become readable; true when it is.
    virtual bool waitReadable(int descriptor, int milliseconds) = 0;
};
PromptClock& systemPromptClock();

// The port a player listens on: 7936 when the settings say 0.
int32_t effectiveListenPort(int32_t port);

// A non-blocking listening socket on the numeric host and port (backlog 1), or -1.
int listenForDebuggerOn(const std::string& host, int32_t port);

// What the prompts show while a player waits for its debugger, whatever shows them.
namespace prompttext {
constexpr const char* kHostTitle = "Glimt Debugger";
constexpr const char* kHostPlaceholder = "IP Address or Hostname";
constexpr const char* kWaitingTitle = "Korva QOR: Waiting for Connection";
constexpr const char* kListenErrorTitle = "Korva QOR: Listening for Port.";
constexpr const char* kNotConnectedTitle = "Korva QOR";
constexpr const char* kNotConnected = "Unable to connect to the debugger.";
std::string waiting(int32_t secondsLeft);
std::string listenError(int32_t port);
} // namespace prompttext

// The wait for a debugger to connect: a listening socket on the host and port (0: 7936) and 60
// seconds counted down one step at a time. The listening socket is closed when the wait ends;
// the accepted connection belongs to whoever takes it.
class ListeningCountdown {
public:
    ListeningCountdown(const std::string& host, int32_t port);
    ~ListeningCountdown();
    ListeningCountdown(const ListeningCountdown&) = delete;
    ListeningCountdown& operator=(const ListeningCountdown&) = delete;

    // False when the port could not be listened on: the wait is over before it began.
    bool isListening() const { return m_listening >= 0; }
    int32_t port() const { return m_port; }
    int32_t secondsLeft() const { return m_secondsLeft; }
    // One second of the wait: waits up to the time for the debugger through the clock and takes
    // its connection, or counts the second off. True while the wait goes on.
    bool step(PromptClock& clock, int milliseconds = 1000);
    // The user gave up: the wait ends without a connection.
    void cancel();
    bool timedOut() const { return m_secondsLeft <= 0 && m_accepted < 0; }
    // The accepted connection's descriptor, handed over once; -1 when there is none.
    int takeConnection();

private:
    void stopListening();

    int32_t m_port;
    int m_listening;
    int m_accepted { -1 };
    int32_t m_secondsLeft;
};

} // namespace debugger
