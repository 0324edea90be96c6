/*
 * Feeds hand-built server bytes to a ChunkStreamReader and checks the messages, events,
 * acknowledgements and failures that come out. ServerBytes both builds the stream and serves as
 * the reader's input and event callbacks, so test and reader share its cursor, its limit and its
 * recorded events. ReaderFixture joins the two and reads until the reader wants no more or has
 * failed. A test appends the handshake first, then its chunks, and then reads; raising the limit
 * between two reads lets more bytes through.
 */
#include "ChunkPipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace netconn {
namespace {

using testing::ManualClock;

// A server's byte stream built by hand, fed to a reader at most limit bytes in all.
struct ServerBytes {
    std::vector<uint8_t> bytes;
    size_t at { 0 };
    // Counts from the start of the stream, handshake included. It must not be set below at,
    // because input() subtracts the two as unsigned values and the result would wrap to a huge
    // size.
    size_t limit { SIZE_MAX };
    // Added to the count that input() reports with no byte behind it, to imitate a transport that
    // claims more than it was asked for.
    int32_t extra { 0 };
    std::vector<ChunkEvent> events;
    std::vector<uint32_t> acknowledgements;

    // The version byte 3 and two blocks of arbitrary content: 1 + 2 * 1536 = 3073 bytes.
    void handshake()
    {
        bytes.push_back(3);
        bytes.insert(bytes.end(), 2 * ChunkStreamReader::kHandshakeSize, 0x11);
    }
    void add(std::initializer_list<uint8_t> more) { bytes.insert(bytes.end(), more); }
    void addU24(uint32_t v) { add({ uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) }); }
    void addU32(uint32_t v) { add({ uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) }); }
    // A whole-header chunk on a one-byte chunk stream id.
    void chunkHeader(uint8_t basic, uint32_t timestamp, uint32_t length, uint8_t type, uint32_t streamId = 0)
    {
        add({ basic });
        addU24(timestamp);
        addU24(length);
        // The message stream id goes low byte first, unlike the timestamp and the length: id 1
        // becomes 1, 0, 0, 0.
        add({ type, uint8_t(streamId), uint8_t(streamId >> 8), uint8_t(streamId >> 16), uint8_t(streamId >> 24) });
    }
    void control(uint8_t type, uint32_t value)
    {
        // The basic byte 0x02 means form 0 on chunk stream 2. With the four-byte value the whole
        // chunk takes 16 bytes.
        chunkHeader(0x02, 0, 4, type);
        addU32(value);
    }
    void filler(size_t n) { bytes.insert(bytes.end(), n, 0x77); }
    // A basic header in its three-byte form, which names every chunk stream id from 64 on.
    void basicHeader(uint8_t form, int32_t csid)
    {
        // The low six bits hold 1 to select this form, and csid - 64 follows low byte first: csid
        // 321 leaves 257, which gives the bytes 1 and 1.
        add({ uint8_t(form << 6 | 1), uint8_t(csid - 64), uint8_t((csid - 64) >> 8) });
    }
    // Starts a message of length bytes on each of count chunk streams from csid 64 on, each
    // with its first chunk of 128 bytes.
    void startMessages(int32_t first, int32_t count, uint32_t length)
    {
        for (int32_t csid = first; csid < first + count; ++csid) {
            basicHeader(0, csid);
            addU24(0);
            addU24(length);
            // Type 9 on message stream 1. A length up to 128 is complete after the filler below; a
            // longer message stays unfinished until continueMessage() goes on with it.
            add({ 9, 1, 0, 0, 0 });
            filler(std::min(length, 128u));
        }
    }
    // Chunks of 128 bytes on csid until n bytes more of its message arrived.
    void continueMessage(int32_t csid, uint32_t n)
    {
        for (; n > 0; n -= std::min(n, 128u)) {
            // Form 3 has no length of its own, so the chunk joins the message under way on csid.
            // For n = 300 the loop writes chunks of 128, 128 and 44 bytes.
            basicHeader(3, csid);
            filler(std::min(n, 128u));
        }
    }

    static int32_t input(void* data, uint8_t* buffer, int32_t count, bool)
    {
        auto* server = static_cast<ServerBytes*>(data);
        // The smallest of the room offered, the bytes left and the allowance left. It is 0 once
        // one of them runs out.
        size_t n = std::min({ size_t(count), server->bytes.size() - server->at, server->limit - server->at });
        std::memcpy(buffer, server->bytes.data() + server->at, n);
        server->at += n;
        return int32_t(n) + server->extra;
    }
    static void event(void* data, const ChunkEvent& event)
    {
        auto* server = static_cast<ServerBytes*>(data);
        server->events.push_back(event);
        if (event.code == ChunkEventCode::AcknowledgementDue) {
            // The handler owns this message, so the sequence number is copied out before the
            // delete. The event stored above still holds the old pointer, so only its code may be
            // used later.
            server->acknowledgements.push_back(event.message->payloadU32(0));
            delete event.message;
        }
    }
};

