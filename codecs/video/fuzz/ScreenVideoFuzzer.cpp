// Screen video frames from the fuzzer: each a 16-bit big-endian length and its bytes (from the
// frame type and codec byte on), decoded in turn into one grid (bounded in size so that each input
// stays quick) and composed.
#include "codecs/video/ScreenVideoDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace glimt::video;
    ScreenVideoDecoder decoder;
    std::vector<uint8_t> pixels;
    for (size_t offset = 0, frames = 0; offset + 2 <= size && frames < 8; ++frames) {
        size_t length = std::min<size_t>(data[offset] << 8 | data[offset + 1], size - offset - 2);
        const uint8_t* frame = data + offset + 2;
        offset += 2 + length;
        ScreenVideoDecoder::FrameHeader header;
        if (!ScreenVideoDecoder::readHeader(frame, static_cast<int32_t>(length), header))
            continue;
        if (static_cast<int64_t>(header.imageWidth) * header.imageHeight > 512 * 512)
            continue;
        if (!decoder.configure(header.imageWidth, header.imageHeight, header.blockWidth, header.blockHeight))
            continue;
        decoder.decodeFrame(frame, static_cast<int32_t>(length), header.codec);
        pixels.resize(static_cast<size_t>(header.imageWidth) * header.imageHeight * 4);
        decoder.compose(pixels.data(), header.imageWidth * 4);
    }
    return 0;
}
