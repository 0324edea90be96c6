#include "EngineFlowPair.h"
#include "PeerTestSupport.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/Vlu.h"
#include "foundation/memory/CodecAllocation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace peer {
namespace {

using testing::FlowPair;
using testing::LinkEndpoint;
using testing::patterned;
using testing::TestLink;

std::vector<std::vector<uint8_t>> messageSet()
{
    std::vector<std::vector<uint8_t>> messages;
    uint32_t seed = 0;
    for (uint32_t size : { 0u, 1u, 1163u, 1164u, 1165u, 3000u, 65536u, 100000u, 1u << 20, 5u })
        messages.push_back(patterned(size, ++seed));
    return messages;
}

// Messages of 0 B to 1 MB through a flow delivering in the order given: each arrives once and
// intact; in sequence unless delivered as they arrive; held ones only once the order changes.
void expectEveryMessageOnce(ReceiveOrder order, double loss, uint32_t jitter)
{
    FlowPair pair(11, loss, jitter);
    ASSERT_TRUE(pair.open(order));
    std::vector<std::vector<uint8_t>> messages = messageSet();
    if (order == ReceiveOrder::Held) {
        EXPECT_FALSE(pair.send(messages, 20000));
        EXPECT_TRUE(pair.b.messages.empty());
        ASSERT_EQ(pair.b.offered.size(), 1u);
        ASSERT_TRUE(pair.b.offered[0]->setReceiveOrder(ReceiveOrder::InSequence));
        ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() >= messages.size(); }, 120000));
    } else {
        ASSERT_TRUE(pair.send(messages));
    }
    ASSERT_EQ(pair.b.messages.size(), messages.size());
    std::vector<std::string> sent, received;
    for (size_t i = 0; i < messages.size(); ++i) {
        sent.push_back(testing::digestOf(messages[i]));
        received.push_back(testing::digestOf(pair.b.messages[i].bytes));
    }
    if (order == ReceiveOrder::AsArrived) {
        std::sort(sent.begin(), sent.end());
        std::sort(received.begin(), received.end());
    }
    EXPECT_EQ(received, sent);
}

void expectEveryMessageOnceInOrder(double loss, uint32_t jitter)
{
    expectEveryMessageOnce(ReceiveOrder::InSequence, loss, jitter);
}

TEST(EngineFlow, MessagesOfEverySizeArriveOnceInOrder)
{
    expectEveryMessageOnceInOrder(0, 0);
}

TEST(EngineFlow, MessagesOfEverySizeArriveOnceInOrderThroughLossAndReordering)
{
    expectEveryMessageOnceInOrder(0.05, 30);
}

TEST(EngineFlow, MessagesOfEverySizeArriveOnceAsTheyArriveOrHeld)
{
    for (ReceiveOrder order : { ReceiveOrder::AsArrived, ReceiveOrder::Held }) {
        SCOPED_TRACE(int(order));
        expectEveryMessageOnce(order, 0, 0);
        expectEveryMessageOnce(order, 0.05, 30);
    }
}

TEST(EngineFlow, ReplayedAndForgedDatagramsChangeNothing)
{
    FlowPair pair(21, 0, 10);
    pair.link.capture = true;
    ASSERT_TRUE(pair.open());
    std::vector<std::vector<uint8_t>> messages;
    for (uint32_t i = 0; i < 20; ++i)
        messages.push_back(patterned(900 + i * 131, i));
    ASSERT_TRUE(pair.send(messages));
    // Every datagram again, and a forged copy of each with one byte changed, to both ends.
    testing::SeededRandom random(3);
    std::vector<testing::TestLink::Captured> seen = pair.link.captured;
    pair.link.capture = false;
    for (const auto& datagram : seen) {
        std::vector<uint8_t> forged = datagram.bytes;
        forged[4 + random.next() % (forged.size() - 4)] ^= uint8_t(1 + random.next() % 255);
        for (LinkEndpoint* end : { &pair.a, &pair.b }) {
            pair.link.inject(*datagram.from, end->address(), datagram.bytes);
            pair.link.inject(*datagram.from, end->address(), forged);
        }
    }
    pair.link.runFor(2000);
    EXPECT_EQ(pair.b.messages.size(), messages.size());
    EXPECT_EQ(pair.b.offered.size(), 1u);
    EXPECT_EQ(pair.a.instance().sessionCount(), 1);
    EXPECT_EQ(pair.b.instance().sessionCount(), 1);
    EXPECT_GT(pair.b.instance().dropCounts().undecryptable, seen.size() / 2);
    // The flow still works.
    std::vector<uint8_t> last = patterned(5000, 99);
    ASSERT_TRUE(pair.send({ last }));
    EXPECT_EQ(pair.b.messages.back().bytes, last);
}

// A fragment counts as lost once acknowledgements carried by three separate packets covered
// fragments sent after it, and goes again at once; the same acknowledgements in one packet leave
// it to the retransmission timer.
TEST(EngineFlow, AFragmentIsLostAfterThreeSeparateAcknowledgements)
{
    struct Case {
        const char* what;
        int acknowledgementsLost;
        bool beforeTheTimeout;
    };
    const Case cases[] = {
        { "three acknowledgement packets", 0, true },
        { "one acknowledgement packet", 2, false },
    };
    for (const Case& c : cases) {
        FlowPair pair;
        ASSERT_TRUE(pair.open());
        ASSERT_TRUE(pair.send({ patterned(10, 0) }));
        pair.link.runFor(500);
        // No retransmission timeout is shorter than this.
        uint32_t timeout = Session::effectiveTimeout(0);
        // The first data packet is lost, and as many of the answers to the next ones as the case says.
        int fromSender = 0, fromReceiver = 0;
        pair.link.dropIf = [&](const NetAddress& from, const std::vector<uint8_t>&) {
            return from.equals(&pair.a.address()) ? fromSender++ == 0 : fromReceiver++ < c.acknowledgementsLost;
        };
        uint64_t start = pair.link.now();
        size_t base = pair.b.messages.size();
        for (uint32_t i = 1; i <= 4; ++i) {
            ASSERT_TRUE(pair.flow->write(patterned(500, i).data(), 500, nullptr)) << c.what;
            pair.link.runFor(20);
        }
        ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() == base + 4; }, 10000)) << c.what;
        EXPECT_EQ(pair.link.now() - start < timeout, c.beforeTheTimeout) << c.what << ": " << pair.link.now() - start << " ms, timeout " << timeout;
        for (uint32_t i = 1; i <= 4; ++i)
            EXPECT_EQ(pair.b.messages[base + i - 1].bytes, patterned(500, i)) << c.what;
    }
}

