// Builds bitmaps from any bytes taken as one bitmap character tag (a whole tag, header
// included, as the test records are), header first and then fully, and reads every pixel.
#include "bitmap/MovieBitmaps.h"
#include "codecs/image/decoders/JpegDecoder.h"

#include <cstddef>

using glimt::bitmap::BitmapCharacter;
using glimt::bitmap::BitmapPlayer;
using glimt::bitmap::SBitmapCore;
using glimt::bitmap::WidePixel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glimt::codecs::JpegDecoder::setMemoryLimit(size_t(256) << 20);
    glimt::bitmap::BitmapCache cache;
    BitmapPlayer player(cache, 9);
    BitmapCharacter character;
    character.buffer = std::make_shared<std::vector<uint8_t>>(data, data + size);
    character.length = static_cast<uint32_t>(size);
    SBitmapCore bitmap;
    glimt::bitmap::attachCharacter(bitmap, character);
    glimt::bitmap::buildBits(bitmap, player, &character, true);
    glimt::bitmap::buildBits(bitmap, player, &character, false);
    bitmap.lockBits(false);
    if (bitmap.getBits() && bitmap.getWidth() <= 256 && bitmap.getHeight() <= 256) {
        for (int32_t y = 0; y < bitmap.getHeight(); ++y)
            for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
                WidePixel pixel {};
                bitmap.readPixel(x, y, pixel);
            }
    }
    bitmap.unlockBits();
    return 0;
}
