/*
 * Exercises the packet engine end to end through a simulated link: making an instance, building
 * and parsing datagrams, serving interfaces in priority order, the congestion and timeout
 * arithmetic, and the flow rate meter. Apart from the meter test, each test makes its own TestLink
 * and a LinkEndpoint on it, so clock, drop counters and queues start fresh. Most checks are tables
 * whose rows run one after another against the same instance or session, so a row has to set or
 * restore the state it depends on. Two helper classes stand in for collaborators: a random source
 * that can be switched to fail, and a sender that gives a fixed answer and logs when it was asked.
 */
#include "EngineTestLink.h"
#include "PeerTestSupport.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/engine/TransmitInterface.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::openStartupDatagram;
using testing::TestLink;
using testing::toHex;

// A datagram to session 0 under the default key: the scrambled ID then the sealed plaintext.
std::vector<uint8_t> startupDatagram(CryptoAdapter& crypto, std::vector<uint8_t> plain, uint32_t sessionId = 0)
{
    std::vector<uint8_t> datagram = testing::sealDatagram(crypto, nullptr, std::move(plain), sessionId);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
    // functions that return void.
    EXPECT_FALSE(datagram.empty());
    return datagram;
}

// A random source that works until told to fail, as a kernel device that goes away would.
class FailingRandom : public testing::SeededRandom {
public:
    // The fixed seed keeps the bytes the same from run to run.
    FailingRandom()
        : SeededRandom(9)
    {
    }
    // The flag is tested first, so a failing call returns false without writing to the buffer or
    // advancing the seeded sequence.
    bool fill(void* buffer, size_t n) override { return !failing && SeededRandom::fill(buffer, n); }
    bool failing { false };
};

TEST(EnginePacket, AnInstanceNeedsItsCollaboratorsAndRandomBytes)
{
    TestLink link;
    LinkEndpoint end(link, 7010, 1);
    // Declared before the crypto adapter, which is handed only a raw pointer, so that it is
    // destroyed after it. The test keeps this typed reference to flip the failing flag later.
    RefPtr<FailingRandom> random = makeRef<FailingRandom>();
    std::unique_ptr<CryptoAdapter> crypto(CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, random.get()));
    ASSERT_TRUE(crypto);
    FlowMetadataCodec codec;
    EXPECT_FALSE(RtmfpInstance::create(nullptr, &end, crypto.get(), &codec));
    EXPECT_FALSE(RtmfpInstance::create(&end, nullptr, crypto.get(), &codec));
    EXPECT_FALSE(RtmfpInstance::create(&end, &end, nullptr, &codec));
    EXPECT_FALSE(RtmfpInstance::create(&end, &end, crypto.get(), nullptr));
    // The same arguments with nothing null succeed, which shows that the four refusals above come
    // from the null argument. This instance is also the one made before the random source fails.
    RefPtr<RtmfpInstance> working(RtmfpInstance::create(&end, &end, crypto.get(), &codec));
    EXPECT_TRUE(working);
    // Without random bytes there is no cookie secret and no session ID: no instance, and no
    // session from one made before.
    random->failing = true;
    EXPECT_FALSE(RtmfpInstance::create(&end, &end, crypto.get(), &codec));
    EXPECT_FALSE(working->createSession());
}

