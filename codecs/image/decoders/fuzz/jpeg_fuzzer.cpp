// Decodes any bytes as a JPEG image, plain and with deblocking, into plain memory. The
// first byte chooses the deblocking request.
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    glimt::codecs::JpegDecoder::setMemoryLimit(size_t(256) << 20);
    glimt::codecs::DecodeHost host(9);
    uint32_t deblocking = data[0] & 1 ? data[0] << 2 : 0;
    glimt::codecs::ByteStreamParser parser(data + 1, static_cast<uint32_t>(size - 1));
    glimt::codecs::JpegDecoder jpeg;
    glimt::codecs::PixelBufferTarget target;
    bool badHuffmanTable = false;
    if (jpeg.readHeader(parser, &badHuffmanTable))
        jpeg.decode(target, &badHuffmanTable, deblocking, 1, &host);
    return 0;
}
