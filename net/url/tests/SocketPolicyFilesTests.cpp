// The policy file manager's decisions for sockets, over a loader that records the connections
// it is asked for and a clock the tests move: the master file on port 843, the target port's own
// file, registered ports, time-outs, failures and the TLS rules.

#include "net/url/security/PolicyFileManager.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace neturl;

namespace {

struct SocketPolicyLoader final : PolicyLoader {
    std::vector<std::string> loads;
    std::vector<std::string> closed;
    PolicyFileManager* manager { nullptr };
    bool loadHttpPolicy(const PolicyFileRecord& file) override
    {
        loads.push_back(file.requestedURL);
        return true;
    }
    bool loadSocketPolicy(const PolicyFileRecord& file) override
    {
        loads.push_back(file.url);
        return true;
    }
    // A silent server's time-out: nothing came.
    void closeSocketPolicy(const PolicyFileRecord& file) override
    {
        closed.push_back(file.url);
        manager->socketPolicyLoaded(file, false, std::string());
    }
};

struct SocketPolicyLog final : PolicyLog {
    std::vector<int> messages;
    void policyMessage(PolicyLevel, int message, const std::vector<std::string>&) override { messages.push_back(message); }
    bool has(int message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
};

std::string grantText(const char* domain, const char* ports, const char* extra = "")
{
    return std::string("<cross-domain-policy>") + extra + "<allow-access-from domain=\"" + domain + "\" to-ports=\"" + ports
        + "\"/></cross-domain-policy>";
}

struct SocketPolicies : ::testing::Test {
    SecurityHost host;
    SecurityContextTable table { host };
    SocketPolicyLoader loader;
    SocketPolicyLog log;
    uint64_t now = 1000;
    PolicyFileManager manager { table, loader, [this] { return now; }, &log };
    SecurityContext* requester = table.getContextForURL("http://a.example/m.zkt", 10, true, LocalKind::WithoutNetwork);
    IPAddress server;

