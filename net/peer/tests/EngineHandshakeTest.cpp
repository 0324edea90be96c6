#include "EngineTestLink.h"
#include "PeerTestSupport.h"
#include "foundation/memory/CodecAllocation.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/Vlu.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(EngineHandshake, AFlowOpensASessionAndCarriesAMessage)
{
    TestLink link;
    LinkEndpoint a(link, 1935, 1);
    LinkEndpoint b(link, 1936, 2);
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(flow);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    EXPECT_TRUE(flow->write(bytesOf("hello").data(), 5, nullptr));
    ASSERT_TRUE(link.runUntil([&] { return !b.messages.empty(); }, 5000));
    EXPECT_EQ(b.messages[0].bytes, bytesOf("hello"));
    EXPECT_EQ(b.messages[0].firstSequence, 1u);
    Session* initiator = flow->session();
    ASSERT_TRUE(initiator);
    EXPECT_EQ(initiator->state(), Session::Open);
    EXPECT_TRUE(initiator->isInitiator());
    Session* responder = b.offered[0]->session();
    EXPECT_EQ(responder->state(), Session::Open);
    EXPECT_FALSE(responder->isInitiator());
    // Each end writes the other's near session ID into its headers.
    EXPECT_EQ(initiator->farId(), responder->nearId());
    EXPECT_EQ(responder->farId(), initiator->nearId());
    EXPECT_TRUE(initiator->farAddress().equals(&b.address()));
    EXPECT_TRUE(responder->farAddress().equals(&a.address()));
}

} // namespace
} // namespace peer

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

// An initiator keying chunk body as an initiator would build it: session ID, cookie,
// certificate, key component, signature.
std::vector<uint8_t> keyingBody(uint32_t sessionId, const ByteBuffer& cookie, const ByteBuffer& certificate)
{
    ByteBuffer body;
    uint8_t id[4] = { uint8_t(sessionId), uint8_t(sessionId >> 8), uint8_t(sessionId >> 16), uint8_t(sessionId >> 24) };
    body.append(id, 4);
    appendVlu(&body, cookie.length());
    body.appendBuffer(&cookie);
    appendVlu(&body, certificate.length());
    body.appendBuffer(&certificate);
    // An empty key component: the keying is refused later, when its key is computed, so only the
    // cookie check is seen here.
    appendVlu(&body, 0);
    body.append("X", 1);
    return std::vector<uint8_t>(body.data(), body.data() + body.length());
}

// Offers the responder an initiator keying with the cookie, from the address; whether it took it.
bool offerKeying(LinkEndpoint& responder, const ByteBuffer& cookie, const NetAddress& from, const ByteBuffer& certificate)
{
    std::vector<uint8_t> body = keyingBody(7, cookie, certificate);
    const uint8_t* cursor = body.data() + 4;
    const uint8_t* end = body.data() + body.size();
    uint32_t cookieLength = 0, certificateLength = 0, componentLength = 0;
    cursor += vluDecodeCounted(cursor, &cookieLength, end);
    const uint8_t* cookieBytes = cursor;
    cursor += cookieLength;
    cursor += vluDecodeCounted(cursor, &certificateLength, end);
    const uint8_t* certificateBytes = cursor;
    cursor += certificateLength;
    cursor += vluDecodeCounted(cursor, &componentLength, end);
    const uint8_t* component = cursor;
    cursor += componentLength;
    return responder.instance().onInitiatorKeying(body.data(), uint32_t(body.size()), 7, cookieBytes, cookieLength, certificateBytes,
        certificateLength, component, componentLength, cursor, uint32_t(end - cursor), from, responder.interfaceKey);
}

