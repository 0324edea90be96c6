// The tag reader and its handlers: any bytes as the tags of an uncompressed movie.
#include "movie/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes = movie::fuzz::movieAround(data + 1, size - 1, 10 + (data[0] & 7));
    movie::fuzz::loadAndPlay(bytes, (data[0] & 0x40) ? 7 : 0, data[0] & 0x80);
    return 0;
}
