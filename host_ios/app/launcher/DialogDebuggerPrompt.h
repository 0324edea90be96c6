#pragma once

#include "debug/debugger/DebuggerPrompts.h"
#include "debug/debugger/ListeningCountdown.h"

#include <optional>
#include <string>

namespace hostios {

// The prompts of a player in a window on a display: desktop dialogs ask for the debugger's host
// and count down the wait for a debugger to connect, with its two error messages.
class DialogDebuggerPrompt final : public debugger::DebuggerConnectionPrompt {
public:
    explicit DialogDebuggerPrompt(debugger::PromptClock& clock = debugger::systemPromptClock())
        : m_clock(clock)
    {
    }

    std::optional<std::string> promptForHost() override;
    int waitForDebugger(const std::string& host, int32_t port) override;

private:
    debugger::PromptClock& m_clock;
};

} // namespace hostios
