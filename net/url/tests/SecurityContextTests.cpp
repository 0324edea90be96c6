/*
 * Checks which sandbox a URL, a content version and a local kind lead to, and what content in that
 * sandbox may script, load and store. Each fixture test starts with a new host and a new context
 * table. The table hands out contexts and finds them again by URL, while the host supplies the
 * trust configuration and collects messages and notices. Order matters within a test: the trust
 * switch has to be set before the context that relies on it is requested, and grants stay in force
 * for the assertions that follow.
 */
#include "net/url/security/PermissionSettings.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"

#include <gtest/gtest.h>

using namespace neturl;

namespace {

// Stands in for the embedding program. trustLegacy can be flipped in the middle of a test and then
// affects contexts requested later; the other two fields record what was reported.
struct TestHost final : SecurityHost {
    bool trustLegacy = false;
    std::vector<int> messages;
    int notices = 0;
    bool localFileLegacyActionTrusts() const override { return trustLegacy; }
    void consoleMessage(int message, const std::vector<std::string>&) override { messages.push_back(message); }
    void showLocalSecurityNotice(const SecurityContext&, const std::string&) override { ++notices; }
};

struct SecurityContexts : ::testing::Test {
    TestHost host;
    // Must stay below host: members are built in order of declaration, and the table's constructor
    // takes the host.
    SecurityContextTable table { host };

    // Looks up or creates a context. The language flag follows from the version, true from 9 on,
    // so a test that needs another pairing calls getContextForURL itself. The result can be null,
    // and the tests do not free it.
    SecurityContext* movie(const char* url, int version = 10, LocalKind kind = LocalKind::WithoutNetwork)
    {
        return table.getContextForURL(url, version, version >= 9, kind);
    }
};

} // namespace

TEST_F(SecurityContexts, SandboxTypesByURL)
{
    struct Case {
        const char* url;
        int version;
        LocalKind kind;
        SandboxType type;
    };
    // The local kind matters only for local URLs: the http and share rows pass WithoutNetwork and
    // are still Remote. A path starting with two slashes names a server and is Remote too, while
    // app-storage: counts as a local file. The version 7 row is not trusted because trustLegacy is
    // still false.
    const Case cases[] = {
        { "app:/main.zkt", 10, LocalKind::WithoutNetwork, SandboxType::Application },
        { "https://h/m.zkt", 10, LocalKind::WithoutNetwork, SandboxType::Remote },
        { "//server.example/share/m.zkt", 10, LocalKind::WithoutNetwork, SandboxType::Remote },
        { "file:///home/u/a.zkt", 10, LocalKind::WithoutNetwork, SandboxType::LocalWithFile },
        { "file:///home/u/b.zkt", 10, LocalKind::WithNetwork, SandboxType::LocalWithNetwork },
        { "file:///home/u/c.zkt", 7, LocalKind::WithoutNetwork, SandboxType::LocalWithFile },
        { "app-storage:/d.zkt", 10, LocalKind::WithoutNetwork, SandboxType::LocalWithFile },
    };
    for (const Case& c : cases) {
        SecurityContext* context = table.getContextForURL(c.url, c.version, true, c.kind);
        ASSERT_TRUE(context) << c.url;
        EXPECT_EQ(context->sandboxType(), c.type) << c.url;
    }
    // Old local content is trusted only when the configuration says so.
    host.trustLegacy = true;
    // The boundary lies between versions 7 and 8. New file names are used, since a known URL could
    // return a context made before the switch.
    EXPECT_EQ(movie("file:///home/u/old.zkt", 7)->sandboxType(), SandboxType::LocalTrusted);
    EXPECT_EQ(movie("file:///home/u/new.zkt", 8)->sandboxType(), SandboxType::LocalWithFile);
    // Enforcement is fixed once a sandbox type was derived.
    host.localSecurityEnforcement().setEnforced(false);
    EXPECT_TRUE(host.localSecurityEnforcement().enforced);
    // The first host can no longer change its enforcement, so a second one is needed. Switched off
    // before its table derives anything, it makes a version 10 file trusted, where the first host
    // gave LocalWithFile.
    TestHost open;
    open.localSecurityEnforcement().setEnforced(false);
    SecurityContextTable openTable(open);
    EXPECT_EQ(openTable.getContextForURL("file:///x.zkt", 10, true, LocalKind::WithoutNetwork)->sandboxType(),
        SandboxType::LocalTrusted);
}

