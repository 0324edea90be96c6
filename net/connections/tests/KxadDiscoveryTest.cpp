// Proxy discovery: the request's layout and options, the answers accepted and refused (a
// table over hand-made datagrams), the choice among answers, and a whole query against a
// Python proxy on loopback that builds its DHCP datagrams on its own.

#include "net/connections/rtmp/KxadDiscovery.h"
#include "foundation/numeric/NumericUtils.h"
#include "host_ios/net/tests/PeerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace netconn {
namespace {

const std::string kBanner = "Korva Glimt Proxy Auto-Discovery";
const std::string kOlderBanner = "Pellistrum Glimt Proxy Auto-Discovery";

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// An answer: the op, then option 53, 60 and 43 as given (an empty value leaves it out).
std::vector<uint8_t> answer(
    uint8_t op, const std::vector<uint8_t>& type, const std::string& banner, const std::string& vendor)
{
    KxadMessage message;
    std::vector<uint8_t> bytes = message.serialize();
    bytes[0] = op;
    auto add = [&](uint8_t code, const std::vector<uint8_t>& value) {
        if (value.empty())
            return;
        bytes.push_back(code);
        bytes.push_back(uint8_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
    };
    add(53, type);
    add(60, bytesOf(banner));
    add(43, bytesOf(vendor));
    bytes.push_back(255);
    return bytes;
}

std::vector<uint8_t> acknowledgement(const std::string& vendor, const std::string& banner = kBanner)
{
    return answer(2, { 5 }, banner, vendor);
}

TEST(KxadDiscovery, TheRequestCarriesItsQueryInCodeOrder)
{
    KxadMessage request = makeKxadRequest(123456, 7, "rtmp://media.example/app");
    std::vector<uint8_t> bytes = request.serialize();
    ASSERT_GE(bytes.size(), KxadMessage::kMinimumSize);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(request.transactionId(), uint32_t(foundation::integerNoise(123456)));
    EXPECT_EQ(
        std::vector<uint8_t>(bytes.begin() + 236, bytes.begin() + 240), (std::vector<uint8_t> { 99, 130, 83, 99 }));
    std::vector<int> codes;
    for (const KxadOption& option : request.options())
        codes.push_back(option.code);
    EXPECT_EQ(codes, (std::vector<int> { 43, 53, 55, 60, 255 }));
    EXPECT_EQ(
        request.findOption(43)->value, bytesOf("tag=kxadreq;timestamp=123456;zone=7;uri=rtmp://media.example/app"));
    EXPECT_EQ(request.findOption(53)->value, std::vector<uint8_t> { 8 });
    EXPECT_EQ(request.findOption(55)->value, std::vector<uint8_t> { 43 });
    EXPECT_EQ(request.findOption(60)->value, bytesOf(kBanner));
    EXPECT_EQ(bytes.back(), 255);

    // A long URI is cut so that the query fits one option.
    KxadMessage longer = makeKxadRequest(1, 1, std::string(400, 'u'));
    EXPECT_EQ(longer.findOption(43)->value.size(), 255u);

    // The bytes read back into the same options.
    KxadMessage read;
    ASSERT_TRUE(read.parse(bytes.data(), bytes.size()));
    EXPECT_EQ(read.serialize(), bytes);
}

TEST(KxadDiscovery, OptionsStayInCodeOrderAndPadsGoLast)
{
    KxadMessage message;
    for (uint8_t code : { 60, 255, 0, 43, 53, 43, 55 })
        message.addOption(code, { code });
    std::vector<int> codes;
    for (const KxadOption& option : message.options())
        codes.push_back(option.code);
    EXPECT_EQ(codes, (std::vector<int> { 43, 43, 53, 55, 60, 255, 0 }));
}

TEST(KxadDiscovery, AnswersAcceptedAndRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool accepted;
        std::string host;
        int32_t port;
        int32_t affinity;
        std::vector<std::pair<std::string, std::string>> extra;
    };
    std::vector<uint8_t> cutShort = acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935");
    cutShort.resize(239);
    std::vector<uint8_t> zeroLength = acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935");
    zeroLength.insert(zeroLength.end() - 1, { 12, 0 });
    std::vector<uint8_t> pastTheEnd = acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935");
    pastTheEnd.back() = 12;
    pastTheEnd.push_back(9);
    pastTheEnd.push_back('x');
    std::vector<uint8_t> wrongCookie = acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935");
    wrongCookie[239] = 0;
    std::vector<uint8_t> anotherRequest = acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935");
    anotherRequest[7] = 1;
    std::vector<uint8_t> afterTheEnd = acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935;affinity=4");
    afterTheEnd.insert(afterTheEnd.end(), { 12, 1, 'h' });
    const Case cases[] = {
        { "the pairs of an answer", acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935;affinity=2"), true,
            "10.0.0.1", 1935, 2, {} },
        { "a further pair is kept", acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:1935;affinity=2;region=east"),
            true, "10.0.0.1", 1935, 2, { { "region", "east" } } },
        { "the older banner", acknowledgement("tag=kxadresp;proxyinfo=h:1;affinity=5", kOlderBanner), true, "h", 1, 5,
            {} },
        { "a banner's first bytes", acknowledgement("tag=kxadresp;proxyinfo=h:1", "Korva Glimt"), true, "h", 1, 0, {} },
        { "another banner", acknowledgement("tag=kxadresp;proxyinfo=h:1", "Other Proxy Discovery"), false, "", 0, 0,
            {} },
        { "a banner longer than ours", acknowledgement("tag=kxadresp;proxyinfo=h:1", kBanner + "!"), false, "", 0, 0,
            {} },
        { "no port", acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1"), true, "10.0.0.1", -1, 0, {} },
        { "a path after the host", acknowledgement("tag=kxadresp;proxyinfo=proxy.example/x"), true, "proxy.example", -1,
            0, {} },
        { "port 0", acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:0"), false, "", 0, 0, {} },
        { "no digits after the colon", acknowledgement("tag=kxadresp;proxyinfo=10.0.0.1:x"), false, "", 0, 0, {} },
        { "a bracketed IPv6 literal", acknowledgement("tag=kxadresp;proxyinfo=[fe80::1]:1936;wait=50;timestamp=-3"),
            true, "[fe80::1]", 1936, 0, {} },
        { "no proxyinfo", acknowledgement("tag=kxadresp;affinity=1"), false, "", 0, 0, {} },
        { "an item without = is passed over", acknowledgement("tag=kxadresp;junk;proxyinfo=h:2;;"), true, "h", 2, 0,
            {} },
        { "a request (op 1)", answer(1, { 5 }, kBanner, "tag=kxadresp;proxyinfo=h:1"), false, "", 0, 0, {} },
        { "a message type other than acknowledgement", answer(2, { 6 }, kBanner, "tag=kxadresp;proxyinfo=h:1"), false,
            "", 0, 0, {} },
        { "a two-byte message type", answer(2, { 5, 5 }, kBanner, "tag=kxadresp;proxyinfo=h:1"), false, "", 0, 0, {} },
        { "no message type", answer(2, {}, kBanner, "tag=kxadresp;proxyinfo=h:1"), false, "", 0, 0, {} },
        { "no vendor class", answer(2, { 5 }, "", "tag=kxadresp;proxyinfo=h:1"), false, "", 0, 0, {} },
        { "no vendor information", answer(2, { 5 }, kBanner, ""), false, "", 0, 0, {} },
        { "another tag", acknowledgement("tag=kxadreq;proxyinfo=h:1"), false, "", 0, 0, {} },
        { "the tag alone", acknowledgement("tag=kxadresp"), false, "", 0, 0, {} },
        { "cut short of the cookie", cutShort, false, "", 0, 0, {} },
        { "a wrong cookie", wrongCookie, false, "", 0, 0, {} },
        { "an option of length 0", zeroLength, false, "", 0, 0, {} },
        { "an option running past the end", pastTheEnd, false, "", 0, 0, {} },
        { "options after the end option are read", afterTheEnd, true, "10.0.0.1", 1935, 4, {} },
        { "an answer to another request", anotherRequest, false, "", 0, 0, {} },
    };
    for (const Case& c : cases) {
        std::optional<KxadProxyRecord> record = readKxadAnswer(c.datagram.data(), c.datagram.size(), 0);
        ASSERT_EQ(record.has_value(), c.accepted) << c.what;
        if (!record)
            continue;
        EXPECT_EQ(record->host, c.host) << c.what;
        EXPECT_EQ(record->port, c.port) << c.what;
        EXPECT_EQ(record->affinity, c.affinity) << c.what;
        EXPECT_EQ(record->extraPairs, c.extra) << c.what;
    }
    std::vector<uint8_t> timed = acknowledgement("tag=kxadresp;proxyinfo=h:1;timestamp=99;wait=250;affinity=-7");
    std::optional<KxadProxyRecord> record = readKxadAnswer(timed.data(), timed.size(), 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->timestamp, 99);
    EXPECT_EQ(record->wait, 250);
    EXPECT_EQ(record->affinity, -7);
}

TEST(KxadDiscovery, TheLowestAffinityWinsAndTiesFollowTheClock)
{
    auto record = [](const char* host, int32_t affinity) {
        KxadProxyRecord made;
        made.host = host;
        made.port = 1935;
        made.affinity = affinity;
        return made;
    };
    EXPECT_EQ(chooseKxadProxy({}, 0), nullptr);
    std::vector<KxadProxyRecord> two { record("a", 3), record("b", 1) };
    EXPECT_EQ(chooseKxadProxy(two, 0)->host, "b");
    // Of equal affinities the later one wins when the clock's noise is odd.
    int32_t even = 0;
    int32_t odd = 0;
    while (foundation::integerNoise(even) & 1)
        ++even;
    while (!(foundation::integerNoise(odd) & 1))
        ++odd;
    std::vector<KxadProxyRecord> tied { record("a", 2), record("b", 2), record("c", 5) };
    EXPECT_EQ(chooseKxadProxy(tied, even)->host, "a");
    EXPECT_EQ(chooseKxadProxy(tied, odd)->host, "b");
}

// A whole query to a proxy on loopback: the proxy reads the request as DHCP, answers with two
// acknowledgements and three datagrams to ignore (one an acknowledgement of another request,
// ranked best); only the two acknowledgements are answered with a one-byte receipt, and the
// best answer is the lower affinity's of those.
TEST(KxadDiscovery, AQueryHearsTheProxiesOnLoopback)
{
    std::string result
        = (std::filesystem::temp_directory_path() / ("kxad-" + std::to_string(::getpid()) + ".json")).string();
    std::filesystem::remove(result);
    PeerProcess proxy(
        { GLIMT_NETCONN_PYTHON, std::string(GLIMT_NETCONN_TEST_DIR) + "/kxad_proxy.py", result }, "PORT ");
    ASSERT_GT(proxy.port(), 0);
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_port = htons(uint16_t(proxy.port()));
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    foundation::SocketAddress target;
    ASSERT_TRUE(target.fromSockaddr(&loopback, sizeof(loopback)));
    KxadDiscovery discovery;
    discovery.queryTo({ target }, "rtmp://media.example/app", 7, 1500, 4242);
    ASSERT_EQ(discovery.answers().size(), 2u);
    const KxadProxyRecord* best = discovery.best(4242);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->host, "[::1]");
    EXPECT_EQ(best->port, 1936);
    EXPECT_EQ(best->affinity, 1);
    EXPECT_EQ(best->extraPairs, (std::vector<std::pair<std::string, std::string>> { { "region", "east" } }));

    for (int i = 0; i < 100 && !std::filesystem::exists(result); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(result);
    std::stringstream seen;
    seen << in.rdbuf();
    std::string text = seen.str();
    std::filesystem::remove(result);
    EXPECT_NE(text.find("\"op\": 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"cookie\": true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"codes\": [43, 53, 55, 60, 255]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"xid\": " + std::to_string(uint32_t(foundation::integerNoise(4242)))), std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\"43\": \"tag=kxadreq;timestamp=4242;zone=7;uri=rtmp://media.example/app\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"receipts\": 2"), std::string::npos) << text;
}

} // namespace
} // namespace netconn