TEST(EngineHandshake, CookiesLastOneTimeStepAfterTheirOwnAndOnlyForTheirAddress)
{
    TestLink link;
    LinkEndpoint initiator(link, 5000, 1);
    LinkEndpoint responder(link, 5001, 2);
    const ByteBuffer& certificate = initiator.crypto().nearCertificate().bytes();
    link.runUntil([&] { return responder.instance().tick() == 74; }, 200000);
    RefPtr<ByteBuffer> cookie(responder.instance().makeCookie(initiator.address(), 0));
    ASSERT_TRUE(cookie);
    EXPECT_TRUE(responder.instance().isOwnCookie(cookie->data(), cookie->length()));
    struct Case {
        uint64_t tick;
        uint16_t port;
        bool accepted;
    };
    const Case cases[] = {
        { 74, 5000, true },
        { 149, 5000, true },
        { 149, 5002, false },
        { 150, 5000, false },
    };
    for (const Case& c : cases) {
        link.runUntil([&] { return responder.instance().tick() == c.tick; }, 200000);
        ASSERT_EQ(responder.instance().tick(), c.tick);
        RefPtr<NetAddress> from = testing::loopbackAddress(c.port);
        EXPECT_EQ(offerKeying(responder, *cookie, *from, certificate), c.accepted) << c.tick << " " << c.port;
        // A refused cookie of this instance draws a cookie change; an accepted one does not.
        EXPECT_EQ(responder.instance().startup()->isQueueEmpty(), c.accepted) << c.tick << " " << c.port;
        link.runFor(1);
    }
    // A cookie that is not this instance's draws nothing.
    ByteBuffer foreign;
    foreign.append(cookie->data(), cookie->length() - 1);
    foreign.append("?", 1);
    EXPECT_FALSE(offerKeying(responder, foreign, initiator.address(), certificate));
    EXPECT_TRUE(responder.instance().startup()->isQueueEmpty());
}

TEST(EngineHandshake, AKeyingWithTheRespondersOwnCertificateIsRefused)
{
    TestLink link;
    LinkEndpoint initiator(link, 5010, 1);
    LinkEndpoint responder(link, 5011, 2);
    RefPtr<ByteBuffer> cookie(responder.instance().makeCookie(initiator.address(), 0));
    EXPECT_FALSE(offerKeying(responder, *cookie, initiator.address(), responder.crypto().nearCertificate().bytes()));
    link.runFor(100);
    EXPECT_EQ(responder.instance().sessionCount(), 0);
}

TEST(EngineHandshake, HellosWithoutADiscriminatorAreForeignToAStaticKeyEndpoint)
{
    TestLink link;
    LinkEndpoint a(link, 5020, 1);
    LinkEndpoint b(link, 5021, 2);
    NetAddress* addresses[] = { const_cast<NetAddress*>(&b.address()) };
    FlowMetadata metadata(1, 0);
    RefPtr<SendFlow> flow(a.instance().openFlowToPeer(addresses, 1, 0, nullptr, &metadata, 1024, 0, nullptr));
    ASSERT_TRUE(flow);
    link.runFor(100);
    EXPECT_EQ(b.foreignHellos, 1);
    EXPECT_EQ(b.instance().sessionCount(), 0);
}

TEST(EngineHandshake, HellosAndKeyingAreRepeatedAtGrowingIntervals)
{
    TestLink link;
    LinkEndpoint a(link, 5030, 1);
    LinkEndpoint b(link, 5031, 2);
    link.setLoss(1.0);
    link.capture = true;
    uint64_t start = link.now();
    RefPtr<SendFlow> flow = a.openFlow(b);
    link.runFor(10000);
    std::vector<uint64_t> times;
    for (const auto& datagram : link.captured)
        times.push_back(datagram.time - start);
    EXPECT_EQ(times, std::vector<uint64_t>({ 0, 1500, 4500, 9000 }));
    // The opening gives up after 95 s.
    link.runFor(86000);
    EXPECT_EQ(a.sendClosed.size(), 1u);
    EXPECT_EQ(a.instance().sessionCount(), 0);
}

// A flow closed while its session is still opening takes the opening session with it: no hello
// follows, and the instance keeps nothing.
TEST(EngineHandshake, ClosingTheOnlyFlowOfAnOpeningSessionAbandonsIt)
{
    TestLink link;
    LinkEndpoint a(link, 5150, 1);
    LinkEndpoint b(link, 5151, 2);
    link.setLoss(1.0);
    link.capture = true;
    RefPtr<SendFlow> flow = a.openFlow(b);
    link.runFor(10);
    ASSERT_EQ(a.instance().sessionCount(), 1);
    flow->close();
    link.runFor(10);
    EXPECT_EQ(a.instance().sessionCount(), 0);
    size_t sent = link.captured.size();
    link.runFor(20000);
    EXPECT_EQ(link.captured.size(), sent);
}

