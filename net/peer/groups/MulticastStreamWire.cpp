#include "net/peer/groups/MulticastStreamWire.h"

#include "net/peer/support/BitArray.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace peer {

namespace {

constexpr uint32_t kLargestPiece = 1024;

bool appendByte(uint8_t byte, ByteBuffer* out)
{
    return out->append(&byte, 1);
}

// An option whose value is one VLU number.
bool appendNumberOption(uint64_t type, uint64_t number, ByteBuffer* out)
{
    uint8_t encoded[kVluMaxSize];
    size_t size = vluEncode(number, encoded);
    return appendOption(type, encoded, uint32_t(size), out);
}

// Runs the writer; on failure the buffer is cut back to where it was.
template<typename Write>
bool appendWhole(ByteBuffer* out, Write&& write)
{
    if (!out)
        return false;
    uint32_t old = out->length();
    if (write())
        return true;
    out->setLength(old);
    return false;
}

} // namespace

bool readMulticastFragment(const uint8_t* bytes, uint32_t length, MulticastFragmentView* out)
{
    if (!bytes || !length || !out)
        return false;
    const uint8_t* end = bytes + length;
    const uint8_t* cursor = bytes + 1;
    out->flags = bytes[0];
    size_t size = vluDecode(cursor, &out->sequence, end);
    if (!size)
        return false;
    cursor += size;
    out->toFollow = 0;
    if (out->flags & MoreFragmentsFollow) {
        size = vluDecode(cursor, &out->toFollow, end);
        if (!size)
            return false;
        cursor += size;
    }
    out->data = cursor;
    out->length = uint32_t(end - cursor);
    return true;
}

uint32_t writeMulticastFragmentHead(uint8_t flags, uint64_t sequence, uint64_t toFollow, uint8_t* out)
{
    out[0] = toFollow ? uint8_t(flags | MoreFragmentsFollow) : uint8_t(flags & ~MoreFragmentsFollow);
    size_t length = 1 + vluEncode(sequence, out + 1);
    if (toFollow)
        length += vluEncode(toFollow, out + length);
    return uint32_t(length);
}

bool appendMulticastFragment(
    uint8_t flags, uint64_t sequence, uint64_t toFollow, const uint8_t* data, uint32_t length, ByteBuffer* out)
{
    if (length && !data)
        return false;
    uint8_t head[kMulticastFragmentHeadSize];
    uint32_t headLength = writeMulticastFragmentHead(flags, sequence, toFollow, head);
    return appendWhole(out, [&] { return out->append(head, headLength) && out->append(data, length); });
}

bool appendAvailability(const RangeSet& held, uint64_t theirWindowStart, ByteBuffer* out)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    held.copyRangesTo(&ranges);
    return appendAvailability(ranges, theirWindowStart, out);
}

bool appendAvailability(const std::vector<std::pair<uint64_t, uint64_t>>& held, uint64_t theirWindowStart, ByteBuffer* out)
{
    return appendWhole(out, [&] {
        if (!appendByte(AvailabilityMessage, out))
            return false;
        // Only numbers above their window start are told.
        auto above = std::lower_bound(held.begin(), held.end(), theirWindowStart,
            [](const std::pair<uint64_t, uint64_t>& range, uint64_t start) { return range.second <= start; });
        if (above == held.end())
            return true;
        uint64_t top = held.back().second;
        if (!appendVlu(out, top))
            return false;
        // Below top, down to the window start and to 8192 below top.
        uint64_t floor = std::max(theirWindowStart + 1, top > kAvailabilitySpan ? top - kAvailabilitySpan : 0);
        auto from = std::lower_bound(above, held.end(), floor,
            [](const std::pair<uint64_t, uint64_t>& range, uint64_t number) { return range.second < number; });
        if (from == held.end() || from->first >= top)
            return true;
        uint64_t lowest = std::max(from->first, floor);
        // Every number left lies below top and within 8192 of it; a run of numbers is a run of
        // bits, the highest number at the lowest bit. The map is written where it goes in the
        // message, a few times a second for every partner.
        uint32_t start = out->length();
        uint32_t bytes = uint32_t((top - lowest + 7) / 8);
        if (!out->setLength(start + bytes))
            return false;
        uint8_t* bitmap = out->data() + start;
        std::memset(bitmap, 0, bytes);
        for (auto range = from; range != held.end(); ++range) {
            uint64_t first = std::max(range->first, lowest);
            uint64_t last = std::min(range->second, top - 1);
            if (first > last)
                break;
            setBitRange(bitmap, top - 1 - last, top - 1 - first);
        }
        return true;
    });
}

