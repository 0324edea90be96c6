#pragma once

// Pictures that the camera screen or the picker hand over as files (JPEG or PNG), read into
// 32-bit pixels with the orientation their EXIF segment gives.

#include "media/capture/ImageOrientation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace player {

struct PictureFile {
    // 0xAARRGGBB words, premultiplied when transparent, top row first, as stored.
    std::vector<uint32_t> pixels;
    int32_t width { 0 };
    int32_t height { 0 };
    bool transparent { false };
    // How the stored pixels stand against the scene (JPEG only; PNG pictures stand upright).
    media::ImageOrientation orientation { media::ImageOrientation::Up };

    // Redraws the pixels upright; the orientation is Up afterwards.
    void standUpright();
};

// Decodes JPEG or PNG bytes; false for anything else, a broken picture or one with more than
// 8191 pixels on a side or 16777215 in all.
bool decodePicture(const uint8_t* bytes, size_t length, PictureFile& picture);
// Reads and decodes the file; false as above or when it cannot be read.
bool readPictureFile(const std::string& path, PictureFile& picture);

} // namespace player
