#include "net/url/HostNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace neturl {
namespace {

struct NameCase {
    std::u16string name;
    const char* ascii;
};

// Node's punycode.toASCII (make_host_names_table.js) gives the same ASCII form for each name.
const NameCase kNodeNames[] = {
#include "HostNamesTable.inc"
};

// The result, the failure number and the text of one conversion.
struct Conversion {
    int32_t result;
    int32_t error;
    std::string text;
};

Conversion convert(const std::u16string& name, int32_t capacity = kIdnNameCapacity)
{
    std::vector<char> output(size_t(std::max(capacity, 1)), 'x');
    int32_t length = capacity;
    int32_t error = -1;
    int32_t result = idnToASCII(name.data(), int32_t(name.size()), output.data(), &length, &error);
    return { result, error, result == kIdnOk ? std::string(output.data(), size_t(length)) : std::string() };
}

TEST(InternationalHostNames, ConvertsAsNodesPunycode)
{
    for (const NameCase& c : kNodeNames) {
        Conversion done = convert(c.name);
        EXPECT_EQ(done.result, kIdnOk) << c.ascii;
        EXPECT_EQ(done.error, kIdnOk) << c.ascii;
        EXPECT_EQ(done.text, c.ascii);
    }
}

// Names whose labels the character tables change or refuse, where a bare Punycode encoder
// would give another answer.
TEST(InternationalHostNames, MapsNormalisesAndRefusesByTheTables)
{
    struct Case {
        std::u16string name;
        int32_t error;
        const char* ascii;
    };
    const std::u16string longAscii(64, u'a');
    const Case cases[] = {
        // An ASCII label keeps its capitals, even the A that a non-ASCII label maps.
        { u"Ab.CD", kIdnOk, "Ab.CD" },
        { u"A\u00e9", kIdnOk, "xn--a-bga" },
        // Loose Hangul jamo compose into their syllable, with and without a trailing consonant.
        { u"\u1112\u1161\u11ab\u1100\u1173\u11af", kIdnOk, "xn--bj0bj06e" },
        { u"\ud55c\uae00", kIdnOk, "xn--bj0bj06e" },
        { u"\u1100\u1161", kIdnOk, "xn--o39a" },
        // The no-break space decomposes to a space, which no host may hold.
        { u"a\u00a0\u00e9", kIdnDisallowedAscii, nullptr },
        { u"a\u0085\u00e9", kIdnProhibited, nullptr },
        { std::u16string { u'\u00e9', u'\0' }, kIdnZeroCodePoint, nullptr },
        { u"\u05be\u00e9", kIdnRightToLeftEnds, nullptr },
        { u"\u05beB\u05be", kIdnRightToLeftMixed, nullptr },
        { u"\u05be\u00e9\u05be", kIdnOk, "xn--9ca78vba" },
        { std::u16string { u'\u00e9', char16_t(0xD800) }, kIdnBadSurrogates, nullptr },
        { std::u16string { u'\u00e9', char16_t(0xDC00), u'x' }, kIdnBadSurrogates, nullptr },
        { longAscii, kIdnLabelLength, nullptr },
        { u"-a", kIdnHyphenAtEnd, nullptr },
        { u"a\u00e9-", kIdnHyphenAtEnd, nullptr },
        { u"a_b", kIdnDisallowedAscii, nullptr },
        { u"a/b\u00e9", kIdnDisallowedAscii, nullptr },
        { u"xn--\u00e9", kIdnAcePrefix, nullptr },
        { u"xn--abc", kIdnOk, "xn--abc" },
        { std::u16string(129, u'\u00e9'), kIdnLength, nullptr },
        { std::u16string(60, u'\u00e9'), kIdnLabelLength, nullptr },
        { std::u16string(1025, u'a'), kIdnLength, nullptr },
    };
    for (const Case& c : cases) {
        Conversion done = convert(c.name);
        std::string shown(c.ascii ? c.ascii : "");
        if (c.error == kIdnOk) {
            EXPECT_EQ(done.result, kIdnOk) << shown;
            EXPECT_EQ(done.text, shown);
        } else {
            EXPECT_EQ(done.result, kIdnConversion) << c.error;
            EXPECT_EQ(done.error, c.error);
        }
    }
}

TEST(InternationalHostNames, RefusesMissingArgumentsAndSmallBuffers)
{
    char output[kIdnNameCapacity];
    int32_t length = kIdnNameCapacity;
    int32_t error = 0;
    EXPECT_EQ(idnToASCII(nullptr, 3, output, &length, &error), kIdnArgument);
    EXPECT_EQ(idnToASCII(u"abc", 0, output, &length, &error), kIdnArgument);
    EXPECT_EQ(convert(u"abc", 255).result, kIdnArgument);
    Conversion small = convert(u"abc", 512);
    EXPECT_EQ(small.result, kIdnConversion);
    EXPECT_EQ(small.error, kIdnLength);

    char label[kIdnLabelCapacity];
    int32_t labelLength = 100;
    EXPECT_EQ(idnLabelToASCII(u"abc", 3, label, &labelLength), kIdnLength);
    labelLength = 0;
    EXPECT_EQ(idnLabelToASCII(u"abc", 3, label, &labelLength), kIdnArgument);
}

// Input and output are each held to 1024: a name of 1024 units that converts to 1024 bytes
// passes; a longer input, or labels whose ASCII form grows past 1024 bytes, are refused.
TEST(InternationalHostNames, LimitsTheWholeNameTo1024)
{
    std::u16string filled;
    for (int i = 0; i < 15; ++i)
        filled += std::u16string(63, u'a') + u".";
    std::u16string name = filled + std::u16string(63, u'b') + u".";
    ASSERT_EQ(name.size(), 1024u);
    EXPECT_EQ(convert(name).text.size(), 1024u);
    std::u16string grown = filled;
    for (int i = 0; i < 9; ++i)
        grown += u"\u00e9.";
    for (const std::u16string& refused : { name + u"b", grown }) {
        Conversion over = convert(refused);
        EXPECT_EQ(over.result, kIdnConversion);
        EXPECT_EQ(over.error, kIdnLength);
    }
}

TEST(InternationalHostNames, PunycodeReportsAFullOutput)
{
    const uint32_t codePoints[] = { 'a', 0xFC, 'b' };
    char output[8];
    int32_t length = 3;
    EXPECT_EQ(punycodeEncode(codePoints, 3, &length, output), 1);
    length = 8;
    EXPECT_EQ(punycodeEncode(codePoints, 3, &length, output), 0);
    EXPECT_EQ(std::string(output, size_t(length)), "ab-xka");
}

TEST(InternationalHostNames, RewritesOnlyTheHostOfAURL)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        { "http://b\xc3\xbc" "cher.example/b\xc3\xbc" "ch?q=\xc3\xa9", "http://xn--bcher-kva.example/b\xc3\xbc" "ch?q=\xc3\xa9" },
        { "https://user:pw@m\xc3\xbcnchen.de:8080/x", "https://user:pw@xn--mnchen-3ya.de:8080/x" },
        { "http://example.com/\xc3\xa9", "http://example.com/\xc3\xa9" },
        { "ftp://\xe2\x98\x83.net", "ftp://xn--n3h.net" },
        // A host that does not convert goes to the network unchanged, and fails there.
        { "http://a_\xc3\xa9.com/", "http://a_\xc3\xa9.com/" },
        { "http://[::1]/\xc3\xa9", "http://[::1]/\xc3\xa9" },
        { "app:/b\xc3\xbc" "cher", "app:/b\xc3\xbc" "cher" },
        { "http://\xff\xfe.com/", "http://\xff\xfe.com/" },
        { "http://\xc3.com/", "http://\xc3.com/" },
        { "http://\xc0\xae\xc3\xa9.com/", "http://\xc0\xae\xc3\xa9.com/" },
        { "http://\xed\xa0\x80.com/", "http://\xed\xa0\x80.com/" },
        { "http://\xf0\x9f\x98\x80.example", "http://xn--e28h.example" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertURLHostToASCII(c.url), c.expected) << c.url;
}

} // namespace
} // namespace neturl