    void SetUp() override
    {
        loader.manager = &manager;
        server.parse("192.0.2.7", false);
    }
    // A socket request of the requester; its answer lands in the slot (-1 none yet).
    std::shared_ptr<URLPermissionRequest> ask(const std::string& target, int& answer, bool tls = false)
    {
        answer = -1;
        auto request = makePermissionRequest(*requester, target);
        request->wantsData = true;
        request->tlsSocket = tls;
        request->callback = [&answer](URLPermissionRequest&, bool allowed) { answer = allowed ? 1 : 0; };
        checkURLPermission(request, &manager);
        return request;
    }
    const PolicyFileRecord* file(const std::string& url) const
    {
        for (const auto& each : manager.files()) {
            if (each->url == url)
                return each.get();
        }
        return nullptr;
    }
    // The server of the file answers: its connection reached the address, then the text came.
    void answer(const std::string& url, const std::string& text)
    {
        const PolicyFileRecord* record = file(url);
        ASSERT_NE(record, nullptr) << url;
        manager.socketConnected(*record, server);
        manager.socketPolicyLoaded(*record, true, text);
    }
    // The newest file of the URL: a host looked up again has two master files.
    const PolicyFileRecord* newest(const std::string& url) const
    {
        for (auto it = manager.files().rbegin(); it != manager.files().rend(); ++it) {
            if ((*it)->url == url)
                return it->get();
        }
        return nullptr;
    }
    // A socket request that names the address to connect to (source 1), or looks the host up
    // again after its remembered address failed.
    std::shared_ptr<URLPermissionRequest> askWith(const std::string& target, int& answer, const char* address, bool lookUpAgain)
    {
        answer = -1;
        auto request = makePermissionRequest(*requester, target);
        request->wantsData = true;
        if (address) {
            request->address.parse(address, false);
            request->addressSource = 1;
        }
        request->lookUpAgain = lookUpAgain;
        request->callback = [&answer](URLPermissionRequest&, bool allowed) { answer = allowed ? 1 : 0; };
        checkURLPermission(request, &manager);
        return request;
    }
    void fail(const std::string& url, SocketPolicyFailure reason = SocketPolicyFailure::None)
    {
        const PolicyFileRecord* record = file(url);
        ASSERT_NE(record, nullptr) << url;
        manager.socketPolicyLoaded(*record, false, std::string(), reason);
    }
};

} // namespace

TEST_F(SocketPolicies, TheMasterFileGrantsAtTheNextFrameAndGivesTheServersAddress)
{
    int first, second;
    auto request = ask("xmlsocket://b.example:5000", first);
    ask("xmlsocket://b.example:5001", second);
    ASSERT_EQ(manager.files().size(), 1u);
    manager.onFrame();
    ASSERT_EQ(loader.loads, (std::vector<std::string> { "xmlsocket://b.example:843" }));
    answer("xmlsocket://b.example:843", grantText("a.example", "5000-5001"));
    EXPECT_TRUE(log.has(kConsoleGoodPolicyFile));
    EXPECT_EQ(first, -1) << "answered at the next frame";
    manager.onFrame();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The socket goes to the address the policy came from.
    EXPECT_EQ(request->address.toString(), "192.0.2.7");
    EXPECT_EQ(request->addressSource, 3);
    // A later request takes the host's address from the realm and is answered at once.
    int third;
    auto later = ask("xmlsocket://b.example:5001", third);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(later->addressSource, 2);
    EXPECT_EQ(loader.loads.size(), 1u);
}

TEST_F(SocketPolicies, APortTheMasterLeavesOutIsAskedOfThePortItself)
{
    int answerOf;
    ask("xmlsocket://b.example:5000", answerOf);
    manager.onFrame();
    answer("xmlsocket://b.example:843", grantText("a.example", "6000"));
    manager.onFrame();
    // The master's meta-policy defaults to "all": the target port serves its own file.
    EXPECT_EQ(answerOf, -1);
    ASSERT_NE(file("xmlsocket://b.example:5000"), nullptr);
    manager.onFrame();
    EXPECT_EQ(loader.loads.back(), "xmlsocket://b.example:5000");
    answer("xmlsocket://b.example:5000", grantText("*", "5000"));
    manager.onFrame();
    EXPECT_EQ(answerOf, 1);

    // A port neither file grants is refused.
    int refused;
    ask("xmlsocket://b.example:7000", refused);
    manager.onFrame();
    fail("xmlsocket://b.example:7000");
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(log.has(kConsoleRequestDeniedNoPolicy));
}

TEST_F(SocketPolicies, ASilentMasterTimesOutAfterThreeSecondsThenThePortIsAsked)
{
    int answerOf;
    ask("xmlsocket://b.example:5000", answerOf);
    manager.onFrame();
    now += 2999;
    manager.onFrame();
    EXPECT_TRUE(loader.closed.empty());
    now += 1;
    manager.onFrame();
    EXPECT_EQ(loader.closed, (std::vector<std::string> { "xmlsocket://b.example:843" }));
    EXPECT_TRUE(log.has(kConsolePolicyFileSocketTimeout));
    EXPECT_EQ(file("xmlsocket://b.example:843")->state, PolicyFileRecord::State::Failed);
    // No address was learnt: when the port's own file fails too, the host is unavailable.
    ASSERT_NE(file("xmlsocket://b.example:5000"), nullptr);
    manager.onFrame();
    fail("xmlsocket://b.example:5000");
    EXPECT_EQ(answerOf, 0);
    EXPECT_TRUE(log.has(kConsoleSocketUnavailable));
}

TEST_F(SocketPolicies, RepliesThatAreNoPolicyAreRejectedWithTheirMessages)
{
    struct Case {
        const char* what;
        SocketPolicyFailure reason;
        int message;
    };
    const Case cases[] = {
        { "too big", SocketPolicyFailure::TooBig, kConsolePolicyFileTooBig },
        { "not a policy", SocketPolicyFailure::NotPolicy, kConsoleBadPolicyFile },
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string host = "h" + std::to_string(index++) + ".example";
        log.messages.clear();
        int answerOf;
        ask("xmlsocket://" + host + ":5000", answerOf);
        manager.onFrame();
        fail("xmlsocket://" + host + ":843", c.reason);
        EXPECT_TRUE(log.has(c.message)) << c.what;
        EXPECT_EQ(file("xmlsocket://" + host + ":843")->state, PolicyFileRecord::State::Rejected) << c.what;
    }
}

TEST_F(SocketPolicies, TheMastersMetaPolicyDecidesWhetherPortsServeFiles)
{
    struct Case {
        const char* meta;
        bool portAsked;
        bool selfInvalidated;
    };
    const Case cases[] = {
        { "all", true, false },
        { "master-only", false, false },
        { "none", false, true },
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string host = "m" + std::to_string(index++) + ".example";
        log.messages.clear();
        int answerOf;
        ask("xmlsocket://" + host + ":5000", answerOf);
        manager.onFrame();
        std::string control = std::string("<site-control permitted-cross-domain-policies=\"") + c.meta + "\"/>";
        answer("xmlsocket://" + host + ":843", grantText("a.example", "6000", control.c_str()));
        manager.onFrame();
        EXPECT_EQ(file("xmlsocket://" + host + ":5000") != nullptr, c.portAsked) << c.meta;
        EXPECT_EQ(log.has(kConsoleMasterSelfInvalidated), c.selfInvalidated) << c.meta;
        if (!c.portAsked)
            EXPECT_EQ(answerOf, 0) << c.meta;
    }
}

TEST_F(SocketPolicies, ARegisteredPortIsReadWithoutTimeOutAndOnlyOncePerHost)
{
    manager.loadPolicyFile("xmlsocket://b.example:6000", *requester);
    // A second port for the same host is ignored.
    manager.loadPolicyFile("xmlsocket://B.example:6001", *requester);
    int answerOf;
    ask("xmlsocket://b.example:6000", answerOf);
    manager.onFrame();
    answer("xmlsocket://b.example:843", grantText("nobody.example", "*"));
    // Made once the master is in force.
    manager.onFrame();
    const PolicyFileRecord* registered = file("xmlsocket://b.example:6000");
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->isExplicit);
    EXPECT_FALSE(registered->timeoutApplies);
    EXPECT_EQ(file("xmlsocket://b.example:6001"), nullptr);
    manager.onFrame();
    now += 10000;
    manager.onFrame();
    EXPECT_TRUE(loader.closed.empty()) << "a registered file waits for its connection";
    answer("xmlsocket://b.example:6000", grantText("a.example", "6000"));
    manager.onFrame();
    EXPECT_EQ(answerOf, 1);
}