TEST(EngineHandshake, ARedirectTriesAtMostTwentyFourAddresses)
{
    TestLink link;
    LinkEndpoint a(link, 5040, 1);
    LinkEndpoint b(link, 5041, 2);
    link.setLoss(1.0);
    RefPtr<SendFlow> flow = a.openFlow(b);
    link.runFor(10);
    Session* opening = a.instance().findOpeningSession(b.address());
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->triedAddressCount(), 1u);
    IndexList addresses(retainListItem, releaseListItem);
    for (uint16_t port = 6000; port < 6030; ++port)
        addresses.append(testing::loopbackAddress(port).leak()), RefCounted::release(static_cast<RefCounted*>(addresses.last()));
    EXPECT_TRUE(opening->onRedirect(b.address(), &addresses));
    EXPECT_EQ(opening->triedAddressCount(), 24u);
}

TEST(EngineHandshake, SimultaneousOpensSettleOnOneSessionPair)
{
    TestLink link;
    LinkEndpoint a(link, 5050, 1);
    LinkEndpoint b(link, 5051, 2);
    RefPtr<SendFlow> fromA = a.openFlow(b);
    RefPtr<SendFlow> fromB = b.openFlow(a);
    ASSERT_TRUE(link.runUntil([&] { return fromA->isWritable() && fromB->isWritable(); }, 20000));
    EXPECT_TRUE(fromA->write(bytesOf("from a").data(), 6, nullptr));
    EXPECT_TRUE(fromB->write(bytesOf("from b").data(), 6, nullptr));
    ASSERT_TRUE(link.runUntil([&] { return !a.messages.empty() && !b.messages.empty(); }, 20000));
    EXPECT_EQ(b.messages[0].bytes, bytesOf("from a"));
    EXPECT_EQ(a.messages[0].bytes, bytesOf("from b"));
    link.runFor(100000);
    EXPECT_EQ(a.instance().sessionCount(), 1);
    EXPECT_EQ(b.instance().sessionCount(), 1);
    EXPECT_EQ(fromA->session()->farId(), fromB->session()->nearId());
}

TEST(EngineHandshake, PacketsToASessionCarryItsIdScrambledWithTheCiphertext)
{
    TestLink link;
    LinkEndpoint a(link, 5060, 1);
    LinkEndpoint b(link, 5061, 2);
    link.capture = true;
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    uint32_t initiatorId = flow->session()->nearId();
    int fromResponder = 0;
    for (const auto& datagram : link.captured) {
        const std::vector<uint8_t>& d = datagram.bytes;
        ASSERT_GE(d.size(), 12u);
        uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id |= uint32_t(d[i] ^ d[4 + i] ^ d[8 + i]) << (8 * i);
        if (datagram.from->equals(&b.address())) {
            // The responder hello goes to session 0; everything after it to the initiator's ID.
            EXPECT_EQ(id, fromResponder ? initiatorId : 0u) << fromResponder;
            ++fromResponder;
        }
    }
    EXPECT_GE(fromResponder, 2);
}

} // namespace
} // namespace peer

