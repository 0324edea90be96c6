/*
 * Checks how ChunkStreamWriter paces and orders its output: the window and send limit, the
 * handshake blocks, the sharing of chunks by weight, and the handing over of whole messages. A
 * ChunkPipe holds the writer, a reader, a clock and the bytes between them; send() runs the writer
 * and receive() lets the reader take what was written. Most tests complete the handshake first and
 * then look at the bytes added after a remembered size. Events that the reader would raise are
 * often passed to the writer by hand, so that a single reaction can be seen.
 */
#include "ChunkPipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace netconn {
namespace {

using testing::ChunkPipe;
using testing::makeMessage;
using testing::MessageSource;

std::unique_ptr<MediaTag> peerBandwidth(uint32_t bandwidth, uint8_t limitType)
{
    // Four bytes of bandwidth and one of limit type: 0 is hard, 1 soft and 2 dynamic in the cases
    // below.
    std::unique_ptr<MediaTag> message(makeMessage(6, 0, 0, 5));
    storeU32(message->data(), bandwidth);
    message->data()[4] = limitType;
    return message;
}

TEST(ChunkStreamWriterFlow, PeerBandwidthSetsTheWindowAndAnnouncesIt)
{
    struct Step {
        uint32_t bandwidth;
        uint8_t limitType;
        uint32_t windowAfter;
        bool announced;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The window starts at 250000. The steps of a case share one pipe, so the order matters: type
    // 2 is obeyed after a hard limit and ignored after a soft one.
    const Case cases[] = {
        { "500 hard is raised to 1000", { { 500, 0, 1000, true } } },
        { "a hard limit applies upwards too", { { 300000, 0, 300000, true } } },
        { "a soft limit only lowers", { { 300000, 1, 250000, false }, { 100000, 1, 100000, true } } },
        { "a dynamic limit follows a hard one", { { 100000, 0, 100000, true }, { 200000, 2, 200000, true } } },
        { "a dynamic limit after a soft one is ignored",
            { { 100000, 1, 100000, true }, { 200000, 2, 100000, false } } },
        { "the same window again says nothing", { { 250000, 0, 250000, false } } },
        { "a bandwidth of 0 is ignored", { { 0, 0, 250000, false } } },
    };
    for (const Case& c : cases) {
        ChunkPipe pipe;
        pipe.completeHandshake();
        for (const Step& step : c.steps) {
            std::unique_ptr<MediaTag> message = peerBandwidth(step.bandwidth, step.limitType);
            // The result is 1 even for a message that changes nothing. The test keeps the message,
            // as it passes only the plain pointer.
            EXPECT_EQ(pipe.writer.handleEvent({ ChunkEventCode::SetPeerBandwidth, message.get() }), 1);
            EXPECT_EQ(pipe.writer.window(), step.windowAfter) << c.name;
            // Forgets the events of earlier steps, so that the first event after the exchange
            // belongs to this one.
            pipe.events.clear();
            pipe.send();
            pipe.receive();
            bool announced = !pipe.events.empty() && pipe.events[0] == ChunkEventCode::WindowAcknowledgementSize;
            EXPECT_EQ(announced, step.announced) << c.name;
            if (announced)
                EXPECT_EQ(pipe.reader.ackWindow(), step.windowAfter) << c.name;
        }
    }
}

TEST(ChunkStreamWriterFlow, StopsPastTheLimitUntilTheServerAcknowledges)
{
    ChunkPipe pipe;
    pipe.completeHandshake();
    MessageSource source(pipe.writer);
    // 30 messages of 100000 bytes make 3000000, more than may go out unacknowledged, so some must
    // be left when the writer stops.
    for (int i = 0; i < 30; ++i)
        source.messages.push_back(makeMessage(9, 1, uint32_t(40 * (i + 1)), 100000));
    pipe.send();
    // 250000 plus ten windows of 250000, then at most the chunk under way.
    EXPECT_GT(pipe.writer.bytesSent(), 2750000u);
    EXPECT_LT(pipe.writer.bytesSent(), 2750000u + 200);
    EXPECT_FALSE(source.messages.empty());

    // An acknowledgement that is due still goes out, and the server's own raises the limit.
    std::unique_ptr<MediaTag> due(makeMessage(0, 0, 0, 4));
    // release() gives this message to the writer, unlike the received acknowledgement below, which
    // the test still owns after the call.
    pipe.writer.handleEvent({ ChunkEventCode::AcknowledgementDue, due.release() });
    size_t before = pipe.bytes.size();
    bool wrote = false;
    pipe.writer.writeStep(wrote);
    EXPECT_TRUE(wrote);
    // 12 bytes of whole header and 4 of payload.
    EXPECT_EQ(pipe.bytes.size() - before, 16u) << "one Acknowledgement chunk";
    // writeStep() must also set wrote to false, as the variable is still true from the step
    // before. Sending the acknowledgement has not reopened the way for ordinary messages.
    pipe.writer.writeStep(wrote);
    EXPECT_FALSE(wrote);

    pipe.clock.time += 1000;
    std::unique_ptr<MediaTag> acknowledgement(makeMessage(3, 0, 0, 4));
    // Acknowledges everything sent so far. The limit has to move past this point before the
    // remaining messages can go out.
    uint32_t sequence = pipe.writer.bytesSent();
    storeU32(acknowledgement->data(), sequence);
    pipe.writer.handleEvent({ ChunkEventCode::AcknowledgementReceived, acknowledgement.get() });
    EXPECT_GT(pipe.writer.sendLimit(), sequence);
    pipe.send();
    EXPECT_TRUE(source.messages.empty());
    pipe.receive();
    EXPECT_FALSE(pipe.reader.failed());
    EXPECT_EQ(pipe.received.size(), 30u);
}

TEST(ChunkStreamWriterFlow, HandshakeFirstBlockIsFilledAndEchoed)
{
    ChunkPipe pipe;
    // Four different bytes, so that the checks on c1[0] and c1[3] show the time is written high
    // byte first.
    pipe.clock.time = 0x01020304;
    bool wrote = false;
    pipe.writer.writeStep(wrote);
    ASSERT_EQ(pipe.bytes.size(), 1u + ChunkStreamWriter::kHandshakeSize);
    EXPECT_TRUE(pipe.writer.handshakeSent());
    const uint8_t* c1 = pipe.bytes.data() + 1;
    EXPECT_EQ(c1[0], 1);
    EXPECT_EQ(c1[3], 4);
    EXPECT_EQ(c1[4] | c1[5] | c1[6] | c1[7], 0);
    // Starts from 4, the last byte of the time, and each step keeps the low eight bits: 4 * 117 +
    // 1 = 469 gives 213, and 213 * 117 + 1 = 24922 gives 90. Only the even offsets are checked.
    uint8_t d = 4;
    for (int offset = 8; offset < ChunkStreamWriter::kHandshakeSize; offset += 2) {
        d = uint8_t(d * 117 + 1);
        ASSERT_EQ(c1[offset], d) << offset;
    }
    // C2 is the server's first block with the time it took in bytes 4-7.
    std::vector<uint8_t> s1(ChunkStreamWriter::kHandshakeSize, 0x33);
    pipe.writer.handleEvent({ ChunkEventCode::HandshakeFirst, nullptr, s1.data(), 0x0A0B });
    pipe.writer.writeStep(wrote);
    ASSERT_EQ(pipe.bytes.size(), 1u + 2 * ChunkStreamWriter::kHandshakeSize);
    const uint8_t* c2 = pipe.bytes.data() + 1 + ChunkStreamWriter::kHandshakeSize;
    const uint8_t expected[8] = { 0x33, 0x33, 0x33, 0x33, 0, 0, 0x0A, 0x0B };
    EXPECT_EQ(std::memcmp(c2, expected, 8), 0);
    EXPECT_EQ(pipe.writer.handshakeState(), 3);

    // The server's echo gives the link estimates.
    std::vector<uint8_t> s2(ChunkStreamWriter::kHandshakeSize, 0);
    pipe.clock.time = 0x01020304 + 100;
    // The writer's own time 0x01020304 comes back, followed by the value 20. The clock has moved
    // on by 100, so the round trip is 100 - 20 = 80, and the expected rate is 76000 + 1520 =
    // 77520.
    const uint8_t words[8] = { 1, 2, 3, 4, 0, 0, 0, 20 };
    std::memcpy(s2.data(), words, 8);
    pipe.writer.handleEvent({ ChunkEventCode::HandshakeSecond, nullptr, s2.data() });
    EXPECT_EQ(pipe.writer.rttMs(), 80u);
    EXPECT_EQ(pipe.writer.rate(), 76000u + 76 * 20);
}

// Streams that always have a one-chunk message share the chunks by weight.
TEST(ChunkStreamWriterFlow, ChunksFollowTheWeights)
{
    struct Case {
        std::vector<int32_t> weights;
        std::vector<int> chunksOfTwoHundred;
    };
    // Each share is 200 * weight / sum of weights: for 10 and 1 that is 181.8 and 18.2. The check
    // allows 2 chunks either way, as the start of the sequence can shift the counts.
    const Case cases[] = {
        { { 10, 1 }, { 182, 18 } },
        { { 1, 1, 2 }, { 50, 50, 100 } },
        { { 10, 10 }, { 100, 100 } },
    };
    for (const Case& c : cases) {
        ChunkPipe pipe;
        pipe.completeHandshake();
        std::vector<std::unique_ptr<MessageSource>> sources;
        for (int32_t weight : c.weights) {
            sources.push_back(std::make_unique<MessageSource>(pipe.writer, weight));
            // 200 messages for each source, so that none runs dry even if it were given all 200
            // chunks. At 100 bytes each fits into one chunk.
            for (int i = 0; i < 200; ++i)
                sources.back()->messages.push_back(makeMessage(9, 1, 0, 100));
        }
        size_t before = pipe.bytes.size();
        for (int chunk = 0; chunk < 200; ++chunk) {
            bool wrote = false;
            // A step that finishes a message returns it to the caller, who has to delete it; null
            // is harmless here.
            delete pipe.writer.writeStep(wrote);
        }
        std::vector<int> counts(c.weights.size());
        // Chunk stream ids are given out from 3 upwards, so csid - 3 is the index of the source.
        for (const testing::ChunkRecord& chunk :
            testing::walkChunks(pipe.bytes.data() + before, pipe.bytes.size() - before))
            ++counts[size_t(chunk.csid - 3)];
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_NEAR(counts[i], c.chunksOfTwoHundred[i], 2) << "weight " << c.weights[i];
    }
}

TEST(ChunkStreamWriterFlow, StreamIdsPastOneByteKeepTheirShare)
{
    // Two busy streams of equal weight, csid 3 and csid 258 (whose low byte is the control
    // stream's id), among idle ones.
    ChunkPipe pipe;
    pipe.completeHandshake();
    std::vector<std::unique_ptr<MessageSource>> sources;
    // Ids are given out in order, so the last of these 256 sources gets 258.
    for (int32_t csid = 3; csid <= 258; ++csid)
        sources.push_back(std::make_unique<MessageSource>(pipe.writer));
    for (MessageSource* busy : { sources.front().get(), sources.back().get() }) {
        for (int i = 0; i < 400; ++i)
            busy->messages.push_back(makeMessage(9, 1, 0, 100));
    }
    std::map<int32_t, int> counts;
    for (int chunk = 0; chunk < 400; ++chunk) {
        size_t before = pipe.bytes.size();
        bool wrote = false;
        delete pipe.writer.writeStep(wrote);
        // The first 200 chunks only let the shares settle. Of the next 200, each busy stream
        // should get 100.
        if (chunk < 200)
            continue;
        for (const testing::ChunkRecord& record :
            testing::walkChunks(pipe.bytes.data() + before, pipe.bytes.size() - before))
            ++counts[record.csid];
    }
    EXPECT_NEAR(counts[3], 100, 2);
    EXPECT_NEAR(counts[258], 100, 2);
}

TEST(ChunkStreamWriterFlow, WholeMessagesForTransportsThatDoNotChunk)
{
    ChunkPipe pipe;
    pipe.completeHandshake();
    MessageSource source(pipe.writer, ChunkStreamWriter::kCommandWeight, ChunkStreamWriter::kCommandMode);
    source.messages.push_back(makeMessage(20, 0, 5, 10));
    const uint8_t ping[] = { 0, 6, 0, 0, 0, 1 };
    // Queued before the bandwidth message yet expected after it, so the order of queueing does not
    // decide between these two.
    pipe.writer.queueUserControl(ping, sizeof ping);
    pipe.writer.queueSetPeerBandwidth(500, 2);
    // Whole messages for transports that do not chunk, chosen by weight as chunks are: the
    // control stream first, then the command channel, which has no picks yet, then User Control
    // after the urgent message.
    std::vector<uint8_t> types;
    std::vector<int32_t> sources;
    for (;;) {
        ChunkStream* from = nullptr;
        // Null means that nothing is left. Otherwise the caller owns the message, and from names
        // the stream it was taken from.
        std::unique_ptr<MediaTag> message(pipe.writer.takeNextMessage(from));
        if (!message)
            break;
        types.push_back(message->type());
        sources.push_back(from->csid);
    }
    EXPECT_EQ(types, (std::vector<uint8_t> { 6, 20, 4 }));
    EXPECT_EQ(sources, (std::vector<int32_t> { 2, 3, 2 }));

    // Cleared queues send nothing.
    pipe.writer.queueSetPeerBandwidth(500, 2);
    pipe.writer.clearControlQueues();
    size_t before = pipe.bytes.size();
    pipe.send();
    EXPECT_EQ(pipe.bytes.size(), before);
}

} // namespace
} // namespace netconn
