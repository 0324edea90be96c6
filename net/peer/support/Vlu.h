#pragma once

#include <cstddef>
#include <cstdint>

namespace peer {

class ByteBuffer;

// The protocol's variable-length unsigned integers: 7-bit groups, most significant first, the
// high bit set on every byte but the last. 0 is 00, 127 is 7F, 128 is 81 00, 300 is 82 2C.
constexpr size_t kVluMaxSize = 10;

// Writes the number to out unless it is null; its size, 1 to 10, either way.
size_t vluEncode(uint64_t value, uint8_t* out);

// Reads one number starting at bytes; end (null: no bound) is one past the last readable byte.
// The bytes read, or 0 when nothing could be read before end. A number too large for 64 bits
// reads as all ones, its bytes still consumed. The value is stored only when one was read.
size_t vluDecode(const uint8_t* bytes, uint64_t* out, const uint8_t* end);

// A length L followed by L bytes before end: the size of the length's encoding, L in the out
// length; 0 when end is null or below bytes, no number was read, or the bytes do not fit.
size_t vluDecodeCounted(const uint8_t* bytes, uint32_t* outLength, const uint8_t* end);

bool appendVlu(ByteBuffer* buffer, uint64_t value);

// One option: VLU(size of VLU(type) + n), VLU(type), the n bytes. On failure the buffer keeps
// its former length.
bool appendOption(uint64_t type, const void* bytes, uint32_t n, ByteBuffer* buffer);

// One option of an option list as readOption finds it.
struct OptionView {
    // Bytes of type and value; 0 for an empty option, which some lists use as a section marker.
    uint32_t length;
    // False for an empty option or one whose type does not read within it.
    bool hasType;
    uint64_t type;
    const uint8_t* value;
    uint32_t valueLength;
};

// Reads the option starting at cursor: the bytes of the whole option, or 0 when its length does
// not read or runs past end.
size_t readOption(const uint8_t* cursor, const uint8_t* end, OptionView* out);

// Calls visit(const OptionView&) -> bool for each option with a type, skipping empty ones; false
// when an option does not read before end or visit returns false.
template<typename Visit>
bool forEachOption(const uint8_t* bytes, const uint8_t* end, Visit&& visit)
{
    for (const uint8_t* cursor = bytes; cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        if (!size)
            return false;
        cursor += size;
        if (option.hasType && !visit(option))
            return false;
    }
    return true;
}

} // namespace peer