// However large the window, no more than six data packets in a row go out without an
// acknowledgement; the next acknowledgement lets the rest go.
TEST(EngineFlow, AtMostSixDataPacketsGoOutWithoutAnAcknowledgement)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    pair.link.runFor(500);
    pair.flow->session()->setWindowForTesting(1 << 20, 0x3fffffff);
    int dataPackets = 0;
    pair.link.dropIf = [&](const NetAddress& from, const std::vector<uint8_t>&) {
        dataPackets += from.equals(&pair.a.address());
        return !from.equals(&pair.a.address());
    };
    std::vector<uint8_t> message = patterned(20000, 1);
    ASSERT_TRUE(pair.flow->write(message.data(), uint32_t(message.size()), nullptr));
    pair.link.runFor(100);
    EXPECT_EQ(dataPackets, 6);
    pair.link.dropIf = nullptr;
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() == 2; }, 10000));
    EXPECT_EQ(pair.b.messages[1].bytes, message);
}

// With a wide window and the message still going out, a fragment lost among many in flight
// goes again as soon as it counts as lost, ahead of the fragments not yet sent: the receiver's
// in-order progress stalls for a round trip or so, not until the rest of the message was sent.
TEST(EngineFlow, ALostFragmentGoesAgainAheadOfUnsentOnes)
{
    for (int lostPacket : { 1, 10, 25 }) {
        FlowPair pair;
        ASSERT_TRUE(pair.open());
        ASSERT_TRUE(pair.send({ patterned(10, 0) }));
        pair.link.runFor(300);
        RecvFlow* receiving = pair.b.offered[0].get();
        pair.flow->session()->setWindowForTesting(1 << 22, 0x3fffffff);
        // The longest run of the sender's packets during which the receiver's cumulative
        // sequence number stood still.
        int dataPackets = 0, since = 0, longestStall = 0;
        uint64_t cumulative = receiving->cumulative();
        pair.link.dropIf = [&](const NetAddress& from, const std::vector<uint8_t>&) {
            if (!from.equals(&pair.a.address()))
                return false;
            ++dataPackets;
            if (receiving->cumulative() != cumulative) {
                cumulative = receiving->cumulative();
                since = dataPackets;
            }
            longestStall = std::max(longestStall, dataPackets - since);
            return dataPackets == lostPacket;
        };
        std::vector<uint8_t> message = patterned(400000, 3);
        ASSERT_TRUE(pair.flow->write(message.data(), uint32_t(message.size()), nullptr));
        ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() == 2; }, 30000)) << lostPacket;
        EXPECT_EQ(pair.b.messages[1].bytes, message) << lostPacket;
        EXPECT_LT(longestStall * 2, dataPackets) << "lost packet " << lostPacket << ", stalled " << longestStall << " of " << dataPackets;
    }
}

// A user data chunk (0x10) opening the flow: options (metadata "TC" and the extra options given),
// then an empty payload.
std::vector<uint8_t> openingChunk(uint64_t flowId, uint64_t sequence, uint64_t offset, const std::vector<uint8_t>& extraOptions = {})
{
    FlowMetadataCodec codec;
    FlowMetadata metadata(1, 0);
    uint8_t* encoded = nullptr;
    uint32_t encodedLength = 0;
    ByteBuffer body;
    uint8_t flags = SendFragment::OptionsPresent;
    body.append(&flags, 1);
    appendVlu(&body, flowId);
    appendVlu(&body, sequence);
    appendVlu(&body, offset);
    if (codec.encode(&metadata, &encoded, &encodedLength))
        appendOption(0, encoded, encodedLength, &body);
    cryptoFree(encoded);
    body.append(extraOptions.data(), uint32_t(extraOptions.size()));
    appendVlu(&body, 0);
    std::vector<uint8_t> chunk = { Session::UserDataChunk, uint8_t(body.length() >> 8), uint8_t(body.length()) };
    chunk.insert(chunk.end(), body.data(), body.data() + body.length());
    return chunk;
}

std::vector<uint8_t> optionOf(uint64_t type, const std::vector<uint8_t>& value)
{
    ByteBuffer option;
    appendOption(type, value.data(), uint32_t(value.size()), &option);
    return std::vector<uint8_t>(option.data(), option.data() + option.length());
}

// Packets of the open session that open flows: an option the receiver must understand (below
// 8192) or a return association to no open flow rejects the flow, an option it may ignore does
// not; a chunk whose offset exceeds its sequence number, or a next-data chunk with no data chunk
// before it, ends the packet so that the chunk after it opens nothing.
TEST(EngineFlow, ChunksThatOpenFlowsAreCheckedBeforeTheFlowIsOffered)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    Session* session = pair.flow->session();
    struct Case {
        const char* what;
        std::vector<uint8_t> chunks;
        size_t offered;
        size_t open;
    };
    auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        { "plain metadata", openingChunk(20, 1, 0), 1, 1 },
        { "an option of type 5", openingChunk(21, 1, 0, optionOf(5, { 1 })), 0, 0 },
        { "an option of type 9000", openingChunk(22, 1, 0, optionOf(9000, { 1 })), 1, 1 },
        { "a return association to no flow", openingChunk(23, 1, 0, optionOf(10, { 77 })), 0, 0 },
        { "an offset past the sequence number", concat(openingChunk(24, 1, 2), openingChunk(25, 1, 0)), 0, 0 },
        { "a next-data chunk first", concat({ Session::NextUserDataChunk, 0, 1, 0 }, openingChunk(26, 1, 0)), 0, 0 },
    };
    for (const Case& c : cases) {
        size_t offered = pair.b.offered.size();
        size_t flows = pair.b.offered.size();
        std::vector<uint8_t> plain = { 0x09, 0, 0 };
        plain.insert(plain.end(), c.chunks.begin(), c.chunks.end());
        pair.link.inject(pair.a.address(), pair.b.address(), testing::sealDatagram(pair.a.crypto(), session->packetCipher(), plain, session->farId()));
        pair.link.runFor(50);
        EXPECT_EQ(pair.b.offered.size() - offered, c.offered) << c.what;
        size_t open = 0;
        for (size_t i = flows; i < pair.b.offered.size(); ++i)
            open += pair.b.offered[i]->isOpen();
        EXPECT_EQ(open, c.open) << c.what;
    }
    // The session carries on.
    ASSERT_TRUE(pair.send({ patterned(3000, 1) }));
}