TEST(EnginePacket, BuildsTimestampAndScramblesTheSessionId)
{
    TestLink link;
    LinkEndpoint end(link, 7000, 1);
    RtmfpInstance& instance = end.instance();
    // The expected timestamp bytes below depend on this starting time, so the test stops here if
    // the clock differs.
    ASSERT_EQ(instance.now(), 1000u);
    instance.beginPacket(1195, true);
    ASSERT_TRUE(instance.beginChunk(0x30));
    ASSERT_TRUE(instance.appendVluToChunk(0));
    // The null cipher selects the default key, which is what lets openStartupDatagram read the
    // packet back. The four bytes of the ID differ, so the XOR loop below also pins their order:
    // the lowest byte, 1, comes first on the wire.
    ASSERT_TRUE(instance.finishPacket(nullptr, 0x04030201));
    const uint8_t* out = instance.outputPacket();
    uint32_t length = instance.outputLength();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i] ^ out[4 + i] ^ out[8 + i], i + 1);
    // Flags 0x0b, the timestamp 1000 / 4 = 250, then the chunk and its padding.
    std::vector<uint8_t> plain = openStartupDatagram(end.crypto(), out, length);
    ASSERT_GE(plain.size(), 7u);
    // Read as 0b flags, 00fa timestamp, 30 chunk type, 0001 chunk length and 00 body. The length
    // is 1 because the value 0 takes a single byte as a VLU.
    EXPECT_EQ(toHex(plain.data(), 7), "0b00fa30000100");
    // Building after the finish changes nothing.
    EXPECT_FALSE(instance.beginChunk(0x10));
    EXPECT_FALSE(instance.appendToChunk("x", 1));
}

TEST(EnginePacket, ChunksStayWithinThePayloadLimit)
{
    TestLink link;
    LinkEndpoint end(link, 7001, 1);
    RtmfpInstance& instance = end.instance();
    struct Case {
        uint32_t filled;
        bool chunkFits;
    };
    // A chunk header takes 3 bytes, one of type and two of length. With a limit of 10, 7 filled
    // bytes leave exactly enough room (7 + 3 = 10) and 8 do not (8 + 3 = 11). The row with 10 also
    // shows that raw bytes may fill the limit completely.
    const Case cases[] = { { 0, true }, { 7, true }, { 8, false }, { 10, false } };
    for (const Case& c : cases) {
        instance.beginPacket(10, false);
        std::vector<uint8_t> filler(c.filled, 0xee);
        ASSERT_TRUE(instance.appendRaw(filler.data(), c.filled));
        EXPECT_EQ(instance.beginChunk(0x10), c.chunkFits) << c.filled;
        // A failed append leaves the packet as it was.
        uint32_t before = instance.packetLength();
        // 11 bytes exceed the whole limit, so this is refused in every row, whether or not a chunk
        // was opened. The filler holds at most 10 bytes, so the refusal has to come before any
        // byte is copied.
        EXPECT_FALSE(instance.appendToChunk(filler.data(), 11));
        EXPECT_EQ(instance.packetLength(), before);
    }
    instance.beginPacket(100, false);
    // The type is written as one byte, so 256 is refused even though the packet has room. The next
    // call pairs a null pointer with a length of 1.
    EXPECT_FALSE(instance.beginChunk(256));
    EXPECT_FALSE(instance.appendRaw(nullptr, 1));
}

