// Where a server keeps its default cross-domain policy file.

#include "player/security/SecurityContext.h"

#include <gtest/gtest.h>

#include <string>

namespace player {
namespace {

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
