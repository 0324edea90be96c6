// Picture files of any content as the picker hands them over: decoded (JPEG with its EXIF
// orientation, or PNG) and redrawn upright.
#include "player/core/PictureFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::PictureFile picture;
    if (!player::decodePicture(data, size, picture))
        return 0;
    size_t pixels = picture.pixels.size();
    picture.standUpright();
    if (picture.pixels.size() != pixels || size_t(picture.width) * size_t(picture.height) != pixels)
        __builtin_trap();
    return 0;
}
