/*
 * Runs permission requests from six kinds of security context through checkURLPermission and
 * compares each result with a table. A request can end in two ways: its callback hears an answer
 * during the call, or the decider receives it and the callback stays silent. The recording decider
 * never answers, so a request handed over is still open when the expectations run. A last request
 * is checked with no decider at all and then completed by hand, to show that its callback runs a
 * single time.
 */
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"
#include "net/url/security/URLPermission.h"

#include <gtest/gtest.h>

using namespace neturl;

namespace {

// Takes what the direct rules leave open and keeps it waiting.
struct WaitingDecider final : PolicyDecider {
    std::vector<std::shared_ptr<URLPermissionRequest>> waiting;
    void checkURLPermission(std::shared_ptr<URLPermissionRequest> request) override { waiting.push_back(std::move(request)); }
};

// Allowed and Refused are answers heard through the callback; Handed means that no answer has come
// and the decider holds the request.
enum class Outcome { Allowed, Refused, Handed };

} // namespace

// Which requests the sandbox rules settle at once, and which wait for policy files.
TEST(URLPermission, DirectDecisionsBySandbox)
{
    SecurityHost host;
    SecurityContextTable table(host);
    SecurityContext* remote = table.getContextForURL("http://a.example/m.zkt", 10, true, LocalKind::WithoutNetwork);
    SecurityContext* secure = table.getContextForURL("https://a.example/m.zkt", 10, true, LocalKind::WithoutNetwork);
    SecurityContext* withFile = table.getContextForURL("file:///home/u/f.zkt", 10, true, LocalKind::WithoutNetwork);
    SecurityContext* withNetwork = table.getContextForURL("file:///home/u/n.zkt", 10, true, LocalKind::WithNetwork);
    SecurityContext* application = table.getContextForURL("app:/main.zkt", 10, true, LocalKind::WithoutNetwork);
    SecurityContext* privileged = table.settingsManagerContext();
    struct Case {
        SecurityContext* context;
        const char* target;
        Outcome outcome;
    };
    const Case cases[] = {
        { privileged, "http://b.example/", Outcome::Allowed },
        { application, "http://b.example/", Outcome::Allowed },
        { withFile, "http://b.example/", Outcome::Allowed },
        { remote, "http://a.example/data.txt", Outcome::Allowed },
        { remote, "http://A.EXAMPLE:80/data.txt", Outcome::Allowed },
        { remote, "data.txt", Outcome::Allowed },
        { remote, "http://b.example/data.txt", Outcome::Handed },
        { remote, "https://a.example/data.txt", Outcome::Handed },
        { secure, "http://a.example/data.txt", Outcome::Allowed },
        { remote, "xmlsocket://a.example:9000", Outcome::Handed },
        { remote, "file:///etc/passwd", Outcome::Refused },
        { remote, "app:/x", Outcome::Refused },
        { withNetwork, "file:///home/u/data.txt", Outcome::Allowed },
        { withNetwork, "http://a.example/", Outcome::Handed },
        { withNetwork, "tlssocket://a.example:443", Outcome::Handed },
    };
    for (const Case& c : cases) {
        // A fresh decider for each case keeps the expected size at 1 or 0, whatever earlier cases
        // handed over.
        WaitingDecider decider;
        int heard = 0;
        bool answer = false;
        auto request = makePermissionRequest(*c.context, c.target);
        request->wantsData = true;
        request->callback = [&](URLPermissionRequest&, bool allowed) {
            // Counting the calls tells a refusal from silence, since answer is false in both.
            ++heard;
            answer = allowed;
        };
        checkURLPermission(request, &decider);
        if (c.outcome == Outcome::Handed) {
            EXPECT_EQ(decider.waiting.size(), 1u) << c.context->url() << " -> " << c.target;
            EXPECT_EQ(heard, 0) << c.target;
            continue;
        }
        EXPECT_TRUE(decider.waiting.empty()) << c.context->url() << " -> " << c.target;
        EXPECT_EQ(heard, 1) << c.target;
        EXPECT_EQ(answer, c.outcome == Outcome::Allowed) << c.context->url() << " -> " << c.target;
    }
    // Without a policy file manager what it would decide is refused; a request ends once.
    auto request = makePermissionRequest(*remote, "http://b.example/");
    int heard = 0;
    request->callback = [&](URLPermissionRequest&, bool) { ++heard; };
    checkURLPermission(request, nullptr);
    // A second report to the callback would raise heard to 2.
    request->complete(true);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(request->completed());
}