TEST(EngineFlow, AReceiverKeepsNoMoreThanItsCapacityWindowAndRanges)
{
    FlowPair pair;
    pair.b.receiveCapacity = 8192;
    ASSERT_TRUE(pair.open(ReceiveOrder::Held));
    ASSERT_TRUE(pair.flow->write(patterned(100, 1).data(), 100, nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return !pair.b.offered.empty() && pair.b.offered[0]->cumulative() == 1; }, 5000));
    RecvFlow* flow = pair.b.offered[0].get();
    uint64_t now = pair.link.now();
    std::vector<uint8_t> bytes(9000, 0x33);
    struct Case {
        const char* what;
        uint32_t size;
        uint64_t sequence;
        bool kept;
    };
    const Case cases[] = {
        { "out of order within the capacity", 4000, 3, true },
        { "a duplicate", 4000, 3, true },
        { "out of order past the capacity", 5000, 5, false },
        { "far past the cumulative number", 10, 1 + 65537, false },
    };
    for (const Case& c : cases) {
        uint32_t before = flow->bufferedBytes();
        EXPECT_EQ(flow->onFragment(bytes.data(), c.size, 0, c.sequence, 0, now), c.kept) << c.what;
        if (!c.kept)
            EXPECT_EQ(flow->bufferedBytes(), before) << c.what;
    }
    EXPECT_EQ(flow->cumulative(), 1u);
    // Empty fragments that each open a range of their own: no more than a bounded number.
    int kept = 0;
    for (uint64_t sequence = 100; sequence < 100 + 2 * 1100; sequence += 2)
        kept += flow->onFragment(bytes.data(), 0, 0, sequence, 0, now);
    EXPECT_GT(kept, 1000);
    EXPECT_LT(kept, 1100);
    // A final fragment (one that joins a range) bounds what may come after it.
    EXPECT_TRUE(flow->onFragment(bytes.data(), 0, SendFragment::Final, 101, 0, now));
    EXPECT_FALSE(flow->onFragment(bytes.data(), 0, 0, 103, 0, now));
    // The next fragment in sequence is still taken past the capacity, so that a message larger
    // than the capacity can complete.
    EXPECT_TRUE(flow->onFragment(bytes.data(), 5000, 0, 2, 0, now));
    EXPECT_EQ(flow->cumulative(), 3u);
    EXPECT_GT(flow->bufferedBytes(), 8192u);
}

// A receiver advertises its free buffer in blocks of 1024 bytes: its capacity rounded up less
// the whole blocks it holds; a full buffer still advertises one block, or none when held.
TEST(EngineFlow, AReceiverAdvertisesItsFreeBufferInBlocks)
{
    struct Case {
        const char* what;
        ReceiveOrder order;
        uint32_t capacity;
        uint64_t firstSequence;
        uint32_t fragments;
        uint32_t advertised;
    };
    const Case cases[] = {
        { "held, with room", ReceiveOrder::Held, 130048, 2, 20, 107 },
        { "out of order, with room", ReceiveOrder::InSequence, 130048, 3, 20, 107 },
        { "held, full", ReceiveOrder::Held, 8192, 2, 8, 0 },
        { "out of order, full", ReceiveOrder::InSequence, 8192, 3, 8, 1 },
    };
    std::vector<uint8_t> piece(1024, 0x44);
    for (const Case& c : cases) {
        FlowPair pair;
        pair.b.receiveCapacity = c.capacity;
        ASSERT_TRUE(pair.open(c.order)) << c.what;
        ASSERT_TRUE(pair.flow->write(patterned(10, 0).data(), 10, nullptr));
        ASSERT_TRUE(pair.link.runUntil([&] { return !pair.b.offered.empty() && pair.b.offered[0]->cumulative() == 1; }, 5000));
        RecvFlow* flow = pair.b.offered[0].get();
        for (uint32_t i = 0; i < c.fragments; ++i)
            EXPECT_TRUE(flow->onFragment(piece.data(), 1024, 0, c.firstSequence + i, 0, pair.link.now())) << c.what << " " << i;
        pair.b.instance().beginPacket(1195, false);
        ASSERT_TRUE(flow->writeAck()) << c.what;
        EXPECT_EQ(flow->lastAdvertisedBlocks(), c.advertised) << c.what;
    }
}

// An acknowledgement of sequence numbers never sent is refused and acknowledges nothing.
TEST(EngineFlow, AnAcknowledgementOfUnsentDataIsRefused)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    pair.link.dropIf = [&](const NetAddress& from, const std::vector<uint8_t>&) { return from.equals(&pair.b.address()); };
    ASSERT_TRUE(pair.flow->write(patterned(500, 1).data(), 500, nullptr));
    pair.link.runFor(5);
    ASSERT_GT(pair.flow->bytesOutstanding(), 0u);
    uint64_t next = pair.flow->nextSequence();
    struct Case {
        const char* what;
        uint64_t cumulative;
        bool taken;
    };
    const Case cases[] = {
        { "the next sequence number", next, false },
        { "beyond it", next + 1000, false },
        { "the last sent", next - 1, true },
    };
    for (const Case& c : cases) {
        uint64_t outstanding = pair.flow->bytesOutstanding();
        uint64_t serial = 0;
        EXPECT_EQ(pair.flow->onAck(Session::RangeAckChunk, 1 << 20, c.cumulative, nullptr, nullptr, &serial), c.taken) << c.what;
        EXPECT_EQ(pair.flow->bytesOutstanding(), c.taken ? 0u : outstanding) << c.what;
    }
}

