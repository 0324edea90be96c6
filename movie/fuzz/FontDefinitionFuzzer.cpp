// Font definitions: records of (code choice, length, body) become font, font-info,
// alignment-zone and text-setting tags of a movie, which is then loaded.
#include "movie/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint16_t codes[] = { 10, 13, 48, 62, 73, 74, 75, 91, 11, 37 };
    std::vector<uint8_t> tags;
    size_t pos = 0;
    while (pos + 2 <= size) {
        uint16_t code = codes[data[pos] % 10];
        size_t length = data[pos + 1];
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        uint16_t word = static_cast<uint16_t>(code << 6 | 0x3F);
        tags.insert(tags.end(), { uint8_t(word), uint8_t(word >> 8), uint8_t(length), 0, 0, 0 });
        tags.insert(tags.end(), data + pos, data + pos + length);
        pos += length;
    }
    tags.insert(tags.end(), { 0x40, 0x00, 0x00, 0x00 });
    movie::fuzz::loadAndPlay(movie::fuzz::movieAround(tags.data(), tags.size(), 6 + (size & 7)), 0, false);
    return 0;
}
