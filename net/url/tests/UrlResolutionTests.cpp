/*
 * Checks how UrlResolution splits URL text into its fields, joins a reference to a base, turns
 * file paths into URLs and converts between encodings. The parsing test compares whole records
 * through a shared helper, while the others look only at the fields that their operation changes.
 * Every test builds its own objects, so none depends on another.
 */
#include "net/url/UrlResolution.h"

#include <gtest/gtest.h>

using namespace neturl;

namespace {

// The table rows fill this by position, so the order of the members must match the rows. The first
// member is the input and the rest are the expected fields.
struct ParseCase {
    const char* text;
    const char* url;
    const char* authority;
    const char* host;
    const char* path;
    int32_t port;
    int32_t hostPort;
    UrlKind kind;
};

// Uses EXPECT rather than ASSERT, so one run shows all the wrong fields of a row. The kind is
// compared as a number to keep failure messages readable.
void expectRecord(const UrlResolution& r, const ParseCase& c)
{
    EXPECT_EQ(r.url, c.url) << c.text;
    EXPECT_EQ(r.authority, c.authority) << c.text;
    EXPECT_EQ(r.host, c.host) << c.text;
    EXPECT_EQ(r.path, c.path) << c.text;
    EXPECT_EQ(r.port, c.port) << c.text;
    EXPECT_EQ(r.hostPort, c.hostPort) << c.text;
    EXPECT_EQ(int(r.kind), int(c.kind)) << c.text;
}

} // namespace

TEST(UrlResolution, ParsesFieldByField)
{
    const ParseCase cases[] = {
        { "HTTP://Host:8080/a?b", "HTTP://Host:8080/a?b", "Host", "Host", "/a?b", 8080, 8080, UrlKind::Http },
        { "http://h", "http://h", "h", "h", "", 80, -1, UrlKind::Http },
        // User information with a colon is not told apart: the port digits come after the
        // first colon.
        { "https://u:p@h/x", "https://u:p@h/x", "u", "h", "p@h/x", 0, -1, UrlKind::Http },
        { "http://u@h:81/x", "http://u@h:81/x", "u@h", "h", "/x", 81, 81, UrlKind::Http },
        { "http://h/a@b", "http://h/a@b", "h", "h", "/a@b", 80, -1, UrlKind::Http },
        { "http://h?x=@y", "http://h?x=@y", "h?x=@y", "h?x=@y", "", 80, -1, UrlKind::Http },
        { "  https://h/", "  https://h/", "h", "h", "/", 443, -1, UrlKind::Http },
        { "http:h/p", "http:h/p", "h", "h", "/p", 80, -1, UrlKind::Http },
        { "http:///h/p", "http:///h/p", "", "", "/h/p", 80, -1, UrlKind::Http },
        { "rtmp://media/app", "rtmp://media/app", "media", "", "/app", -1, -1, UrlKind::Rtmp },
        { "rtmfp://m:1935/a", "rtmfp://m:1935/a", "m", "", "/a", 1935, -1, UrlKind::Rtmp },
        { "ftp://f/x", "ftp://f/x", "f", "f", "/x", 80, -1, UrlKind::Ftp },
        { "app:/a/b", "app:/a/b", "", "", "a/b", -1, 80, UrlKind::App },
        { "app:///a/b", "app:///a/b", "", "", "a/b", -1, 80, UrlKind::App },
        { "app://localhost/a/b", "app://localhost/a/b", "", "", "a/b", -1, 80, UrlKind::App },
        { "app://x/a", "app://x/a", "", "", "x/a", -1, 80, UrlKind::App },
        { "app-storage:/s/t.txt", "app-storage:/s/t.txt", "", "", "s/t.txt", -1, 80, UrlKind::AppStorage },
        { "ad://x/y", "ad://x/y", "x", "", "/y", -1, 80, UrlKind::Ad },
        { "file:///Users/a%20b/c", "file:///Users/a%20b/c", "", "", "Users:a b:c", 80, 80, UrlKind::File },
        { "file://server/share/f", "file://server/share/f", "", "", "share:f", 80, 80, UrlKind::File },
        { "file:///C|/dir/f", "file:///C|/dir/f", "", "", "C::dir:f", 80, 80, UrlKind::File },
        { "file://C:/x", "file://C:/x", "", "", "C::x", 80, 80, UrlKind::File },
        // A broken escape ends the local path.
        { "file:///a/b%2/c", "file:///a/b%2/c", "", "", "a:b", 80, 80, UrlKind::File },
        { "file://[::1]/x", "file://[::1]/x", "", "", "x", 80, 80, UrlKind::File },
        { "jar:http://h/x", "jar:http://h/x", "h", "h", "/x", 80, -1, UrlKind::Http },
        { "blob:http%3a//h/x", "blob:http%3a//h/x", "h", "h", "/x", 80, -1, UrlKind::Http },
        { "http%3a//h/x", "http%3a//h/x", "", "", "http%3a//h/x", 80, 80, UrlKind::File },
        { "movie.zkt", "movie.zkt", "", "", "movie.zkt", 80, 80, UrlKind::File },
        // Numeric hosts are stored in their canonical form; a port that cannot be is dropped.
        { "http://010.0.0.1:8080/x", "http://10.0.0.1:8080/x", "10.0.0.1", "10.0.0.1", "/x", 8080, 8080, UrlKind::Http },
        { "http://010.0.0.1:70000/x", "http://10.0.0.1/x", "10.0.0.1", "10.0.0.1", "/x", 80, -1, UrlKind::Http },
        { "http://h:70000/x", "http://h:70000/x", "h", "h", "/x", 70000, 70000, UrlKind::Http },
        { "HTTPS://[::1]/x", "https://[::1]/x", "[::1]", "[::1]", "/x", 443, -1, UrlKind::Http },
        { "http://[::1/x", "http://[::1/x", "", "", "[::1/x", 80, -1, UrlKind::Http },
        // Network shares: a dotted or numeric server outside the private networks.
        { "//server/x", "//server/x", "", "", "//server/x", 80, 80, UrlKind::File },
        { "//server.example/x", "//server.example/x", "server.example", "", "/x", 80, 80, UrlKind::NetworkShare },
        { "\\\\8.8.8.8\\x", "\\\\8.8.8.8\\x", "8.8.8.8", "", "\\x", 80, 80, UrlKind::NetworkShare },
        { "//192.168.1.2/x", "//192.168.1.2/x", "", "", "//192.168.1.2/x", 80, 80, UrlKind::File },
        { "//127.0.0.1/x", "//127.0.0.1/x", "127.0.0.1", "", "/x", 80, 80, UrlKind::NetworkShare },
        { "//../x", "//../x", "", "", "//../x", 80, 80, UrlKind::File },
    };
    // The temporary lives until the call returns, so passing it by reference is fine.
    for (const ParseCase& c : cases)
        expectRecord(UrlResolution(c.text), c);
}

