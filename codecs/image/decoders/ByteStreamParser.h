#pragma once

#include <cstdint>
#include <cstring>

namespace glimt::codecs {

// A reader over the bytes of one tag (or one image file): a position, the end of the
// current tag and an error flag that a read past the end sets.
struct ByteStreamParser {
    const uint8_t* data { nullptr };
    uint32_t position { 0 };
    uint32_t tagEnd { 0 };
    bool error { false };

    ByteStreamParser() = default;
    ByteStreamParser(const uint8_t* bytes, uint32_t length)
        : data(bytes)
        , tagEnd(length)
    {
    }

    uint32_t remaining() const { return position < tagEnd ? tagEnd - position : 0; }
    // Copies up to count bytes, stopping at the tag's end; returns how many came.
    uint32_t getBytes(uint8_t* out, uint32_t count)
    {
        uint32_t available = remaining();
        if (count > available)
            count = available;
        if (!count)
            return 0;
        std::memcpy(out, data + position, count);
        position += count;
        return count;
    }
    uint8_t getByte()
    {
        if (!remaining()) {
            error = true;
            return 0;
        }
        return data[position++];
    }
    uint16_t getWord()
    {
        uint16_t low = getByte();
        return static_cast<uint16_t>(low | (getByte() << 8));
    }
    uint32_t getDWord()
    {
        uint32_t low = getWord();
        return low | (static_cast<uint32_t>(getWord()) << 16);
    }
    void skip(uint32_t count)
    {
        if (count > remaining()) {
            error = true;
            position = tagEnd;
            return;
        }
        position += count;
    }
};

} // namespace glimt::codecs
