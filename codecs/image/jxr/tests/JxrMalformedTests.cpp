// Codestreams that break a rule the decoder checks before it reads a macroblock's values, made
// from our encoder's output or written bit by bit, and pictures with as many channels as the
// format allows.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace glimt::jxr;
using namespace jxrtest;

namespace {

void captureSampled(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* block)
{
    auto* picture = static_cast<SampledPicture*>(image->userData());
    for (int i = 0; i < 256; ++i) {
        int x = mbx * 16 + i % 16, y = mby * 16 + i / 16;
        if (x >= picture->width || y >= picture->height)
            continue;
        for (int c = 0; c < picture->channels; ++c)
            picture->decoded[(size_t(y) * picture->width + x) * picture->channels + c] = block[i * picture->channels + c];
    }
}

// Our encoder's codestream (without the file around it) of a picture, configured further by
// `configure`.
std::vector<uint8_t> encodeSampled(SampledPicture& picture, int internalFormat, int outputFormat,
    const std::function<void(JxrImage*)>& configure)
{
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(uint32_t(picture.width), uint32_t(picture.height), margins);
    image->setInternalColorFormat(internalFormat, picture.channels);
    image->setOutputColorFormat(outputFormat);
    image->setOutputBitDepth(JxrBD8);
    image->setInputCallback(deliverSampled);
    image->setUserData(&picture);
    configure(image);
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(0);
    container->setImageSize(uint32_t(picture.width), uint32_t(picture.height));
    container->writeDirectory();
    std::vector<uint8_t> codestream;
    if (image->encode(container) == 0) {
        const uint8_t* bytes = container->stream().data();
        codestream.assign(bytes + container->dataStart(), bytes + container->stream().size());
    }
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
    return codestream;
}

// Decodes a codestream into the picture's decoded samples; the decode's result.
int32_t decodeSampled(const std::vector<uint8_t>& codestream, int pixelFormat, SampledPicture& picture)
{
    JxrImage* image = JxrImage::create();
    image->setContainerInfo(pixelFormat, picture.width, picture.height, false, 0, 0, true);
    image->setOutputCallback(captureSampled);
    image->setUserData(&picture);
    picture.decoded.assign(picture.samples.size(), -1);
    int32_t result = image->decode(codestream.data(), codestream.size(), 0);
    JxrImage::destroy(image);
    return result;
}

SampledPicture drawSampled(int width, int height, int channels)
{
    SampledPicture picture { width, height, channels, std::vector<int32_t>(size_t(width) * height * channels), {} };
    for (size_t i = 0; i < picture.samples.size(); ++i)
        picture.samples[i] = int32_t((i * 37 + i / 7) % 256);
    return picture;
}

} // namespace

// A macroblock's LP quantiser index names a set the tile does not have: the tile header gives
// two sets, the macroblock's index code says 2. Index 1 of the same tile is read on.
TEST(JxrMalformed, MacroblockQuantiserIndexPastTheSetsIsRefused)
{
    SampledPicture picture = drawSampled(16, 16, 1);
    std::vector<uint8_t> encoded = encodeSampled(picture, JxrInternalYOnly, JxrYOnly, [](JxrImage* image) {
        image->setBandsPresent(2);
        image->setUniformQP(4);
    });
    ASSERT_GE(encoded.size(), 16u);
    for (uint32_t index : { 2u, 1u }) {
        SCOPED_TRACE(index);
        // The image header as our encoder writes it (one tile, spatial order, no index table,
        // sizes in 16 bits), then a plane header whose LP quantisers come with each tile.
        JxrStream stream;
        for (size_t i = 0; i < 16; ++i)
            stream.putByte(encoded[i]);
        stream.putBits(JxrInternalYOnly, 3);
        stream.putBit(0);
        stream.putBits(2, 4); // DC and LP bands
        stream.putBit(1);     // DC quantiser for the whole image
        stream.putByte(4);
        stream.putBit(0);
        stream.putBit(0); // LP quantisers in the tiles
        stream.padToByte();
        stream.putVLWEsc(4);
        stream.putByte(111);
        stream.putByte(255);
        stream.putBits(0, 15);
        stream.putBit(1);
        stream.endHeader();
        for (uint8_t byte : { 0, 0, 1, 0 })
            stream.putByte(byte);
        stream.putBit(0);     // LP quantisers of the tile's own
        stream.putBits(1, 4); // two sets
        stream.putByte(4);
        stream.putByte(8);
        stream.putBit(1); // the macroblock's set: 1 + the next bit
        stream.putBit(index - 1);
        stream.putBits(0, 32);
        stream.flushBits();
        std::vector<uint8_t> codestream(stream.data(), stream.data() + stream.size());
        int32_t result = decodeSampled(codestream, JxrPixelFormat8bppGray, picture);
        if (index == 2)
            EXPECT_EQ(result, -5);
        else
            EXPECT_NE(result, -5);
    }
}

