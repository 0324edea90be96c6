// Decodes any bytes as a PNG image into plain memory. The host's old-content size limit
// (2880 pixels a side) bounds the bitmap.
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/PngDecoder.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glimt::codecs::DecodeHost host(9);
    glimt::codecs::PixelBufferTarget target;
    glimt::codecs::PngDecoder png(data, static_cast<uint32_t>(size), &target, host);
    if (png.readHeader())
        png.decode();
    return 0;
}
