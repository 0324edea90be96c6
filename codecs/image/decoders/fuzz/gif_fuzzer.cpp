// Decodes any bytes as a GIF image into plain memory, within the old-content size limit.
#include "codecs/image/decoders/GifDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glimt::codecs::DecodeHost host(9);
    glimt::codecs::PixelBufferTarget target;
    glimt::codecs::GifDecoder gif(data, static_cast<int32_t>(size), &target, &host);
    if (gif.readHeader())
        gif.decode();
    return 0;
}
