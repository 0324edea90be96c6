// Font definitions: records of (code choice, length, body) become font, font-info,
// alignment-zone and text-setting tags of a movie, which is then loaded.
#include "movie/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint16_t codes[] = { 10, 13, 48, 62, 73, 74, 75, 91, 11, 37 };
    std::vector<uint8_t> tags = movie::fuzz::tagsFromRecords(data, size, codes, 10);
    movie::fuzz::loadAndPlay(movie::fuzz::movieAround(tags.data(), tags.size(), 6 + (size & 7)), 0, false);
    return 0;
}
