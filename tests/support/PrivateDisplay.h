#pragma once

// A private X display for the tests that need one (windows, the clipboard, web views): an Xvfb
// server started once per test process on a display number it picks itself (-displayfd), made
// this process's DISPLAY, and stopped when the process ends. A test that needs it calls
// GLIMT_REQUIRE_DISPLAY(), which skips the test with the reason when no server could start.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glimt::testing {

// What the GTK and WebKit stack keeps until the process ends (its type system, font and
// accessibility caches, the session bus connection): the leak checker of the sanitizer build
// reports none of it, in the tests or in the launcher they start. Only these tests use it.
inline const char* const kEngineLeakSuppressions = "leak:libdbus-1.so\n"
                                                   "leak:libglib-2.0.so\n"
                                                   "leak:libgobject-2.0.so\n"
                                                   "leak:libgio-2.0.so\n"
                                                   "leak:libfontconfig.so\n"
                                                   "leak:libfreetype.so\n"
                                                   "leak:libpango\n"
                                                   "leak:libharfbuzz.so\n"
                                                   "leak:libcairo.so\n"
                                                   "leak:libgtk-3.so\n"
                                                   "leak:libgdk-3.so\n"
                                                   "leak:libatk\n"
                                                   "leak:libatspi.so\n"
                                                   "leak:libsoup-3.0.so\n"
                                                   "leak:libjavascriptcoregtk-4.1.so\n"
                                                   "leak:libwebkit2gtk-4.1.so\n";

class PrivateDisplay {
public:
    static PrivateDisplay& instance()
    {
        static PrivateDisplay display;
        return display;
    }
    bool started() const { return m_server > 0; }
    const std::string& failure() const { return m_failure; }
    const std::string& name() const { return m_name; }

private:
    PrivateDisplay() { start(); }
    ~PrivateDisplay()
    {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
        // A browser process of the tests may still write there as the folder goes: what
        // cannot be removed is left, never an exception out of the process's end.
        std::error_code ignored;
        if (!m_home.empty())
            std::filesystem::remove_all(m_home, ignored);
    }

    void start()
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            m_failure = "no pipe for Xvfb";
            return;
        }
        pid_t child = fork();
        if (child == 0) {
            // The server goes with this process, even when a test crashes it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(pipeFds[0]);
            std::string fd = std::to_string(pipeFds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        if (child < 0) {
            close(pipeFds[0]);
            m_failure = "cannot fork for Xvfb";
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (number.empty()) {
            int status = 0;
            waitpid(child, &status, 0);
            m_failure = WIFEXITED(status) && WEXITSTATUS(status) == 127
                ? "Xvfb is not installed (scripts/install-deps.sh installs it)"
                : "Xvfb did not start";
            return;
        }
        m_server = child;
        m_name = ":" + number;
        setenv("DISPLAY", m_name.c_str(), 1);
        keepSoftwareGLDriverLoaded();
        unsetenv("WAYLAND_DISPLAY");
        // The browser engine keeps caches and site data under the XDG folders: a folder of
        // this run keeps them out of the user's.
        m_home = (std::filesystem::temp_directory_path() / ("glimt-display-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_home);
        setenv("XDG_CACHE_HOME", (m_home + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
        // A virtual frame buffer has no GPU: the engine draws its pages without GL compositing.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        // The launchers the tests start leave the engine's process-long allocations too.
        std::string suppressions = m_home + "/leaks.supp";
        std::ofstream(suppressions) << kEngineLeakSuppressions;
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 0);
    }

    // A window's GL context loads Mesa's software driver, and closing the display connection
    // unloads it: what the driver still holds from its globals then looks leaked to the leak
    // checker, which can no longer even name the module. Loaded here once and never unloaded,
    // it keeps its globals, and what they hold is reachable as it is in a running program.
    static void keepSoftwareGLDriverLoaded()
    {
        for (const char* folder : { "/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri",
                 "/usr/lib/dri" }) {
            std::string driver = std::string(folder) + "/swrast_dri.so";
            if (access(driver.c_str(), R_OK) == 0 && dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE))
                return;
        }
    }

    pid_t m_server { -1 };
    std::string m_name;
    std::string m_failure;
    std::string m_home;
};

} // namespace glimt::testing

#define GLIMT_REQUIRE_DISPLAY()                                                                                       \
    do {                                                                                                              \
        auto& display = ::glimt::testing::PrivateDisplay::instance();                                                 \
        if (!display.started())                                                                                       \
            GTEST_SKIP() << "no private X display: " << display.failure();                                           \
    } while (0)
