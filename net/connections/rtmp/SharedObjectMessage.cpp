/*
 * Turns a shared-object message into its payload bytes and back, with each number written
 * big-endian. Encoding appends the header and then the events in the same order that decoding
 * walks them, so a change to one side's layout needs the same change in the other. The decoder
 * checks the remaining length before each read, and its result tells a broken header from events
 * that stop early.
 */
#include "net/connections/rtmp/SharedObjectMessage.h"

#include <cstddef>

namespace netconn {

namespace {

void appendSharedObjectU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// The caller must have checked that four bytes are readable. Each shifted byte is widened first,
// because 0x80 or above shifted by 24 would overflow a signed int.
uint32_t readSharedObjectU32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

} // namespace

void appendShortString(std::vector<uint8_t>& bytes, const std::string& text)
{
    // Longer texts do not fit the length field; they are cut rather than framed wrongly.
    size_t length = text.size() > 0xFFFF ? 0xFFFF : text.size();
    bytes.push_back(uint8_t(length >> 8));
    bytes.push_back(uint8_t(length));
    bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
}

bool readShortString(const std::vector<uint8_t>& bytes, size_t& offset, std::string& text)
{
    if (offset + 2 > bytes.size())
        return false;
    size_t length = size_t(bytes[offset]) << 8 | bytes[offset + 1];
    // Both checks come before text or offset changes, so a failed read leaves the two as they
    // were.
    if (offset + 2 + length > bytes.size())
        return false;
    text.assign(reinterpret_cast<const char*>(bytes.data() + offset + 2), length);
    offset += 2 + length;
    return true;
}

std::vector<uint8_t> encodeSharedObjectMessage(const SharedObjectMessage& message)
{
    std::vector<uint8_t> bytes;
    if (message.amf3)
        bytes.push_back(0);
    appendShortString(bytes, message.name);
    appendSharedObjectU32(bytes, message.version);
    appendSharedObjectU32(bytes, message.flags);
    appendSharedObjectU32(bytes, message.reserved);
    for (const SharedObjectEvent& event : message.events) {
        bytes.push_back(event.type);
        appendSharedObjectU32(bytes, uint32_t(event.payload.size()));
        bytes.insert(bytes.end(), event.payload.begin(), event.payload.end());
    }
    return bytes;
}

SharedObjectDecoding decodeSharedObjectMessage(const uint8_t* payload, size_t length, bool amf3, SharedObjectMessage& message)
{
    // Starting from a fresh message keeps events of an earlier decoding from piling up in a reused
    // object.
    message = SharedObjectMessage();
    message.amf3 = amf3;
    size_t at = 0;
    if (amf3) {
        if (length == 0 || payload[0] != 0)
            return SharedObjectDecoding::Malformed;
        at = 1;
    }
    if (at + 2 > length)
        return SharedObjectDecoding::Malformed;
    size_t nameLength = size_t(payload[at]) << 8 | payload[at + 1];
    at += 2;
    // The 12 bytes are the version, flags and reserved words. With the name "ab" and no leading
    // zero byte, the shortest payload is 2 + 2 + 12 = 16 bytes.
    if (at + nameLength + 12 > length)
        return SharedObjectDecoding::Malformed;
    message.name.assign(reinterpret_cast<const char*>(payload + at), nameLength);
    at += nameLength;
    message.version = readSharedObjectU32(payload + at);
    message.flags = readSharedObjectU32(payload + at + 4);
    message.reserved = readSharedObjectU32(payload + at + 8);
    at += 12;
    while (at < length) {
        if (length - at < 5)
            return SharedObjectDecoding::CutShort;
        uint8_t type = payload[at];
        uint32_t eventLength = readSharedObjectU32(payload + at + 1);
        at += 5;
        // Comparing with what is left, rather than adding the length to the position, cannot wrap
        // for a huge length. Events already decoded stay in the message.
        if (eventLength > length - at)
            return SharedObjectDecoding::CutShort;
        message.events.push_back({ type, std::vector<uint8_t>(payload + at, payload + at + eventLength) });
        at += eventLength;
    }
    return SharedObjectDecoding::Whole;
}

} // namespace netconn