TEST(EngineFlow, AReturnFlowIsAssociatedWithTheFlowItAnswers)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    FlowMetadata metadata(9, 0);
    RefPtr<SendFlow> answer(pair.b.instance().openReturnFlow(pair.b.offered[0].get(), &metadata, 1 << 16, 0, nullptr));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->session(), pair.b.offered[0]->session());
    ASSERT_TRUE(answer->isWritable());
    std::vector<uint8_t> reply = patterned(2000, 5);
    ASSERT_TRUE(answer->write(reply.data(), uint32_t(reply.size()), nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return !pair.a.messages.empty(); }, 5000));
    EXPECT_EQ(pair.a.messages[0].bytes, reply);
    ASSERT_EQ(pair.a.offered.size(), 1u);
    EXPECT_EQ(pair.a.offered[0]->associatedSendFlow(), pair.flow.get());
    uint64_t number = 0;
    ASSERT_TRUE(pair.a.offered[0]->metadata()->number(&number));
    EXPECT_EQ(number, 9u);
    // Each end's flows know the other's certificate.
    RefPtr<PeerCertificate> far(answer->farCertificate());
    ASSERT_TRUE(far);
    EXPECT_TRUE(pair.b.crypto().sameCertificate(far.get(), &pair.a.crypto().nearCertificate()));
    // A return flow needs a flow of this instance on an open session.
    EXPECT_FALSE(pair.a.instance().openReturnFlow(pair.b.offered[0].get(), &metadata, 1024, 0, nullptr));
    answer->close();
}

// A flow of a group's kind that names no group ("GC", "FC", "FD": a server's group flows) is
// offered to the listener of the flow it returns to, and refused when it returns to none.
TEST(EngineFlow, AServersGroupFlowIsTakenOnlyAsAReturnFlow)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    FlowMetadata control;
    ASSERT_TRUE(control.setKind(FlowMetadata::GroupControl));
    RefPtr<SendFlow> answer(pair.b.instance().openReturnFlow(pair.b.offered[0].get(), &control, 1 << 16, 0, nullptr));
    ASSERT_TRUE(answer);
    std::vector<uint8_t> reply = patterned(40, 3);
    ASSERT_TRUE(answer->write(reply.data(), uint32_t(reply.size()), nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return !pair.a.messages.empty(); }, 5000));
    EXPECT_EQ(pair.a.messages[0].bytes, reply);
    ASSERT_EQ(pair.a.offered.size(), 1u);
    EXPECT_EQ(pair.a.offered[0]->metadata()->kind(), FlowMetadata::GroupControl);
    EXPECT_EQ(pair.a.offered[0]->associatedSendFlow(), pair.flow.get());

    NetAddress* addresses[] = { const_cast<NetAddress*>(&pair.a.address()) };
    RefPtr<SendFlow> unasked(pair.b.instance().openFlowToPeer(addresses, 1, 0, &pair.a.crypto().nearIdentity(), &control, 1 << 16, 0, nullptr));
    ASSERT_TRUE(unasked);
    ASSERT_TRUE(unasked->write(reply.data(), uint32_t(reply.size()), nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return !unasked->isOpen(); }, 10000));
    EXPECT_EQ(pair.a.offered.size(), 1u);
    EXPECT_EQ(pair.a.messages.size(), 1u);
    answer->close();
}

TEST(EngineFlow, AFullReceiverIsProbedAtGrowingIntervals)
{
    FlowPair pair;
    pair.b.receiveCapacity = 3072;
    ASSERT_TRUE(pair.open(ReceiveOrder::Held));
    for (uint32_t size : { 1100u, 1100u, 900u })
        ASSERT_TRUE(pair.flow->write(patterned(size, size).data(), size, nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.flow->farBufferAvailable() == 0 && !pair.flow->bytesOutstanding(); }, 5000));
    pair.link.capture = true;
    pair.link.runFor(5000);
    std::vector<uint64_t> probes;
    for (const auto& datagram : pair.link.captured) {
        if (datagram.from->equals(&pair.a.address()))
            probes.push_back(datagram.time);
    }
    ASSERT_EQ(probes.size(), 4u);
    EXPECT_EQ(probes[1] - probes[0], 1000u);
    EXPECT_EQ(probes[2] - probes[1], 1414u);
    EXPECT_EQ(probes[3] - probes[2], 1999u);
    // Freed space ends the probing: the messages come once the order lets them.
    EXPECT_TRUE(pair.b.offered[0]->setReceiveOrder(ReceiveOrder::InSequence));
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() == 3; }, 5000));
    std::vector<uint8_t> more = patterned(3000, 1);
    ASSERT_TRUE(pair.send({ more }));
    EXPECT_EQ(pair.b.messages.back().bytes, more);
}

TEST(EngineFlow, ASessionFollowsItsPeerToANewAddressAfterAProbe)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    Session* session = pair.flow->session();
    EXPECT_TRUE(session->farAddress().equals(&pair.b.address()));
    // The far end's packets now come from another port. Its packets are taken at once, but the
    // session moves only once a probe sent to the new address comes back from it.
    pair.b.alias = testing::loopbackAddress(4801);
    pair.link.runFor(1000);
    ASSERT_TRUE(pair.send({ patterned(3000, 1) }));
    ASSERT_TRUE(pair.link.runUntil([&] { return session->farAddress().equals(pair.b.alias.get()); }, 5000));
    EXPECT_EQ(pair.a.addressChanges, 1);
    ASSERT_TRUE(pair.send({ patterned(3000, 2) }));
    EXPECT_EQ(pair.b.messages.size(), 3u);
}

// The far end of a pair moves to the address; the first end's mobility probe to it, read from
// the link, never reaches it (the first end's packets are lost meanwhile). Empty when none went.
std::vector<uint8_t> probeFromNewAddress(FlowPair& pair, const RefPtr<NetAddress>& address)
{
    Session* far = pair.b.offered[0]->session();
    pair.b.alias = address;
    pair.link.capture = true;
    size_t from = pair.link.captured.size();
    pair.link.dropIf = [&pair](const NetAddress& sender, const std::vector<uint8_t>&) { return sender.equals(&pair.a.address()); };
    far->sendPing();
    pair.link.runFor(20);
    for (size_t i = from; i < pair.link.captured.size(); ++i) {
        if (!pair.link.captured[i].from->equals(&pair.a.address()))
            continue;
        for (const testing::Chunk& chunk : testing::chunksOf(pair.b.crypto(), far->packetCipher(), pair.link.captured[i].bytes)) {
            if (chunk.type == Session::PingChunk && chunk.body.size() == 41)
                return chunk.body;
        }
    }
    return {};
}

