/*
 * Pins how HttpHeaders turns a text and a mode into a header block, how values and names are read
 * back, and which blocks count as a simple request. The later tests build their blocks in mode 0,
 * so they depend on the block building that the first one checks.
 */
#include "net/url/HttpHeaders.h"

#include <gtest/gtest.h>

using namespace neturl;

TEST(HttpHeaders, BuildsBlocksByMode)
{
    struct Case {
        const char* text;
        int mode;
        const char* block;
    };
    // Mode 1 puts the Content-Type name before the text, mode 2 drops everything through the blank
    // line, and mode 0 keeps the text. CRLF is added only where no line end closes the text, so
    // the case ending in a bare newline stays as it is; the unknown mode 7 gives an empty block.
    const Case cases[] = {
        { "text/plain", 1, "Content-Type: text/plain\r\n" },
        { "text/plain\r\nAccept: a", 1, "Content-Type: text/plain\r\nAccept: a\r\n" },
        { "HTTP/1.1 200 OK", 2, "" },
        { "HTTP/1.1 200 OK\r\n\r\nA: b\r\n", 2, "A: b\r\n" },
        { "A: b", 0, "A: b\r\n" },
        { "A: b\n", 0, "A: b\n" },
        { "", 0, "" },
        { "A: b", 7, "" },
    };
    for (const Case& c : cases) {
        HttpHeaders block(c.text, c.mode);
        EXPECT_EQ(block.text(), c.block) << c.text << " mode " << c.mode;
        EXPECT_EQ(block.hasHeaders(), *c.block != 0) << c.text;
    }
    EXPECT_FALSE(HttpHeaders(nullptr, 0).hasHeaders());
}

TEST(HttpHeaders, ValuesAndNames)
{
    HttpHeaders block("Accept: a\r\nX-Other: z\r\naccept: b\r\nEmpty:\r\nNext: n\r\n", 0);
    std::string out;
    EXPECT_TRUE(block.getHeader("ACCEPT", out));
    EXPECT_EQ(out, "a, b");
    // getHeader() appends to what out holds, with the same separator that joins repeated headers,
    // so out is cleared before later lookups.
    out = "before";
    block.getHeader("X-Other", out);
    EXPECT_EQ(out, "before, z");
    out.clear();
    // An empty value runs into the next line.
    EXPECT_TRUE(block.getHeader("Empty", out));
    EXPECT_EQ(out, "Next: n");
    out.clear();
    EXPECT_FALSE(block.getHeader("Missing", out));
    // A prefix of a name is no match.
    EXPECT_FALSE(block.getHeader("Accep", out));

    std::vector<std::string> names;
    EXPECT_TRUE(block.getHeaderNames(names));
    EXPECT_EQ(names, (std::vector<std::string> { "Accept", "X-Other", "accept", "Empty", "Next" }));
    // One line without a colon fails the whole call, and the five names from the call before are
    // gone too.
    HttpHeaders noColon("A: b\r\nbroken\r\n", 0);
    EXPECT_FALSE(noColon.getHeaderNames(names));
    EXPECT_TRUE(names.empty());
}

TEST(HttpHeaders, SimpleRequests)
{
    struct Case {
        const char* block;
        bool simple;
        bool multipart;
    };
    // Types match in any case and without their parameters, but a longer word such as text/plainx
    // or Acceptable does not match.
    const Case cases[] = {
        { "", true, false },
        { "Accept: */*\r\nAccept-Language: en\r\nContent-Language: fr\r\n", true, false },
        { "Content-Type: text/plain\r\n", true, false },
        { "content-type:TEXT/PLAIN; charset=utf-8\r\n", true, false },
        { "Content-Type: text/plainx\r\n", false, false },
        { "Content-Type: application/json\r\n", false, false },
        { "Content-Type: application/x-www-form-urlencoded\r\n", true, false },
        { "Content-Type: multipart/form-data; boundary=x\r\n", true, true },
        { "Content-Type: text/plain\xc3\r\n", true, false },
        { "Accept: a\r\nX-Custom: 1\r\n", false, false },
        { "Acceptable: a\r\n", false, false },
    };
    for (const Case& c : cases) {
        bool multipart = false;
        EXPECT_EQ(HttpHeaders::isSimpleRequest(HttpHeaders(c.block, 0), multipart), c.simple) << c.block;
        EXPECT_EQ(multipart, c.multipart) << c.block;
    }
}
