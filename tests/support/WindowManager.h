#pragma once

// A window manager (openbox) on the private X display (PrivateDisplay.h) for the length of a
// test, so that the windows opened meanwhile get its frames, its placement and its answers to
// the desktop's requests (wmctrl and xdotool ask as a user's clicks would); the bounded waits
// such tests need while the manager answers in its own time are WaitFor.h's.

#include "tests/support/WaitFor.h"
#include "tests/support/WindowProperties.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glimt::testing {

class WindowManager {
public:
    WindowManager()
    {
        m_process = fork();
        if (m_process == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        m_running = m_process > 0 && waitFor([] { return runTool("wmctrl -m >/dev/null 2>&1", 5) == 0; }, 15);
    }
    ~WindowManager()
    {
        if (m_process <= 0)
            return;
        // The manager is asked to end, and made to if it has not within five seconds.
        kill(m_process, SIGTERM);
        if (!waitFor([this] { return waitpid(m_process, nullptr, WNOHANG) != 0; }, 5)) {
            kill(m_process, SIGKILL);
            waitpid(m_process, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_running; }
    // The tools a test drives the manager with; the first one missing, or empty.
    static std::string missingTool()
    {
        for (const char* tool : { "openbox", "wmctrl", "xdotool" }) {
            if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
                return tool;
        }
        return {};
    }

private:
    pid_t m_process { -1 };
    bool m_running { false };
};

// Runs a scenario that opens windows under a window manager in a process of its own, bounded
// in time. SDL's X11 driver waits without a bound for the window system to map or unmap its
// window, and a window manager that never acts on the request (seen once on a loaded machine)
// would hold the test until the suite's own limit. A scenario that outlives its time is killed
// (its window manager goes with it) and run once more; its failures are reported by the child,
// and the test fails when the child does. The calling process must not have SDL's video running,
// so that the child starts it afresh.
inline void runBoundedScenario(const std::function<void()>& scenario, int seconds = 120)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::fflush(stdout);
        std::fflush(stderr);
        pid_t child = fork();
        if (child == 0) {
            scenario();
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        ASSERT_GT(child, 0) << "cannot fork for the scenario";
        int status = 0;
        bool ended = waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, seconds);
        if (ended) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the scenario failed in its own process (its failures are printed above)";
            return;
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::printf("the window system did not answer the scenario within %d s%s\n", seconds,
            attempt == 0 ? ": running it once more" : "");
    }
    ADD_FAILURE() << "the scenario hung twice";
}

// The window's state atoms as the window manager keeps them (_NET_WM_STATE).
inline std::string windowStates(const std::string& title)
{
    return toolOutput("xprop -name '" + title + "' _NET_WM_STATE 2>&1");
}

// Whether the window manager has taken the window under its management (it sets WM_STATE);
// what the desktop asks of the window before then, the manager does not act on.
inline bool isManaged(const std::string& title)
{
    return toolOutput("xprop -name '" + title + "' WM_STATE 2>&1").find("window state: Normal") != std::string::npos;
}

} // namespace glimt::testing
