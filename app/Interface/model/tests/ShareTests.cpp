// The share pane's mail link: subject and body read back whole by Python's urllib, whatever the
// report holds; the percent-encoding of single bytes.

#include "app/Interface/model/Share.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string hexOf(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Bytes are read as unsigned: where char is signed, a byte from 0x80 up would be negative and
    // index outside kHex. The bytes of "é", C3 A9, give "c3a9".
    for (unsigned char c : text) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

TEST(ShareLink, ReportsComeBackWholeFromTheMailLink)
{
    struct Case {
        const char* what;
        std::string body;
    };
    const std::vector<Case> cases = {
        { "plain words", "Lab Report" },
        { "query separators", "a&b=c?d#e&subject=x" },
        { "line breaks and tabs", "Step 1\nAdd water\r\nStep 2\tHeat" },
        { "percent signs and plus", "100% + 5%2B %zz" },
        { "non-ASCII", "硫酸铜 · 25 °C" },
        { "empty", "" },
    };
    // The process id keeps test runs that overlap from writing to the same file.
    std::string path = "/tmp/glimt-mailto-" + std::to_string(getpid()) + ".txt";
    {
        // The inner block closes the stream, and so flushes it, before the script opens the file.
        std::ofstream links(path);
        for (const Case& c : cases)
            links << lab::mailtoLink("Lab Report", c.body) << "\n";
    }
    std::string command = std::string("/usr/bin/python3 ") + GLIMT_LAB_INTERFACE_TEST_DIR + "/mailto_readback.py " + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    // pclose waits for the script, so the file may be removed only after it; a script that cannot
    // start or fails shows up here as a nonzero status.
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(path.c_str());
    // The file holds one link a line, so a line break left unencoded in a body would upset this
    // count.
    ASSERT_EQ(lines.size(), cases.size());
    // Hex keeps line breaks and non-ASCII text on one plain line. An empty body leaves the space
    // after the subject at the end of the line.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[i], "mailto " + hexOf("Lab Report") + " " + hexOf(cases[i].body)) << cases[i].what;
}

TEST(ShareLink, OnlyUnreservedBytesStandAsThemselves)
{
    struct Case {
        std::string text;
        const char* encoded;
    };
    // The length 2 is passed explicitly because a string built from the bare literal would end at
    // its zero byte. Encoding works on bytes, so "é" takes two escapes.
    const Case cases[] = {
        { "AZaz09-._~", "AZaz09-._~" },
        { " ", "%20" },
        { "&=?#%+", "%26%3D%3F%23%25%2B" },
        { "\n\r", "%0A%0D" },
        { std::string("\0\xff", 2), "%00%FF" },
        { "é", "%C3%A9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lab::percentEncoded(c.text), c.encoded) << hexOf(c.text);
}

} // namespace
