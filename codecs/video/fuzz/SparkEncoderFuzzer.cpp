// Camera pictures from the fuzzer coded by the Spark encoder and decoded again. Eight header bytes
// choose the size (1 to 48 a side), 24- or 32-bit pixels from the top or the bottom row, the
// options, the quality or byte budget, which pictures are key and how many there are (1 to 6);
// the rest are the pixels, repeated as needed and moved on a little from picture to picture.
// Every picture must code without error and, unless rate control dropped it, decode in the
// decoder to exactly the encoder's own reconstruction.
#include "codecs/video/SparkDecoder.h"
#include "codecs/video/SparkEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace glimt::video;

bool samePlane(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int32_t width, int32_t height)
{
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            if (a[row * aStride + column] != b[row * bStride + column])
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    int32_t width = 1 + data[0] % 48;
    int32_t height = 1 + data[1] % 48;
    uint8_t flags = data[2];
    SparkEncoderOptions options;
    options.skipMotionSearch = flags & 2;
    options.interPerDisposableCycle = (flags >> 2) & 3;
    options.limitQuantiser = flags & 16;
    options.limitQuality = data[3] % 101;
    options.keySeedForKeyPictures = flags & 32;
    int32_t quality = data[4] % 101;
    int32_t bytesPerFrame = flags & 128 ? data[5] * 4 : 0;
    uint8_t keys = data[6];
    int32_t count = 1 + data[7] % 6;
    const uint8_t* payload = data + 8;
    size_t payloadSize = size - 8;

    SparkTables::acquireDequant();
    {
        std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(width, height);
        std::unique_ptr<VideoCodecHandle> decoder = SparkDecoder::create(width, height);
        if (!encoder || !decoder)
            abort();
        encoder->setOptions(options);
        SparkDecoder::setOption(*decoder, { SparkOption::kindDeblocking, 1 });
        SparkSource source;
        source.format = flags & 1 ? SparkSource::formatBgr24 : SparkSource::formatBgr32;
        int32_t bytesPerPixel = flags & 1 ? 3 : 4;
        source.width = width;
        source.height = height;
        source.bottomUp = flags & 64;
        source.rowBytes = width * bytesPerPixel;
        std::vector<uint8_t> pixels(size_t(source.rowBytes) * size_t(height));
        source.pixels = pixels.data();
        SparkEncodedPicture picture;
        for (int32_t index = 0; index < count; ++index) {
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = payloadSize ? payload[(i + size_t(index) * 7) % payloadSize] : 0;
            bool key = index == 0 || (keys >> index & 1);
            int32_t motionScore = -1;
            if (encoder->encode(source, key, bytesPerFrame, quality, picture, &motionScore, 15) != 0)
                abort();
            if (index > 0 && !picture.bytes.empty() && (motionScore < 0 || motionScore > 100))
                abort();
            if (picture.bytes.empty())
                continue;
            if (SparkDecoder::decode(*decoder, picture.bytes.data(), int32_t(picture.bytes.size()), nullptr) != 0)
                abort();
            int32_t chromaWidth = (width + 1) / 2;
            int32_t chromaHeight = (height + 1) / 2;
            if (!samePlane(decoder->planes.y, decoder->lumaStride, encoder->reconstructedY(), encoder->lumaStride(), width, height)
                || !samePlane(decoder->planes.u, decoder->chromaStride, encoder->reconstructedU(), encoder->chromaStride(), chromaWidth,
                    chromaHeight)
                || !samePlane(decoder->planes.v, decoder->chromaStride, encoder->reconstructedV(), encoder->chromaStride(), chromaWidth,
                    chromaHeight))
                abort();
        }
    }
    SparkTables::releaseDequant();
    return 0;
}
