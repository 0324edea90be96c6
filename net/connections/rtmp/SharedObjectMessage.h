#pragma once

// The payload of a shared-object message (message types 19, and 16 for objects coded in AMF3):
// the object's name, version, flags and reserved word, then its events, each a type byte, a
// four-byte length and that many bytes. Values inside the events stay AMF bytes here: the
// player library codes and decodes them with its script-value readers and writers.

#include <cstdint>
#include <string>
#include <vector>

namespace netconn {

enum class SharedObjectEventType : uint8_t {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

struct SharedObjectEvent {
    uint8_t type;
    std::vector<uint8_t> payload;
};

struct SharedObjectMessage {
    // Type 16: the payload starts with a zero byte and the values are AMF3 behind the switch
    // marker.
    bool amf3 { false };
    std::string name;
    uint32_t version { 0 };
    uint32_t flags { 0 };
    uint32_t reserved { 0 };
    std::vector<SharedObjectEvent> events;
};

// The switch marker that puts an AMF3 value where an AMF0 value stands.
constexpr uint8_t kAmf0SwitchToAmf3 = 0x11;

std::vector<uint8_t> encodeSharedObjectMessage(const SharedObjectMessage& message);

enum class SharedObjectDecoding {
    Whole,
    // The header was read and the events up to one whose length runs past the payload's end.
    CutShort,
    // No header: a type-16 payload without its zero byte, or fewer bytes than the header.
    Malformed,
};
SharedObjectDecoding decodeSharedObjectMessage(const uint8_t* payload, size_t length, bool amf3, SharedObjectMessage& message);

// The two-byte-length UTF-8 strings of event payloads (property names, status codes).
void appendShortString(std::vector<uint8_t>& bytes, const std::string& text);
// Reads one at the offset, moving it past; false (the offset left alone) when it runs past the end.
bool readShortString(const std::vector<uint8_t>& bytes, size_t& offset, std::string& text);

} // namespace netconn