TEST_F(SecurityContexts, ContextsAndRealmsAreShared)
{
    SecurityContext* a = movie("http://h.example/a.zkt");
    SecurityContext* b = movie("http://h.example/b.zkt");
    SecurityContext* again = movie("http://h.example/a.zkt");
    SecurityContext* secure = movie("https://h.example/a.zkt");
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    EXPECT_EQ(&a->securityDomain(), &b->securityDomain());
    // An https realm is apart from the http one of the same host.
    EXPECT_NE(&a->securityDomain(), &secure->securityDomain());
    // LookupOnly does not create: a URL the table has not seen gives null.
    EXPECT_EQ(table.getContextForURL("http://other/x.zkt", 0, true, LocalKind::LookupOnly), nullptr);
    // A context of another language for the same URL and version is a conflict.
    EXPECT_EQ(table.getContextForURL("http://h.example/a.zkt", 10, false, LocalKind::WithoutNetwork), nullptr);
    // A lower version raises the context's; a higher one leaves it.
    SecurityContext* old = movie("http://h.example/old.zkt", 8);
    EXPECT_EQ(movie("http://h.example/old.zkt", 9)->contentVersion(), 9);
    EXPECT_EQ(table.getContextForURL("http://h.example/old.zkt", 5, true, LocalKind::WithoutNetwork), old);
    EXPECT_EQ(old->contentVersion(), 9);
}

TEST_F(SecurityContexts, OldContentUsesSuperdomainRealms)
{
    SecurityContext* six = movie("http://www.a.example/m.zkt", 6);
    SecurityContext* seven = movie("http://www.b.example/m.zkt", 7);
    // Index 1 is the superdomain realm, index 2 the realm of the exact host, and index 0 the one
    // the content uses by default. Version 6 defaults to index 1; version 7 defaults to index 2
    // and has no superdomain realm.
    ASSERT_TRUE(six->getSecurityDomain(1));
    EXPECT_EQ(six->getSecurityDomain(0), six->getSecurityDomain(1));
    EXPECT_FALSE(seven->getSecurityDomain(1));
    EXPECT_EQ(seven->getSecurityDomain(0), seven->getSecurityDomain(2));
    EXPECT_FALSE(six->getExactSettings());
    EXPECT_TRUE(seven->getExactSettings());
    SecurityContext* eight = movie("http://www.c.example/m.zkt", 8);
    EXPECT_TRUE(eight->getExactSettings());
    eight->lockExactSettings();
    // After the lock this call has no effect, so the setting stays true.
    eight->setExactSettings(false);
    EXPECT_TRUE(eight->getExactSettings());
    // The superdomain realm is shared by the hosts of one superdomain.
    SecurityContext* sibling = movie("http://img.a.example/p.zkt", 6);
    EXPECT_EQ(six->getSecurityDomain(1), sibling->getSecurityDomain(1));
    EXPECT_NE(six->getSecurityDomain(2), sibling->getSecurityDomain(2));
}

