// Where navigateToURL's links go: the schemes the desktop's opener is given, the requests the
// queue refuses, and the test log that stands in for the opener.

#include "host_ios/runtime/BrowserNavigation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(BrowserNavigation, OnlyPagesAndMailLinksAreOpened)
{
    struct Case {
        const char* url;
        int kind;
        int answer;
    };
    const Case cases[] = {
        { "mailto:?subject=Lab%20Report&body=x", 5, 1 },
        { "https://example.org/s/Alembra-User-Guide.pdf", 5, 1 },
        { "HTTP://example.org/", 5, 1 },
        { "http://", 5, 2 },
        { "file:///etc/passwd", 5, 2 },
        { "javascript:alert(1)", 5, 2 },
        { "app:/lab.zkt", 5, 2 },
        { "-x https://example.org/", 5, 2 },
        { "", 5, 2 },
        // A load into a target or a send is no navigation.
        { "https://example.org/", 1, 2 },
        { "https://example.org/", 2, 2 },
    };
    runtime::BrowserNavigation browser;
    for (const Case& c : cases)
        EXPECT_EQ(browser.checkLoadURL(c.url, 0, c.kind), c.answer) << c.url << " kind " << c.kind;
}

// In test mode each link opened is one line of the log, and nothing starts; a link the opener is
// not given, or one holding a line break, leaves no line.
TEST(BrowserNavigation, TheTestLogRecordsWhatWouldOpen)
{
    std::string log = "/tmp/glimt-browser-" + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    ::setenv("GLIMT_BROWSER_LOG", log.c_str(), 1);
    runtime::BrowserNavigation browser;
    player::URLRequest request;
    for (const char* url : { "mailto:?body=a%0Ab", "file:///tmp/x", "https://example.org/a\nb", "https://example.org/guide" }) {
        request.url = url;
        if (browser.checkLoadURL(url, 0, 5) == 1)
            browser.performURLRequest(request, url, false, 0);
        browser.navigateToURL(request);
    }
    ::unsetenv("GLIMT_BROWSER_LOG");
    std::vector<std::string> lines;
    std::ifstream read(log);
    for (std::string line; std::getline(read, line);)
        lines.push_back(line);
    std::remove(log.c_str());
    EXPECT_EQ(lines, (std::vector<std::string> { "mailto:?body=a%0Ab", "mailto:?body=a%0Ab", "https://example.org/guide",
                         "https://example.org/guide" }));
}

// An "asfunction:" link calls a function of a legacy timeline through the player's legacy
// engine: without a player it calls nothing.
TEST(BrowserNavigation, LinkFunctionsNeedThePlayersLegacyEngine)
{
    runtime::BrowserNavigation browser;
    std::string argument = "x";
    EXPECT_FALSE(browser.callLegacyMethod(1, "go", &argument, true));
}

} // namespace