// The lowpass overlap of 4:2:0 and 4:2:2 chroma works across two macroblocks: a plane one
// macroblock wide is refused, by the plane header's colour format whatever the output format.
TEST(JxrMalformed, TwoLevelOverlapOfSubsampledChromaNeedsTwoMacroblocksAcross)
{
    for (int internalFormat : { JxrInternalYUV420, JxrInternalYUV422 }) {
        SCOPED_TRACE(internalFormat);
        SampledPicture picture = drawSampled(32, 32, 3);
        std::vector<uint8_t> codestream = encodeSampled(picture, internalFormat, JxrRGB, [](JxrImage* image) {
            image->setBandsPresent(0);
            image->setUniformQP(6);
            image->setOverlapMode(2);
        });
        ASSERT_GE(codestream.size(), 16u);
        ASSERT_EQ(decodeSampled(codestream, 0, picture), 0);
        // The same codestream saying it is 16 samples wide (sizes in 16 bits after 12 bytes).
        codestream[12] = 0;
        codestream[13] = 15;
        SampledPicture narrow = drawSampled(16, 32, 3);
        EXPECT_EQ(decodeSampled(codestream, 0, narrow), -5);
    }
}

// Eight channels, the most a codestream can carry, with and without an alpha plane: every
// channel of every pixel comes back from the output blocks, losslessly.
TEST(JxrMalformed, EveryChannelFillsTheOutputBlock)
{
    struct Case {
        int channels;
        bool alpha;
        int pixelFormat;
    };
    const Case cases[] = { { 8, false, 29 }, { 8, true, 35 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        int total = c.channels + (c.alpha ? 1 : 0);
        SampledPicture picture = drawSampled(37, 21, total);
        std::vector<uint8_t> codestream = encodeSampled(picture, JxrInternalNComponent, JxrNComponent, [&](JxrImage* image) {
            image->setInternalColorFormat(JxrInternalNComponent, c.channels);
            image->setBandsPresent(0);
            image->setUniformQP(0);
            image->setOverlapMode(1);
            image->setAlphaPlane(c.alpha ? 1 : 0);
        });
        ASSERT_FALSE(codestream.empty());
        ASSERT_EQ(decodeSampled(codestream, c.pixelFormat, picture), 0);
        EXPECT_EQ(picture.decoded, picture.samples);
    }
}

// An image in frequency order with all four bands and an alpha plane whose own bands stop
// short of them: the main plane's flexbits pass must leave such an alpha plane alone, which
// has neither flexbits nor (without its HP band) HP coefficients to refine or predict. The
// file is a fuzzing find; the decode ends in a result code.
TEST(JxrMalformed, AlphaPlaneWithFewerBandsSkipsTheFlexbitsPass)
{
    FileImage file = firstImageOf(readFile("../fuzz/seeds/regression-alpha-bands-short-of-main"));
    ASSERT_FALSE(file.codestream.empty());
    SampledPicture picture { file.width, file.height, 4, {}, {} };
    picture.samples.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
    int32_t result = decodeSampled(file.codestream, file.pixelFormat, picture);
    EXPECT_LE(result, 0);
}