// A ping reply with the body, sealed by the far end of the pair, as if from the address.
void replyFrom(FlowPair& pair, const NetAddress& address, const std::vector<uint8_t>& body)
{
    Session* far = pair.b.offered[0]->session();
    std::vector<uint8_t> plain = { 0x0a, 0, 0, Session::PingReplyChunk, uint8_t(body.size() >> 8), uint8_t(body.size()) };
    plain.insert(plain.end(), body.begin(), body.end());
    pair.link.inject(address, pair.a.address(), testing::sealDatagram(pair.b.crypto(), far->packetCipher(), plain, far->farId()));
    pair.link.runFor(20);
}

// A session moves to a new far address only on the reply to the probe it sent there: a reply with
// a damaged digest, one from another address, one replayed after a later probe was answered, or
// one too old leaves it where it is.
TEST(EngineFlow, OnlyTheAnswerToItsOwnProbeMovesASession)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    Session* session = pair.flow->session();
    RefPtr<NetAddress> first = testing::loopbackAddress(4801);
    RefPtr<NetAddress> second = testing::loopbackAddress(4802);
    // A session probes at most once a tick of the instance's clock, and never at tick 0.
    pair.link.runFor(1100);
    std::vector<uint8_t> firstProbe = probeFromNewAddress(pair, first);
    ASSERT_EQ(firstProbe.size(), 41u);
    std::vector<uint8_t> damaged = firstProbe;
    damaged[20] ^= 1;
    struct Case {
        const char* what;
        const std::vector<uint8_t>* body;
        const NetAddress* from;
        const NetAddress* farAfter;
    };
    const Case firstCases[] = {
        { "a damaged digest", &damaged, first.get(), &pair.b.address() },
        { "the reply from another address", &firstProbe, second.get(), &pair.b.address() },
        { "the reply from the probed address", &firstProbe, first.get(), first.get() },
    };
    for (const Case& c : firstCases) {
        replyFrom(pair, *c.from, *c.body);
        EXPECT_TRUE(session->farAddress().equals(c.farAfter)) << c.what;
    }
    // A later probe to a second address, answered; then the first reply again.
    pair.link.runFor(1100);
    std::vector<uint8_t> secondProbe = probeFromNewAddress(pair, second);
    ASSERT_EQ(secondProbe.size(), 41u);
    const Case secondCases[] = {
        { "the second reply", &secondProbe, second.get(), second.get() },
        { "the first reply replayed", &firstProbe, first.get(), second.get() },
    };
    for (const Case& c : secondCases) {
        replyFrom(pair, *c.from, *c.body);
        EXPECT_TRUE(session->farAddress().equals(c.farAfter)) << c.what;
    }
    // A reply that comes more than 132 ticks after its probe is too old.
    RefPtr<NetAddress> third = testing::loopbackAddress(4803);
    pair.link.runFor(1100);
    std::vector<uint8_t> thirdProbe = probeFromNewAddress(pair, third);
    ASSERT_EQ(thirdProbe.size(), 41u);
    pair.b.alias = second;
    pair.link.dropIf = nullptr;
    pair.link.runFor(133 * 1000);
    replyFrom(pair, *third, thirdProbe);
    EXPECT_TRUE(session->farAddress().equals(second.get()));
}

TEST(EngineFlow, HighPriorityFlowsMarkTheirSessionsTimeCriticalForAWhile)
{
    FlowPair pair;
    pair.b.receiveOrder = ReceiveOrder::InSequence;
    pair.flow = pair.a.openFlow(pair.b, 1, 1 << 20, 5);
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.flow->isWritable(); }, 5000));
    ASSERT_TRUE(pair.send({ patterned(5000, 1) }));
    EXPECT_EQ(pair.a.instance().timeCriticalSenders(), 1u);
    EXPECT_EQ(pair.b.instance().timeCriticalReceivers(), 1u);
    EXPECT_TRUE(pair.flow->session()->hasTimeCriticalSentAlarm());
    EXPECT_FALSE(pair.flow->session()->isUncontended());
    pair.link.runFor(1000);
    EXPECT_EQ(pair.a.instance().timeCriticalSenders(), 0u);
    EXPECT_EQ(pair.b.instance().timeCriticalReceivers(), 0u);
    EXPECT_TRUE(pair.flow->session()->isUncontended());
}

TEST(EngineFlow, AMessageNotBegunWithinItsStartLimitIsNeverSent)
{
    FlowPair pair;
    pair.b.receiveCapacity = 2048;
    ASSERT_TRUE(pair.open(ReceiveOrder::Held));
    for (uint32_t size : { 1100u, 1100u })
        ASSERT_TRUE(pair.flow->write(patterned(size, size).data(), size, nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.flow->farBufferAvailable() == 0 && !pair.flow->bytesOutstanding(); }, 5000));
    // Written while the receiver is full: it waits, and its start limit passes.
    MessageLimits limits { 5000, MessageTag::kNoLimit };
    std::vector<uint8_t> late = patterned(3000, 3);
    ASSERT_TRUE(pair.flow->write(late.data(), uint32_t(late.size()), &limits));
    pair.link.runFor(6000);
    EXPECT_TRUE(pair.b.offered[0]->setReceiveOrder(ReceiveOrder::InSequence));
    std::vector<uint8_t> after = patterned(200, 4);
    ASSERT_TRUE(pair.flow->write(after.data(), uint32_t(after.size()), nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() == 3; }, 30000));
    pair.link.runFor(1000);
    ASSERT_EQ(pair.b.messages.size(), 3u);
    EXPECT_EQ(pair.b.messages[2].bytes, after);
    EXPECT_EQ(pair.flow->lostCount(), 3u);
}

TEST(EngineFlow, FragmentsFollowTheMessageSizes)
{
    struct Case {
        uint32_t size;
        uint32_t fragments;
    };
    // The first fragment of a flow also carries its metadata option, so it holds fewer bytes.
    const Case cases[] = { { 0, 1 }, { 1100, 1 }, { 1164, 1 }, { 1165, 2 }, { 3000, 3 }, { 3492, 3 }, { 3493, 4 } };
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    for (const Case& c : cases) {
        size_t before = pair.b.messages.size();
        ASSERT_TRUE(pair.send({ patterned(c.size, c.size) })) << c.size;
        ASSERT_EQ(pair.b.messages.size(), before + 1) << c.size;
        EXPECT_EQ(pair.b.messages.back().fragments, c.fragments) << c.size;
        EXPECT_EQ(pair.b.messages.back().bytes, patterned(c.size, c.size)) << c.size;
    }
}

