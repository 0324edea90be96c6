/*
 * Sends messages through a ChunkStreamWriter and a ChunkStreamReader joined by a ChunkPipe, and
 * checks that they come back unchanged and that the chunks in between have the expected form.
 * MessageSource opens a stream on the writer and holds the messages waiting for it; send() moves
 * them into the pipe's bytes, and receive() turns those into received messages. The chunk records
 * are taken from the same bytes, so the header choices can be checked apart from the reader's
 * result. Later tests cover chunk size, short writes, the reuse of ids and the closing of a
 * stream.
 */
#include "ChunkPipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace netconn {
namespace {

using testing::ChunkPipe;
using testing::ChunkRecord;
using testing::makeMessage;
using testing::MessageSource;

struct SentMessage {
    uint8_t type;
    uint32_t streamId;
    uint32_t timestamp;
    uint32_t length;
};

// The header form of each message's first chunk, and whether its header carried an extended
// timestamp, for messages sent one after the other on one chunk stream.
struct HeaderCase {
    const char* name;
    int32_t csid;
    std::vector<SentMessage> messages;
    // One entry for each message, here and in extended, describing its first chunk alone. The
    // chunks that continue a message must be form 3, which the test checks itself.
    std::vector<int> fmts;
    std::vector<bool> extended;
};

// Form 0 is a whole header, form 1 leaves out the message stream id, form 2 has only a delta, and
// form 3 has no fields. Times 100, 250, 400 and 550 give three deltas of 150: the first is new and
// takes form 2, the second repeats and takes form 3, and the third comes with a length of 41 and
// needs form 1. A time or delta of 0xFFFFFF or more is extended, as from 1 to 0x1000000.
const HeaderCase headerCases[] = {
    { "a first timestamp of 0 keeps the next header whole", 3, { { 20, 0, 0, 10 }, { 20, 0, 0, 10 } }, { 0, 0 },
        { false, false } },
    { "equal deltas compress fully, a new delta to form 2, a new length to form 1", 3,
        { { 9, 1, 100, 40 }, { 9, 1, 250, 40 }, { 9, 1, 400, 40 }, { 9, 1, 550, 41 } }, { 0, 2, 3, 1 },
        { false, false, false, false } },
    // Sound every 32 ms: the first delta equals the first absolute time, yet is sent once in a
    // form 2 header, since a form 3 header after a whole one means no delta to receivers such
    // as nginx.
    { "a delta equal to the whole header's time is still sent once", 3,
        { { 8, 1, 32, 65 }, { 8, 1, 64, 65 }, { 8, 1, 96, 65 }, { 8, 1, 128, 65 } }, { 0, 2, 3, 3 },
        { false, false, false, false } },
    { "a new type is form 1, a new message stream is form 0", 3,
        { { 9, 1, 100, 40 }, { 8, 1, 120, 40 }, { 8, 2, 140, 40 } }, { 0, 1, 0 }, { false, false, false } },
    { "a timestamp going back is sent whole", 3, { { 9, 1, 500, 8 }, { 9, 1, 400, 8 } }, { 0, 0 }, { false, false } },
    { "stream id 69: a two-byte basic header", 69, { { 18, 1, 10, 200 }, { 18, 1, 25, 200 }, { 18, 1, 40, 200 } },
        { 0, 2, 3 }, { false, false, false } },
    { "stream id 321: a three-byte basic header", 321, { { 18, 5, 10, 300 }, { 18, 5, 30, 301 } }, { 0, 1 },
        { false, false } },
    { "0xFFFFFE fits the field, 0xFFFFFF takes the extended timestamp", 3,
        { { 9, 1, 0xFFFFFE, 4 }, { 9, 2, 0xFFFFFF, 300 } }, { 0, 0 }, { false, true } },
    { "a delta of 0xFFFFFF is extended in a form 2 header", 3, { { 9, 1, 1, 4 }, { 9, 1, 0x1000000, 4 } }, { 0, 2 },
        { false, true } },
    { "an absolute timestamp past 2^31 keeps its high bits", 3, { { 9, 1, 0x80000001, 4 } }, { 0 }, { true } },
};

TEST(ChunkStreamWriterReader, HeadersCompressAndMessagesComeBackWhole)
{
    for (const HeaderCase& c : headerCases) {
        ChunkPipe pipe;
        pipe.completeHandshake();
        // Streams for every chunk stream id below the one the case uses.
        std::vector<std::unique_ptr<MessageSource>> sources;
        // The writer gives each new stream the lowest free id, so the last one opened gets the id
        // the case wants. For csid 321 that takes 319 streams, and all of them must stay open.
        for (int32_t csid = 3; csid <= c.csid; ++csid) {
            sources.push_back(std::make_unique<MessageSource>(pipe.writer));
        }
        MessageSource& source = *sources.back();
        ASSERT_EQ(source.stream->csid, c.csid) << c.name;
        uint8_t seed = 0;
        for (const SentMessage& m : c.messages)
            source.messages.push_back(makeMessage(m.type, m.streamId, m.timestamp, m.length, seed += 31));
        pipe.send();
        pipe.receive();

        ASSERT_FALSE(pipe.reader.failed()) << c.name;
        ASSERT_EQ(pipe.received.size(), c.messages.size()) << c.name;
        // Starting again from 0 with the same steps of 31 rebuilds the payload pattern of each
        // message for the comparison.
        seed = 0;
        for (size_t i = 0; i < c.messages.size(); ++i) {
            const SentMessage& sent = c.messages[i];
            const MediaTag& got = *pipe.received[i];
            EXPECT_EQ(got.type(), sent.type) << c.name << " #" << i;
            EXPECT_EQ(got.streamId(), sent.streamId) << c.name << " #" << i;
            EXPECT_EQ(got.timestamp(), sent.timestamp) << c.name << " #" << i;
            ASSERT_EQ(got.dataSize(), sent.length) << c.name << " #" << i;
            std::unique_ptr<MediaTag> expected(makeMessage(sent.type, 0, 0, sent.length, seed += 31));
            EXPECT_EQ(std::memcmp(got.data(), expected->data(), sent.length), 0) << c.name << " #" << i;
        }
        std::vector<int> fmts;
        std::vector<bool> extended;
        uint32_t remaining = 0;
        size_t index = 0;
        for (const ChunkRecord& chunk : pipe.chunks()) {
            EXPECT_EQ(chunk.csid, c.csid) << c.name;
            // Nothing remains of the previous message, so this chunk must be the first of the next
            // one. A message of 300 bytes counts down 300, 172, 44, 0, and only its first chunk is
            // recorded.
            if (remaining == 0) {
                fmts.push_back(chunk.fmt);
                extended.push_back(chunk.extended);
                remaining = c.messages[index++].length;
            } else {
                EXPECT_EQ(chunk.fmt, 3) << c.name << ": a continuing chunk";
            }
            remaining -= chunk.payload;
        }
        EXPECT_EQ(fmts, c.fmts) << c.name;
        EXPECT_EQ(extended, c.extended) << c.name;
    }
}

TEST(ChunkStreamWriterReader, AudioRaisesTheChunkSizeAndVideoDoesNot)
{
    struct Case {
        uint8_t type;
        int32_t chunkSizeAfter;
        std::vector<uint32_t> payloads;
    };
    // Audio still sends its first chunk at the old size: 128 + 3 * 1024 + 800 = 4000. Video stays
    // at 128 and needs 31 full chunks, 3968 bytes, and one of 32.
    const Case cases[] = {
        { 8, 1024, { 128, 1024, 1024, 1024, 800 } },
        { 9, 128, std::vector<uint32_t>(31, 128) },
    };
    for (const Case& c : cases) {
        ChunkPipe pipe;
        pipe.completeHandshake();
        MessageSource source(pipe.writer);
        source.messages.push_back(makeMessage(c.type, 1, 40, 4000));
        pipe.send();
        pipe.receive();
        EXPECT_EQ(pipe.writer.chunkSize(), c.chunkSizeAfter) << int(c.type);
        EXPECT_EQ(pipe.reader.chunkSize(), c.chunkSizeAfter) << int(c.type);
        ASSERT_EQ(pipe.received.size(), 1u);
        EXPECT_EQ(pipe.received[0]->dataSize(), 4000u);
        std::vector<uint32_t> payloads;
        for (const ChunkRecord& chunk : pipe.chunks()) {
            // Leaves out the control stream, where the change of chunk size is announced.
            if (chunk.csid == 3)
                payloads.push_back(chunk.payload);
        }
        // Drops the last chunk of 32 bytes, so that only the full ones are compared.
        if (c.type == 9)
            payloads.resize(31);
        EXPECT_EQ(payloads, c.payloads) << int(c.type);
    }
}

TEST(ChunkStreamWriterReader, ShortWritesResumeTheSameChunk)
{
    ChunkPipe pipe;
    pipe.completeHandshake();
    // Each write now takes at most 3 bytes, so headers and extended timestamps are cut as well as
    // payload. It is set after the handshake, which goes through whole.
    pipe.outputLimit = 3;
    MessageSource source(pipe.writer);
    // The time is above 0xFFFFFE and needs the four extra bytes, while the next message's delta of
    // 0x10 does not.
    source.messages.push_back(makeMessage(20, 0, 0x1000000, 500));
    source.messages.push_back(makeMessage(20, 0, 0x1000010, 500));
    pipe.send();
    pipe.receive();
    ASSERT_EQ(pipe.received.size(), 2u);
    EXPECT_EQ(pipe.received[1]->timestamp(), 0x1000010u);
    // The pattern counts up by one and wraps at 256, so byte 499 is 243. A byte lost or repeated
    // on resuming would shift it.
    EXPECT_EQ(pipe.received[1]->data()[499], uint8_t(499));
}

TEST(ChunkStreamWriter, AssignsTheLowestFreeChunkStreamId)
{
    ChunkPipe pipe;
    pipe.completeHandshake();
    auto command = std::make_unique<MessageSource>(
        pipe.writer, ChunkStreamWriter::kCommandWeight, ChunkStreamWriter::kCommandMode);
    MessageSource second(pipe.writer);
    EXPECT_EQ(command->stream->csid, 3);
    EXPECT_EQ(second.stream->csid, 4);
    // Frees id 3, but only once the writer has dropped the stream, hence the send() before the
    // next source is opened. The fourth source then gets 5, as 3 and 4 are taken.
    command.reset();
    // The closed stream leaves the list when the writer next chooses a stream.
    pipe.send();
    MessageSource third(pipe.writer);
    EXPECT_EQ(third.stream->csid, 3);
    MessageSource fourth(pipe.writer);
    EXPECT_EQ(fourth.stream->csid, 5);
}

TEST(ChunkStreamWriter, ClosingAStreamMidMessageAbortsIt)
{
    ChunkPipe pipe;
    pipe.completeHandshake();
    auto source = std::make_unique<MessageSource>(pipe.writer);
    source->messages.push_back(makeMessage(9, 1, 40, 1000));
    bool wrote = false;
    // Two steps send two chunks of 128 bytes, so 744 of the 1000 bytes are still unsent when the
    // source goes away.
    pipe.writer.writeStep(wrote);
    pipe.writer.writeStep(wrote);
    source.reset();
    pipe.send();
    pipe.receive();
    EXPECT_TRUE(pipe.received.empty());
    EXPECT_FALSE(pipe.reader.failed());
    // The chunk stream itself remains known to the reader, so a missing stream would mean that the
    // first chunks never arrived and the next check would prove nothing.
    ASSERT_NE(pipe.reader.findStream(3), nullptr);
    EXPECT_EQ(pipe.reader.findStream(3)->message, nullptr) << "the reader dropped the unfinished message";
}

} // namespace
} // namespace netconn