TEST_F(SocketPolicies, TlsIsGrantedOnlyByFilesReadOverTls)
{
    // A plain file that asks for TLS is read again over TLS.
    int plainAnswer;
    ask("xmlsocket://b.example:5000", plainAnswer);
    manager.onFrame();
    answer("xmlsocket://b.example:843", "<cross-domain-policy><tls-required/></cross-domain-policy>");
    EXPECT_EQ(file("xmlsocket://b.example:843")->state, PolicyFileRecord::State::Rejected);
    ASSERT_NE(file("tlssocket://b.example:843"), nullptr);
    manager.onFrame();
    EXPECT_EQ(loader.loads.back(), "tlssocket://b.example:843");
    answer("tlssocket://b.example:843", grantText("a.example", "5000"));
    manager.onFrame();
    EXPECT_EQ(plainAnswer, 1);

    // A TLS socket that only a plain file grants is refused.
    int tlsAnswer;
    ask("tlssocket://c.example:5000", tlsAnswer, true);
    manager.onFrame();
    ASSERT_NE(file("tlssocket://c.example:843"), nullptr);
    answer("tlssocket://c.example:843", grantText("a.example", "5000"));
    manager.onFrame();
    EXPECT_EQ(tlsAnswer, 1);
    // The host's master was read over a plain connection already.
    int plain;
    ask("xmlsocket://e.example:5000", plain);
    manager.onFrame();
    answer("xmlsocket://e.example:843", grantText("a.example", "5000"));
    manager.onFrame();
    ASSERT_EQ(plain, 1);
    int tlsOnPlain;
    ask("tlssocket://e.example:5000", tlsOnPlain, true);
    EXPECT_EQ(tlsOnPlain, 0);
}

TEST_F(SocketPolicies, AtMostTwoSocketLoadsRunAtOnce)
{
    int answers[3];
    for (int i = 0; i < 3; ++i)
        ask("xmlsocket://n" + std::to_string(i) + ".example:5000", answers[i]);
    manager.onFrame();
    EXPECT_EQ(loader.loads.size(), 2u);
    fail("xmlsocket://n0.example:843");
    manager.onFrame();
    EXPECT_EQ(loader.loads.size(), 3u);
    EXPECT_EQ(loader.loads.back(), "xmlsocket://n2.example:843");
}

TEST_F(SocketPolicies, AFileCoversItsHostWholeAndThePortsOnItsOwnHostNeedOne)
{
    int answerOf;
    ask("xmlsocket://intra:5000", answerOf);
    manager.onFrame();
    answer("xmlsocket://intra:843", grantText("*", "*"));
    manager.onFrame();
    ASSERT_EQ(answerOf, 1);
    // Another host whose name begins with the first's gets a master of its own.
    int other;
    ask("xmlsocket://intranet:5000", other);
    EXPECT_EQ(other, -1);
    EXPECT_NE(file("xmlsocket://intranet:843"), nullptr);

    // A port of the content's own host is no exception.
    int own;
    ask("xmlsocket://a.example:5000", own);
    manager.onFrame();
    answer("xmlsocket://a.example:843", grantText("nobody.example", "*", "<site-control permitted-cross-domain-policies=\"master-only\"/>"));
    manager.onFrame();
    EXPECT_EQ(own, 0);
    EXPECT_TRUE(log.has(kConsoleSocketPortOnOwnHost));
}