namespace {

// The numbers an availability body names, as ranges lowest first, each passed to add.
template<typename Add>
bool readAvailabilityRanges(const uint8_t* body, uint32_t length, Add add)
{
    if (!length)
        return true;
    if (!body)
        return false;
    uint64_t top = 0;
    size_t size = vluDecode(body, &top, body + length);
    if (!size)
        return false;
    if (!top)
        return true;
    const uint8_t* bitmap = body + size;
    size_t bytes = length - size;
    uint64_t bits = uint64_t(bytes) * 8;
    uint64_t limit = std::min({ bits, top - 1, kAvailabilityWindow });
    // Bit i is bit i % 64 of the i / 64th 64-bit word read lowest byte first; the bytes past the
    // bitmap's end read as clear.
    auto wordAt = [bitmap, bytes](uint64_t index) {
        size_t offset = size_t(index) * 8;
        uint64_t word = 0;
        // A whole word is one load; only the last one may be cut short.
        if (bytes - offset >= 8)
            std::memcpy(&word, bitmap + offset, 8);
        else
            std::memcpy(&word, bitmap + offset, bytes - offset);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        return word;
    };
    // Runs of set bits are whole ranges of numbers, added lowest number (highest bit) first:
    // each comes after the last one. A word at a time, from the highest down: a bit that differs
    // from the one above it (above a word, the last bit of the word before) begins or ends a
    // run, so a word costs one step per run edge in it, however short the runs (those of the
    // numbers not yet fetched are a few numbers each) or long.
    bool inRun = false;
    uint64_t runHigh = 0;
    for (uint64_t index = (limit + 63) / 64; index-- > 0;) {
        uint64_t base = index * 64;
        uint64_t word = wordAt(index);
        if (limit - base < 64)
            word &= (uint64_t(1) << (limit - base)) - 1;
        uint64_t edges = word ^ ((word >> 1) | (uint64_t(inRun) << 63));
        while (edges) {
            uint32_t bit = 63 - uint32_t(__builtin_clzll(edges));
            edges &= ~(uint64_t(1) << bit);
            if (!inRun) {
                runHigh = base + bit;
            } else {
                // The bit above was the run's lowest.
                add(top - 1 - runHigh, top - 1 - (base + bit + 1));
            }
            inRun = !inRun;
        }
    }
    if (inRun)
        add(top - 1 - runHigh, top - 1);
    add(top, top);
    return true;
}

} // namespace

bool readAvailability(const uint8_t* body, uint32_t length, RangeSet* out)
{
    if (!out)
        return false;
    out->clear();
    return readAvailabilityRanges(body, length, [out](uint64_t first, uint64_t last) { out->add(first, last); });
}

bool readAvailability(const uint8_t* body, uint32_t length, std::vector<std::pair<uint64_t, uint64_t>>* out)
{
    if (!out)
        return false;
    out->clear();
    return readAvailabilityRanges(body, length, [out](uint64_t first, uint64_t last) {
        // Runs are apart by a clear bit; only the top may join the run below it.
        if (!out->empty() && out->back().second + 1 == first)
            out->back().second = last;
        else
            out->emplace_back(first, last);
    });
}

bool appendPushMask(const BitArray& mask, ByteBuffer* out)
{
    return appendWhole(out, [&] {
        return appendByte(PushMaskMessage, out) && out->append(mask.bytes(), uint32_t(mask.byteCount()));
    });
}

uint32_t writeControlNumber(MulticastControlType type, uint64_t number, uint8_t* out)
{
    out[0] = type;
    return uint32_t(1 + vluEncode(number, out + 1));
}

