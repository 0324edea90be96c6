#include "host_ios/runtime/BrowserNavigation.h"

#include "player/core/CorePlayer.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace runtime {

bool BrowserNavigation::opensScheme(const std::string& url)
{
    for (const char* scheme : { "http://", "https://", "mailto:" }) {
        size_t length = std::char_traits<char>::length(scheme);
        if (url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0)
            return true;
    }
    return false;
}

bool BrowserNavigation::callLegacyMethod(uintptr_t caller, const std::string& method, const std::string* argument, bool)
{
    return m_player && m_player->callLegacyLinkFunction(caller, method, argument);
}

// Only a page or mail opened in a window (kind 5) is allowed, and only for the opener's schemes;
// 2 refuses it as a sandbox violation.
int BrowserNavigation::checkLoadURL(const std::string& resolvedURL, int32_t, int kind)
{
    return kind == 5 && opensScheme(resolvedURL) ? 1 : 2;
}

void BrowserNavigation::performURLRequest(const player::URLRequest&, const std::string& resolvedURL, bool, int32_t)
{
    open(resolvedURL);
}

void BrowserNavigation::navigateToURL(const player::URLRequest& request)
{
    if (opensScheme(request.url))
        open(request.url);
}

void BrowserNavigation::open(const std::string& url)
{
    // A URL with a line break cannot reach the opener as one argument; opensScheme let through
    // only a scheme it knows, and the argument list keeps any other character from a shell.
    if (url.find_first_of("\r\n") != std::string::npos)
        return;
    if (const char* log = std::getenv("GLIMT_BROWSER_LOG"); log && *log) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", url.c_str());
            std::fclose(file);
        }
        return;
    }
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = { program, argument.data(), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "Cannot open %s: xdg-open could not be started\n", url.c_str());
        return;
    }
    // The opener returns at once once it handed the URL over; its exit is collected aside.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}

} // namespace runtime