// The copy is taken before the original is cleared, so its later checks prove that it holds its
// own values. Clearing gives port 80 and kind File rather than zeros, the same values that plain
// text such as "movie.zkt" parses to.
TEST(UrlResolution, ClearedAndCopied)
{
    UrlResolution r("https://h:9/x");
    UrlResolution copy(r);
    EXPECT_EQ(copy.url, r.url);
    EXPECT_EQ(copy.port, 9);
    r.clear();
    EXPECT_TRUE(r.url.empty());
    EXPECT_EQ(r.port, 80);
    EXPECT_EQ(r.hostPort, 80);
    EXPECT_EQ(r.kind, UrlKind::File);
    EXPECT_EQ(copy.getHost(), "h");
    // An rtmp URL leaves the host field empty, as the parsing table shows, yet getHost still gives
    // the server name.
    EXPECT_EQ(UrlResolution("rtmp://m/a").getHost(), "m");
}

// Each row joins a reference to a base with the join flag on, then checks the text and the kind of
// the result.
TEST(UrlResolution, JoinsReferencesToBases)
{
    struct Case {
        const char* base;
        const char* reference;
        const char* joined;
        UrlKind kind;
    };
    // For http and file the last segment of the base is replaced and its query dropped:
    // "/dir/a.zkt?q=1" with "b.zkt" gives "/dir/b.zkt". Surplus ".." segments stop at the host, so
    // "../../x" against "/a/b" gives "/x". An app: base is treated as a folder instead:
    // "app:/dir/a" with "c" gives "app:/dir/a/c". A rooted path against an app: base stays
    // unchanged and takes over only the kind.
    const Case cases[] = {
        { "http://h/dir/a.zkt?q=1", "b.zkt", "http://h/dir/b.zkt", UrlKind::Http },
        { "http://h/a/b", "../../x", "http://h/x", UrlKind::Http },
        { "http://h/a/b/c", "../x", "http://h/a/x", UrlKind::Http },
        { "http://h/a/b", "/x", "http://h/x", UrlKind::Http },
        { "http://h/a/b", "//other/y", "http://other/y", UrlKind::Http },
        { "http://h", "x", "http://h/x", UrlKind::Http },
        { "http://h/a", "./x", "http://h/./x", UrlKind::Http },
        { "http://h/a", "https://o/z", "https://o/z", UrlKind::Http },
        { "file:///a", "\\\\srv\\x", "\\\\srv\\x", UrlKind::File },
        // Two backslashes against a base with a scheme take the scheme.
        { "http://h/a", "\\\\srv", "http:\\\\srv", UrlKind::Http },
        { "app:/main.zkt", "/CSV/cdb.csv", "/CSV/cdb.csv", UrlKind::App },
        { "app:/dir/a", "c", "app:/dir/a/c", UrlKind::App },
        { "app:/dir/", "c", "app:/dir/c", UrlKind::App },
        { "file:///a/b/c.zkt", "d.zkt", "file:///a/b/d.zkt", UrlKind::File },
        { "file:///a/b/c.zkt", "//x/y", "file:////x/y", UrlKind::File },
    };
    for (const Case& c : cases) {
        UrlResolution base(c.base);
        UrlResolution joined(c.reference, &base, true);
        EXPECT_EQ(joined.url, c.joined) << c.base << " + " << c.reference;
        EXPECT_EQ(int(joined.kind), int(c.kind)) << c.base << " + " << c.reference;
    }
    UrlResolution base("app:/main.zkt");
    UrlResolution data("/CSV/cdb.csv", &base, true);
    // The path keeps its leading slash, unlike that of a parsed "app:/a/b", which is "a/b".
    EXPECT_EQ(data.path, "/CSV/cdb.csv");
    // Without the join flag only the kind is inherited.
    UrlResolution unjoined("x.csv", &base, false);
    EXPECT_EQ(unjoined.url, "x.csv");
    EXPECT_EQ(unjoined.kind, UrlKind::App);
}