// A message written as a head and a body arrives as the two joined, in as many fragments as the
// joined message takes, whichever piece the seam falls in; a part without its bytes is refused.
// A body given with its holder goes the same way: a message of one fragment is sent from where
// the body lies, the holder kept (the writer's own reference dropped at once) until the message
// is acknowledged, and a longer one is copied, keeping nothing.
TEST(EngineFlow, AMessageWrittenInTwoPartsArrivesAsTheTwoJoined)
{
    struct Case {
        uint32_t head;
        uint32_t body;
        uint32_t fragments;
    };
    const Case cases[] = { { 0, 0, 1 }, { 5, 0, 1 }, { 0, 1024, 1 }, { 5, 1024, 1 }, { 1164, 1, 2 }, { 1163, 2, 2 },
        { 1, 1164, 2 }, { 1165, 3000, 4 }, { 2000, 1492, 3 } };
    // Through loss too, where the fragments go again from where the body lies.
    for (double loss : { 0.0, 0.25 }) {
        FlowPair pair(7, loss);
        ASSERT_TRUE(pair.open());
        ASSERT_TRUE(pair.send({ patterned(10, 0) }));
        for (const Case& c : cases) {
            for (bool held : { false, true }) {
                std::vector<uint8_t> head = patterned(c.head, c.head + 1);
                std::vector<uint8_t> body = patterned(c.body, c.body + 2);
                std::vector<uint8_t> joined = head;
                joined.insert(joined.end(), body.begin(), body.end());
                RefPtr<ByteBuffer> holder = makeRef<ByteBuffer>();
                ASSERT_TRUE(holder->append(body.data(), c.body));
                const uint8_t* bodyBytes = held ? holder->data() : body.data();
                std::string what = std::to_string(c.head) + "+" + std::to_string(c.body) + (held ? " held" : "") + " loss " + std::to_string(loss);
                size_t before = pair.b.messages.size();
                ASSERT_TRUE(pair.flow->write(head.data(), c.head, bodyBytes, c.body, held ? holder.get() : nullptr, nullptr))
                    << what;
                bool kept = held && c.body && c.fragments == 1;
                EXPECT_EQ(holder->referenceCount(), kept ? 2 : 1) << what;
                ByteBuffer* watched = holder.get();
                if (kept)
                    holder = RefPtr<ByteBuffer>();
                ASSERT_TRUE(pair.link.runUntil([&] { return pair.b.messages.size() > before && !pair.flow->queuedFragments(); }, 60000))
                    << what;
                EXPECT_EQ(pair.b.messages.back().bytes, joined) << what;
                EXPECT_EQ(pair.b.messages.back().fragments, c.fragments) << what;
                if (!kept)
                    EXPECT_EQ(watched->referenceCount(), 1) << what;
            }
        }
        const uint8_t bytes[] = { 1, 2, 3 };
        EXPECT_FALSE(pair.flow->write(nullptr, 3, bytes, 3, nullptr));
        EXPECT_FALSE(pair.flow->write(bytes, 3, nullptr, 3, nullptr));
    }
}

// The fragments of a message on the wire: a message that does not fit one fragment is cut into
// pieces of 1164 bytes marked first (0x10), middle (0x30) and last (0x20); one that fits, empty
// ones included, is one fragment marked whole (0). A short last piece rides in the same packet.
TEST(EngineFlow, FragmentsCarryTheirPlaceInTheMessage)
{
    struct Case {
        uint32_t size;
        std::vector<std::pair<uint8_t, uint32_t>> fragments;
    };
    const Case cases[] = {
        { 3000, { { 0x10, 1164 }, { 0x30, 1164 }, { 0x20, 672 } } },
        { 1164, { { 0x00, 1164 } } },
        { 1165, { { 0x10, 1164 }, { 0x20, 1 } } },
        { 0, { { 0x00, 0 } } },
    };
    for (const Case& c : cases) {
        FlowPair pair;
        ASSERT_TRUE(pair.open());
        ASSERT_TRUE(pair.send({ patterned(10, 0) }));
        // Once the first message is acknowledged, fragments no longer carry the flow's options.
        pair.link.runFor(300);
        Session* far = pair.b.offered[0]->session();
        // The sender's packets are read here rather than by the receiver.
        pair.link.capture = true;
        pair.link.dropIf = [&](const NetAddress& from, const std::vector<uint8_t>&) { return from.equals(&pair.a.address()); };
        size_t before = pair.link.captured.size();
        ASSERT_TRUE(pair.flow->write(patterned(c.size, 1).data(), c.size, nullptr));
        pair.link.runFor(5);
        std::vector<std::pair<uint8_t, uint32_t>> fragments;
        for (size_t i = before; i < pair.link.captured.size(); ++i) {
            if (!pair.link.captured[i].from->equals(&pair.a.address()))
                continue;
            for (const testing::Chunk& chunk : testing::chunksOf(pair.b.crypto(), far->packetCipher(), pair.link.captured[i].bytes)) {
                if (chunk.type != Session::UserDataChunk && chunk.type != Session::NextUserDataChunk)
                    continue;
                // A next-data chunk (a following fragment in the same packet) has no flow ID,
                // sequence number or offset.
                const uint8_t* cursor = chunk.body.data() + 1;
                const uint8_t* end = chunk.body.data() + chunk.body.size();
                uint64_t value = 0;
                for (int field = 0; chunk.type == Session::UserDataChunk && field < 3; ++field)
                    cursor += vluDecode(cursor, &value, end);
                fragments.emplace_back(uint8_t(chunk.body[0] & 0x30), uint32_t(end - cursor));
            }
        }
        EXPECT_EQ(fragments, c.fragments) << c.size;
    }
}