TEST(EnginePacket, HostileDatagramsAreDroppedAndCounted)
{
    TestLink link;
    LinkEndpoint end(link, 7002, 1);
    RtmfpInstance& instance = end.instance();
    CryptoAdapter& crypto = end.crypto();
    RefPtr<NetAddress> from = testing::loopbackAddress(7003);
    // Words 1 and 2 cancel: the scrambled ID is session 0.
    std::vector<uint8_t> garbage(68, 0x5a);
    // With the first word zero, the ID is 0 ^ 0x5a5a5a5a ^ 0x5a5a5a5a = 0. The datagram therefore
    // gets past the session lookup and fails at decryption instead.
    garbage[0] = garbage[1] = garbage[2] = garbage[3] = 0;
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        // A pointer to member lets each row name the counter it expects to move, so one loop can
        // check them all.
        uint64_t RtmfpInstance::DropCounts::*counter;
    };
    // The session lookup comes before decryption, and the rows are split along that line. ID 77 is
    // counted as an unknown session although its payload is properly sealed, while the rows
    // addressed to session 0 get as far as the cipher and count as undecryptable. Three bytes
    // cannot hold even the first word of an ID.
    const Case cases[] = {
        { "three bytes", { 1, 2, 3 }, &RtmfpInstance::DropCounts::shortDatagrams },
        { "four bytes to session 0", { 0, 0, 0, 0 }, &RtmfpInstance::DropCounts::undecryptable },
        { "four bytes to no session", { 9, 0, 0, 0 }, &RtmfpInstance::DropCounts::unknownSessions },
        { "garbage to session 0", garbage, &RtmfpInstance::DropCounts::undecryptable },
        { "a length that is not whole blocks", std::vector<uint8_t>(4 + 17, 0), &RtmfpInstance::DropCounts::undecryptable },
        { "a startup packet for a session ID that does not exist", startupDatagram(crypto, { 0x0b, 0, 0 }, 77),
            &RtmfpInstance::DropCounts::unknownSessions },
    };
    for (const Case& c : cases) {
        // Counters add up over the rows, and several rows share one, so each row compares with the
        // value just before its own datagram.
        uint64_t before = instance.dropCounts().*c.counter;
        instance.receivePacket(c.datagram.data(), uint32_t(c.datagram.size()), *from, end.interfaceKey);
        EXPECT_EQ(instance.dropCounts().*c.counter, before + 1) << c.what;
    }
    // Malformed handshake chunks end their packet without an answer.
    const char* const chunks[] = {
        "300005ff",               // an initiator hello whose discriminator length runs past the chunk
        "38000400000000",         // an initiator keying with session ID 0
        "380003000000",           // an initiator keying shorter than its session ID
        "71000401aa0700",         // a redirect whose address is cut short
        "7000020505",             // a responder hello whose cookie runs past the chunk
        "30ffff00",               // a chunk longer than the packet
    };
    for (const char* chunk : chunks) {
        // The prefix is the flags byte and a zero timestamp; the chunk's type, two-byte length and
        // body follow. In 7000020505 the length is 2, and the body's first byte announces a 5-byte
        // cookie with only one byte left. These packets are sealed correctly, so it is the chunk
        // parser that has to reject them.
        std::vector<uint8_t> plain = testing::fromHex(std::string("0b0000") + chunk);
        std::vector<uint8_t> datagram = startupDatagram(crypto, plain);
        instance.receivePacket(datagram.data(), uint32_t(datagram.size()), *from, end.interfaceKey);
        // Gives a wrongly produced answer time to leave, since otherwise the count of sent
        // datagrams could be zero merely because nothing had been transmitted yet.
        link.runFor(10);
        EXPECT_EQ(instance.sessionCount(), 0) << chunk;
        EXPECT_EQ(link.datagramsSent(), 0u) << chunk;
    }
}

// A sender that answers every transmit opportunity the same way, noting each one.
class ScriptedSender : public SessionBase {
public:
    ScriptedSender(RtmfpInstance* instance, int answer, std::string* log, char name)
        : SessionBase(instance)
        , m_answer(answer)
        , m_log(log)
        , m_name(name)
    {
    }
    // Appends the name and then the priority as one digit, so "c5" means sender c was asked at
    // priority 5. The digit is readable for 0 to 9, which covers the priorities used here.
    int transmit(int32_t, int32_t, uint32_t priority) override
    {
        *m_log += m_name;
        *m_log += char('0' + priority);
        return m_answer;
    }
    SessionCrypto* outgoingCipher() override { return nullptr; }
    void onPacket(const NetAddress&, uint32_t, int32_t) override { }

private:
    int m_answer;
    // Not owned. The string must outlive the sender, so the test declares its log before the
    // senders.
    std::string* m_log;
    char m_name;
};

