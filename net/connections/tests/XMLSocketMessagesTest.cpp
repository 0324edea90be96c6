/*
 * Checks how the receiver cuts a byte stream into messages at zero bytes, decodes them and refuses
 * one that grows too long, then the port, time-out and framing functions. The count of network
 * buffer bytes is shared by the whole process, so the tests compare it with a value taken
 * beforehand instead of with zero.
 */
#include "net/connections/xml/XMLSocketMessages.h"

#include "foundation/text/PlatformText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netconn {
namespace {

// The reads go to one receiver in order; pending is what remains after the last zero byte, such as
// the 1 byte "c" after "a" and "b\0c".
struct ReceiveCase {
    const char* name;
    int contentVersion;
    bool useCodepage;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    size_t pending;
};

// Texts holding a zero byte are given with their length, as a plain literal would end at the first
// one. In the first UTF-16LE case the zero that ends the message is also the high byte of "A", so
// the decoder gets FF FE 41 and must still give "A". The last case asks for the code page too, but
// version 5 leaves the bytes alone.
const ReceiveCase receiveCases[] = {
    { "two messages in one read", 6, false, { std::string("a\0b\0", 4) }, { "a", "b" }, 0 },
    { "a message split across reads", 6, false, { "a", std::string("b\0c", 3) }, { "ab" }, 1 },
    { "an empty message", 6, false, { std::string("\0", 1) }, { "" }, 0 },
    { "UTF-16LE after its mark", 6, false, { std::string("\xFF\xFE\x41\0", 4) }, { "A" }, 0 },
    { "UTF-16LE, two units", 6, false, { std::string("\xFF\xFE\x2D\x4E\0", 5) }, { "\xE4\xB8\xAD" }, 0 },
    { "UTF-16BE after its mark", 6, false, { std::string("\xFE\xFF\x4E\x2D\0", 5) }, { "\xE4\xB8\xAD" }, 0 },
    { "a mark alone", 6, false, { std::string("\xFE\xFF\0", 3) }, { "" }, 0 },
    { "UTF-8 as it is", 6, false, { std::string("\xC3\xA9\0", 3) }, { "\xC3\xA9" }, 0 },
    { "the code page when the player uses it", 6, true, { std::string("\xE9t\xE9\0", 4) }, { "\xC3\xA9t\xC3\xA9" }, 0 },
    { "older content: bytes as they are", 5, true, { std::string("\xFF\xFE\x41\0", 4) }, { "\xFF\xFE\x41" }, 0 },
};

// The unfinished message also counts as the process's network buffer memory while it waits.
TEST(XMLSocketReceiver, CutsAndDecodesMessages)
{
    uint64_t idle = foundation::networkBufferBytes();
    for (const ReceiveCase& c : receiveCases) {
        {
            XMLSocketReceiver receiver(c.contentVersion, c.useCodepage, foundation::kCodePageWindows1252);
            std::vector<std::string> messages;
            for (const std::string& read : c.reads)
                ASSERT_TRUE(receiver.receive(reinterpret_cast<const uint8_t*>(read.data()), read.size(), messages))
                    << c.name;
            EXPECT_EQ(messages, c.messages) << c.name;
            EXPECT_EQ(receiver.pendingBytes(), c.pending) << c.name;
            EXPECT_EQ(foundation::networkBufferBytes() - idle, c.pending) << c.name;
        }
        // The receiver is gone by now, so bytes it still held, as in the split message, must have
        // been given back.
        EXPECT_EQ(foundation::networkBufferBytes(), idle) << c.name;
    }
}

TEST(XMLSocketReceiver, RefusesAMessageThatNeverEnds)
{
    constexpr size_t limit = 4096;
    XMLSocketReceiver receiver(6, false, foundation::kCodePageWindows1252, limit);
    std::vector<std::string> messages;
    // Four blocks of 1024 bytes fill the limit exactly without an end, which is still accepted.
    std::string block(limit / 4, 'x');
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(receiver.receive(reinterpret_cast<const uint8_t*>(block.data()), block.size(), messages));
    const uint8_t end[] = { 0, 'y' };
    ASSERT_TRUE(receiver.receive(end, 2, messages)) << "a message of exactly the limit is delivered";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].size(), limit);
    // The "y" is already waiting, so the last block is one byte shorter: 1 + 3 * 1024 + 1023 =
    // 4096.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(
            receiver.receive(reinterpret_cast<const uint8_t*>(block.data()), block.size() - (i == 3), messages));
    const uint8_t more[] = { 'z', 'z' };
    // Taken without the receiver's own 4096 bytes, this is the count to return to once the refusal
    // drops them.
    uint64_t idle = foundation::networkBufferBytes() - receiver.pendingBytes();
    EXPECT_FALSE(receiver.receive(more, 2, messages));
    EXPECT_EQ(receiver.pendingBytes(), 0u);
    EXPECT_EQ(foundation::networkBufferBytes(), idle);
    EXPECT_EQ(messages.size(), 1u);
}

TEST(XMLSocketConnect, PortsAndTimeOuts)
{
    struct PortCase {
        int64_t port;
        bool valid;
    };
    // The port is judged at its full width: cut to 16 bits, -65535 would pass as 1 and -1 as
    // 65535.
    const PortCase ports[] = { { 0, false }, { 1, true }, { 1024, true }, { 65535, true }, { 65536, false },
        { -1, false }, { -65535, false } };
    for (const PortCase& c : ports)
        EXPECT_EQ(isValidXMLSocketPort(c.port), c.valid) << c.port;

    struct TimeoutCase {
        bool present;
        int64_t requested;
        int32_t timeout;
    };
    // An absent value gives 20000; a present one is held between 250 and 600000, so -5 becomes
    // 250.
    const TimeoutCase timeouts[] = { { false, 0, 20000 }, { true, 100, 250 }, { true, 250, 250 }, { true, 5000, 5000 },
        { true, 10000000, 600000 }, { true, -5, 250 } };
    for (const TimeoutCase& c : timeouts)
        EXPECT_EQ(xmlSocketTimeout(c.present, c.requested), c.timeout) << c.requested;
}

TEST(XMLSocketConnect, SendFramesTextsWithOneZeroByte)
{
    // The texts are joined with nothing between them, and an empty list still sends the zero byte.
    EXPECT_EQ(frameXMLSocketMessage({ "x", "1" }), std::string("x1\0", 3));
    EXPECT_EQ(frameXMLSocketMessage({}), std::string("\0", 1));
}

} // namespace
} // namespace netconn
