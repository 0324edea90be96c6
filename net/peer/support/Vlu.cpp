#include "net/peer/support/Vlu.h"

#include "net/peer/support/ByteBuffer.h"

namespace peer {

size_t vluEncode(uint64_t value, uint8_t* out)
{
    uint8_t groups[kVluMaxSize];
    size_t size = 0;
    groups[kVluMaxSize - 1] = value & 0x7F;
    ++size;
    for (value >>= 7; value && size < kVluMaxSize; value >>= 7)
        groups[kVluMaxSize - ++size] = uint8_t(0x80 | (value & 0x7F));
    if (out) {
        for (size_t i = 0; i < size; ++i)
            out[i] = groups[kVluMaxSize - size + i];
    }
    return size;
}

size_t vluDecode(const uint8_t* bytes, uint64_t* out, const uint8_t* end)
{
    if (!bytes || (end && bytes >= end))
        return 0;
    uint64_t value = 0;
    bool overflow = false;
    for (const uint8_t* cursor = bytes; !end || cursor < end; ++cursor) {
        if (value >> 57)
            overflow = true;
        value = value << 7 | (*cursor & 0x7F);
        if (!(*cursor & 0x80)) {
            if (out)
                *out = overflow ? UINT64_MAX : value;
            return size_t(cursor - bytes) + 1;
        }
    }
    return 0;
}

size_t vluDecodeCounted(const uint8_t* bytes, uint32_t* outLength, const uint8_t* end)
{
    if (!end || end < bytes)
        return 0;
    uint64_t length;
    size_t size = vluDecode(bytes, &length, end);
    if (!size)
        return 0;
    // Compared in 64 bits: a length beyond 32 bits must not wrap into one that fits.
    uint64_t remaining = uint64_t(end - bytes) - size;
    if (length > remaining || length > UINT32_MAX)
        return 0;
    if (outLength)
        *outLength = uint32_t(length);
    return size;
}

bool appendVlu(ByteBuffer* buffer, uint64_t value)
{
    uint8_t bytes[kVluMaxSize];
    return buffer && buffer->append(bytes, uint32_t(vluEncode(value, bytes)));
}

bool appendOption(uint64_t type, const void* bytes, uint32_t n, ByteBuffer* buffer)
{
    if (!buffer)
        return false;
    uint32_t old = buffer->length();
    uint64_t length = vluEncode(type, nullptr) + uint64_t(n);
    if (appendVlu(buffer, length) && appendVlu(buffer, type) && buffer->append(bytes, n))
        return true;
    buffer->setLength(old);
    return false;
}

size_t readOption(const uint8_t* cursor, const uint8_t* end, OptionView* out)
{
    uint32_t length;
    size_t lengthSize = vluDecodeCounted(cursor, &length, end);
    if (!lengthSize)
        return 0;
    const uint8_t* body = cursor + lengthSize;
    const uint8_t* bodyEnd = body + length;
    out->type = 0;
    size_t typeSize = length ? vluDecode(body, &out->type, bodyEnd) : 0;
    out->length = length;
    out->hasType = typeSize;
    out->value = body + typeSize;
    out->valueLength = uint32_t(bodyEnd - out->value);
    return lengthSize + length;
}

} // namespace peer