TEST(EnginePacket, InterfacesServeHigherPrioritiesFirstAndRoundRobinWithinOne)
{
    TestLink link;
    LinkEndpoint end(link, 7004, 1);
    RtmfpInstance& instance = end.instance();
    int32_t key = instance.addInterface(IPv6Interface);
    EXPECT_TRUE(instance.hasInterface(key));
    EXPECT_FALSE(instance.hasInterface(key + 1));
    // Serving an unknown interface reports that nothing was sent rather than failing in some other
    // way.
    EXPECT_FALSE(instance.serviceInterface(key + 1));
    std::string log;
    RefPtr<ScriptedSender> again = makeRef<ScriptedSender>(&instance, SessionBase::SentWantsMore, &log, 'a');
    RefPtr<ScriptedSender> other = makeRef<ScriptedSender>(&instance, SessionBase::SentWantsMore, &log, 'b');
    RefPtr<ScriptedSender> once = makeRef<ScriptedSender>(&instance, SessionBase::SentAndDone, &log, 'c');
    RefPtr<ScriptedSender> idle = makeRef<ScriptedSender>(&instance, SessionBase::NothingSent, &log, 'd');
    // Priority 8 is out of range and a null sender is refused. Neither may leave an entry behind,
    // as it would show up in the log below.
    EXPECT_FALSE(instance.requestTransmit(once.get(), 8, key));
    EXPECT_FALSE(instance.requestTransmit(nullptr, 1, key));
    EXPECT_TRUE(instance.requestTransmit(once.get(), 2, key));
    // Asking again at the same priority is accepted, and one sender may wait at several priorities
    // at once, here 2 and 5.
    EXPECT_TRUE(instance.requestTransmit(once.get(), 2, key));
    EXPECT_TRUE(instance.requestTransmit(idle.get(), 5, key));
    EXPECT_TRUE(instance.requestTransmit(once.get(), 5, key));
    EXPECT_TRUE(instance.requestTransmit(again.get(), 4, key));
    EXPECT_TRUE(instance.requestTransmit(other.get(), 4, key));
    // Priority 5: the idle sender leaves, the other sends once. Then priority 4 alternates, one
    // packet a pass, and priority 2 waits while anything above it is queued.
    for (int pass = 0; pass < 5; ++pass)
        EXPECT_TRUE(instance.serviceInterface(key)) << pass;
    // Five passes produce six entries, because NothingSent does not use up a pass: the first asks
    // d, gets nothing and goes on to c. The senders a and b answer SentWantsMore and go to the
    // back of their queue, so they take turns. No entry ends in 2, since priority 4 never empties.
    EXPECT_EQ(log, "d5c5a4b4a4b4");

    log.clear();
    RefPtr<ScriptedSender> lone = makeRef<ScriptedSender>(&instance, SessionBase::NothingSent, &log, 'e');
    // A separate interface with its own queues. Senders a and b are still waiting on the first
    // one, yet they must not appear in the log when this one is served.
    int32_t quiet = instance.addInterface(IPv4Interface);
    EXPECT_TRUE(instance.requestTransmit(lone.get(), 1, quiet));
    EXPECT_TRUE(instance.requestTransmit(lone.get(), 0, quiet));
    // One call works down through both priorities, asks the sender at each, and returns false
    // because no packet went out.
    EXPECT_FALSE(instance.serviceInterface(quiet));
    EXPECT_EQ(log, "e1e0");
    // A sender that answered NothingSent has left the queue, so it is not asked again until it
    // makes a new request.
    EXPECT_FALSE(instance.serviceInterface(quiet));
    EXPECT_EQ(log, "e1e0");
}

