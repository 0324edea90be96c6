/*
 * Checks the scan that decides whether a request body needs permission because it may carry an
 * upload, and the pattern helpers that escape, split, replace and capture. The body cases are
 * built around the boundary XyZ and expect true both for a file name and for multipart text that
 * is malformed or doubtful, so the scan errs towards asking. The pattern helpers take an explicit
 * length, hand results back through output parameters and use -1 for a refusal.
 */
#include "net/url/MultipartBody.h"
#include "net/url/Patterns.h"

#include <gtest/gtest.h>

using namespace neturl;

namespace {

const char kFormType[] = "multipart/form-data; boundary=XyZ";

// Each header must bring its own CRLF, because the one added after the headers makes the blank
// line that ends them. The closing --XyZ-- is left to the caller, and the boundary must stay the
// same as in kFormType.
std::string part(const std::string& headers, const std::string& content)
{
    return "--XyZ\r\n" + headers + "\r\n" + content + "\r\n";
}

} // namespace

TEST(MultipartBody, NeedsPermissionOnlyForPossibleUploads)
{
    const std::string field = part("Content-Disposition: form-data; name=\"a\"\r\n", "1");
    const std::string upload = part("Content-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n", "data");
    struct Case {
        const char* name;
        const char* type;
        std::string body;
        bool needsPermission;
    };
    // The multipart standard allows at most 70 characters in a boundary, so these two lengths
    // stand on either side of the limit.
    const std::string boundary70(70, 'b');
    const std::string boundary71(71, 'b');
    // The url-encoded row contains filename= and still expects false, since that type has no
    // parts. A null or empty type rules nothing out and expects true.
    const Case cases[] = {
        { "form fields", kFormType, field + "--XyZ--\r\n", false },
        { "preamble and epilogue", kFormType, "pre\r\n" + field + "--XyZ--\r\nepilogue", false },
        { "a file name", kFormType, upload + "--XyZ--\r\n", true },
        { "url-encoded", "application/x-www-form-urlencoded", "filename=x", false },
        { "no boundary", "multipart/form-data", field + "--XyZ--\r\n", true },
        { "quoted boundary", "multipart/form-data; boundary=\"XyZ\"", field + "--XyZ--\r\n", false },
        { "quoted boundary ending in a space", "multipart/form-data; boundary=\"XyZ \"", field + "--XyZ--\r\n", true },
        { "bare LF in a part's headers", kFormType, "--XyZ\r\nContent-Disposition: form-data; name=a\n\r\n1\r\n--XyZ--\r\n", true },
        { "bare CR in a part's headers", kFormType, "--XyZ\r\nA: b\rC: d\r\n\r\n1\r\n--XyZ--\r\n", true },
        { "text after the closing delimiter", kFormType, field + "--XyZ-- tail\r\n", true },
        { "text after a delimiter", kFormType, "--XyZ junk\r\nA: b\r\n\r\n1\r\n--XyZ--\r\n", true },
        { "delimiter inside a line", kFormType, "x--XyZ\r\nA: b\r\n\r\n1\r\n--XyZ--\r\n", true },
        { "nested multipart", kFormType, part("Content-Type: multipart/mixed; boundary=q\r\n", "x") + "--XyZ--\r\n", true },
        { "header line without a colon", kFormType, part("A: b\r\nnocolon\r\n", "x") + "--XyZ--\r\n", true },
        { "folded file name", kFormType, part("Content-Disposition: form-data;\r\n filename=\"x\"\r\n", "x") + "--XyZ--\r\n", true },
        { "a part without headers", kFormType, "--XyZ\r\n\r\nbody\r\n--XyZ--\r\n", false },
        { "no type", nullptr, "x", true },
        { "empty type", "", "x", true },
        { "empty body", kFormType, "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkMultipartBody(c.type, c.body.data(), c.body.size()), c.needsPermission) << c.name;
    auto withBoundary = [](const std::string& b) {
        return "--" + b + "\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--" + b + "--\r\n";
    };
    std::string body70 = withBoundary(boundary70);
    EXPECT_FALSE(checkMultipartBody(("multipart/form-data; boundary=" + boundary70).c_str(), body70.data(), body70.size()));
    std::string body71 = withBoundary(boundary71);
    EXPECT_TRUE(checkMultipartBody(("multipart/form-data; boundary=" + boundary71).c_str(), body71.data(), body71.size()));
    // A boundary of dashes alone is found one byte into its delimiter, which still starts a line.
    std::string dashes = "--------" + std::string("\r\nA: b\r\n\r\n1\r\n") + "----------\r\n";
    // Six dashes of boundary make an opening delimiter of eight and a closing one of ten.
    EXPECT_FALSE(checkMultipartBody("multipart/form-data; boundary=------", dashes.data(), dashes.size()));
}

TEST(Patterns, EscapeSplitReplaceAndCapture)
{
    std::string escaped;
    // The byte 0xC3 does not form a UTF-8 character with the underscore after it; it comes out as
    // the four characters \xC3, while the underscore stays bare.
    patternEscape("a.b\xc3_ -", 7, escaped);
    EXPECT_EQ(escaped, "a\\.b\\xC3_\\ \\-");

    std::vector<std::string> pieces;
    EXPECT_EQ(patternSplit("a,b,,c", 6, ",", "", pieces), 4);
    EXPECT_EQ(pieces, (std::vector<std::string> { "a", "b", "", "c" }));
    pieces.clear();
    EXPECT_EQ(patternSplit("", 0, ",", "", pieces), 1);
    EXPECT_EQ(pieces, (std::vector<std::string> { "" }));
    pieces.clear();
    // x* can match no characters at all, and a separator that matches empty text is refused
    // instead of splitting between letters.
    EXPECT_EQ(patternSplit("abc", 3, "x*", "", pieces), -1);

    std::string out;
    // The result counts runs, not blanks: two blanks and then three make 2.
    EXPECT_EQ(patternReplaceAll("a  b   c", 8, " +", "", "_", out), 2);
    EXPECT_EQ(out, "a_b_c");

    PatternMatch match;
    // The 4 is the whole match plus three groups, counted even though (x)? takes no part. The x
    // flag lets the pattern contain blanks for reading, and i lets key match Key.
    EXPECT_EQ(patternMatch("Key = Value", 11, R"( (key) \s* = \s* (\w+) (x)? )", "ix", match), 4);
    std::string group;
    EXPECT_EQ(patternCapture(match, 2, group), 5);
    EXPECT_EQ(group, "Value");
    // A group that took no part gives -1, where a captured one gives its length, such as the 5 of
    // Value.
    EXPECT_EQ(patternCapture(match, 3, group), -1);
    EXPECT_EQ(patternMatch("abc", 3, "abc", "q", match), -1);
    EXPECT_EQ(patternMatch("abc", 3, "(", "", match), -1);
    // A length of 0 makes the subject empty whatever the pointer holds. No match is 0, apart from
    // the -1 of a bad flag or pattern.
    EXPECT_EQ(patternMatch("abc", 0, "a", "", match), 0);
}
