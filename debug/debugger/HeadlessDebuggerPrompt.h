#pragma once

#include "debug/debugger/DebuggerPrompts.h"
#include "debug/debugger/ListeningCountdown.h"

#include <cstdio>
#include <optional>
#include <string>

namespace debugger {

// The prompts of a player without a window: the host comes from a setting or a launcher flag,
// and the listening countdown is written to a stream (standard error) instead of a dialog.
class HeadlessDebuggerPrompt final : public DebuggerConnectionPrompt {
public:
    explicit HeadlessDebuggerPrompt(std::optional<std::string> host, FILE* out = stderr, PromptClock& clock = systemPromptClock());

    // The configured host, once: nobody answers a second time, so a failed connect ends there.
    std::optional<std::string> promptForHost() override;
    int waitForDebugger(const std::string& host, int32_t port) override;

private:
    std::optional<std::string> m_host;
    FILE* m_out;
    PromptClock& m_clock;
};

} // namespace debugger
