/*
 * Checks that readTypedElement takes one tagged element from a byte cursor per call and moves the
 * cursor and the remaining count by the same amount. The first test makes single calls on short,
 * cut and full-length inputs and looks at the record left behind. The second calls it in a loop
 * over one buffer, where the cursor and count left by one call are the input of the next.
 */
#include "render/software/TaggedElementReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glimt::render {
namespace {

// One call on the bytes with a count: the answer, how many bytes it took, and what the record
// holds afterwards (its data as text, "-" for none).
TEST(TaggedElementReader, OneElementPerCall)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t count;
        bool read;
        int32_t taken;
        int code;
        int length;
        std::string data;
    };
    // The length byte holds at most 255, so this element fills 2 + 255 = 257 bytes; its data
    // repeats a to z.
    const std::vector<uint8_t> longest = [] {
        std::vector<uint8_t> bytes { 43, 255 };
        for (int i = 0; i < 255; ++i)
            bytes.push_back(uint8_t('a' + i % 26));
        return bytes;
    }();
    const Case cases[] = {
        { "nothing to read", { 7, 1, 9 }, 0, false, 0, 255, 0, "-" },
        { "a negative count", { 7, 1, 9 }, -4, false, 0, 255, 0, "-" },
        { "a pad alone", { 0 }, 1, true, 1, 0, 0, "-" },
        { "an end alone", { 255 }, 1, true, 1, 255, 0, "-" },
        { "a code without its length", { 7 }, 1, false, 1, 7, 0, "-" },
        { "a length of 0", { 7, 0, 1, 2 }, 4, false, 2, 7, 0, "-" },
        { "three data bytes", { 7, 3, 'a', 'b', 'c' }, 5, true, 5, 7, 3, "abc" },
        { "a length past the count", { 7, 4, 'a', 'b', 'c', 'd' }, 5, false, 2, 7, 4, "-" },
        { "a data byte 0", { 12, 2, 0, 'x' }, 4, true, 4, 12, 2, std::string("\0x", 2) },
        { "the rest stays", { 53, 1, 2, 255 }, 4, true, 3, 53, 1, "\x02" },
        { "the longest element", longest, int32_t(longest.size()), true, 257, 43, 255,
            std::string(longest.begin() + 2, longest.end()) },
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps the fields of an earlier row from passing for those of
        // this one.
        DhcpOption option;
        const uint8_t* cursor = c.bytes.data();
        int32_t count = c.count;
        EXPECT_EQ(readTypedElement(option, cursor, count), c.read) << c.what;
        EXPECT_EQ(cursor - c.bytes.data(), c.taken) << c.what;
        EXPECT_EQ(count, c.count - c.taken) << c.what;
        EXPECT_EQ(option.code, c.code) << c.what;
        EXPECT_EQ(option.length, c.length) << c.what;
        // The text is built by length and not up to a NUL, so the data byte 0 of one case is
        // compared too.
        EXPECT_EQ(option.data ? std::string(reinterpret_cast<char*>(option.data), option.length) : "-", c.data)
            << c.what;
    }
}

// The options of a DHCP offer, read element by element as proxy auto-discovery reads them:
// pads take one byte each, and the web proxy option (252) carries its URL.
TEST(TaggedElementReader, TheOptionsOfAnOfferReadOneAfterAnother)
{
    const std::string url = "http://wpad.example/wpad.dat";
    // The two zeros before 51 are pads without a length byte; the 28 characters of the URL fit the
    // one length byte of 252.
    std::vector<uint8_t> options { 53, 1, 2, 54, 4, 192, 168, 1, 1, 0, 0, 51, 4, 0, 0, 14, 16, 252, uint8_t(url.size()) };
    options.insert(options.end(), url.begin(), url.end());
    options.push_back(255);
    const uint8_t* cursor = options.data();
    int32_t count = int32_t(options.size());
    std::vector<int> codes;
    std::string proxy;
    // The count ends the loop, not the end code, so 255 is collected like the others. ASSERT
    // leaves the test at the first refused element.
    while (count > 0) {
        DhcpOption option;
        ASSERT_TRUE(readTypedElement(option, cursor, count));
        codes.push_back(option.code);
        if (option.code == 252)
            proxy.assign(reinterpret_cast<char*>(option.data), option.length);
    }
    EXPECT_EQ(codes, (std::vector<int> { 53, 54, 0, 0, 51, 252, 255 }));
    EXPECT_EQ(proxy, url);
    EXPECT_EQ(cursor, options.data() + options.size());
}

} // namespace
} // namespace glimt::render