struct ReaderFixture {
    ManualClock clock;
    ChunkStreamReader reader { &clock };
    ServerBytes server;
    std::vector<std::unique_ptr<MediaTag>> messages;

    ReaderFixture()
    {
        reader.setInput(ServerBytes::input, &server);
        reader.setEventFunction(ServerBytes::event, &server);
    }
    // Reads the server's handshake and then what bytes adds.
    explicit ReaderFixture(void (*bytes)(ServerBytes&))
        : ReaderFixture()
    {
        server.handshake();
        // Nothing has been read yet, so this function may change extra or limit as well as append
        // bytes, and the change covers the handshake too.
        bytes(server);
        read();
    }
    // A null result does not end the loop by itself; it ends when readMessage() clears more or the
    // reader has failed. Returned messages belong to the fixture from then on.
    void read()
    {
        bool more = true;
        do {
            if (MediaTag* message = reader.readMessage(more))
                messages.emplace_back(message);
        } while (more && !reader.failed());
    }
    std::vector<ChunkEventCode> codes() const
    {
        std::vector<ChunkEventCode> result;
        for (const ChunkEvent& event : server.events)
            result.push_back(event.code);
        return result;
    }
};

TEST(ChunkStreamReader, HandshakeReachesTheFirstChunk)
{
    ReaderFixture f;
    f.server.handshake();
    f.read();
    EXPECT_FALSE(f.reader.failed());
    EXPECT_TRUE(f.reader.handshakeDone());
    EXPECT_EQ(f.reader.state(), 1);
    EXPECT_EQ(f.reader.received(), 3073u);
    std::vector<ChunkEventCode> expected
        = { ChunkEventCode::VersionReceived, ChunkEventCode::HandshakeFirst, ChunkEventCode::HandshakeSecond };
    EXPECT_EQ(f.codes(), expected);
}

TEST(ChunkStreamReader, VersionByte)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool failed;
        bool acksEnabled;
        bool handshakeRead;
    };
    // 4 and 0x7F fail at once. 0, 1, 2 and 0x80 only turn acknowledgements off, and the reader
    // goes on looking for a 3: after { 0, 3 } it finds one and finishes the handshake, after { 2 }
    // it meets nothing but zeros. 0x80 goes with the low values, as a negative signed byte would.
    const Case cases[] = {
        { { 3 }, false, true, true },
        { { 4 }, true, true, false },
        { { 0x7F }, true, true, false },
        { { 2 }, false, false, false },
        { { 1 }, false, false, false },
        { { 0x80 }, false, false, false },
        { { 0, 3 }, false, false, true },
    };
    for (const Case& c : cases) {
        ReaderFixture f;
        f.server.bytes = c.bytes;
        // Enough zeros for both handshake blocks, so an unfinished handshake means that no version
        // byte was accepted.
        f.server.bytes.insert(f.server.bytes.end(), 3072, 0);
        f.read();
        EXPECT_EQ(f.reader.failed(), c.failed) << int(c.bytes[0]);
        EXPECT_EQ(f.reader.acksEnabled(), c.acksEnabled) << int(c.bytes[0]);
        if (!c.failed)
            EXPECT_EQ(f.reader.handshakeDone(), c.handshakeRead) << int(c.bytes[0]);
    }
}