TEST_F(SocketPolicies, AHostLookedUpAgainIsGrantedOnlyForTheAddressItsNewMasterCameFrom)
{
    int first;
    ask("xmlsocket://b.example:5000", first);
    manager.onFrame();
    answer("xmlsocket://b.example:843", grantText("a.example", "5000"));
    manager.onFrame();
    ASSERT_EQ(first, 1);

    // The remembered 192.0.2.7 failed: the master is read again by name, from no address.
    struct Case {
        const char* reached;
        const char* granted;
    };
    for (const Case& c : { Case { "192.0.2.8", "192.0.2.8" }, Case { "192.0.2.8", "192.0.2.8" }, Case { "192.0.2.9", "192.0.2.9" } }) {
        int again;
        auto retry = askWith("xmlsocket://b.example:5000", again, nullptr, true);
        EXPECT_EQ(again, -1) << c.reached;
        const PolicyFileRecord* master = newest("xmlsocket://b.example:843");
        ASSERT_NE(master, nullptr);
        EXPECT_FALSE(master->address.isResolved());
        manager.onFrame();
        EXPECT_EQ(loader.loads.back(), "xmlsocket://b.example:843");
        IPAddress reached;
        reached.parse(c.reached, false);
        manager.socketConnected(*master, reached);
        manager.socketPolicyLoaded(*master, true, grantText("a.example", "5000"));
        manager.onFrame();
        EXPECT_EQ(again, 1) << c.reached;
        EXPECT_EQ(retry->address.toString(), c.granted);
        EXPECT_EQ(retry->addressSource, 3);
    }
    // The realm now remembers the last address reached.
    int later;
    auto plain = ask("xmlsocket://b.example:5000", later);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(plain->address.toString(), "192.0.2.9");
}

TEST_F(SocketPolicies, AHostLookedUpAgainThatCannotBeReachedIsNotGrantedByItsOldFile)
{
    int first;
    ask("xmlsocket://b.example:5000", first);
    manager.onFrame();
    answer("xmlsocket://b.example:843", grantText("a.example", "5000"));
    manager.onFrame();
    ASSERT_EQ(first, 1);

    int again;
    askWith("xmlsocket://b.example:5000", again, nullptr, true);
    manager.onFrame();
    // The connection by name reaches nothing; neither does the port's own file.
    manager.socketPolicyLoaded(*newest("xmlsocket://b.example:843"), false, std::string());
    if (again == -1) {
        manager.onFrame();
        fail("xmlsocket://b.example:5000");
    }
    EXPECT_EQ(again, 0) << "the file read from 192.0.2.7 does not send a socket to whatever the name gives";
    EXPECT_TRUE(log.has(kConsoleSocketUnavailable));
}

TEST_F(SocketPolicies, ACallerGivenAddressForgetsTheHostsFailuresWithoutAnAddress)
{
    int first;
    ask("xmlsocket://192.0.2.7:5000", first);
    manager.onFrame();
    // No connection: the failed master never learnt an address.
    fail("xmlsocket://192.0.2.7:843");
    manager.onFrame();
    fail("xmlsocket://192.0.2.7:5000");
    ASSERT_EQ(first, 0);
    size_t loads = loader.loads.size();

    // Well within the failures' ten seconds, a request that names the address tries afresh.
    now += 100;
    int second;
    auto named = askWith("xmlsocket://192.0.2.7:5000", second, "192.0.2.7", false);
    EXPECT_EQ(second, -1);
    const PolicyFileRecord* master = newest("xmlsocket://192.0.2.7:843");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->state, PolicyFileRecord::State::New);
    EXPECT_EQ(master->address.toString(), "192.0.2.7");
    manager.onFrame();
    EXPECT_EQ(loader.loads.size(), loads + 1);
    manager.socketPolicyLoaded(*master, true, grantText("a.example", "5000"));
    manager.onFrame();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(named->addressSource, 1);

    // A request without an address keeps the failures for their lifetime.
    int third;
    ask("xmlsocket://b.example:5000", third);
    manager.onFrame();
    fail("xmlsocket://b.example:843");
    manager.onFrame();
    fail("xmlsocket://b.example:5000");
    size_t kept = manager.files().size();
    int fourth;
    ask("xmlsocket://b.example:5000", fourth);
    EXPECT_EQ(fourth, 0);
    EXPECT_EQ(manager.files().size(), kept);
}