// Each path becomes a URL that is parsed again, so the last column shows what survives the round
// trip.
TEST(UrlResolution, PathsBecomeFileURLs)
{
    struct Case {
        const char* path;
        bool keepEscapes;
        const char* url;
        const char* parsedPath;
    };
    // Colon-separated and slash-separated paths both become file URLs, while text that already is
    // a URL passes through. With escaping on, "C:a=b?c%" returns unchanged because "%" was written
    // as %25. With keepEscapes the "%" stays bare, is read as a broken escape and ends the parsed
    // path at "C:a=b?c".
    const Case cases[] = {
        { "Macintosh HD:Users:a", false, "file:///Macintosh%20HD/Users/a", "Macintosh HD:Users:a" },
        { "/home/u/f.zkt", false, "file:///home/u/f.zkt", "home:u:f.zkt" },
        { "http://h/x", false, "http://h/x", "/x" },
        { "C:a=b?c%", false, "file:///C/a%3Db%3Fc%25", "C:a=b?c%" },
        { "C:a=b?c%", true, "file:///C/a=b?c%", "C:a=b?c" },
        { "\\\\srv\\share", false, "file:///%5Csrv%5Cshare", "\\srv\\share" },
    };
    for (const Case& c : cases) {
        UrlResolution r;
        r.setFromPath(c.path, 0, c.keepEscapes);
        EXPECT_EQ(r.url, c.url) << c.path;
        EXPECT_EQ(r.path, c.parsedPath) << c.path;
    }
}

// The single code page byte 0x8e becomes the two UTF-8 bytes 0xc3 0xa9, and converting back
// restores the original URL.
TEST(UrlResolution, ConvertsBetweenCodePageAndUTF8)
{
    UrlResolution r("http://h/caf\x8e");
    r.toUTF8(true);
    EXPECT_EQ(r.path, "/caf\xc3\xa9");
    EXPECT_TRUE(r.converted);
    r.toPlatformEncoding(false);
    EXPECT_EQ(r.url, "http://h/caf\x8e");
    // Pure ASCII has the same bytes in both encodings, so nothing changes and the converted flag
    // stays false.
    UrlResolution ascii("http://h/x");
    ascii.toUTF8(true);
    EXPECT_FALSE(ascii.converted);
}