TEST(ChunkStreamReader, BasicHeaderForms)
{
    struct Case {
        std::vector<uint8_t> basic;
        int32_t csid;
    };
    // Low six bits of 0 mean one more byte, and 1 means two more, low byte first; both count from
    // 64. So 0x00, 0x05 is 64 + 5 = 69, and 0x01, 0x01, 0x01 is 64 + 1 + 256 = 321.
    const Case cases[] = {
        { { 0x03 }, 3 },
        { { 0x3F }, 63 },
        { { 0x00, 0x00 }, 64 },
        { { 0x00, 0x05 }, 69 },
        { { 0x00, 0xFF }, 319 },
        { { 0x01, 0x01, 0x01 }, 321 },
        { { 0x01, 0xFF, 0xFF }, 65599 },
    };
    for (const Case& c : cases) {
        ReaderFixture f;
        f.server.handshake();
        f.server.bytes.insert(f.server.bytes.end(), c.basic.begin(), c.basic.end());
        f.server.addU24(5);
        f.server.addU24(2);
        f.server.add({ 20, 1, 0, 0, 0, 'h', 'i' });
        f.read();
        ASSERT_EQ(f.messages.size(), 1u) << c.csid;
        EXPECT_NE(f.reader.findStream(c.csid), nullptr) << c.csid;
        EXPECT_EQ(f.messages[0]->streamId(), 1u);
        EXPECT_EQ(f.messages[0]->timestamp(), 5u);
    }
}

TEST(ChunkStreamReader, MessageLengthLimit)
{
    struct Case {
        uint32_t length;
        bool failed;
    };
    // The limit is inclusive. No payload follows the header, so an accepted length gives no
    // message yet, except 0, which is complete with its header.
    const Case cases[] = { { 0xA00000, false }, { 0xA00001, true }, { 0xFFFFFF, true }, { 0, false } };
    for (const Case& c : cases) {
        ReaderFixture f;
        f.server.handshake();
        f.server.chunkHeader(0x03, 0, c.length, 9, 1);
        f.read();
        EXPECT_EQ(f.reader.failed(), c.failed) << c.length;
        EXPECT_EQ(f.messages.size(), c.length == 0 ? 1u : 0u) << c.length;
    }
    // The largest message arrives whole; its buffer grew from 64 KB as the chunks came.
    ReaderFixture f;
    f.server.handshake();
    // Raises the chunk size to 2^31 - 1, so that the whole payload can follow one header instead
    // of needing a form 3 header every 128 bytes.
    f.server.control(1, 0x7FFFFFFF);
    f.server.chunkHeader(0x03, 0, 0xA00000, 9, 1);
    f.server.filler(0xA00000);
    f.read();
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0]->dataSize(), 0xA00000u);
    EXPECT_EQ(f.messages[0]->capacity(), 0xA00000u);
}

TEST(ChunkStreamReader, SetChunkSizeAppliesToTheFollowingChunks)
{
    ReaderFixture f;
    f.server.handshake();
    f.server.chunkHeader(0x03, 0, 300, 9, 1);
    f.server.filler(128);
    // Arrives between two chunks of the 300-byte message. The first chunk had 128 bytes, and the
    // other 172 come in one chunk under the new size; a reader still counting by 128 would take
    // payload for a header.
    f.server.control(1, 4096);
    f.server.add({ 0xC3 });
    f.server.filler(172);
    f.server.chunkHeader(0x04, 0, 5000, 9, 1);
    f.server.filler(4096);
    f.server.add({ 0xC4 });
    f.server.filler(904);
    f.read();
    EXPECT_FALSE(f.reader.failed());
    EXPECT_EQ(f.reader.chunkSize(), 4096);
    ASSERT_EQ(f.messages.size(), 2u);
    EXPECT_EQ(f.messages[0]->dataSize(), 300u);
    EXPECT_EQ(f.messages[1]->dataSize(), 5000u);
}