TEST(EngineFlow, DeliveryOrders)
{
    // With reordering, messages delivered as they arrive all come, once each; held ones come only
    // when the order changes, then in sequence.
    FlowPair arrived(5, 0, 40);
    ASSERT_TRUE(arrived.open(ReceiveOrder::AsArrived));
    std::vector<std::vector<uint8_t>> messages;
    for (uint32_t i = 0; i < 40; ++i)
        messages.push_back(patterned(700 + i * 97, i));
    ASSERT_TRUE(arrived.send(messages));
    std::multiset<std::string> sent, received;
    for (const auto& message : messages)
        sent.insert(testing::digestOf(message));
    for (const auto& message : arrived.b.messages)
        received.insert(testing::digestOf(message.bytes));
    EXPECT_EQ(received, sent);

    FlowPair held(6);
    ASSERT_TRUE(held.open(ReceiveOrder::Held));
    EXPECT_FALSE(held.send(messages, 5000));
    EXPECT_TRUE(held.b.messages.empty());
    ASSERT_EQ(held.b.offered.size(), 1u);
    EXPECT_TRUE(held.b.offered[0]->setReceiveOrder(ReceiveOrder::InSequence));
    ASSERT_TRUE(held.link.runUntil([&] { return held.b.messages.size() == messages.size(); }, 5000));
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(held.b.messages[i].bytes, messages[i]) << i;
}

TEST(EngineFlow, ClosingDeliversEverythingThenEndsBothEnds)
{
    FlowPair pair(3, 0.05, 20);
    ASSERT_TRUE(pair.open());
    std::vector<std::vector<uint8_t>> messages = { patterned(5000, 1), patterned(20, 2) };
    ASSERT_TRUE(pair.send(messages));
    pair.flow->close();
    EXPECT_FALSE(pair.flow->isOpen());
    EXPECT_FALSE(pair.flow->write(messages[0].data(), 10, nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return !pair.b.recvClosed.empty() && pair.flow->isComplete(); }, 30000));
    EXPECT_EQ(pair.b.recvClosed[0].second, InstanceListener::FinalDelivered);
    EXPECT_EQ(pair.b.messages.size(), messages.size());
    EXPECT_TRUE(pair.a.sendClosed.empty());
}

// Closing after the last fragment went out adds an empty final fragment; closing before it went
// out marks that fragment final. Either way the receiver hears of the end after the message.
TEST(EngineFlow, TheFinalFragmentIsTheLastOneOrAnEmptyOneAfterIt)
{
    struct Case {
        const char* what;
        bool sentBeforeClosing;
        uint64_t fragmentsAdded;
    };
    const Case cases[] = {
        { "closed after the last fragment was sent", true, 1 },
        { "closed before it was sent", false, 0 },
    };
    for (const Case& c : cases) {
        FlowPair pair;
        ASSERT_TRUE(pair.open()) << c.what;
        ASSERT_TRUE(pair.send({ patterned(10, 0) })) << c.what;
        ASSERT_TRUE(pair.flow->write(patterned(2000, 1).data(), 2000, nullptr)) << c.what;
        if (c.sentBeforeClosing)
            pair.link.runFor(100);
        uint64_t next = pair.flow->nextSequence();
        pair.flow->close();
        EXPECT_EQ(pair.flow->nextSequence() - next, c.fragmentsAdded) << c.what;
        ASSERT_TRUE(pair.link.runUntil([&] { return !pair.b.recvClosed.empty() && pair.flow->isComplete(); }, 10000)) << c.what;
        EXPECT_EQ(pair.b.recvClosed[0].second, InstanceListener::FinalDelivered) << c.what;
        ASSERT_EQ(pair.b.messages.size(), 2u) << c.what;
        EXPECT_EQ(pair.b.messages[1].bytes, patterned(2000, 1)) << c.what;
    }
}

TEST(EngineFlow, ARefusedFlowEndsAtTheSender)
{
    FlowPair pair;
    pair.b.acceptFlows = false;
    pair.flow = pair.a.openFlow(pair.b);
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.flow->isWritable(); }, 5000));
    EXPECT_TRUE(pair.flow->write(patterned(10, 1).data(), 10, nullptr));
    ASSERT_TRUE(pair.link.runUntil([&] { return !pair.a.sendClosed.empty(); }, 10000));
    EXPECT_EQ(pair.a.sendClosed[0].first, pair.flow.get());
    EXPECT_TRUE(pair.b.messages.empty());
    EXPECT_FALSE(pair.flow->isOpen());
}

// A refused flow's acknowledgements carry a flow exception report for the flow, before the
// range acknowledgement.
TEST(EngineFlow, ARefusedFlowReportsItsExceptionBeforeItsAcknowledgement)
{
    FlowPair pair;
    pair.b.acceptFlows = false;
    pair.flow = pair.a.openFlow(pair.b);
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.flow->isWritable(); }, 5000));
    // The refusing end's packets are read here rather than by the sender.
    pair.link.capture = true;
    pair.link.dropIf = [&](const NetAddress& from, const std::vector<uint8_t>&) { return from.equals(&pair.b.address()); };
    size_t before = pair.link.captured.size();
    EXPECT_TRUE(pair.flow->write(patterned(10, 1).data(), 10, nullptr));
    pair.link.runFor(300);
    int reports = 0;
    for (size_t i = before; i < pair.link.captured.size(); ++i) {
        if (!pair.link.captured[i].from->equals(&pair.b.address()))
            continue;
        std::vector<testing::Chunk> chunks = testing::chunksOf(pair.a.crypto(), pair.flow->session()->packetCipher(), pair.link.captured[i].bytes);
        for (size_t k = 0; k < chunks.size(); ++k) {
            if (chunks[k].type != Session::RangeAckChunk)
                continue;
            ASSERT_GT(k, 0u);
            EXPECT_EQ(chunks[k - 1].type, Session::FlowExceptionChunk);
            ASSERT_FALSE(chunks[k - 1].body.empty());
            EXPECT_EQ(chunks[k - 1].body[0], pair.flow->flowId());
            ++reports;
        }
    }
    EXPECT_GE(reports, 1);
}

TEST(EngineFlow, MessagesPastTheirLimitsAreAbandonedAndTheFlowMovesOn)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    pair.link.setLoss(1.0);
    MessageLimits limits { MessageTag::kNoLimit, 1000 };
    std::vector<uint8_t> doomed = patterned(4000, 1);
    ASSERT_TRUE(pair.flow->write(doomed.data(), uint32_t(doomed.size()), &limits));
    pair.link.runFor(6000);
    pair.link.setLoss(0);
    std::vector<uint8_t> after = patterned(300, 2);
    ASSERT_TRUE(pair.send({ after }, 60000));
    ASSERT_EQ(pair.b.messages.size(), 2u);
    EXPECT_EQ(pair.b.messages[1].bytes, after);
    EXPECT_GT(pair.b.offered[0]->lostCount() + pair.flow->lostCount(), 0u);
}

