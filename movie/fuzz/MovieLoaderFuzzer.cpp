// The whole loader: any bytes as a movie file (plain, zlib or LZMA), arriving in blocks whose
// size the last input byte chooses, then played.
#include "movie/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data, data + size - 1);
    static const size_t chunks[] = { 0, 1, 7, 64, 4096 };
    movie::fuzz::loadAndPlay(bytes, chunks[data[size - 1] % 5], data[size - 1] & 0x80);
    return 0;
}