namespace peer {
namespace {

struct StartupPacketRow {
    const char* datagram;
    const char* sessionIdOut;
    uint32_t flags;
    int32_t timestamp;
    uint32_t chunkType;
    const char* sessionId;
    const char* discriminator;
    const char* tag;
    const char* cookie;
    const char* certificate;
    const char* component;
    const char* signature;
};

#include "StartupPacketsTable.inc"

std::string idBytes(uint32_t id)
{
    uint8_t bytes[4] = { uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24) };
    return testing::toHex(bytes, 4);
}

std::string hexOf(const ByteBuffer& buffer)
{
    return testing::toHex(buffer.data(), buffer.length());
}

// The handshake's startup packets, from fixed seeds and the simulated clock, are the ones a decoder
// written apart from the engine (make_startup_packets_table.py) read, field by field.
TEST(EngineHandshake, StartupPacketsMatchAnIndependentDecoder)
{
    testing::TestLink link;
    LinkEndpoint a(link, 5070, 70);
    LinkEndpoint b(link, 5071, 71);
    link.capture = true;
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    std::vector<testing::TestLink::Captured> startup;
    for (const auto& datagram : link.captured) {
        std::vector<uint8_t> plain(datagram.bytes.size());
        uint32_t length = 0;
        if (a.crypto().decryptPacket(nullptr, datagram.bytes.data() + 4, uint32_t(datagram.bytes.size() - 4), plain.data(),
                uint32_t(plain.size()), &length))
            startup.push_back(datagram);
    }
    if (const char* path = getenv("GLIMT_STARTUP_CAPTURE")) {
        FILE* file = fopen(path, "w");
        for (const auto& datagram : startup)
            fprintf(file, "%s\n", testing::toHex(datagram.bytes).c_str());
        fclose(file);
    }
    ASSERT_EQ(startup.size(), std::size(startupPacketRows));
    uint32_t initiatorId = flow->session()->nearId();
    uint32_t responderId = b.offered.empty() ? flow->session()->farId() : b.offered[0]->session()->nearId();
    EXPECT_EQ(flow->session()->farId(), responderId);
    uint8_t* identity = nullptr;
    uint32_t identityLength = 0;
    ASSERT_TRUE(b.crypto().encodeIdentity(&b.crypto().nearIdentity(), &identity, &identityLength));
    std::string responderIdentity = testing::toHex(identity, identityLength);
    cryptoFree(identity);
    const uint32_t expectedTypes[] = { 0x30, 0x70, 0x38, 0x78 };
    for (size_t i = 0; i < startup.size(); ++i) {
        const StartupPacketRow& row = startupPacketRows[i];
        EXPECT_EQ(testing::toHex(startup[i].bytes), row.datagram) << i;
        EXPECT_EQ(row.chunkType, expectedTypes[i]) << i;
        EXPECT_EQ(row.flags, 0x0bu) << i;
        EXPECT_EQ(uint32_t(row.timestamp), uint32_t(startup[i].time / 4) & 0xffff) << i;
        // Only the responder keying goes to a session: the initiator's.
        EXPECT_EQ(std::string(row.sessionIdOut), row.chunkType == 0x78 ? idBytes(initiatorId) : "00000000") << i;
    }
    const StartupPacketRow& hello = startupPacketRows[0];
    const StartupPacketRow& answer = startupPacketRows[1];
    const StartupPacketRow& keying = startupPacketRows[2];
    const StartupPacketRow& response = startupPacketRows[3];
    EXPECT_EQ(std::string(hello.discriminator), responderIdentity);
    EXPECT_EQ(std::string(hello.tag).size(), 32u);
    EXPECT_EQ(std::string(answer.tag), hello.tag);
    EXPECT_EQ(std::string(answer.cookie).size(), 128u);
    EXPECT_EQ(std::string(answer.certificate), hexOf(b.crypto().nearCertificate().bytes()));
    EXPECT_EQ(std::string(keying.sessionId), idBytes(initiatorId));
    EXPECT_EQ(std::string(keying.cookie), answer.cookie);
    EXPECT_EQ(std::string(keying.certificate), hexOf(a.crypto().nearCertificate().bytes()));
    EXPECT_EQ(std::string(keying.signature), "58");
    EXPECT_EQ(std::string(response.sessionId), idBytes(responderId));
    EXPECT_EQ(std::string(response.signature), "58");
    EXPECT_FALSE(std::string(keying.component).empty());
    EXPECT_FALSE(std::string(response.component).empty());
}

} // namespace
} // namespace peer

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

using StartupChunk = testing::Chunk;

// The one chunk of a startup datagram; type 0 when the datagram does not open under the default
// key.
StartupChunk startupChunkOf(CryptoAdapter& crypto, const std::vector<uint8_t>& datagram)
{
    std::vector<testing::Chunk> chunks = testing::chunksOf(crypto, nullptr, datagram);
    return chunks.empty() ? StartupChunk() : chunks[0];
}

// The cookie an initiator keying body carries after its session ID.
std::vector<uint8_t> keyingCookie(const std::vector<uint8_t>& body)
{
    uint32_t length = 0;
    size_t size = body.size() > 4 ? vluDecodeCounted(body.data() + 4, &length, body.data() + body.size()) : 0;
    if (!size)
        return {};
    return std::vector<uint8_t>(body.begin() + long(4 + size), body.begin() + long(4 + size + length));
}

