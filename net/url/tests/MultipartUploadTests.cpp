#include "net/url/MultipartUpload.h"

#include <gtest/gtest.h>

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

TEST(MultipartUpload, BoundaryOfTenDashesAndThirtyCharactersFromTheNoise)
{
    // Noise 0: every group is 'a', 'e', '0'. Bits 0 and 1 pick the upper-case ranges.
    EXPECT_EQ(uploadBoundary(0), "----------" + std::string("ae0ae0ae0ae0ae0ae0ae0ae0ae0ae0"));
    EXPECT_EQ(uploadBoundary(7).substr(10, 6), "KM7ae0");
    EXPECT_EQ(uploadBoundary(5).substr(10, 3), "Ij5");
    const std::set<char> allowed = [] {
        std::set<char> set;
        for (char c = 'a'; c <= 'l'; ++c)
            set.insert(c);
        for (char c = 'D'; c <= 'M'; ++c)
            set.insert(c);
        for (char c = '0'; c <= '7'; ++c)
            set.insert(c);
        return set;
    }();
    for (uint32_t noise : { 0u, 1u, 0xFFFFFFFFu, 0x12345678u, 0x9E3779B9u }) {
        std::string boundary = uploadBoundary(noise);
        ASSERT_EQ(boundary.size(), 40u);
        EXPECT_EQ(boundary.substr(0, 10), std::string(10, '-'));
        for (char c : boundary.substr(10))
            EXPECT_TRUE(allowed.count(c)) << c << " in " << boundary;
    }
}
