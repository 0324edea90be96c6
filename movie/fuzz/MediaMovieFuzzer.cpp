// Image and sound loads: any bytes as a load whose kind is sniffed (an image, an event sound or
// a streaming sound, by the load's flags), converted into a movie and played. The last input
// byte chooses the load and the block size.
#include "movie/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data, data + size - 1);
    uint8_t choice = data[size - 1];
    static const size_t chunks[] = { 0, 1, 7, 4096 };
    static const uint32_t loadFlags[] = { 0, 0x800, 0x1000, 0 };
    movie::fuzz::MediaSettings media { loadFlags[(choice >> 2) & 3], (choice & 0x10) != 0 };
    movie::fuzz::loadAndPlay(bytes, chunks[choice & 3], false, media);
    return 0;
}
