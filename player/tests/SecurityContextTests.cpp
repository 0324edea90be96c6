// The player's security layer over the URL layer's context table: origins and their sandboxes,
// realms shared by the movies of one origin, access between realms with the grants of
// Security.allowDomain, the load check by sandbox, and a worker's context from its creator's
// sandbox and its limit.

#include "player/security/SecurityContext.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

TEST(PlayerSecurity, URLsAreClassifiedByTheirOrigin)
{
    struct Case {
        const char* url;
        const char* sandbox;
        const char* domainKey;
        const char* host;
    };
    // Local files are sandboxed: a movie's own file gives local-with-file.
    const Case cases[] = {
        { "app:/main.zkt", "application", "app:", "" },
        { "APP-STORAGE:/saved/level.zkt", "localWithFile", "app:", "" },
        { "file:///tmp/a.zkt", "localWithFile", "file:", "" },
        { "/tmp/a.zkt", "localWithFile", "file:", "" },
        { "C:\\movies\\a.zkt", "localWithFile", "file:", "" },
        { "http://Example.COM/a.zkt", "remote", "http://example.com", "example.com" },
        { "https://example.com:8443/a.zkt?x=1#top", "remote", "https://example.com:8443", "example.com" },
        { "http://user:secret@example.com/a.zkt", "remote", "http://example.com", "example.com" },
        { "http://[::1]:8080/a.zkt", "remote", "http://[::1]:8080", "[::1]" },
        { "http://[::1]/a.zkt", "remote", "http://[::1]", "[::1]" },
    };
    for (const Case& c : cases) {
        PlayerSecurity security;
        URLOrigin origin = classifyURL(c.url);
        EXPECT_STREQ(sandboxTypeName(security.contextForURL(c.url).sandboxType()), c.sandbox) << c.url;
        EXPECT_EQ(origin.domainKey, c.domainKey) << c.url;
        EXPECT_EQ(origin.host, c.host) << c.url;
    }
}

TEST(PlayerSecurity, MoviesOfOneOriginShareOneDomain)
{
    struct Case {
        const char* first;
        const char* second;
        bool sameDomain;
    };
    const Case cases[] = {
        { "http://a.example/x.zkt", "http://a.example/deeper/y.zkt", true },
        { "http://a.example/x.zkt", "https://a.example/x.zkt", false },
        { "http://a.example/x.zkt", "http://b.a.example/x.zkt", false },
        { "app:/a.zkt", "app:/levels/b.zkt", true },
        { "file:///a.zkt", "/elsewhere/b.zkt", true },
        { "app:/a.zkt", "file:///a.zkt", false },
    };
    for (const Case& c : cases) {
        PlayerSecurity security;
        SecurityContext& first = security.contextForURL(c.first);
        SecurityContext& second = security.contextForURL(c.second);
        EXPECT_EQ(&first.securityDomain() == &second.securityDomain(), c.sameDomain) << c.first << " " << c.second;
        EXPECT_EQ(security.domainCount(), c.sameDomain ? 1u : 2u);
        // One context per URL, kept while the layer lives.
        EXPECT_EQ(&security.contextForURL(c.first), &first);
        EXPECT_EQ(first.url(), c.first);
    }
}

TEST(PlayerSecurity, AccessFollowsDomainsAndPermissions)
{
    struct Case {
        const char* from;
        const char* to;
        const char* allowed; // given by the target, null for none
        bool insecure;       // through allowInsecureDomain
        bool canAccess;
    };
    const Case cases[] = {
        { "http://a.example/x.zkt", "http://a.example/y.zkt", nullptr, false, true },
        { "http://a.example/x.zkt", "http://b.example/y.zkt", nullptr, false, false },
        { "http://a.example/x.zkt", "http://b.example/y.zkt", "a.example", false, true },
        { "http://a.example/x.zkt", "http://b.example/y.zkt", "http://A.example/any.zkt", false, true },
        { "http://a.example/x.zkt", "http://b.example/y.zkt", "*", false, true },
        { "http://a.example/x.zkt", "http://b.example/y.zkt", "c.example", false, false },
        // A secure domain's plain permission does not reach code that came over plain HTTP.
        { "http://a.example/x.zkt", "https://b.example/y.zkt", "a.example", false, false },
        { "http://a.example/x.zkt", "https://b.example/y.zkt", "a.example", true, true },
        { "https://a.example/x.zkt", "https://b.example/y.zkt", "a.example", false, true },
        // Permission goes one way only.
        { "http://b.example/y.zkt", "http://a.example/x.zkt", nullptr, false, false },
        // Application content may script any other content; only the runtime and the
        // application may script it.
        { "app:/main.zkt", "http://b.example/y.zkt", nullptr, false, true },
        { "file:///m.zkt", "app:/main.zkt", nullptr, false, false },
        { "http://b.example/y.zkt", "app:/main.zkt", "*", false, false },
        { "app:/main.zkt", "file:///m.zkt", "*", false, true },
    };
    for (const Case& c : cases) {
        PlayerSecurity security;
        SecurityContext& from = security.contextForURL(c.from);
        SecurityContext& to = security.contextForURL(c.to);
        if (c.allowed)
            neturl::grantAccess(to, { c.allowed }, c.insecure);
        EXPECT_EQ(security.canAccess(from, to), c.canAccess) << c.from << " to " << c.to;
        EXPECT_EQ(security.checkContentAccess(from, to), c.canAccess ? kAccessAllowed : kAccessCrossDomain)
            << c.from << " to " << c.to;
    }
}

