// The shared-object message's framing: bytes written by hand from the wire format read back
// into their fields and events, the same fields write the same bytes, and payloads cut
// anywhere read as far as they hold.

#include "net/connections/rtmp/SharedObjectMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace netconn {
namespace {

// "so" version 7, flags 2, reserved 0; a use event; a request-change event for "a" with the
// AMF0 number 1; a success event naming "a".
const std::vector<uint8_t> kAmf0Message = {
    0x00, 0x02, 's', 'o', 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0, //
    0x01, 0, 0, 0, 0, //
    0x03, 0, 0, 0, 12, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, //
    0x05, 0, 0, 0, 3, 0x00, 0x01, 'a', //
};

TEST(SharedObjectMessage, ReadsAndWritesTheFieldsAndEvents)
{
    SharedObjectMessage message;
    ASSERT_EQ(decodeSharedObjectMessage(kAmf0Message.data(), kAmf0Message.size(), false, message), SharedObjectDecoding::Whole);
    EXPECT_EQ(message.name, "so");
    EXPECT_EQ(message.version, 7u);
    EXPECT_EQ(message.flags, 2u);
    EXPECT_EQ(message.reserved, 0u);
    ASSERT_EQ(message.events.size(), 3u);
    EXPECT_EQ(message.events[0].type, uint8_t(SharedObjectEventType::Use));
    EXPECT_TRUE(message.events[0].payload.empty());
    EXPECT_EQ(message.events[1].type, uint8_t(SharedObjectEventType::RequestChange));
    size_t offset = 0;
    std::string name;
    ASSERT_TRUE(readShortString(message.events[1].payload, offset, name));
    EXPECT_EQ(name, "a");
    EXPECT_EQ(offset, 3u);
    EXPECT_EQ(message.events[2].type, uint8_t(SharedObjectEventType::Success));
    EXPECT_EQ(encodeSharedObjectMessage(message), kAmf0Message);

    // Type 16 carries the same fields behind a zero byte; without it the message is refused.
    std::vector<uint8_t> amf3 = kAmf0Message;
    amf3.insert(amf3.begin(), 0);
    ASSERT_EQ(decodeSharedObjectMessage(amf3.data(), amf3.size(), true, message), SharedObjectDecoding::Whole);
    EXPECT_TRUE(message.amf3);
    EXPECT_EQ(message.events.size(), 3u);
    EXPECT_EQ(encodeSharedObjectMessage(message), amf3);
    amf3[0] = 1;
    EXPECT_EQ(decodeSharedObjectMessage(amf3.data(), amf3.size(), true, message), SharedObjectDecoding::Malformed);
}

TEST(SharedObjectMessage, APayloadCutAnywhereReadsAsFarAsItHolds)
{
    struct Case {
        size_t length;
        SharedObjectDecoding decoding;
        size_t events;
    };
    const Case cases[] = {
        { 0, SharedObjectDecoding::Malformed, 0 },
        { 3, SharedObjectDecoding::Malformed, 0 },
        { 15, SharedObjectDecoding::Malformed, 0 }, // one byte short of the reserved word
        { 16, SharedObjectDecoding::Whole, 0 },
        { 19, SharedObjectDecoding::CutShort, 0 }, // an event header cut short
        { 21, SharedObjectDecoding::Whole, 1 },
        { 30, SharedObjectDecoding::CutShort, 1 }, // the change event's value cut short
        { 38, SharedObjectDecoding::Whole, 2 },
        { kAmf0Message.size() - 1, SharedObjectDecoding::CutShort, 2 },
    };
    for (const Case& c : cases) {
        SharedObjectMessage message;
        EXPECT_EQ(decodeSharedObjectMessage(kAmf0Message.data(), c.length, false, message), c.decoding) << c.length;
        EXPECT_EQ(message.events.size(), c.events) << c.length;
    }
    // A length field that would wrap past the end when added is still refused.
    std::vector<uint8_t> huge(kAmf0Message.begin(), kAmf0Message.begin() + 16);
    huge.insert(huge.end(), { 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00 });
    SharedObjectMessage message;
    EXPECT_EQ(decodeSharedObjectMessage(huge.data(), huge.size(), false, message), SharedObjectDecoding::CutShort);
    EXPECT_TRUE(message.events.empty());

    std::vector<uint8_t> text = { 0x00, 0x05, 'a', 'b' };
    size_t offset = 0;
    std::string read;
    EXPECT_FALSE(readShortString(text, offset, read));
    EXPECT_EQ(offset, 0u);
}

} // namespace
} // namespace netconn
