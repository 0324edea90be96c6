/*
 * Pins down the free functions of UrlFunctions.h: sorting URLs by scheme and port, comparing and
 * tidying URL text, turning URLs into paths, and deciding on a referrer. The tests walk tables of
 * inputs and expected results, some followed by single checks that do not fit the table. They
 * share no state, so they can run in any order. A failing row streams its input into the message,
 * which tells the rows of one loop apart.
 */
#include "net/url/UrlFunctions.h"

#include <gtest/gtest.h>

using namespace neturl;

// One table drives both predicates, and no row expects both to be true. The script rows show that
// case is ignored, that a blank or tab inside the scheme does not hide it, and that an inner
// scheme counts, as in "jar:javascript:x". The colon is needed: plain "javascript" is neither
// kind.
TEST(UrlFunctions, ScriptLikeAndNetworkURLs)
{
    struct Case {
        const char* url;
        bool scriptLike;
        bool network;
    };
    // Near misses mark the edges: "script:" counts, while "cript:" and "scripting:" do not;
    // "rtmp:" is a network scheme here, while "rtmpt:" and "file:" are not. Leading blanks before
    // "HTTPS:" are skipped.
    const Case cases[] = {
        { "javascript:alert(1)", true, false },
        { "JavaScript:x", true, false },
        { "java script:x", true, false },
        { "java\tscript:x", true, false },
        { "vbscript:x", true, false },
        { "script:x", true, false },
        { "cript:x", false, false },
        { "scripting:x", false, false },
        { "data:text/html,x", true, false },
        { "VQCommand:quit", true, false },
        { "jar:javascript:x", true, false },
        { "javascript", false, false },
        { "http://h/", false, true },
        { "  HTTPS://h/", false, true },
        { "ftp://h/", false, true },
        { "rtmp://h/", false, true },
        { "rtmpt://h/", false, false },
        { "file:///x", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isScriptLikeURL(c.url), c.scriptLike) << c.url;
        EXPECT_EQ(isNetworkURL(c.url), c.network) << c.url;
    }
    // An empty target means the same window, and target names match without regard to case.
    EXPECT_TRUE(isSameWindowTarget(""));
    EXPECT_TRUE(isSameWindowTarget("_TOP"));
    EXPECT_FALSE(isSameWindowTarget("_blank"));
}