TEST(EngineFlow, AnUnansweredSessionClosesAtTheRetransmissionLimit)
{
    TestLink link;
    LinkEndpoint a(link, 4100, 1);
    LinkEndpoint b(link, 4101, 2);
    a.instance().setRetransmissionLimit(45000);
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    RefPtr<Session> session = testing::keepAliveForTest(flow->session());
    link.setLoss(1.0);
    uint64_t start = link.now();
    ASSERT_TRUE(flow->write(patterned(100, 1).data(), 100, nullptr));
    ASSERT_TRUE(link.runUntil([&] { return session->state() != Session::Open; }, 120000));
    uint64_t elapsed = link.now() - start;
    EXPECT_GE(elapsed, 45000u);
    EXPECT_LT(elapsed, 45000u + 11000u);
    EXPECT_EQ(a.sendClosed.size(), 1u);
}

TEST(EngineFlow, ClosingASessionTellsBothEnds)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    RefPtr<Session> near = testing::keepAliveForTest(pair.flow->session());
    RefPtr<Session> far = testing::keepAliveForTest(pair.b.offered[0]->session());
    near->close(CloseKind::Normal);
    EXPECT_EQ(near->state(), Session::Closing);
    ASSERT_TRUE(pair.link.runUntil([&] { return near->state() == Session::Closed; }, 5000));
    EXPECT_EQ(far->state(), Session::Lingering);
    EXPECT_EQ(pair.b.recvClosed.size(), 1u);
    EXPECT_EQ(pair.b.recvClosed[0].second, InstanceListener::SessionClosed);
    EXPECT_EQ(pair.a.sendClosed.size(), 1u);
    EXPECT_EQ(pair.a.instance().sessionCount(), 0);
    pair.link.runFor(18000);
    EXPECT_EQ(pair.b.instance().sessionCount(), 1);
    pair.link.runFor(2000);
    EXPECT_EQ(pair.b.instance().sessionCount(), 0);
}

// A closing session whose far end never answers asks at once and every 5 s, and is gone at the
// close limit; an aborted open session sends one close acknowledgement and is gone at once.
TEST(EngineFlow, ClosingWithoutAnAnswerAndAborting)
{
    {
        FlowPair pair;
        ASSERT_TRUE(pair.open());
        ASSERT_TRUE(pair.send({ patterned(10, 0) }));
        pair.link.runFor(1000);
        pair.link.setLoss(1.0);
        pair.link.capture = true;
        uint64_t start = pair.link.now();
        RefPtr<Session> near = testing::keepAliveForTest(pair.flow->session());
        near->close(CloseKind::Normal);
        ASSERT_TRUE(pair.link.runUntil([&] { return pair.a.instance().sessionCount() == 0; }, 100000));
        EXPECT_EQ(pair.link.now() - start, pair.a.instance().closeLimit());
        std::vector<uint64_t> requests;
        for (const auto& datagram : pair.link.captured) {
            for (const testing::Chunk& chunk : testing::chunksOf(pair.b.crypto(), pair.b.offered[0]->session()->packetCipher(), datagram.bytes)) {
                if (datagram.from->equals(&pair.a.address()) && chunk.type == Session::CloseRequestChunk)
                    requests.push_back(datagram.time - start);
            }
        }
        ASSERT_FALSE(requests.empty());
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i], 5000 * i) << i;
        EXPECT_EQ(requests.size(), pair.a.instance().closeLimit() / 5000);
    }
    {
        FlowPair pair;
        ASSERT_TRUE(pair.open());
        ASSERT_TRUE(pair.send({ patterned(10, 0) }));
        pair.link.capture = true;
        // Read here rather than by the far end, whose replay window would then refuse it here.
        pair.link.setLoss(1.0);
        size_t before = pair.link.captured.size();
        pair.flow->session()->close(CloseKind::Abort);
        EXPECT_EQ(pair.a.instance().sessionCount(), 0);
        pair.link.runFor(10);
        std::vector<uint8_t> types;
        for (size_t i = before; i < pair.link.captured.size(); ++i) {
            for (const testing::Chunk& chunk : testing::chunksOf(pair.b.crypto(), pair.b.offered[0]->session()->packetCipher(), pair.link.captured[i].bytes))
                types.push_back(chunk.type);
        }
        EXPECT_EQ(types, std::vector<uint8_t>({ Session::CloseAckChunk }));
    }
}

TEST(EngineFlow, ASessionWithoutUsersClosesAfterTheIdleLimit)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    RefPtr<Session> near = testing::keepAliveForTest(pair.flow->session());
    pair.flow->close();
    ASSERT_TRUE(pair.link.runUntil([&] { return pair.flow->isComplete(); }, 5000));
    EXPECT_EQ(near->useCount(), 0u);
    // Idle for the limit (300 s), then closing: close requests until the far end answers.
    pair.link.runFor(299000);
    EXPECT_EQ(near->state(), Session::Open);
    ASSERT_TRUE(pair.link.runUntil([&] { return near->state() == Session::Closed; }, 10000));
    EXPECT_EQ(pair.a.instance().sessionCount(), 0);
    pair.link.runFor(20000);
    EXPECT_EQ(pair.b.instance().sessionCount(), 0);
}

TEST(EngineFlow, ClosingTheInstanceStopsTheHostOnce)
{
    FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ patterned(10, 0) }));
    pair.a.instance().close(CloseKind::Abort);
    EXPECT_EQ(pair.a.instance().sessionCount(), 0);
    EXPECT_FALSE(pair.a.instance().openFlowToPeer(nullptr, 0, 0, nullptr, nullptr, 0, 0, nullptr));
    pair.link.runFor(100);
    EXPECT_TRUE(pair.a.stopped);
    // The far end heard the abort's close acknowledgement.
    EXPECT_NE(pair.b.offered[0]->session()->state(), Session::Open);
}

} // namespace
} // namespace peer