// An initiator whose responder's keying answer was lost: its session waits in KeyingSent, and
// the link captured the handshake, the lost answer included.
struct WaitingInitiator {
    explicit WaitingInitiator(uint16_t port)
        : a(link, port, 81)
        , b(link, uint16_t(port + 1), 82)
        , elsewhere(testing::loopbackAddress(uint16_t(port + 2)))
    {
        link.capture = true;
        int fromResponder = 0;
        // The responder hello passes; what the responder sends after it is lost.
        link.dropIf = [this, fromResponder](const NetAddress& from, const std::vector<uint8_t>&) mutable {
            return from.equals(&b.address()) && fromResponder++ > 0;
        };
        flow = a.openFlow(b);
        link.runFor(200);
        if (Session* opening = a.instance().findOpeningSession(b.address()))
            m_session = testing::keepAliveForTest(opening);
    }
    Session* session() const { return m_session.get(); }
    // The captured startup chunks of the type sent by the endpoint, in order.
    std::vector<StartupChunk> sent(const LinkEndpoint& by, uint8_t type, size_t from = 0)
    {
        std::vector<StartupChunk> chunks;
        for (size_t i = from; i < link.captured.size(); ++i) {
            StartupChunk chunk = startupChunkOf(a.crypto(), link.captured[i].bytes);
            if (link.captured[i].from->equals(&by.address()) && chunk.type == type)
                chunks.push_back(chunk);
        }
        return chunks;
    }
    std::vector<uint8_t> capturedFrom(const LinkEndpoint& by, uint8_t type)
    {
        for (const auto& datagram : link.captured) {
            if (datagram.from->equals(&by.address()) && startupChunkOf(a.crypto(), datagram.bytes).type == type)
                return datagram.bytes;
        }
        return {};
    }

    TestLink link;
    LinkEndpoint a;
    LinkEndpoint b;
    RefPtr<NetAddress> elsewhere;
    RefPtr<SendFlow> flow;

private:
    RefPtr<Session> m_session;
};

// An initiator whose near session ID is 2 sends it as 02 00 00 00 in its keying, and every packet
// the responder sends to that session then begins with those bytes XOR bytes 4-7 XOR bytes 8-11.
TEST(EngineHandshake, ThePacketsOfSessionTwo)
{
    TestLink link;
    LinkEndpoint a(link, 5100, 1);
    LinkEndpoint b(link, 5101, 2);
    link.capture = true;
    a.random().setNextWord(2);
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    ASSERT_TRUE(flow->write(bytesOf("two").data(), 3, nullptr));
    ASSERT_TRUE(link.runUntil([&] { return !b.messages.empty(); }, 5000));
    ASSERT_EQ(flow->session()->nearId(), 2u);
    int keyings = 0, toSessionTwo = 0;
    for (const auto& datagram : link.captured) {
        const std::vector<uint8_t>& d = datagram.bytes;
        StartupChunk chunk = startupChunkOf(a.crypto(), d);
        if (chunk.type == 0x38) {
            ASSERT_GE(chunk.body.size(), 4u);
            EXPECT_EQ(testing::toHex(chunk.body.data(), 4), "02000000");
            ++keyings;
        }
        if (datagram.from->equals(&b.address()) && chunk.type != 0x70) {
            const uint8_t expected[4] = { uint8_t(2 ^ d[4] ^ d[8]), uint8_t(d[5] ^ d[9]), uint8_t(d[6] ^ d[10]), uint8_t(d[7] ^ d[11]) };
            EXPECT_EQ(testing::toHex(d.data(), 4), testing::toHex(expected, 4));
            ++toSessionTwo;
        }
    }
    EXPECT_EQ(keyings, 1);
    EXPECT_GE(toSessionTwo, 2);
}

// A responder keying opens the initiator's session only when it comes from the address the
// initiator's keying went to: the responder's own answer, replayed from another address, does not.
TEST(EngineHandshake, AResponderKeyingCountsOnlyFromTheFarAddress)
{
    WaitingInitiator waiting(5080);
    ASSERT_TRUE(waiting.session());
    ASSERT_EQ(waiting.session()->state(), Session::KeyingSent);
    std::vector<uint8_t> answer = waiting.capturedFrom(waiting.b, 0x78);
    ASSERT_FALSE(answer.empty());
    struct Case {
        const char* what;
        const NetAddress* from;
        Session::State state;
    };
    const Case cases[] = {
        { "from another address", waiting.elsewhere.get(), Session::KeyingSent },
        { "from the responder", &waiting.b.address(), Session::Open },
    };
    for (const Case& c : cases) {
        waiting.link.inject(*c.from, waiting.a.address(), answer);
        waiting.link.runFor(50);
        EXPECT_EQ(waiting.session()->state(), c.state) << c.what;
    }
}