TEST(ChunkStreamReader, ContinuingHeadersReuseTheExtendedTimestamp)
{
    ReaderFixture f;
    f.server.handshake();
    // 0xFFFFFF in the three-byte field announces that the real timestamp follows the header in
    // four bytes.
    f.server.chunkHeader(0x03, 0xFFFFFF, 2, 9, 1);
    f.server.addU32(0x01000005);
    f.server.add({ 'a', 'b' });
    // A form-3 chunk that starts the next message: 4 bytes of extended delta again.
    f.server.add({ 0xC3 });
    f.server.addU32(0x01000005);
    f.server.add({ 'c', 'd' });
    f.read();
    EXPECT_FALSE(f.reader.failed());
    ASSERT_EQ(f.messages.size(), 2u);
    EXPECT_EQ(f.messages[0]->timestamp(), 0x01000005u);
    // The repeated value counts as a delta on the first message's time: 0x01000005 + 0x01000005 =
    // 0x0200000A.
    EXPECT_EQ(f.messages[1]->timestamp(), 0x0200000Au);
    EXPECT_EQ(f.messages[1]->data()[1], 'd');
}

TEST(ChunkStreamReader, RefusesBrokenPeers)
{
    struct Case {
        const char* name;
        void (*bytes)(ServerBytes&);
        bool failed;
    };
    const Case cases[] = {
        { "an unknown control type", [](ServerBytes& s) { s.control(7, 0); }, true },
        { "a chunk size of 0", [](ServerBytes& s) { s.control(1, 0); }, true },
        { "a chunk size past 31 bits", [](ServerBytes& s) { s.control(1, 0x80000000); }, true },
        { "a chunk size of 0 on another chunk stream",
            [](ServerBytes& s) {
                s.chunkHeader(0x03, 0, 4, 1);
                s.addU32(0);
            },
            true },
        { "an input giving more than asked",
            [](ServerBytes& s) {
                s.extra = 1;
                s.add({ 0x03 });
            },
            true },
        { "a control message cut short", [](ServerBytes& s) { s.chunkHeader(0x02, 0, 0, 6); }, false },
        { "a longer length in the middle of a message",
            [](ServerBytes& s) {
                s.chunkHeader(0x03, 0, 200, 9, 1);
                s.filler(128);
                // The new length of 0xFFFF must not let the message grow: 128 + 72 bytes already
                // make the 200 announced at its start.
                s.chunkHeader(0x03, 0, 0xFFFF, 9, 1);
                s.filler(72);
            },
            false },
        { "an abort of the message in progress",
            [](ServerBytes& s) {
                s.chunkHeader(0x03, 0, 200, 9, 1);
                s.filler(128);
                // Type 2 with the value 3 drops the partial message on chunk stream 3, so the next
                // header there starts a new message of 1 byte.
                s.control(2, 3);
                s.chunkHeader(0x03, 0, 1, 9, 1);
                s.filler(1);
            },
            false },
    };
    for (const Case& c : cases) {
        ReaderFixture f(c.bytes);
        EXPECT_EQ(f.reader.failed(), c.failed) << c.name;
        // A failure is final: another call gives no message. The temporary bool lives until the
        // end of the full expression, so the reference stays valid during the call.
        if (f.reader.failed())
            EXPECT_EQ(f.reader.readMessage(*std::make_unique<bool>(true)), nullptr) << c.name;
        for (const auto& message : f.messages)
            EXPECT_LE(message->dataSize(), 200u) << c.name;
    }
}

