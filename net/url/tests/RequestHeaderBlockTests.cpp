/*
 * Checks how buildRequestHeaders turns name and value pairs into a content type and a block of
 * header lines, and what it refuses. Its last argument decides how a refusal shows: with true the
 * block is marked refused and carries the offending text, with false the item is dropped. The
 * third argument is a name filter; an empty one leaves the built-in rules in force, and the last
 * test asks those directly through isRefusedRequestHeader.
 */
#include "net/url/RequestHeaderBlock.h"

#include <gtest/gtest.h>

using namespace neturl;

TEST(RequestHeaderBlock, BuiltInRulesOrderAndRefusals)
{
    struct Case {
        const char* what;
        const char* contentType;
        std::vector<RequestHeaderPair> pairs;
        const char* expectedType;
        const char* expectedLines;
        const char* refusedText; // null when the block is made
    };
    // Lines run from the last new name back to the first. With X-A: 1, X-B: 2, x-a: 3 the third
    // pair only overwrites the value held for X-A, so the output is X-B: 2, then X-A: 3. An empty
    // request content type falls back to the form type.
    const Case cases[] = {
        { "reverse order of first appearance", "", { { "X-Custom", "1" }, { "X-Other", "2" } },
            "application/x-www-form-urlencoded", "X-Other: 2\r\nX-Custom: 1\r\n", nullptr },
        { "a repeated name keeps its place, first form, last value", "",
            { { "X-A", "1" }, { "X-B", "2" }, { "x-a", "3" } }, "application/x-www-form-urlencoded",
            "X-B: 2\r\nX-A: 3\r\n", nullptr },
        { "underscore tested as a dash, sent as written", "", { { "X_Test", "v" } },
            "application/x-www-form-urlencoded", "X_Test: v\r\n", nullptr },
        { "a refused name written with an underscore", "", { { "Content_Length", "5" } }, "", "", "Content_Length" },
        { "a refused name in any case", "", { { "user-agent", "me" } }, "", "", "user-agent" },
        { "every Sec- name", "", { { "sec-fetch-mode", "cors" } }, "", "", "sec-fetch-mode" },
        { "a blank in the name", "", { { "X Y", "1" } }, "", "", "X Y" },
        { "a colon in the name", "", { { "X:Y", "1" } }, "", "", "X:Y" },
        { "a byte above ASCII in the name", "", { { "X-\xc3\xa9", "1" } }, "", "", "X-\xc3\xa9" },
        { "a line break in the value", "", { { "X-A", "1\r\nHost: evil" } }, "", "", "1\r\nHost: evil" },
        { "a byte above ASCII in the value", "", { { "X-A", "caf\xc3\xa9" } }, "", "", "caf\xc3\xa9" },
        { "empty names and values are skipped", "", { { "", "1" }, { "X-A", "" } },
            "application/x-www-form-urlencoded", "", nullptr },
        { "the request's content type", "text/xml", { { "Accept", "a" } }, "text/xml", "Accept: a\r\n", nullptr },
        { "a Content-Type header wins over the request's", "text/xml", { { "content-type", "text/plain" } },
            "text/plain", "", nullptr },
        { "a content type with a line break", "text/xml\r\nHost: x", {}, "", "", "text/xml\r\nHost: x" },
    };
    for (const Case& c : cases) {
        RequestHeaderBlock block = buildRequestHeaders(c.contentType, c.pairs, {}, true);
        EXPECT_EQ(block.refused, c.refusedText != nullptr) << c.what;
        if (c.refusedText) {
            EXPECT_EQ(block.refusedText, c.refusedText) << c.what;
            // Without reporting, what is refused is only left out.
            RequestHeaderBlock quiet = buildRequestHeaders(c.contentType, c.pairs, {}, false);
            EXPECT_FALSE(quiet.refused) << c.what;
            // A refused row has at most one pair, so dropping it leaves no lines at all.
            EXPECT_EQ(quiet.lines, "") << c.what;
            // The checks below are skipped for refused rows, whose expected type and lines are
            // only fillers.
            continue;
        }
        // The content type is kept apart from the lines: a Content-Type pair changes this field
        // and adds no line.
        EXPECT_EQ(block.contentType, c.expectedType) << c.what;
        EXPECT_EQ(block.lines, c.expectedLines) << c.what;
        EXPECT_EQ(block.length(), block.contentType.size() + block.lines.size()) << c.what;
    }
}

// A filter replaces the built-in rules: application requests may send what it lets through.
TEST(RequestHeaderBlock, AFilterDecidesInsteadOfTheList)
{
    std::vector<std::string> asked;
    // Returning false means the name is not refused. The names are recorded to show in what form
    // the filter receives them.
    HeaderNameFilter keepAll = [&asked](const std::string& name) {
        asked.push_back(name);
        return false;
    };
    RequestHeaderBlock block = buildRequestHeaders("", { { "Cookie", "c=1" }, { "X_Y", "2" } }, keepAll, true);
    EXPECT_FALSE(block.refused);
    EXPECT_EQ(block.lines, "X_Y: 2\r\nCookie: c=1\r\n");
    // The filter is asked in the order of the pairs and sees X_Y as "X-Y", although the line keeps
    // the underscore.
    EXPECT_EQ(asked, (std::vector<std::string> { "Cookie", "X-Y" }));
    // A name that is no header name is refused whatever the filter says.
    EXPECT_TRUE(buildRequestHeaders("", { { "A B", "1" } }, keepAll, true).refused);
}

TEST(RequestHeaderBlock, RefusedNamesOfTheBuiltInRules)
{
    struct Case {
        const char* name;
        bool refused;
    };
    // Letter case is ignored. The prefix rule includes the dash: "Sec-" alone is refused, while
    // "Second" shares only three letters and passes.
    const Case cases[] = { { "Host", true }, { "CONTENT-LENGTH", true }, { "Referer", true }, { "x-glimt-version", true },
        { "If-Modified-Since", true }, { "Sec-", true }, { "Accept", false }, { "If-None-Match", false },
        { "X-Requested-With", false }, { "Second", false } };
    for (const Case& c : cases)
        EXPECT_EQ(isRefusedRequestHeader(c.name), c.refused) << c.name;
}