// A startup chunk queued for every interface goes out once on each; one queued for an interface
// the instance does not have is dropped at the next transmit opportunity of any interface.
TEST(EnginePacket, StartupChunksGoOutOnTheirInterfaces)
{
    TestLink link;
    LinkEndpoint end(link, 7006, 1);
    RtmfpInstance& instance = end.instance();
    int32_t second = instance.addInterface(IPv6Interface);
    // The key -1 stands for every interface, so the second interface needs a positive key for the
    // rows to mean what they say.
    ASSERT_GT(second, 0);
    RefPtr<NetAddress> to = testing::loopbackAddress(7007);
    const uint8_t body[] = { 0 };
    struct Case {
        const char* what;
        std::vector<int32_t> queuedOn;
        uint64_t sentOnFirst;
        uint64_t sentOnSecond;
    };
    const Case cases[] = {
        { "every interface", { -1 }, 1, 1 },
        { "the first interface", { end.interfaceKey }, 1, 0 },
        { "an interface the instance does not have, then the first", { second + 5, end.interfaceKey }, 1, 0 },
    };
    for (const Case& c : cases) {
        for (int32_t key : c.queuedOn)
            instance.startup()->send(StartupSession::kInitiatorHello, body, sizeof body, nullptr, 0, key, *to,
                StartupSession::StartupModeFlag);
        uint64_t before = link.datagramsSent();
        // Serving until false drains the interface, so an extra copy of a chunk would be counted
        // too. In the first row the chunk must stay queued after this loop, because the second
        // interface has yet to send it.
        while (instance.serviceInterface(end.interfaceKey)) { }
        EXPECT_EQ(link.datagramsSent() - before, c.sentOnFirst) << c.what;
        before = link.datagramsSent();
        while (instance.serviceInterface(second)) { }
        EXPECT_EQ(link.datagramsSent() - before, c.sentOnSecond) << c.what;
        // Also keeps the rows independent: a chunk left over here would be sent during the next
        // row and spoil its counts.
        EXPECT_TRUE(instance.startup()->isQueueEmpty()) << c.what;
    }
}

// A limit of 0 restores the default; sessions keep what they were made with. Waiting with no
// alarm due is at most 5 s.
TEST(EnginePacket, InstanceLimitsAndWaits)
{
    TestLink link;
    LinkEndpoint end(link, 7008, 1);
    RtmfpInstance& instance = end.instance();
    instance.setRetransmissionLimit(45000);
    instance.setKeepalivePeriod(10000);
    // Created between the two pairs of setter calls, so it should hold 45000 while the instance
    // goes back to its defaults.
    RefPtr<Session> session = testing::keepAliveForTest(instance.createSession());
    ASSERT_TRUE(session);
    instance.setRetransmissionLimit(0);
    instance.setKeepalivePeriod(0);
    EXPECT_EQ(instance.retransmissionLimit(), 120000u);
    EXPECT_EQ(instance.keepalivePeriod(), 3600000u);
    EXPECT_EQ(session->retransmissionLimit(), 45000u);
    EXPECT_LE(instance.beginWait(true), 5000);
    // Closes the wait opened by beginWait.
    instance.endWait();
}