TEST(ChunkStreamReader, UnfinishedMessagesShareOneLimit)
{
    // Both constants must stay constexpr: the lambdas below turn into plain function pointers, so
    // they cannot capture, and can use these only as compile-time constants.
    constexpr uint32_t large = ChunkStreamReader::kLargeMessage;
    constexpr int32_t fill = int32_t(ChunkStreamReader::kMaxReassemblyBytes / large);
    struct Case {
        const char* name;
        void (*bytes)(ServerBytes&);
        bool failed;
    };
    // Room is charged by buffer size and not by bytes received. A start reserves its message's
    // length, but no more than large at first, so 4000 messages of 1000 bytes take 4000000 bytes,
    // while 2000 starts of 0xA00000 bytes take large each and exceed the limit.
    const Case cases[] = {
        { "as many 64 KB starts as the limit holds", [](ServerBytes& s) { s.startMessages(64, fill, large); }, false },
        { "one start more", [](ServerBytes& s) { s.startMessages(64, fill + 1, large); }, true },
        { "thousands of streams opening long messages", [](ServerBytes& s) { s.startMessages(64, 2000, 0xA00000); },
            true },
        { "thousands of short messages reserve only their length",
            [](ServerBytes& s) { s.startMessages(64, 4000, 1000); }, false },
        { "a finished message makes room",
            [](ServerBytes& s) {
                s.startMessages(64, fill, large);
                // With the 128 bytes of its first chunk this makes exactly large, so the message
                // is complete and its room goes to the next start.
                s.continueMessage(64, large - 128);
                s.startMessages(64 + fill, 1, large);
            },
            false },
        { "an aborted message makes room",
            [](ServerBytes& s) {
                // Room for the abort itself, a control message of 4 bytes.
                s.startMessages(64, fill - 1, large);
                s.startMessages(64 + fill, 1, large - 64);
                s.control(2, 70);
                s.startMessages(65 + fill, 1, large);
            },
            false },
        { "a message growing past the limit",
            [](ServerBytes& s) {
                s.startMessages(64, fill, 2 * large);
                // After 128 + large bytes the message has outgrown its first buffer, and the other
                // streams have left no room for a larger one.
                s.continueMessage(64, large);
            },
            true },
    };
    for (const Case& c : cases) {
        ReaderFixture f(c.bytes);
        EXPECT_EQ(f.reader.failed(), c.failed) << c.name;
        // Holds for the failing cases too, so the reader has to refuse a reservation before
        // counting it.
        EXPECT_LE(f.reader.reassemblyBytes(), ChunkStreamReader::kMaxReassemblyBytes) << c.name;
    }
    // Finished and dropped messages give back all they held.
    ReaderFixture f;
    f.server.handshake();
    f.server.startMessages(64, 3, 3 * large);
    f.server.continueMessage(64, 3 * large - 128);
    // Stream 64 has finished and 65 is dropped here, which leaves 66 alone with its first buffer
    // of large bytes.
    f.server.control(2, 65);
    EXPECT_EQ((f.read(), f.reader.reassemblyBytes()), large);
    f.reader.clearStreams();
    EXPECT_EQ(f.reader.reassemblyBytes(), 0u);
    EXPECT_EQ(f.messages.size(), 1u);
}

TEST(ChunkStreamReader, FirstAcknowledgementAfterHalfTheWindow)
{
    ReaderFixture f;
    f.server.handshake();
    // Type 5 sets the window. An acknowledgement is due once more than half of it, 125000 bytes,
    // has arrived since the last one, and the handshake counts.
    f.server.control(5, 250000);
    f.server.control(1, 0x7FFFFFFF);
    f.server.chunkHeader(0x03, 0, 300000, 9, 1);
    f.server.filler(300000);
    // Exactly half the window, which is not yet enough; one byte more is.
    f.server.limit = 125000;
    f.read();
    f.reader.sendAckIfDue(1);
    EXPECT_TRUE(f.server.acknowledgements.empty());
    EXPECT_EQ(f.reader.ackWindow(), 250000u);
    f.server.limit = 125001;
    f.read();
    f.reader.sendAckIfDue(1);
    ASSERT_EQ(f.server.acknowledgements.size(), 1u);
    EXPECT_EQ(f.server.acknowledgements[0], 125001u);
    // 250001 - 125001 is exactly 125000 again, so nothing is due until 250002.
    f.server.limit = 250001;
    f.read();
    f.reader.sendAckIfDue(1);
    EXPECT_EQ(f.server.acknowledgements.size(), 1u) << "not until 125000 more arrived";
    f.server.limit = 250002;
    f.read();
    f.reader.sendAckIfDue(1);
    ASSERT_EQ(f.server.acknowledgements.size(), 2u);
    EXPECT_EQ(f.server.acknowledgements[1], 250002u);
}

} // namespace
} // namespace netconn