// Packets of the responder that arrive before its keying answer wait, at most the last twelve,
// and are read, oldest first, once the session opens.
TEST(EngineHandshake, PacketsBeforeTheKeyingAnswerAreKeptUpToTwelve)
{
    WaitingInitiator waiting(5140);
    ASSERT_TRUE(waiting.session());
    std::vector<uint8_t> answer = waiting.capturedFrom(waiting.b, 0x78);
    StartupChunk answerChunk = startupChunkOf(waiting.a.crypto(), answer);
    ASSERT_GE(answerChunk.body.size(), 4u);
    uint32_t responderId = uint32_t(answerChunk.body[0]) | uint32_t(answerChunk.body[1]) << 8 | uint32_t(answerChunk.body[2]) << 16
        | uint32_t(answerChunk.body[3]) << 24;
    Session* responder = waiting.b.instance().sessionById(responderId);
    ASSERT_TRUE(responder);
    uint32_t initiatorId = waiting.session()->nearId();
    for (uint8_t i = 0; i < 13; ++i) {
        std::vector<uint8_t> ping = { 0x0a, 0, 0, Session::PingChunk, 0, 1, i };
        waiting.link.inject(waiting.b.address(), waiting.a.address(), testing::sealDatagram(waiting.b.crypto(), responder->packetCipher(), ping, initiatorId));
        waiting.link.runFor(1);
    }
    ASSERT_EQ(waiting.session()->state(), Session::KeyingSent);
    // What the initiator sends from now on is read here, not by the responder.
    waiting.link.dropIf = [](const NetAddress&, const std::vector<uint8_t>&) { return true; };
    size_t before = waiting.link.captured.size();
    waiting.link.inject(waiting.b.address(), waiting.a.address(), answer);
    waiting.link.runFor(50);
    ASSERT_EQ(waiting.session()->state(), Session::Open);
    std::vector<uint8_t> replied;
    for (size_t i = before; i < waiting.link.captured.size(); ++i) {
        if (!waiting.link.captured[i].from->equals(&waiting.a.address()))
            continue;
        for (const testing::Chunk& chunk : testing::chunksOf(waiting.b.crypto(), responder->packetCipher(), waiting.link.captured[i].bytes)) {
            if (chunk.type == Session::PingReplyChunk && chunk.body.size() == 1)
                replied.push_back(chunk.body[0]);
        }
    }
    EXPECT_EQ(replied, std::vector<uint8_t>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
}

// A cookie change is followed only when it comes from the far address and names the cookie this
// initiator sent; the accepted one makes the initiator send its keying again with the new cookie.
TEST(EngineHandshake, ACookieChangeCountsOnlyFromTheFarAddressForTheCookieSent)
{
    WaitingInitiator waiting(5090);
    ASSERT_TRUE(waiting.session());
    ASSERT_EQ(waiting.session()->state(), Session::KeyingSent);
    std::vector<StartupChunk> keyings = waiting.sent(waiting.a, 0x38);
    ASSERT_EQ(keyings.size(), 1u);
    std::vector<uint8_t> cookie = keyingCookie(keyings[0].body);
    ASSERT_EQ(cookie.size(), 64u);
    std::vector<uint8_t> otherCookie = cookie;
    otherCookie[10] ^= 1;
    const std::vector<uint8_t> newCookie(64, 0xc5);
    struct Case {
        const char* what;
        const NetAddress* from;
        const std::vector<uint8_t>* oldCookie;
        bool followed;
    };
    const Case cases[] = {
        { "from another address", waiting.elsewhere.get(), &cookie, false },
        { "for another cookie", &waiting.b.address(), &otherCookie, false },
        { "for the cookie sent, from the responder", &waiting.b.address(), &cookie, true },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> plain = { 0x0b, 0, 0, 0x79, 0, 0 };
        ByteBuffer body;
        appendVlu(&body, c.oldCookie->size());
        body.append(c.oldCookie->data(), uint32_t(c.oldCookie->size()));
        body.append(newCookie.data(), uint32_t(newCookie.size()));
        plain[4] = uint8_t(body.length() >> 8);
        plain[5] = uint8_t(body.length());
        plain.insert(plain.end(), body.data(), body.data() + body.length());
        size_t before = waiting.link.captured.size();
        waiting.link.inject(*c.from, waiting.a.address(), testing::sealDatagram(waiting.a.crypto(), nullptr, plain, waiting.session()->nearId()));
        waiting.link.runFor(50);
        std::vector<StartupChunk> again = waiting.sent(waiting.a, 0x38, before);
        EXPECT_EQ(again.size(), c.followed ? 1u : 0u) << c.what;
        if (!again.empty())
            EXPECT_EQ(keyingCookie(again[0].body), newCookie) << c.what;
    }
    // The attempts that follow carry the new cookie only: the old keying's alarm sends nothing more.
    size_t before = waiting.link.captured.size();
    waiting.link.runFor(10000);
    std::vector<StartupChunk> later = waiting.sent(waiting.a, 0x38, before);
    EXPECT_GE(later.size(), 2u);
    for (const StartupChunk& chunk : later)
        EXPECT_EQ(keyingCookie(chunk.body), newCookie);
}

} // namespace
} // namespace peer

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