TEST(EnginePacket, CongestionWindowRules)
{
    TestLink link;
    LinkEndpoint end(link, 7005, 1);
    RtmfpInstance& instance = end.instance();
    RefPtr<Session> session = testing::keepAliveForTest(instance.createSession());
    ASSERT_TRUE(session);
    struct Case {
        const char* what;
        uint64_t cwnd;
        uint64_t ssthresh;
        uint64_t flightBefore;
        bool loss;
        bool contended;
        uint64_t expectedWindow;
    };
    // A loss is worked out from the bytes in flight, not from the window: 40000 / 2 = 20000
    // although the window was 50000, and 100000 * 7 / 8 = 87500. Growth needs a flight that filled
    // the window; 10000 in a window of 20000 does not, so it stays, or loses one byte when
    // contended. In the last row 16000 is above the threshold of 8000, which selects congestion
    // avoidance: 17 steps of 48 give 16816.
    const Case cases[] = {
        { "loss halves a small flight", 50000, 0x3fffffff, 40000, true, false, 20000 },
        { "loss takes an eighth off a large uncontended flight", 120000, 0x3fffffff, 100000, true, false, 87500 },
        { "loss halves a large contended flight", 120000, 0x3fffffff, 100000, true, true, 50000 },
        { "loss never leaves less than 3072", 5000, 0x3fffffff, 4000, true, false, 3072 },
        { "a window not used shrinks when contended", 20000, 0x3fffffff, 10000, false, true, 19999 },
        { "a window not used stays when uncontended", 20000, 0x3fffffff, 10000, false, false, 20000 },
        { "slow start adds what was acknowledged, at most 1500", 3072, 0x3fffffff, 5000, false, false, 4572 },
        { "congestion avoidance adds 48 a step", 16000, 8000, 17000, false, false, 16000 + 48 * 17 },
    };
    for (const Case& c : cases) {
        session->setWindowForTesting(c.cwnd, c.ssthresh);
        if (c.contended)
            ++instance.timeCriticalSenders();
        session->adjustCongestionWindow(c.flightBefore, c.loss);
        if (c.contended)
            --instance.timeCriticalSenders();
        EXPECT_EQ(session->congestionWindow(), c.expectedWindow) << c.what;
    }

    struct Timeout {
        uint32_t erto;
        uint32_t mrto;
        uint32_t expected;
    };
    // The timeout grows by the square root of 2: 3000 becomes 4243. From 9000 it would reach about
    // 12728, so the cap of 10000 applies. The last row gives 12000, which shows that the measured
    // timeout is a floor applied after the cap and may exceed it.
    const Timeout timeouts[] = { { 3000, 400, 4243 }, { 9000, 400, 10000 }, { 9000, 12000, 12000 } };
    for (const Timeout& t : timeouts) {
        session->setRttForTesting(200, 0, t.mrto, t.erto);
        session->setWindowForTesting(40000, 0x3fffffff);
        session->onRetransmitTimeout();
        EXPECT_EQ(session->erto(), t.expected) << t.erto;
        // A timeout drops the window from 40000 to the minimum, while the threshold stays high, so
        // the session grows again by slow start.
        EXPECT_EQ(session->congestionWindow(), 3072u);
        EXPECT_EQ(session->slowStartThreshold(), 0x3fffffffu);
    }

    struct Estimate {
        uint32_t srtt;
        uint32_t rttVariance;
        uint32_t erto;
    };
    // The last two rows end at the floor of 250 despite their different inputs; the first lies
    // above it.
    const Estimate estimates[] = { { 100, 10, 341 }, { 10, 5, 250 }, { 0, 0, 250 } };
    for (const Estimate& e : estimates)
        EXPECT_EQ(Session::effectiveTimeout(Session::measuredTimeout(e.srtt, e.rttVariance)), e.erto) << e.srtt;

    // A first round-trip sample of 0 gives a smoothed round trip of 1 ms.
    instance.setPacketFlags(RtmfpInstance::TimestampEchoPresent);
    // Packet timestamps count 4 ms ticks in 16 bits. Echoing the current tick makes the measured
    // round trip 0, and the flag set above marks the echo as present.
    instance.setTimestampEcho(uint32_t(instance.now() / 4) & 0xffff);
    session->measureRtt(instance.now());
    EXPECT_EQ(session->srtt(), 1u);
    EXPECT_EQ(session->erto(), 250u);
}

TEST(EnginePacket, FlowRateMeter)
{
    FlowRateMeter meter(1000);
    // Elapsed time is never less than 1, so a rate asked for at the very start does not divide by
    // zero.
    EXPECT_EQ(meter.elapsed(1000), 1u);
    EXPECT_EQ(meter.rate(1000), 0);
    meter.add(5000, 1000);
    // The first factor scales the rate by elapsed time over the 5000 ms window, so a burst in the
    // first millisecond reads as 1000 a second rather than 5000000.
    EXPECT_DOUBLE_EQ(meter.rate(1000), 1.0 / 5000 * (5000.0 / 1 * 1000));
    // A full window has passed, so the plain average applies: 5000 / 5000 * 1000 = 1000.
    EXPECT_DOUBLE_EQ(meter.rate(6000), 1000);
    // Past one window the rate fades. After 7500 ms, one and a half windows, it is half of 1000,
    // and the check at 11001, just over two windows, finds 0.
    EXPECT_DOUBLE_EQ(meter.rate(8500), 500);
    EXPECT_EQ(meter.rate(11001), 0);
    meter.add(10, 20000);
    // Adding after the old data has faded out restarts the measurement at the time of the new
    // sample.
    EXPECT_EQ(meter.start(), 20000u);
    meter.setWindow(0);
    // A window of 0 is raised to 1, since the rate divides by it.
    EXPECT_EQ(meter.window(), 1u);
}

} // namespace
} // namespace peer
