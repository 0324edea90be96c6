#pragma once

// The wire forms of a multicast stream over a group: the fragment form (carried between
// partners, by a server relay and in IP multicast datagrams alike), the partners' control
// messages (availability, push mask, window start, fetch request), the stream descriptor that
// opens every partner control flow, and how a published message is cut into fragments. The
// streams that exchange them come later; these are their readers and writers.

#include <cstdint>
#include <vector>

namespace peer {

class BitArray;
class ByteBuffer;
class RangeSet;

enum MulticastFragmentFlag : uint8_t {
    EndOfStreamFragment = 0x01,
    NotDeliveredFragment = 0x02,
    MoreFragmentsFollow = 0x10,
    BeginsMessageFragment = 0x20,
};

// One fragment: its flags byte, VLU sequence number, VLU count of fragments of the same message
// still to follow (present exactly when flag 0x10 is set), then the data, which points into the
// bytes read.
struct MulticastFragmentView {
    uint8_t flags { 0 };
    uint64_t sequence { 0 };
    uint64_t toFollow { 0 };
    const uint8_t* data { nullptr };
    uint32_t length { 0 };
};

// False for a header that does not read.
bool readMulticastFragment(const uint8_t* bytes, uint32_t length, MulticastFragmentView* out);
// Sets flag 0x10 exactly when toFollow is not 0 (and writes the count only then).
bool appendMulticastFragment(
    uint8_t flags, uint64_t sequence, uint64_t toFollow, const uint8_t* data, uint32_t length, ByteBuffer* out);
// The longest header before a fragment's data: the flags and two VLU numbers.
constexpr uint32_t kMulticastFragmentHeadSize = 21;
// The fragment's header alone, as appendMulticastFragment writes it, into room for
// kMulticastFragmentHeadSize bytes; its length.
uint32_t writeMulticastFragmentHead(uint8_t flags, uint64_t sequence, uint64_t toFollow, uint8_t* out);

// The first byte of a partner control message after the descriptor.
enum MulticastControlType : uint8_t {
    AvailabilityMessage = 0x22,
    PushMaskMessage = 0x23,
    WindowStartMessage = 0x2a,
    FetchRequestMessage = 0x2b,
};

// The numbers sent fall within this many below the highest.
constexpr uint64_t kAvailabilitySpan = 8192;
// Numbers more than this below the highest read are not taken: the stream keeps no more
// records than this window.
constexpr uint64_t kAvailabilityWindow = 32768;

// 0x22: what this node holds above the partner's window start: VLU top (the highest), then a
// bitmap whose bit i stands for top - 1 - i, down to the lowest number within 8192 below top.
// Nothing above the window start gives the bare type byte, which makes the partner forget.
bool appendAvailability(const RangeSet& held, uint64_t theirWindowStart, ByteBuffer* out);
// The same from disjoint ascending ranges (first, last).
bool appendAvailability(const std::vector<std::pair<uint64_t, uint64_t>>& held, uint64_t theirWindowStart, ByteBuffer* out);
// The body after the type byte into out (cleared first): top and the numbers its bitmap names
// (number 0 never, and none more than 32768 below top). Empty for a body without top or with
// top 0. False when top does not read.
bool readAvailability(const uint8_t* body, uint32_t length, RangeSet* out);
// The same into disjoint ascending ranges (first, last).
bool readAvailability(const uint8_t* body, uint32_t length, std::vector<std::pair<uint64_t, uint64_t>>* out);

// 0x23 and the bitmap's bytes.
bool appendPushMask(const BitArray& mask, ByteBuffer* out);
// 0x2a (window start) and 0x2b (fetch request): the type and one VLU number.
bool appendControlNumber(MulticastControlType type, uint64_t number, ByteBuffer* out);
// The same into room for kControlNumberSize bytes; its length.
constexpr uint32_t kControlNumberSize = 11;
uint32_t writeControlNumber(MulticastControlType type, uint64_t number, uint8_t* out);
bool readControlNumber(const uint8_t* body, uint32_t length, uint64_t* out);

// A stream descriptor: 0x21, then options; the settings with a stream's defaults when absent.
struct MulticastStreamDescriptor {
    static constexpr uint8_t kMarker = 0x21;
    enum OptionType : uint64_t {
        MetadataOption = 0,
        StreamIdOption = 1,
        PushNeighborsOption = 2,
        WindowDurationOption = 3,
        IdleTimeoutOption = 4,
        AvailabilityPeriodOption = 5,
        AvailabilityToAllOption = 6,
        FetchPeriodOption = 7,
    };
    static constexpr uint64_t kShortestWindow = 40;
    static constexpr uint64_t kLongestIdleTimeout = 450000;
    // The push neighbour limit that option 2 stands for.
    static constexpr uint32_t kPushNeighborLimit = 4;

    bool hasMetadata { false };
    std::vector<uint8_t> metadata;
    bool hasStreamId { false };
    std::vector<uint8_t> streamId;
    uint32_t pushNeighborLimit { 0 };
    bool availabilityToAll { false };
    uint64_t windowDuration { 8000 };
    uint64_t idleTimeout { 120000 };
    uint64_t availabilityUpdatePeriod { 100 };
    uint64_t fetchPeriod { 2500 };
};

// The publisher's part: 0x21 and option 0 with the metadata. Then the stream's part, once: option
// 1 the stream ID; 2 (empty) only with a push neighbour limit; 6 (empty) only when availability
// goes to all; 3, 4, 5 and 7 the numbers. On failure the buffer keeps its former length.
bool appendDescriptorStart(const uint8_t* metadata, uint32_t length, ByteBuffer* out);
bool appendDescriptorSettings(const MulticastStreamDescriptor& settings, ByteBuffer* out);
// False for bytes not starting with 0x21, an option running past the end, a second stream ID or
// a number that does not read; a zero-length option ends the options. A window below 40 reads
// as 40, an idle timeout above 450000 as 450000. Whether a stream ID was there is hasStreamId.
bool parseMulticastStreamDescriptor(const uint8_t* bytes, uint32_t length, MulticastStreamDescriptor* out);

// Sequence numbers from the network may sit at the top of the range: sums of them saturate.
inline uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The sizes a published message of the length is cut into: as many pieces as 1024-byte parts
// it needs (one for an empty message), of nearly equal sizes, the last taking what remains.
std::vector<uint32_t> multicastPieceSizes(uint32_t length);

} // namespace peer
