// Cross-domain policy files: what a document grants, and where a server keeps its file.

#include "player/security/PolicyFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player {
namespace {

TEST(PolicyFile, GrantsFollowTheDocumentAndTheRequester)
{
    struct Case {
        const char* document;
        bool servedSecurely;
        const char* requester;
        bool requesterSecure;
        bool granted;
    };
    const Case cases[] = {
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", false, "a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"A.Test\"/></cross-domain-policy>", false, "a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"a.test\"/></cross-domain-policy>", false, "b.test", false, false },
        // "*." and a domain: the domain itself and every host below it, no mere suffix.
        { "<cross-domain-policy><allow-access-from domain=\"*.a.test\"/></cross-domain-policy>", false, "x.y.a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"*.a.test\"/></cross-domain-policy>", false, "a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"*.a.test\"/></cross-domain-policy>", false, "xa.test", false, false },
        // Over https a grant is for https requesters unless secure="false" says otherwise.
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true, "a.test", false, false },
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true, "a.test", true, true },
        { "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"false\"/></cross-domain-policy>", true, "a.test", false,
            true },
        // Over http the secure attribute is ignored.
        { "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"true\"/></cross-domain-policy>", false, "a.test", false,
            true },
        { "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"maybe\"/></cross-domain-policy>", true, "a.test", true,
            false },
        // Refused grants: no domain, a port, an empty label; the others still count.
        { "<cross-domain-policy><allow-access-from/><allow-access-from domain=\"a.test:80\"/>"
          "<allow-access-from domain=\"a..test\"/></cross-domain-policy>",
            false, "a.test", false, false },
        { "<cross-domain-policy><allow-access-from/><allow-access-from domain=\"a.test\"/></cross-domain-policy>", false,
            "a.test", false, true },
        // Only the root's own children grant; other elements are skipped.
        { "<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/><other><allow-access-from "
          "domain=\"*\"/></other></cross-domain-policy>",
            false, "a.test", false, false },
        // Invalid documents grant nothing.
        { "<policy><allow-access-from domain=\"*\"/></policy>", false, "a.test", false, false },
        { "<cross-domain-policy><allow-access-from domain=\"*\"></cross-domain-policy>", false, "a.test", false, false },
        { "<cross-domain-policy>text<allow-access-from domain=\"*\"/></cross-domain-policy>", false, "a.test", false, false },
        { "", false, "a.test", false, false },
        { "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<cross-domain-policy>\n  <allow-access-from domain=\"*\" />\n"
          "</cross-domain-policy>\n",
            false, "a.test", false, true },
    };
    for (const Case& c : cases) {
        PolicyFile file = PolicyFile::parse(c.document, c.servedSecurely);
        EXPECT_EQ(file.grantsAccess(c.requester, c.requesterSecure), c.granted)
            << c.document << " for " << c.requester << (c.servedSecurely ? " over https" : "");
    }
}

// Header grants: "*" or a list of names, each possibly a prefix ending in "*", compared without
// regard to case; every header a request sends must be granted by one grant; a list with a
// blank or an empty name refuses its grant; access grants and header grants stay apart.
TEST(PolicyFile, HeaderGrantsNameTheHeadersTheyAllow)
{
    auto headersFrom = [](const char* domain, const char* headers) {
        return std::string("<cross-domain-policy><allow-http-request-headers-from domain=\"") + domain
            + "\" headers=\"" + headers + "\"/></cross-domain-policy>";
    };
    struct Case {
        std::string document;
        std::vector<std::string> headers;
        bool granted;
    };
    const Case cases[] = {
        { headersFrom("*", "*"), { "X-Anything", "Y" }, true },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "x-foo" }, true },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "X-Barbaz", "X-FOO" }, true },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "X-Foo", "X-Baz" }, false },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "X-Fo" }, false },
        { headersFrom("b.test", "*"), { "X-Foo" }, false },
        { headersFrom("*.test", "X-Foo"), { "X-Foo" }, true },
        // A blank after the comma, an empty name or a colon refuses the grant.
        { headersFrom("a.test", "X-Foo, X-Bar"), { "X-Foo" }, false },
        { headersFrom("a.test", "X-Foo,,X-Bar"), { "X-Foo" }, false },
        { headersFrom("a.test", "X:Foo"), { "X:Foo" }, false },
        // A header grant without headers is refused; an access grant grants no headers.
        { "<cross-domain-policy><allow-http-request-headers-from domain=\"*\"/></cross-domain-policy>", { "X-Foo" },
            false },
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", { "X-Foo" }, false },
    };
    for (const Case& c : cases) {
        PolicyFile file = PolicyFile::parse(c.document, false);
        EXPECT_EQ(file.grantsHeaders("a.test", false, c.headers), c.granted) << c.document << " " << c.headers.front();
        // Header grants never grant the data.
        EXPECT_FALSE(file.grantsAccess("a.test", false) && c.document.find("allow-access-from") == std::string::npos);
    }
}

TEST(PolicyFile, TheDefaultFileSitsAtTheServersRoot)
{
    struct Case {
        const char* url;
        const char* policy;
    };
    const Case cases[] = {
        { "http://a.test/dir/image.png?x=1", "http://a.test/crossdomain.xml" },
        { "https://a.test:8443/movie.zkt", "https://a.test:8443/crossdomain.xml" },
        { "HTTP://a.test", "http://a.test/crossdomain.xml" },
        { "http://user:secret@a.test/x", "http://a.test/crossdomain.xml" },
        { "file:///tmp/movie.zkt", "" },
        { "app:/movie.zkt", "" },
        { "http:///x", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(policyFileURLFor(c.url), c.policy) << c.url;
}

} // namespace
} // namespace player
