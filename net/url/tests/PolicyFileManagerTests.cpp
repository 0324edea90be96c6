/*
 * Drives the manager that has cross-domain policy files fetched and answers the requests waiting
 * on them. A request enters through checkURLPermission and stays at -1 while it waits; onFrame
 * passes wanted files to the loader, which here just notes them; the test then plays the network
 * by calling policyLoaded, and the callbacks write the answers. The tests keep that order. Table
 * rows build their own host, context table, loader and manager, so that no policy file or
 * meta-policy carries over from one row to the next.
 */
#include "net/url/security/PolicyFileManager.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace neturl;

namespace {

// Notes the URL and returns true without fetching anything, so a file stays pending until the test
// itself calls policyLoaded.
struct ManagerLoader final : PolicyLoader {
    std::vector<std::string> loads;
    bool loadHttpPolicy(const PolicyFileRecord& file) override
    {
        loads.push_back(file.requestedURL);
        return true;
    }
};

// Keeps the message numbers and drops level and arguments, so has() tells that a message came, but
// not how often or about which file.
struct ManagerLog final : PolicyLog {
    std::vector<int> messages;
    void policyMessage(PolicyLevel, int message, const std::vector<std::string>&) override { messages.push_back(message); }
    bool has(int message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
};

// Grants the host in the requester's own URL and no other, so it shows whether the requester's
// domain is really compared.
const char kGrantsA[] = R"(<cross-domain-policy><allow-access-from domain="a.example"/></cross-domain-policy>)";

// The order of the members matters, since they are built from top to bottom: table takes host,
// manager takes table, loader and log, and requester comes out of table. Moving one above what it
// uses would hand over an object not yet built. Destruction runs the other way, so manager goes
// before the objects it was given.
struct PolicyFiles : ::testing::Test {
    SecurityHost host;
    SecurityContextTable table { host };
    ManagerLoader loader;
    ManagerLog log;
    // Time in milliseconds. The manager's clock is a lambda that reads this field at each call, so
    // a test moves time forward by adding to it.
    uint64_t now = 1000;
    PolicyFileManager manager { table, loader, [this] { return now; }, &log };
    SecurityContext* requester = table.getContextForURL("http://a.example/m.zkt", 10, true, LocalKind::WithoutNetwork);

