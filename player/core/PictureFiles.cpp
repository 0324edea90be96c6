#include "player/core/PictureFiles.h"

#include "codecs/image/decoders/ByteStreamParser.h"
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/PngDecoder.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace player {

namespace {

// The sides the bitmaps of content version 12 allow: a picked picture becomes one.
constexpr int kPictureLimitVersion = 12;

bool takePixels(const glimt::codecs::PixelBufferTarget& target, PictureFile& picture)
{
    if (target.format() != glimt::codecs::kTargetFormat32 || target.width() <= 0 || target.height() <= 0)
        return false;
    picture.width = target.width();
    picture.height = target.height();
    picture.transparent = target.hasAlpha();
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(&picture.pixels[size_t(y) * size_t(picture.width)],
            target.pixels().data() + size_t(y) * size_t(target.rowBytes()), size_t(picture.width) * 4);
    return true;
}

} // namespace

void PictureFile::standUpright()
{
    if (orientation == media::ImageOrientation::Up)
        return;
    std::vector<uint32_t> upright;
    media::drawUpright(pixels.data(), width, height, orientation, upright);
    if (media::swapsSides(orientation))
        std::swap(width, height);
    pixels.swap(upright);
    orientation = media::ImageOrientation::Up;
}

bool decodePicture(const uint8_t* bytes, size_t length, PictureFile& picture)
{
    picture = PictureFile();
    if (!bytes || length < 8 || length > UINT32_MAX)
        return false;
    glimt::codecs::DecodeHost host(kPictureLimitVersion);
    glimt::codecs::PixelBufferTarget target;
    static const uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0) {
        glimt::codecs::PngDecoder decoder(bytes, uint32_t(length), &target, host);
        return decoder.readHeader() && decoder.decode() && takePixels(target, picture);
    }
    if (bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    glimt::codecs::ByteStreamParser source(bytes, uint32_t(length));
    glimt::codecs::JpegDecoder decoder;
    bool badHuffmanTable = false;
    if (!decoder.readHeader(source, &badHuffmanTable) || !decoder.decode(target, &badHuffmanTable, 0, 1, &host)
        || !takePixels(target, picture))
        return false;
    picture.transparent = false;
    picture.orientation = media::jpegOrientation(bytes, length);
    return true;
}

bool readPictureFile(const std::string& path, PictureFile& picture)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(in), {} };
    return decodePicture(bytes.data(), bytes.size(), picture);
}

} // namespace player