bool appendControlNumber(MulticastControlType type, uint64_t number, ByteBuffer* out)
{
    uint8_t message[kControlNumberSize];
    return out && out->append(message, writeControlNumber(type, number, message));
}

bool readControlNumber(const uint8_t* body, uint32_t length, uint64_t* out)
{
    return body && out && vluDecode(body, out, body + length);
}

bool appendDescriptorStart(const uint8_t* metadata, uint32_t length, ByteBuffer* out)
{
    return appendWhole(out, [&] {
        return appendByte(MulticastStreamDescriptor::kMarker, out)
            && appendOption(MulticastStreamDescriptor::MetadataOption, metadata, length, out);
    });
}

bool appendDescriptorSettings(const MulticastStreamDescriptor& settings, ByteBuffer* out)
{
    using D = MulticastStreamDescriptor;
    if (!settings.hasStreamId)
        return false;
    return appendWhole(out, [&] {
        return appendOption(D::StreamIdOption, settings.streamId.data(), uint32_t(settings.streamId.size()), out)
            && (!settings.pushNeighborLimit || appendOption(D::PushNeighborsOption, nullptr, 0, out))
            && (!settings.availabilityToAll || appendOption(D::AvailabilityToAllOption, nullptr, 0, out))
            && appendNumberOption(D::WindowDurationOption, settings.windowDuration, out)
            && appendNumberOption(D::IdleTimeoutOption, settings.idleTimeout, out)
            && appendNumberOption(D::AvailabilityPeriodOption, settings.availabilityUpdatePeriod, out)
            && appendNumberOption(D::FetchPeriodOption, settings.fetchPeriod, out);
    });
}

bool parseMulticastStreamDescriptor(const uint8_t* bytes, uint32_t length, MulticastStreamDescriptor* out)
{
    using D = MulticastStreamDescriptor;
    if (!out)
        return false;
    *out = D {};
    if (!bytes || !length || bytes[0] != D::kMarker)
        return false;
    const uint8_t* end = bytes + length;
    for (const uint8_t* cursor = bytes + 1; cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        if (!size)
            return false;
        if (!option.length)
            break;
        cursor += size;
        if (!option.hasType)
            return false;
        std::vector<uint8_t> value(option.value, option.value + option.valueLength);
        uint64_t number = 0;
        bool isNumber = option.type == D::WindowDurationOption || option.type == D::IdleTimeoutOption
            || option.type == D::AvailabilityPeriodOption || option.type == D::FetchPeriodOption;
        if (isNumber && !vluDecode(option.value, &number, option.value + option.valueLength))
            return false;
        switch (option.type) {
        case D::MetadataOption:
            out->hasMetadata = true;
            out->metadata = std::move(value);
            break;
        case D::StreamIdOption:
            if (out->hasStreamId)
                return false;
            out->hasStreamId = true;
            out->streamId = std::move(value);
            break;
        case D::PushNeighborsOption:
            out->pushNeighborLimit = D::kPushNeighborLimit;
            break;
        case D::AvailabilityToAllOption:
            out->availabilityToAll = true;
            break;
        case D::WindowDurationOption:
            out->windowDuration = std::max(number, D::kShortestWindow);
            break;
        case D::IdleTimeoutOption:
            out->idleTimeout = std::min(number, D::kLongestIdleTimeout);
            break;
        case D::AvailabilityPeriodOption:
            out->availabilityUpdatePeriod = number;
            break;
        case D::FetchPeriodOption:
            out->fetchPeriod = number;
            break;
        default:
            break;
        }
    }
    return true;
}

std::vector<uint32_t> multicastPieceSizes(uint32_t length)
{
    uint32_t count = std::max<uint32_t>(1, uint32_t((uint64_t(length) + kLargestPiece - 1) / kLargestPiece));
    uint32_t base = length / count;
    uint32_t remainder = length % count;
    std::vector<uint32_t> pieces;
    uint32_t left = length;
    uint32_t carried = 0;
    while (left > kLargestPiece) {
        uint32_t piece = base;
        carried += remainder;
        if (carried > count) {
            ++piece;
            carried -= count;
        }
        pieces.push_back(piece);
        left -= piece;
    }
    pieces.push_back(left);
    return pieces;
}

} // namespace peer