    // A data request of the requester for the target; its answer lands in the slot (-1 none yet).
    std::shared_ptr<URLPermissionRequest> ask(const std::string& target, int& answer)
    {
        // Must be set before the check, because the callback may run inside checkURLPermission, as
        // it does for a file already in force. Set afterwards, it would wipe out that answer.
        answer = -1;
        auto request = makePermissionRequest(*requester, target);
        request->wantsData = true;
        // Holds a reference to the caller's variable, so that variable must still exist when
        // policyLoaded answers the request.
        request->callback = [&answer](URLPermissionRequest&, bool allowed) { answer = allowed ? 1 : 0; };
        checkURLPermission(request, &manager);
        return request;
    }
    HttpHeaders headers(const char* contentType, const char* meta = nullptr)
    {
        // The header text is raw, so each line needs its CRLF. A null meta leaves the header out
        // altogether.
        std::string text = std::string("Content-Type: ") + contentType + "\r\n";
        if (meta)
            text += std::string("X-Permitted-Cross-Domain-Policies: ") + meta + "\r\n";
        return HttpHeaders(text.c_str(), 0);
    }
};

} // namespace

TEST_F(PolicyFiles, RequestsWaitOnTheMasterFileAndAreAnsweredTogether)
{
    int first, second;
    ask("http://b.example/data/1.txt", first);
    ask("http://b.example/other/2.txt", second);
    // The two targets lie in different folders of b.example, yet one file is enough, since the
    // master file at the root speaks for the whole host.
    ASSERT_EQ(manager.files().size(), 1u);
    EXPECT_EQ(first, -1);
    manager.onFrame();
    ASSERT_EQ(loader.loads, (std::vector<std::string> { "http://b.example/crossdomain.xml" }));
    HttpHeaders block = headers("text/x-cross-domain-policy");
    // The first URL is the one asked for and the second the one that finally answered; they are
    // equal because nothing was redirected.
    manager.policyLoaded("http://b.example/crossdomain.xml", "http://b.example/crossdomain.xml", true, kGrantsA, &block);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // A later request is answered at once by the file in force.
    int third;
    // Neither onFrame nor policyLoaded follows this request, so an answer can only come from
    // inside the check.
    ask("http://b.example/3.txt", third);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(manager.files().size(), 1u);
}

TEST_F(PolicyFiles, RefusalsAndTheirReasons)
{
    struct Case {
        const char* name;
        const char* finalURL;
        const char* contentType; // null: no response headers
        const char* meta;
        const char* text;
        bool allowed;
        int message;
    };
    // The refused rows differ from the first in one respect each, so the message shows which check
    // refused them. A message does not mean a refusal: the row without response headers is logged
    // and still granted.
    const Case cases[] = {
        { "granted", "http://b.example/crossdomain.xml", "text/xml", nullptr, kGrantsA, true, kConsoleGoodPolicyFile },
        { "no grant for the requester", "http://b.example/crossdomain.xml", "text/xml", nullptr,
            R"(<cross-domain-policy><allow-access-from domain="c.example"/></cross-domain-policy>)", false,
            kConsoleRequestDeniedNoPolicy },
        { "redirected to another host", "http://evil.example/crossdomain.xml", "text/xml", nullptr, kGrantsA, false,
            kConsolePolicyFileCrossDomain },
        { "wrong content type", "http://b.example/crossdomain.xml", "image/png", nullptr, kGrantsA, false,
            kConsoleBadPolicyFileType },
        { "invalid document", "http://b.example/crossdomain.xml", "text/xml", nullptr, "<html/>", false,
            kConsoleBadPolicyFile },
        { "header says none", "http://b.example/crossdomain.xml", "text/xml", "all, none", kGrantsA, false,
            kConsoleMetaPolicyHeaderConflict },
        { "none for this response", "http://b.example/crossdomain.xml", "text/xml", "none-this-response", kGrantsA, false,
            kConsolePolicyFileNoneThisResponse },
        { "no response headers", "http://b.example/crossdomain.xml", nullptr, nullptr, kGrantsA, true,
            kConsolePolicyFileNoHeaders },
    };
    for (const Case& c : cases) {
        // New objects for each row: a file accepted for b.example in one row would answer the next
        // row's request at once.
        SecurityHost caseHost;
        SecurityContextTable caseTable(caseHost);
        ManagerLoader caseLoader;
        ManagerLog caseLog;
        PolicyFileManager caseManager(caseTable, caseLoader, [] { return uint64_t(0); }, &caseLog);
        SecurityContext* caller = caseTable.getContextForURL("http://a.example/m.zkt", 10, true, LocalKind::WithoutNetwork);
        int answer = -1;
        auto request = makePermissionRequest(*caller, "http://b.example/data.txt");
        request->wantsData = true;
        request->callback = [&answer](URLPermissionRequest&, bool allowed) { answer = allowed ? 1 : 0; };
        checkURLPermission(request, &caseManager);
        caseManager.onFrame();
        // Without a content type the block stays empty. The manager still gets a pointer to a
        // headers object, one with no lines in it, not null.
        std::string block = c.contentType ? std::string("Content-Type: ") + c.contentType + "\r\n" : std::string();
        if (c.meta)
            block += std::string("X-Permitted-Cross-Domain-Policies: ") + c.meta + "\r\n";
        HttpHeaders headers(block.c_str(), 0);
        caseManager.policyLoaded("http://b.example/crossdomain.xml", c.finalURL, true, c.text, &headers);
        EXPECT_EQ(answer, c.allowed ? 1 : 0) << c.name;
        EXPECT_TRUE(caseLog.has(c.message)) << c.name;
    }
}

TEST_F(PolicyFiles, AFileInAFolderWaitsForTheHostsMetaPolicy)
{
    struct Case {
        const char* masterText;
        const char* masterType;
        bool subfolderAllowed;
    };
    const char* permitAll = R"(<cross-domain-policy><site-control permitted-cross-domain-policies="all"/></cross-domain-policy>)";
    // None of the master texts grants access itself, so an answer of 1 can only come from the
    // folder's file. That file is the same in each row; the master's text and type alone decide.
    const Case cases[] = {
        { permitAll, "text/xml", true },
        // No meta-policy anywhere: only the master file counts.
        { "<cross-domain-policy/>", "text/xml", false },
        // The policy content type implies by-content-type, which the folder's file (text/xml) fails.
        { "<cross-domain-policy/>", "text/x-cross-domain-policy", false },
    };
    for (const Case& c : cases) {
        SecurityHost caseHost;
        SecurityContextTable caseTable(caseHost);
        ManagerLoader caseLoader;
        PolicyFileManager caseManager(caseTable, caseLoader, [] { return uint64_t(0); });
        SecurityContext* caller = caseTable.getContextForURL("http://a.example/m.zkt", 10, true, LocalKind::WithoutNetwork);
        // The target lies below /data/, the folder this file sits in, so the file can speak for
        // it.
        caseManager.loadPolicyFile("http://b.example/data/policy.xml", *caller);
        int answer = -1;
        auto request = makePermissionRequest(*caller, "http://b.example/data/x.txt");
        request->wantsData = true;
        request->callback = [&answer](URLPermissionRequest&, bool allowed) { answer = allowed ? 1 : 0; };
        checkURLPermission(request, &caseManager);
        caseManager.onFrame();
        HttpHeaders xml("Content-Type: text/xml\r\n", 0);
        caseManager.policyLoaded("http://b.example/data/policy.xml", "http://b.example/data/policy.xml", true, kGrantsA, &xml);
        // The folder's file waits for the master file, which it asked for.
        EXPECT_EQ(answer, -1);
        caseManager.onFrame();
        // Looks at the last load only, so the test does not depend on how many loads came before
        // it.
        ASSERT_EQ(caseLoader.loads.back(), "http://b.example/crossdomain.xml");
        std::string type = std::string("Content-Type: ") + c.masterType + "\r\n";
        HttpHeaders masterHeaders(type.c_str(), 0);
        caseManager.policyLoaded("http://b.example/crossdomain.xml", "http://b.example/crossdomain.xml", true, c.masterText,
            &masterHeaders);
        EXPECT_EQ(answer, c.subfolderAllowed ? 1 : 0) << c.masterText << " " << c.masterType;
    }
}

TEST_F(PolicyFiles, FailuresAndOldContent)
{
    // A request for headers that names none is refused at once.
    auto request = makePermissionRequest(*requester, "http://b.example/x");
    request->wantsHeaders = true;
    int answer = -1;
    request->callback = [&answer](URLPermissionRequest&, bool allowed) { answer = allowed ? 1 : 0; };
    checkURLPermission(request, &manager);
    EXPECT_EQ(answer, 0);
    // The refusal comes before a policy file is looked up, so none is recorded for b.example.
    EXPECT_TRUE(manager.files().empty());

    // A failed master file refuses what waited on it; it is asked for again after ten seconds.
    int first;
    ask("http://b.example/x", first);
    manager.onFrame();
    // A failed load is reported with false, an empty final URL, no text and null headers.
    manager.policyLoaded("http://b.example/crossdomain.xml", "", false, "", nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(log.has(kConsoleNoPolicyFile));
    int second;
    ask("http://b.example/x", second);
    // The clock has not moved since the failure, so the remembered failure answers at once.
    EXPECT_EQ(second, 0);
    // Moves the clock from 1000 to 11000, exactly ten seconds after the failure, so the wait must
    // be over at the limit itself and not just beyond it.
    now += 10000;
    int third;
    ask("http://b.example/x", third);
    EXPECT_EQ(third, -1);

    // Old content of one superdomain is refused unless the configuration permits it: the
    // settings manager's prompt never answers here.
    struct Permissive final : SecurityHost {
        LegacyDomainMatching legacyDomainMatching() const override { return LegacyDomainMatching::Permissive; }
    };
    for (bool permissive : { false, true }) {
        Permissive permissiveHost;
        SecurityHost plainHost;
        // The table is built on the host chosen here. Both hosts are declared before it and so
        // outlive it.
        SecurityHost& oldHost = permissive ? static_cast<SecurityHost&>(permissiveHost) : plainHost;
        SecurityContextTable oldTable(oldHost);
        ManagerLoader oldLoader;
        PolicyFileManager oldManager(oldTable, oldLoader, [] { return uint64_t(0); });
        SecurityContext* old = oldTable.getContextForURL("http://www.a.example/m.zkt", 6, false, LocalKind::WithoutNetwork);
        int oldAnswer = -1;
        auto oldRequest = makePermissionRequest(*old, "http://img.a.example/x.txt");
        oldRequest->wantsData = true;
        oldRequest->callback = [&oldAnswer](URLPermissionRequest&, bool allowed) { oldAnswer = allowed ? 1 : 0; };
        checkURLPermission(oldRequest, &oldManager);
        oldManager.onFrame();
        // The load fails, so no file can grant anything and the answer rests on the host's legacy
        // matching alone.
        oldManager.policyLoaded("http://img.a.example/crossdomain.xml", "", false, "", nullptr);
        EXPECT_EQ(oldAnswer, permissive ? 1 : 0);
    }
}
