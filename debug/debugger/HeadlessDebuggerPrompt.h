#pragma once

#include "debug/debugger/DebuggerPrompts.h"

#include <cstdio>
#include <optional>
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

// The port a player listens on: 7936 when the settings say 0.
int32_t effectiveListenPort(int32_t port);

// A non-blocking listening socket on the numeric host and port (backlog 1), or -1.
int listenForDebuggerOn(const std::string& host, int32_t port);

} // namespace debugger
