// Encodes a picture made from the input with options taken from it, decodes the codestream
// again and checks that quantiser 0 without subsampling or dropped bits gives the picture back.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace glimt::jxr;

namespace {

// Shared by encoder and decoder through userData, so it has to outlive both images. The two
// vectors use the same layout, rows of pixels with their channels side by side, which lets the
// final check compare them directly.
struct Picture {
    int width;
    int height;
    int channels;
    std::vector<int32_t> samples;
    std::vector<int32_t> decoded;
};

void deliverPicture(JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    auto* picture = static_cast<Picture*>(image->userData());
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int x = mbx * 16 + px, y = mby * 16 + py;
            // Macroblocks at the right and bottom edges reach past the picture. At width 20 the
            // second one covers x 16 to 31, and its samples from x 20 on are sent as 0.
            bool inside = x < picture->width && y < picture->height;
            for (int c = 0; c < picture->channels; ++c)
                samples[(py * 16 + px) * picture->channels + c] = inside ? picture->samples[(size_t(y) * picture->width + x) * picture->channels + c] : 0;
        }
    }
}

void captureBlock(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* block)
{
    auto* picture = static_cast<Picture*>(image->userData());
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int x = mbx * 16 + px, y = mby * 16 + py;
            // Padding has no place in `decoded`: at width 20, x 20 of row 0 would land on the
            // first pixel of row 1.
            if (x >= picture->width || y >= picture->height)
                continue;
            for (int c = 0; c < picture->channels; ++c)
                picture->decoded[(size_t(y) * picture->width + x) * picture->channels + c] = block[(py * 16 + px) * picture->channels + c];
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Eight option bytes, then at least one byte of pixels.
    if (size < 9)
        return 0;
    Picture picture;
    // Sides of 1 to 48 give one to three macroblocks each way, with partly filled ones at the
    // edges.
    picture.width = 1 + data[0] % 48;
    picture.height = 1 + data[1] % 48;
    static const int channelChoices[3] = { 1, 3, 4 };
    picture.channels = channelChoices[data[2] % 3];
    // Gray uses JxrInternalYOnly; colour takes 1 to 3, which are YUV420, YUV422 and YUV444.
    int internal = picture.channels == 1 ? 0 : 1 + data[3] % 3;
    // Multiples of 3 become quantiser 0, so that the exact comparison at the end is reached often.
    uint8_t qp = data[4] % 3 == 0 ? 0 : data[4];
    int overlap = data[5] % 3;
    // Overlap, bands and trim come from the same byte: 37 gives overlap 37 % 3 = 1, bands 9 % 4 =
    // 1 and trim 2.
    int bands = (data[5] >> 2) % 4;
    int trim = (data[5] >> 4) % 16;
    bool frequency = data[6] & 1;
    int tileColumns = 1 + ((data[6] >> 1) & 1), tileRows = 1 + ((data[6] >> 2) & 1);
    // Two-level overlap of subsampled chroma needs two macroblocks across.
    if (overlap == 2 && (internal == 1 || internal == 2) && picture.width <= 16)
        overlap = 1;
    // The length check above keeps size - 8 at 1 or more, so the modulo below is defined. The XOR
    // with i * 7 varies the samples even when a single pixel byte repeats; they stay within 0 to
    // 255.
    size_t count = size_t(picture.width) * picture.height * picture.channels;
    picture.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        picture.samples[i] = data[8 + i % (size - 8)] ^ uint8_t(i * 7);

    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(uint32_t(picture.width), uint32_t(picture.height), margins);
    if (!image)
        return 0;
    bool alpha = picture.channels == 4;
    // Alpha is not counted here: four channels are passed as 3, and setAlphaPlane announces the
    // fourth.
    image->setInternalColorFormat(internal, picture.channels == 1 ? 1 : 3);
    image->setOutputColorFormat(picture.channels == 1 ? JxrYOnly : JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(bands);
    image->setUniformQP(qp);
    image->setOverlapMode(overlap);
    image->setTrimFlexbits(trim);
    image->setFrequencyMode(frequency ? 1 : 0);
    // A second tile column stays only if there is a second macroblock column: 32 <= width + 15
    // holds from width 17 on. Rows follow the same rule.
    tileColumns = tileColumns * 16 <= picture.width + 15 ? tileColumns : 1;
    tileRows = tileRows * 16 <= picture.height + 15 ? tileRows : 1;
    image->setTileColumnCount(tileColumns);
    image->setTileRowCount(tileRows);
    if (data[7] & 1) {
        // Each tile its own quantisers: several LP and HP sets, each macroblock's set from the
        // pixel bytes (all quantisers 0 with quantiser 0, so that the picture still comes back).
        uint32_t mbColumns = uint32_t(picture.width + 15) / 16, mbRows = uint32_t(picture.height + 15) / 16;
        // The last tile takes the remainder: 3 macroblocks over 2 tiles give spans of 1 and 2.
        auto span = [](uint32_t grid, uint32_t count, uint32_t i) { return i + 1 < count ? grid / count : grid - grid / count * (count - 1); };
        auto byteAt = [&](size_t i) { return data[8 + i % (size - 8)]; };
        std::vector<JxrTileQuantiserSets> tiles;
        size_t next = 0;
        for (uint32_t row = 0; row < uint32_t(tileRows); ++row) {
            for (uint32_t column = 0; column < uint32_t(tileColumns); ++column) {
                JxrTileQuantiserSets tile;
                // With a nonzero qp the result is 1 to 120, so no set falls back to quantiser 0 by
                // chance.
                auto quantiser = [&] { return qp == 0 ? uint8_t(0) : uint8_t(1 + byteAt(next++) % 120); };
                tile.dc = quantiser();
                tile.lp.assign(1 + (data[7] >> 1) % 4, 0);
                tile.hp.assign(1 + (data[7] >> 3) % 6, 0);
                for (uint8_t& set : tile.lp)
                    set = quantiser();
                for (uint8_t& set : tile.hp)
                    set = quantiser();
                size_t macroblocks = size_t(span(mbColumns, uint32_t(tileColumns), column)) * span(mbRows, uint32_t(tileRows), row);
                // One LP and one HP index per macroblock of the tile, reduced modulo the number of
                // sets so that it names an existing one.
                for (size_t i = 0; i < macroblocks; ++i) {
                    tile.lpIndices.push_back(uint8_t(byteAt(next++) % tile.lp.size()));
                    tile.hpIndices.push_back(uint8_t(byteAt(next++) % tile.hp.size()));
                }
                tiles.push_back(std::move(tile));
            }
        }
        image->setTileQuantisers(std::move(tiles));
    }
    image->setLongWordFlag(1);
    image->setAlphaPlane(alpha ? 1 : 0);
    image->setInputCallback(deliverPicture);
    image->setUserData(&picture);
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    // The row must agree with the channel count: 48 for one channel, 11 for four, and 0 (24bppRGB)
    // for three. The decoder is given the same index later.
    int32_t format = picture.channels == 1 ? JxrPixelFormat8bppGray : alpha ? JxrPixelFormat32bppBGRA : 0;
    container->setPixelFormat(format);
    container->setImageSize(uint32_t(picture.width), uint32_t(picture.height));
    container->writeDirectory();
    bool encoded = image->encode(container) == 0 && container->finish() == 0;
    JxrImage::destroy(image);
    // An encoder that declines the options is not a failure; from here on, an error from reading
    // or decoding aborts.
    if (!encoded) {
        JxrContainer::destroy(container);
        return 0;
    }
    // Copied because destroying the container ends the life of its stream.
    std::vector<uint8_t> file(container->stream().data(), container->stream().data() + container->stream().size());
    JxrContainer::destroy(container);

    JxrContainer* reader = JxrContainer::create();
    if (reader->read(file.data(), file.size()) != 0)
        std::abort(); // our own file must read back
    uint32_t offset = reader->imageOffset(0), length = reader->imageByteCount(0);
    JxrImage* decoder = JxrImage::create();
    decoder->setContainerInfo(format, picture.width, picture.height, false, 0, 0, false);
    decoder->setOutputCallback(captureBlock);
    decoder->setUserData(&picture);
    // Samples are never negative, so a pixel that captureBlock does not fill in shows up as a
    // mismatch.
    picture.decoded.assign(count, -1);
    int32_t result = decoder->decode(file.data() + offset, length, 0);
    JxrImage::destroy(decoder);
    JxrContainer::destroy(reader);
    if (result != 0)
        std::abort(); // what we encode, we decode
    // Subsampled chroma cannot come back exactly, so colour needs internal format 3. Overlap,
    // tiling and frequency mode are left out of the condition: they must not change the picture.
    // Other inputs only have to decode without an error.
    bool exact = qp == 0 && bands == 0 && trim == 0 && (picture.channels == 1 || internal == 3);
    if (exact && picture.decoded != picture.samples)
        std::abort();
    return 0;
}
