#pragma once

// Pictures stand upright before scripts see them. A camera or a picture file may store its
// pixels turned or mirrored and say so in the orientation tag of its EXIF segment; the picker
// and the camera screen redraw such pixels so that the first row is the top of the scene.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// How stored pixels stand against the scene, numbered as the device's image orientations.
enum class ImageOrientation : int32_t {
    Up = 0,
    Down = 1, // turned half a turn
    Left = 2, // to be turned a quarter turn anticlockwise to stand upright
    Right = 3, // to be turned a quarter turn clockwise
    UpMirrored = 4, // mirrored left to right
    DownMirrored = 5, // mirrored top to bottom
    LeftMirrored = 6, // mirrored along the diagonal from the top left corner
    RightMirrored = 7, // mirrored along the other diagonal
};

// The orientation of an EXIF orientation value (1 to 8); any other value stands upright.
ImageOrientation orientationOfExifValue(uint32_t value);

// The orientation a JPEG stream's EXIF segment gives (the first APP1 "Exif" segment before the
// image data, tag 0x0112 of its first directory), Up when there is none or it cannot be read.
// Every offset and count of the segment is checked against its length.
ImageOrientation jpegOrientation(const uint8_t* bytes, size_t length);

// Whether the orientation swaps width and height.
bool swapsSides(ImageOrientation orientation);

// Redraws width × height 32-bit pixels (top row first) upright into out, which gets
// width × height pixels of the upright sides (height × width when the sides swap).
void drawUpright(const uint32_t* pixels, int32_t width, int32_t height, ImageOrientation orientation,
    std::vector<uint32_t>& out);

} // namespace media
