#include "net/url/MultipartUpload.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

using namespace neturl;

TEST(MultipartUpload, TheFormLaidOutAroundTheFile)
{
    MultipartUpload upload = buildMultipartUpload("BB", "a.txt", "Filedata", "x=1", "\r\nX-Extra: 2");
    EXPECT_EQ(upload.contentType, "multipart/form-data; boundary=BB\r\nX-Extra: 2");
    EXPECT_EQ(upload.head,
        "--BB\r\n"
        "Content-Disposition: form-data; name=\"Filename\"\r\n\r\na.txt\r\n"
        "--BB\r\n"
        "Content-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n"
        "--BB\r\n"
        "Content-Disposition: form-data; name=\"Filedata\"; filename=\"a.txt\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n");
    // Nothing follows the closing boundary.
    EXPECT_EQ(upload.tail,
        "\r\n--BB\r\n"
        "Content-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n"
        "--BB--");
}

TEST(MultipartUpload, VariablesDecodedAndEmptyOnesLeftOut)
{
    struct Case {
        const char* variables;
        std::vector<std::string> parts; // name, value, ...
    };
    const Case cases[] = {
        { "", {} },
        { "a=1&b=&c=3", { "a", "1", "c", "3" } },
        { "say=hello%20there+you", { "say", "hello there you" } },
        { "novalue&=nameless&k=v", { "k", "v" } },
        { "a=1=2", { "a", "1=2" } },
        { "%41=%zz", { "A", "%zz" } },
    };
    for (const Case& c : cases) {
        MultipartUpload upload = buildMultipartUpload("B", "f", "F", c.variables, "");
        std::string expected = "--B\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\nf\r\n--";
        for (size_t i = 0; i < c.parts.size(); i += 2)
            expected += "B\r\nContent-Disposition: form-data; name=\"" + c.parts[i] + "\"\r\n\r\n" + c.parts[i + 1] + "\r\n--";
        expected += "B\r\nContent-Disposition: form-data; name=\"F\"; filename=\"f\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        EXPECT_EQ(upload.head, expected) << c.variables;
    }
}

// A name that holds a quotation mark or a line break would end its header line, or its quoted
// text, and add headers of its own: those characters are written as %22, %0D and %0A in names
// and the file name; values, inside their parts, go as they are.
TEST(MultipartUpload, NamesCannotEndTheirHeaderLine)
{
    MultipartUpload upload = buildMultipartUpload("B", "a\"b\r\n.txt", "F\"x", "q%22%0D%0AX-Injected%3A%201=v%0D%0Aw", "");
    EXPECT_EQ(upload.head,
        "--B\r\n"
        "Content-Disposition: form-data; name=\"Filename\"\r\n\r\na\"b\r\n.txt\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"q%22%0D%0AX-Injected: 1\"\r\n\r\nv\r\nw\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"F%22x\"; filename=\"a%22b%0D%0A.txt\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n");
}

// Ten dashes and thirty letters and digits from the kernel's generator: no two alike.
TEST(MultipartUpload, BoundariesAreTenDashesAndThirtyRandomCharacters)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string boundary = uploadBoundary();
        ASSERT_EQ(boundary.size(), 40u);
        EXPECT_EQ(boundary.substr(0, 10), std::string(10, '-'));
        for (char c : boundary.substr(10))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c << " in " << boundary;
        seen.insert(boundary);
    }
    EXPECT_EQ(seen.size(), 64u);
}