TEST_F(SecurityContexts, ImportsDynamicsClonesAndTheSettingsManager)
{
    SecurityContext* importer = movie("http://a.example/x/main.zkt");
    // The import gets a URL under the importer's origin, with the library's host and path behind
    // the marker. That URL loses the library's https, so the address it really came from has to be
    // read through getActualURL.
    SecurityContext* import = table.getImportContext(*importer, UrlResolution("https://b.example/lib.zkt"), false, nullptr);
    ASSERT_TRUE(import);
    EXPECT_EQ(import->url(), "http://a.example/[[IMPORT]]/b.example/lib.zkt");
    EXPECT_EQ(import->getActualURL(), "https://b.example/lib.zkt");
    EXPECT_EQ(table.getImportContext(*importer, UrlResolution("https://b.example/lib.zkt"), false, nullptr), import);
    // A bare file name, with neither scheme nor host, yields no import context.
    EXPECT_EQ(table.getImportContext(*importer, UrlResolution("lib.zkt"), false, nullptr), nullptr);

    // The number at the end is counted across the table, not per creator: the first context gets
    // 1, and the next gets 2 although another movie made it.
    SecurityContext* first = table.getDynamicContext(*importer, false, true, nullptr);
    SecurityContext* other = movie("http://a.example/y.zkt");
    SecurityContext* second = table.getDynamicContext(*other, false, true, nullptr);
    EXPECT_EQ(first->url(), "http://a.example/x/main.zkt/[[DYNAMIC]]/1");
    EXPECT_EQ(second->url(), "http://a.example/y.zkt/[[DYNAMIC]]/2");
    EXPECT_EQ(first->getActualURL(), importer->url());

    SecurityContext* clone = table.cloneContext(*importer);
    EXPECT_TRUE(clone->isClone());
    // The clone does not take over the URL: a lookup still finds the original.
    EXPECT_EQ(movie("http://a.example/x/main.zkt"), importer);

    std::string manager = host.settingsManagerURL();
    // Different URLs below the settings manager's address share one system context, whichever call
    // asks for it. Its access goes one way: it reaches the importer, and the importer does not
    // reach it.
    SecurityContext* privileged = movie((manager + "panel.zkt").c_str());
    EXPECT_TRUE(privileged->isSystemContext());
    EXPECT_EQ(privileged, table.getMediaContext(manager + "other", 5));
    EXPECT_TRUE(canAccess(privileged, importer, false));
    EXPECT_FALSE(canAccess(importer, privileged, false));
}

