#include "debug/debugger/HeadlessDebuggerPrompt.h"

#include <utility>

namespace debugger {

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
    ListeningCountdown countdown(host, port);
    if (!countdown.isListening()) {
        fprintf(m_out, "%s\n%s\n", prompttext::kListenErrorTitle, prompttext::listenError(countdown.port()).c_str());
        fflush(m_out);
        return -1;
    }
    do {
        fprintf(m_out, "%s\n%s\n", prompttext::kWaitingTitle, prompttext::waiting(countdown.secondsLeft()).c_str());
        fflush(m_out);
    } while (countdown.step(m_clock));
    if (countdown.timedOut()) {
        fprintf(m_out, "%s\n%s\n", prompttext::kNotConnectedTitle, prompttext::kNotConnected);
        fflush(m_out);
    }
    return countdown.takeConnection();
}

} // namespace debugger
