// Encodes a picture made from the input with options taken from it, decodes the codestream
// again and checks that quantiser 0 without subsampling or dropped bits gives the picture back.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace glimt::jxr;

namespace {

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
    // Seven option bytes, one spare, then at least one byte of pixels.
    if (size < 9)
        return 0;
    Picture picture;
    picture.width = 1 + data[0] % 48;
    picture.height = 1 + data[1] % 48;
    static const int channelChoices[3] = { 1, 3, 4 };
    picture.channels = channelChoices[data[2] % 3];
    int internal = picture.channels == 1 ? 0 : 1 + data[3] % 3;
    uint8_t qp = data[4] % 3 == 0 ? 0 : data[4];
    int overlap = data[5] % 3;
    int bands = (data[5] >> 2) % 4;
    int trim = (data[5] >> 4) % 16;
    bool frequency = data[6] & 1;
    int tileColumns = 1 + ((data[6] >> 1) & 1), tileRows = 1 + ((data[6] >> 2) & 1);
    // Two-level overlap of subsampled chroma needs two macroblocks across.
    if (overlap == 2 && (internal == 1 || internal == 2) && picture.width <= 16)
        overlap = 1;
    size_t count = size_t(picture.width) * picture.height * picture.channels;
    picture.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        picture.samples[i] = data[8 + i % (size - 8)] ^ uint8_t(i * 7);

    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(uint32_t(picture.width), uint32_t(picture.height), margins);
    if (!image)
        return 0;
    bool alpha = picture.channels == 4;
    image->setInternalColorFormat(internal, picture.channels == 1 ? 1 : 3);
    image->setOutputColorFormat(picture.channels == 1 ? JxrYOnly : JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(bands);
    image->setUniformQP(qp);
    image->setOverlapMode(overlap);
    image->setTrimFlexbits(trim);
    image->setFrequencyMode(frequency ? 1 : 0);
    image->setTileColumnCount(tileColumns * 16 <= picture.width + 15 ? tileColumns : 1);
    image->setTileRowCount(tileRows * 16 <= picture.height + 15 ? tileRows : 1);
    image->setLongWordFlag(1);
    image->setAlphaPlane(alpha ? 1 : 0);
    image->setInputCallback(deliverPicture);
    image->setUserData(&picture);
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    int32_t format = picture.channels == 1 ? JxrPixelFormat8bppGray : alpha ? JxrPixelFormat32bppBGRA : 0;
    container->setPixelFormat(format);
    container->setImageSize(uint32_t(picture.width), uint32_t(picture.height));
    container->writeDirectory();
    bool encoded = image->encode(container) == 0 && container->finish() == 0;
    JxrImage::destroy(image);
    if (!encoded) {
        JxrContainer::destroy(container);
        return 0;
    }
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
    picture.decoded.assign(count, -1);
    int32_t result = decoder->decode(file.data() + offset, length, 0);
    JxrImage::destroy(decoder);
    JxrContainer::destroy(reader);
    if (result != 0)
        std::abort(); // what we encode, we decode
    bool exact = qp == 0 && bands == 0 && trim == 0 && (picture.channels == 1 || internal == 3);
    if (exact && picture.decoded != picture.samples)
        std::abort();
    return 0;
}