// The answer depends on the pair of port and kind, not on the port alone. Port 21 is refused for
// Http but allowed for Ftp, and port 25 is refused for Http but allowed for File and Rtmp. Ftp
// gets 20 and 21, yet is still refused 22 and 6000.
TEST(UrlFunctions, BlockedPorts)
{
    struct Case {
        int32_t port;
        UrlKind kind;
        bool allowed;
    };
    const Case cases[] = {
        { 21, UrlKind::Http, false },
        { 21, UrlKind::Ftp, true },
        { 20, UrlKind::Ftp, true },
        { 22, UrlKind::Ftp, false },
        { 6000, UrlKind::Http, false },
        { 6000, UrlKind::Ftp, false },
        { 25, UrlKind::Http, false },
        { 80, UrlKind::Http, true },
        { 8080, UrlKind::Http, true },
        { 25, UrlKind::File, true },
        { 25, UrlKind::Rtmp, true },
        { 6000, UrlKind::App, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPortAllowed(c.port, c.kind), c.allowed) << c.port << " kind " << int(c.kind);
}

// A true result means the URLs differ, so the false rows are the ones treated as equal. Letter
// case, a default port, an escaped blank and a plus for a blank make no difference.
TEST(UrlFunctions, UrlsDiffer)
{
    struct Case {
        const char* a;
        const char* b;
        bool differ;
    };
    // Just one trailing slash is forgiven: "/a/" equals "/a", but "/a//" does not. A port is
    // ignored only when it is the scheme's default, so 81 on http makes a difference.
    const Case cases[] = {
        { "http://h/a/", "http://h/a", false },
        { "HTTP://H/A", "http://h/a", false },
        { "http://h:80/a", "http://h/a", false },
        { "https://h:443/a", "https://h/a", false },
        { "http://h/a%20b", "http://h/a b", false },
        { "http://h/a+b", "http://h/a b", false },
        { "http://h:81/a", "http://h/a", true },
        { "http://h/a", "http://h/b", true },
        { "http://h/a//", "http://h/a", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlsDiffer(c.a, c.b), c.differ) << c.a << " vs " << c.b;
}

// Only ".." segments are folded, whether written plainly or as %2e in either case; a single "."
// segment stays in the output.
TEST(UrlFunctions, DotSegments)
{
    struct Case {
        const char* url;
        bool ok;
        const char* out;
    };
    const Case cases[] = {
        { "http://h/a/../b", true, "http://h/b" },
        { "http://h/a/%2e%2E/b", true, "http://h/b" },
        { "http://h/a/./b", true, "http://h/a/./b" },
        { "http://h/a/..", true, "http://h/" },
        { "http://h/../x", false, "" },
        { "http://h/a?x/../y", true, "http://h/a?x/../y" },
        { "no-scheme/../x", false, "" },
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(removeDotSegments(c.url, out), c.ok) << c.url;
        EXPECT_EQ(out, c.out) << c.url;
    }
    // Probes the limit on segments: 99 of them are refused and 98 accepted. Each "/s" is two
    // characters, so cutting two from the end removes exactly one segment.
    std::string many = "http://h";
    for (int i = 0; i < 99; ++i)
        many += "/s";
    std::string out;
    EXPECT_FALSE(removeDotSegments(many, out));
    many.resize(many.size() - 2);
    EXPECT_TRUE(removeDotSegments(many, out));

    std::string decoded;
    // Only escaped dots and slashes are decoded. %41 stays as it is, although it stands for a
    // plain letter.
    decodeDotsAndSlashes("a%2e%2Fb%2E%2fc%41", decoded);
    EXPECT_EQ(decoded, "a./b./c%41");
}

// Strict mode finds a ".." segment anywhere in the path. Lenient mode, used by the last rows, asks
// only whether the segments climb too far.
TEST(UrlFunctions, DotDotSegmentDetection)
{
    struct Case {
        const char* url;
        bool strict;
        bool found;
    };
    const Case cases[] = {
        { "http://h/a/%2E%2e/b", true, true },
        { "http://h/a/%c0%ae%c0%ae/b", true, true },
        { "http://h/a/%C0%AE./b", true, true },
        { "http://h/a/%u002e%u002E/b", true, true },
        { "http://h/a%2f..%5cb", true, true },
        { "http://h/a\\..\\b", true, true },
        { "http://h/a?/../b", true, false },
        { "http://h/a/.../b", true, false },
        { "http://h/a/..b/c", true, false },
        { "http://h/a/./b", true, false },
        // Lenient: only a climb over the host counts.
        { "http://h/a/../b", false, false },
        { "http://h/../b", false, false },
        { "http://h/../../b", false, true },
        { "../x", false, true },
        { "a/../../x", false, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasDotDotSegment(c.url, c.strict), c.found) << c.url << (c.strict ? " strict" : " lenient");
}

TEST(UrlFunctions, CanonicalFileURLsAndPorts)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case canonical[] = {
        { "FILE:///a//b%2F%2fc?q#f", "file:///a/b/c" },
        { "file:////srv/x", "file:////srv/x" },
        { "C:\\a\\\\b", "C:\\a\\b" },
        { "\\\\srv\\a\\\\b", "\\\\srv\\a\\b" },
        { "http://h//x", "http://h/x" },
        { "file:///a%5C%5cb", "file:///a\\b" },
    };
    for (const Case& c : canonical) {
        std::string out;
        canonicalFileURL(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // A port goes only when it is the default of its own scheme, so 80 stays on an https URL.
    const Case ports[] = {
        { "http://h:80/x", "http://h/x" },
        { "https://h:443/x", "https://h/x" },
        { "http://h:8080/x", "http://h:8080/x" },
        { "https://h:80/x", "https://h:80/x" },
    };
    for (const Case& c : ports) {
        std::string out;
        stripDefaultPort(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // The two bytes are one non-ASCII character in UTF-8. They count in the path but not in the
    // query.
    EXPECT_TRUE(hasNonAsciiPath("http://h/\xc3\xa9"));
    EXPECT_FALSE(hasNonAsciiPath("http://h/?\xc3\xa9"));
    // Blanks, tabs and line ends are trimmed at both ends first, so only the inner blanks become
    // %20.
    EXPECT_EQ(escapeSpacesTrimmed(" \ta b c\r\n"), "a%20b%20c");

    UrlResolution root;
    // The root keeps the scheme, host and explicit port and loses the path and query. An ftp URL
    // has no server root here.
    EXPECT_TRUE(getServerRootURL(UrlResolution("https://h:8443/a/b?c"), root));
    EXPECT_EQ(root.url, "https://h:8443/");
    EXPECT_FALSE(getServerRootURL(UrlResolution("ftp://h/a"), root));
}

TEST(UrlFunctions, FileURLsToPaths)
{
    PlatformPathMapper mapper = [](const std::string& url, std::string& path) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (url.rfind("app:/", 0) != 0)
            return false;
        path = "/bundle/" + url.substr(5);
        return true;
    };
    struct Case {
        const char* url;
        bool lowerCase;
        bool decode;
        const char* path;
    };
    // The host and one trailing slash are dropped, and escapes are decoded only on request; the
    // cut-off "%2" stays as text. Lower-casing also covers what the mapper returned, hence
    // "/bundle/data/x.csv". An http URL is no file, yet the call succeeds and gives the text back
    // without its trailing slash.
    const Case cases[] = {
        { "file://host/a%20b/", false, true, "/a b" },
        { "file:///a%20b%2", false, true, "/a b%2" },
        { "file:///a%20b", false, false, "/a%20b" },
        { "FILE:///A/B", true, false, "/a/b" },
        { "app:/Data/x.csv", false, false, "/bundle/Data/x.csv" },
        { "app:/Data/x.csv", true, false, "/bundle/data/x.csv" },
        { "http://h/x/", false, false, "http://h/x" },
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(fileURLToPath(mapper, c.url, out, c.lowerCase, c.decode)) << c.url;
        EXPECT_EQ(out, c.path) << c.url;
    }
    // The string starts non-empty so that the check proves a failed call clears it.
    std::string out = "left";
    EXPECT_FALSE(fileURLToPath(mapper, "", out, false, false));
    EXPECT_TRUE(out.empty());
}

// Never an https referrer; never a local one to a network server (it would tell the server
// local paths); otherwise as long as neither side is https, or the referrer is http.
TEST(UrlFunctions, ReferrerRule)
{
    struct Case {
        const char* target;
        const char* referrer;
        bool sent;
    };
    // app: and app-storage: referrers count as local just like file: ones, and the ftp row shows
    // that the rule covers more servers than http ones. The last two rows keep a local referrer
    // because their targets are local too.
    const Case cases[] = {
        { "http://a/", "http://b/m.zkt", true },
        { "https://a/", "http://b/m.zkt", true },
        { "https://a/", "https://b/m.zkt", false },
        { "http://a/", "https://b/m.zkt", false },
        { "http://a/", "file:///home/u/m.zkt", false },
        { "https://a/", "file:///home/u/m.zkt", false },
        { "http://a/", "app:/m.zkt", false },
        { "https://a/", "app-storage:/m.zkt", false },
        { "ftp://a/", "file:///m.zkt", false },
        { "file:///x", "file:///m.zkt", true },
        { "app:/x", "app:/m.zkt", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayCarryReferrer(c.target, c.referrer), c.sent) << c.target << " from " << c.referrer;
}