// Who may script whom: the sandbox of the accessor against the sandbox of the target.
TEST_F(SecurityContexts, ScriptingMatrix)
{
    SecurityContext* remoteA = movie("http://a.example/m.zkt");
    SecurityContext* remoteA2 = movie("http://a.example/n.zkt");
    SecurityContext* remoteB = movie("http://b.example/m.zkt");
    SecurityContext* withFile = movie("file:///home/u/f.zkt");
    SecurityContext* withNetwork = movie("file:///home/u/n.zkt", 10, LocalKind::WithNetwork);
    // Version 7 together with this switch is how the tests obtain a trusted context. The two local
    // contexts above have version 10 and are not affected.
    host.trustLegacy = true;
    SecurityContext* trusted = movie("file:///home/u/t.zkt", 7);
    SecurityContext* application = movie("app:/main.zkt");
    // Without this check the local-trusted rows could pass or fail for a context in some other
    // sandbox.
    ASSERT_EQ(trusted->sandboxType(), SandboxType::LocalTrusted);

    struct Case {
        const char* name;
        SecurityContext* accessor;
        SecurityContext* target;
        bool allowed;
    };
    // Access is not symmetrical. The application reaches remote content, but not the reverse, and
    // local-trusted content reaches remote content but not the application. The two other local
    // sandboxes are closed to each other in both directions.
    const Case cases[] = {
        { "same realm", remoteA, remoteA2, true },
        { "other remote host", remoteA, remoteB, false },
        { "local-with-file to remote", withFile, remoteA, false },
        { "local-with-file to local-with-network", withFile, withNetwork, false },
        { "local-with-network to local-with-file", withNetwork, withFile, false },
        { "local-trusted to remote", trusted, remoteA, true },
        { "local-trusted to application", trusted, application, false },
        { "remote to application", remoteA, application, false },
        { "application to remote", application, remoteA, true },
        { "application to local-with-file", application, withFile, true },
        { "remote to local-with-file", remoteA, withFile, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(canAccess(c.accessor, c.target, true), c.allowed) << c.name;
    EXPECT_EQ(checkContentAccess(remoteA, remoteB), uint32_t(kVerdictScriptingDenied));
    EXPECT_EQ(checkContentAccess(remoteA, remoteA2), uint32_t(kVerdictAllowed));

    // allowDomain opens the target's context to the named host (version 8 and later: the
    // context's own grant).
    EXPECT_TRUE(grantAccess(*remoteB, { "a.example" }, false));
    EXPECT_TRUE(canAccess(remoteA, remoteB, false));
    // The grant covers only the host it names, so a third host is still refused.
    EXPECT_FALSE(canAccess(movie("http://c.example/m.zkt"), remoteB, false));
    SecurityContext* secure = movie("https://s.example/m.zkt");
    // The target is https and the accessor http, so a plain grant is not enough; only the one made
    // with true opens it. The plain grant has to be tried first, because afterwards the refusal
    // could no longer be seen.
    grantAccess(*secure, { "a.example" }, false);
    EXPECT_FALSE(canAccess(remoteA, secure, false));
    grantAccess(*secure, { "a.example" }, true);
    EXPECT_TRUE(canAccess(remoteA, secure, false));
    // Remote content allowed by local-with-file content is still refused, with the notice.
    grantAccess(*withFile, { "*" }, false);
    // Sampled here because earlier checks may already have raised the counter; only its growth is
    // compared.
    int notices = host.notices;
    EXPECT_FALSE(canAccess(remoteA, withFile, false));
    EXPECT_GT(host.notices, notices);
    // Version 7 makes this content local-trusted, which the table above shows refused by the
    // application. The flag set next lifts that refusal for this one context.
    SecurityContext* preload = movie("file:///home/u/preload.zkt", 7);
    preload->setMayAccessApplication(true);
    EXPECT_TRUE(canAccess(preload, application, false));
}

TEST_F(SecurityContexts, OldGrantsLandOnTheRealm)
{
    SecurityContext* six = movie("http://a.example/m.zkt", 6);
    grantAccess(*six, { "b.example" }, false);
    // Version 6 stores the grant on the realm of the exact host and marks it insecure although
    // false was passed. Other contexts in that realm see the same list. Version 8 stores it on the
    // context and keeps the flag as given. The size is asserted first because the next line reads
    // element 0.
    ASSERT_EQ(six->getSecurityDomain(2)->allowedDomains().size(), 1u);
    EXPECT_TRUE(six->getSecurityDomain(2)->allowedDomains()[0].insecure);
    EXPECT_TRUE(six->allowedDomains().empty());
    SecurityContext* eight = movie("http://c.example/m.zkt", 8);
    grantAccess(*eight, { "b.example" }, false);
    ASSERT_EQ(eight->allowedDomains().size(), 1u);
    EXPECT_FALSE(eight->allowedDomains()[0].insecure);
}

// Which URLs content of each sandbox may load, and the SecurityError of each refusal.
TEST_F(SecurityContexts, LoadMatrix)
{
    SecurityContext* remote = movie("http://a.example/m.zkt");
    SecurityContext* withFile = movie("file:///home/u/f.zkt");
    SecurityContext* withNetwork = movie("file:///home/u/n.zkt", 10, LocalKind::WithNetwork);
    SecurityContext* application = movie("app:/main.zkt");
    host.trustLegacy = true;
    SecurityContext* trusted = movie("file:///home/u/t.zkt", 7);

    struct Case {
        SecurityContext* context;
        const char* url;
        AccessKind kind;
        int error; // 0: allowed
    };
    // For remote content the port is judged together with the scheme: 21 is refused for http but
    // allowed for ftp. Trusted and application content pass with port 25. The access kind matters
    // as well: a javascript: URL may be navigated to but not loaded as data, and
    // local-with-network content may load a local file as content or media but not as data.
    // Local-with-file content is refused a file ending in .URL with the same 2028 as a network
    // address.
    const Case cases[] = {
        { remote, "http://b.example/data.txt", AccessKind::Data, 0 },
        { remote, "data.txt", AccessKind::Data, 0 },
        { remote, "http://b.example:25/", AccessKind::Data, 2156 },
        { remote, "http://b.example:21/", AccessKind::Data, 2156 },
        { remote, "ftp://b.example:21/", AccessKind::Data, 0 },
        { remote, "http://b.example:6000/", AccessKind::Data, 2156 },
        // The port connected to is the one after the user information.
        { remote, "http://a:80@b.example:25/", AccessKind::Data, 2156 },
        { remote, "file:///etc/passwd", AccessKind::Data, 2148 },
        { remote, "file:/etc/passwd", AccessKind::Data, 2148 },
        { remote, "app:/data/x.csv", AccessKind::Data, 2148 },
        { remote, "app-storage:/x.txt", AccessKind::Data, 2148 },
        { remote, "javascript:alert(1)", AccessKind::Data, 2169 },
        { remote, "JavaScript:alert(1)", AccessKind::Navigation, 0 },
        { remote, "a.b:c", AccessKind::Data, 2147 },
        { remote, "my-scheme:x", AccessKind::Data, 0 },
        { withFile, "data.txt", AccessKind::Data, 0 },
        { withFile, "file:///home/u/other.txt", AccessKind::Data, 0 },
        { withFile, "file:///home/u/link.URL", AccessKind::Data, 2028 },
        { withFile, "http://b.example/", AccessKind::Data, 2028 },
        { withFile, "news:comp.lang", AccessKind::Data, 2028 },
        { withNetwork, "file:///home/u/movie.zkt", AccessKind::Content, 0 },
        { withNetwork, "file:///home/u/image.png", AccessKind::Media, 0 },
        { withNetwork, "file:///home/u/data.txt", AccessKind::Data, 2148 },
        { withNetwork, "http://b.example/", AccessKind::Data, 0 },
        { trusted, "http://b.example:25/", AccessKind::Data, 0 },
        { trusted, "file:///home/u/x", AccessKind::Data, 0 },
        { application, "http://b.example:25/", AccessKind::Data, 0 },
        { application, "/CSV/cdb.csv", AccessKind::Data, 0 },
        { application, "file:///home/u/x", AccessKind::Data, 0 },
    };
    for (const Case& c : cases) {
        uint32_t verdict = checkLoadURL(c.url, c.context, c.kind, false);
        // A row with an error compares the number its verdict translates to. A row with 0 compares
        // the verdict itself with kVerdictAllowed, so merely lacking an error number is not enough
        // to pass.
        EXPECT_EQ(c.error ? securityErrorOfVerdict(verdict) : int(verdict), c.error ? c.error : int(kVerdictAllowed))
            << c.context->getSandboxTypeName() << " " << c.url;
    }
    // An empty URL is neither allowed nor refused with an error; it has a verdict of its own.
    EXPECT_EQ(checkLoadURL("", remote, AccessKind::Data, false), uint32_t(kVerdictNone));
    // The last argument turns a navigation that would otherwise be judged by its URL into error
    // 2176 for remote content. The application is exempt.
    EXPECT_EQ(securityErrorOfVerdict(checkLoadURL("http://b.example/", remote, AccessKind::Navigation, true)), 2176);
    EXPECT_EQ(checkLoadURL("http://b.example/", application, AccessKind::Navigation, true), uint32_t(kVerdictAllowed));
}

TEST(SandboxChecks, DomainsOfURLs)
{
    struct Case {
        const char* url;
        bool exact;
        const char* domain;
    };
    // Without exact, the last two labels are kept: "a.b.c" gives "b.c". A trailing dot is kept and
    // not counted as a label, so "a.b.c." gives "b.c.". An escaped dot is not decoded and
    // separates nothing, which leaves "a%2eb.c" whole. A numeric address is normalised but not
    // shortened, and a URL without a host is returned as it is.
    const Case cases[] = {
        { "http://a.b.c/x", true, "a.b.c" },
        { "http://a.b.c/x", false, "b.c" },
        { "http://b.c/x", false, "b.c" },
        { "http://a.b.c./x", false, "b.c." },
        { "http://b.c./x", false, "b.c." },
        { "http://a%2eb.c/x", false, "a%2eb.c" },
        { "http://010.0.0.1/x", false, "10.0.0.1" },
        { "rtmp://m.a.b/app", false, "a.b" },
        { "https://u@h.example:8443/", true, "h.example" },
        { "xmlsocket://s.a.b:843", false, "a.b" },
        { "//server.example/share/x", true, "server.example" },
        { "file:///x", true, "file:///x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(getDomainOfURL(c.url, c.exact), c.domain) << c.url;
    // Scheme and letter case play no part in this comparison.
    EXPECT_TRUE(isSameDomain("http://A.example/x", "https://a.EXAMPLE/y", true));
    // A URL without a host matches no domain, not even its own text, although getDomainOfURL
    // returns that text.
    EXPECT_FALSE(urlMatchesDomain("file:///x", "file:///x", true));
}

TEST_F(SecurityContexts, PermissionSettingsOfSandboxes)
{
    SecurityContext* withFile = movie("file:///home/u/f.zkt");
    SecurityContext* withNetwork = movie("file:///home/u/n.zkt", 10, LocalKind::WithNetwork);
    SecurityContext* otherFile = movie("file:///home/u/g.zkt");
    SecurityContext* remote = movie("http://a.example/m.zkt");
    SecurityContext* application = movie("app:/main.zkt");
    SecurityContext* appMovie = movie("app:/sub.zkt");
    // Loading between the two local sandboxes is refused in both directions; a verdict of 0 means
    // the load may go ahead. Two contexts of the same local kind may load each other, and remote
    // content may not load an app: movie.
    EXPECT_EQ(movieLoadVerdict(*withFile, *withNetwork), kLoadRefusedAcrossLocalSandboxes);
    EXPECT_EQ(movieLoadVerdict(*withNetwork, *withFile), kLoadRefusedAcrossLocalSandboxes);
    EXPECT_EQ(movieLoadVerdict(*withFile, *otherFile), 0u);
    EXPECT_EQ(movieLoadVerdict(*remote, *appMovie), kLoadRefusedAcrossLocalSandboxes);
    EXPECT_EQ(movieLoadVerdict(*application, *appMovie), 0u);
    EXPECT_EQ(&application->securityDomain(), &appMovie->securityDomain());

    PermissionSettings* settings = application->getPermissionSettings();
    ASSERT_TRUE(settings);
    // The result is a number, 1 for a match and 0 for none, and the scheme is compared without
    // regard to case.
    EXPECT_EQ(settings->urlMatch(application->securityDomain(), "APP:/x", true), 1);
    EXPECT_EQ(settings->urlMatch(application->securityDomain(), "http://x/", true), 0);
    auto always = settings->getSetting(*application, "defaultalways");
    // Checked before it is dereferenced in the next line.
    ASSERT_TRUE(always);
    EXPECT_TRUE(always->boolean);
    EXPECT_EQ(settings->getSetting(*application, "klimit")->number, -2);
    // An unknown key still gives a value, of kind Null, so the result can be dereferenced.
    EXPECT_EQ(settings->getSetting(*application, "other")->kind, SettingValue::Kind::Null);
    EXPECT_EQ(settings->sharedObjectStoreName(*application), "#SharedObjects");
    // Remote content has no settings object, so a caller must test the pointer before using it.
    EXPECT_FALSE(remote->getPermissionSettings());

    // Built directly instead of through a context, and turned into a runtime domain before its
    // settings are requested. The connection name then comes out as "runtime##runtime", although
    // the context passed in belongs to app:/main.zkt.
    SecurityDomain runtime(&table, UrlResolution("app:/runtime.zkt"), SandboxType::Remote, true);
    runtime.makeRuntimeDomain();
    EXPECT_EQ(runtime.permissionSettings()->localConnectionDomain(*application), "runtime##runtime");
}
