#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace debugger {

// The port the player listens on when the settings name none.
constexpr int32_t kDefaultListenPort = 7936;
// The port of the debugger the player connects to.
constexpr int32_t kDebuggerPort = 7935;
// How long the player waits for a debugger to connect.
constexpr int32_t kListenSeconds = 60;

// How a player asks for the debugger's host and waits for a debugger to connect: a dialog in a
// window, the terminal when headless, a fake in tests.
class DebuggerConnectionPrompt {
public:
    virtual ~DebuggerConnectionPrompt() = default;
    // The host the user names (the empty text when confirmed empty); nothing when cancelled.
    virtual std::optional<std::string> promptForHost() = 0;
    // Listens on the host and port (0: 7936) and counts down 60 seconds; the accepted socket's
    // descriptor, or -1 when listening failed, the time ran out or the user cancelled.
    virtual int waitForDebugger(const std::string& host, int32_t port) = 0;
};

} // namespace debugger