// A startup packet of one chunk, in the header mode of the flags byte, to the session.
std::vector<uint8_t> startupPacket(CryptoAdapter& crypto, uint8_t flags, uint8_t type, const std::vector<uint8_t>& body,
    uint32_t sessionId = 0)
{
    std::vector<uint8_t> plain = { flags, 0, 0, type, uint8_t(body.size() >> 8), uint8_t(body.size()) };
    plain.insert(plain.end(), body.begin(), body.end());
    return testing::sealDatagram(crypto, nullptr, plain, sessionId);
}

// A redirect's addresses are tried in order, IPv4 and IPv6 alike; one cut short ends the packet
// and redirects nothing; none at all sends the opening session back to the redirect's source.
// Only startup-mode packets to session 0 carry redirects.
TEST(EngineHandshake, RedirectAddressesAreReadWhole)
{
    TestLink link;
    LinkEndpoint a(link, 5110, 1);
    LinkEndpoint b(link, 5111, 2);
    link.setLoss(1.0);
    RefPtr<SendFlow> flow = a.openFlow(b);
    link.runFor(10);
    Session* opening = a.instance().findOpeningSession(b.address());
    ASSERT_TRUE(opening && opening->openingTag());
    std::vector<uint8_t> tag(opening->openingTag()->data(), opening->openingTag()->data() + opening->openingTag()->length());
    struct Case {
        const char* what;
        uint8_t flags;
        std::string entries;
        uint32_t newlyTried;
    };
    const Case cases[] = {
        { "an IPv4 and an IPv6 address", 0x0b, "007f0000011f90" "80" "00000000000000000000000000000001" "1f91", 2 },
        { "a last entry without its port", 0x0b, "007f0000021f92" "007f0000031f", 0 },
        { "a last entry without its address", 0x0b, "007f0000041f93" "80000000", 0 },
        { "no address at all", 0x0b, "", 1 },
        { "a packet in session mode 1", 0x09, "007f0000051f94", 0 },
        { "a packet in session mode 2", 0x0a, "007f0000061f95", 0 },
    };
    uint16_t redirector = 6100;
    for (const Case& c : cases) {
        std::vector<uint8_t> body = { uint8_t(tag.size()) };
        body.insert(body.end(), tag.begin(), tag.end());
        std::vector<uint8_t> entries = testing::fromHex(c.entries);
        body.insert(body.end(), entries.begin(), entries.end());
        uint32_t before = opening->triedAddressCount();
        a.receive(*testing::loopbackAddress(redirector++), startupPacket(a.crypto(), c.flags, 0x71, body));
        link.runFor(10);
        EXPECT_EQ(opening->triedAddressCount() - before, c.newlyTried) << c.what;
    }
}