TEST(PlayerSecurity, LoadsAreCheckedBySandbox)
{
    struct Case {
        const char* from;
        SandboxType sandbox;
        const char* url;
        int error; // 0: allowed
    };
    const Case cases[] = {
        { "http://a.example/m.zkt", SandboxType::Remote, "http://b.example/c.zkt", 0 },
        { "http://a.example/m.zkt", SandboxType::Remote, "file:///etc/c.zkt", 2148 },
        { "http://a.example/m.zkt", SandboxType::Remote, "app:/c.zkt", 2148 },
        { "http://a.example/m.zkt", SandboxType::Remote, "javascript:alert(1)", 2169 },
        { "http://a.example/m.zkt", SandboxType::Remote, "http://b.example:25/c.zkt", 2156 },
        { "app:/m.zkt", SandboxType::Application, "https://b.example/c.zkt", 0 },
        { "app:/m.zkt", SandboxType::Application, "file:///c.zkt", 0 },
        { "app:/m.zkt", SandboxType::Application, "relative/c.zkt", 0 },
        { "app:/m.zkt", SandboxType::Application, "http://b.example:25/c.zkt", 0 },
        { "file:///m.zkt", SandboxType::LocalWithFile, "http://b.example/c.zkt", 2028 },
        { "file:///m.zkt", SandboxType::LocalWithFile, "file:///c.zkt", 0 },
        { "file:///m.zkt", SandboxType::LocalTrusted, "http://b.example/c.zkt", 0 },
        { "file:///m.zkt", SandboxType::LocalTrusted, "asfunction:run", 0 },
        { "file:///m.zkt", SandboxType::LocalTrusted, "vbscript:run", 2169 },
    };
    for (const Case& c : cases) {
        PlayerSecurity security;
        SecurityContext& from = security.contextForSandbox(c.from, c.sandbox);
        int verdict = security.checkLoadURL(from, c.url, neturl::AccessKind::Content);
        EXPECT_EQ(c.error ? neturl::securityErrorOfVerdict(uint32_t(verdict)) : verdict, c.error ? c.error : kAccessAllowed)
            << c.from << " loads " << c.url;
    }
}

TEST(PlayerSecurity, AWorkerTakesItsCreatorsSandboxWithinItsLimit)
{
    struct Case {
        const char* url;
        SandboxType creator;
        SandboxType limit;
        const char* sandbox;
        bool urlsOwnContext;
    };
    const Case cases[] = {
        { "app:/main.zkt", SandboxType::Application, SandboxType::Application, "application", true },
        { "app:/main.zkt", SandboxType::Application, SandboxType::Remote, "remote", false },
        { "app:/main.zkt", SandboxType::LocalTrusted, SandboxType::Application, "localTrusted", false },
        { "http://a.example/m.zkt", SandboxType::Remote, SandboxType::Application, "remote", true },
        { "file:///m.zkt", SandboxType::LocalWithFile, SandboxType::LocalTrusted, "localWithFile", true },
    };
    for (const Case& c : cases) {
        PlayerSecurity security;
        SecurityContext& worker = contextForWorker(security, c.url, c.creator, c.limit);
        EXPECT_STREQ(sandboxTypeName(worker.sandboxType()), c.sandbox) << c.url;
        EXPECT_EQ(&worker == &security.contextForURL(c.url), c.urlsOwnContext) << c.url;
        EXPECT_EQ(worker.url(), c.url);
    }
}

} // namespace
} // namespace player::testing