// An initiator keying that arrives again (its answer was lost) is answered with the same
// responder keying, and no second session is made.
TEST(EngineHandshake, ARepeatedKeyingIsAnsweredAgainWithoutASecondSession)
{
    TestLink link;
    LinkEndpoint a(link, 5120, 1);
    LinkEndpoint b(link, 5121, 2);
    link.capture = true;
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    std::vector<uint8_t> keying, answer;
    for (const auto& datagram : link.captured) {
        StartupChunk chunk = startupChunkOf(a.crypto(), datagram.bytes);
        if (chunk.type == 0x38)
            keying = datagram.bytes;
        if (chunk.type == 0x78)
            answer = chunk.body;
    }
    ASSERT_FALSE(keying.empty());
    ASSERT_FALSE(answer.empty());
    size_t before = link.captured.size();
    b.receive(a.address(), keying);
    link.runFor(50);
    std::vector<std::vector<uint8_t>> answers;
    for (size_t i = before; i < link.captured.size(); ++i) {
        StartupChunk chunk = startupChunkOf(a.crypto(), link.captured[i].bytes);
        if (link.captured[i].from->equals(&b.address()) && chunk.type == 0x78)
            answers.push_back(chunk.body);
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], answer);
    EXPECT_EQ(b.instance().sessionCount(), 1);
    EXPECT_EQ(a.instance().sessionCount(), 1);
    EXPECT_EQ(flow->session()->state(), Session::Open);
}

} // namespace
} // namespace peer

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

// A hello forwarded inside an open session (as a server introduces one peer to another) is
// answered at the reply address when it names this endpoint; one naming another endpoint is
// dropped without telling the listener, and one whose reply address is cut short answers nothing.
TEST(EngineHandshake, ForwardedHellosAreAnsweredOnlyWhenTheyNameThisEndpoint)
{
    TestLink link;
    LinkEndpoint a(link, 5130, 1);
    LinkEndpoint b(link, 5131, 2);
    link.capture = true;
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    ASSERT_TRUE(flow->write(bytesOf("x").data(), 1, nullptr));
    ASSERT_TRUE(link.runUntil([&] { return !b.messages.empty(); }, 5000));
    Session* session = flow->session();
    Session* far = b.offered[0]->session();
    auto identityOf = [](LinkEndpoint& end) {
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(end.crypto().encodeIdentity(&end.crypto().nearIdentity(), &bytes, &length));
        std::vector<uint8_t> identity(bytes, bytes + length);
        cryptoFree(bytes);
        return identity;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> discriminator;
        const char* replyAddress;
        size_t answers;
    };
    const Case cases[] = {
        { "naming this endpoint", identityOf(a), "007f000001176f", 1 },
        { "naming another endpoint", identityOf(b), "007f000001176f", 0 },
        { "with a reply address cut short", identityOf(a), "007f00", 0 },
    };
    const std::vector<uint8_t> tag(16, 0x7a);
    for (const Case& c : cases) {
        ByteBuffer body;
        appendVlu(&body, c.discriminator.size());
        body.append(c.discriminator.data(), uint32_t(c.discriminator.size()));
        std::vector<uint8_t> reply = testing::fromHex(c.replyAddress);
        body.append(reply.data(), uint32_t(reply.size()));
        if (reply.size() > 4)
            body.append(tag.data(), uint32_t(tag.size()));
        std::vector<uint8_t> plain = { 0x0a, 0, 0, Session::ForwardedHelloChunk, uint8_t(body.length() >> 8), uint8_t(body.length()) };
        plain.insert(plain.end(), body.data(), body.data() + body.length());
        size_t before = link.captured.size();
        int foreign = a.foreignHellos;
        link.inject(b.address(), a.address(), testing::sealDatagram(b.crypto(), far->packetCipher(), plain, session->nearId()));
        link.runFor(20);
        size_t answers = 0;
        for (size_t i = before; i < link.captured.size(); ++i) {
            StartupChunk chunk = startupChunkOf(a.crypto(), link.captured[i].bytes);
            if (link.captured[i].from->equals(&a.address()) && chunk.type == 0x70) {
                ++answers;
                EXPECT_EQ(std::vector<uint8_t>(chunk.body.begin() + 1, chunk.body.begin() + 17), tag) << c.what;
            }
        }
        EXPECT_EQ(answers, c.answers) << c.what;
        EXPECT_EQ(a.foreignHellos, foreign) << c.what;
    }
}

} // namespace
} // namespace peer
