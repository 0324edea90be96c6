// The EXIF orientation of JPEG headers (both byte orders, the tag among others, segments cut
// short or lying about their lengths) and the upright redraw of a 3 x 2 picture in every
// orientation. The picker's tests check whole pictures against Pillow.

#include "media/capture/ImageOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace image_orientation_test {

using media::ImageOrientation;

// A JPEG header: start of image, a JFIF segment, the APP1 segment of the TIFF bytes given, then
// a start of scan.
std::vector<uint8_t> jpegWithExif(const std::vector<uint8_t>& tiff, int32_t lengthAdjust = 0)
{
    // The JFIF segment's length of 7 counts its own two bytes and the five after them, so these 11
    // bytes end where the APP1 marker begins.
    std::vector<uint8_t> bytes = { 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0 };
    // Two length bytes, six of Exif header, then the TIFF bytes. A negative adjustment wraps in
    // size_t and the sum wraps back: 34 - 14 gives 20. Only the length written changes; the bytes
    // that follow stay whole.
    size_t length = 2 + 6 + tiff.size() + size_t(lengthAdjust);
    // JPEG lengths are big-endian whatever byte order the TIFF bytes use.
    bytes.insert(bytes.end(), { 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0 });
    bytes.insert(bytes.end(), tiff.begin(), tiff.end());
    bytes.insert(bytes.end(), { 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9 });
    return bytes;
}

// TIFF bytes with one directory of entries {tag, type, count, value}.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    // Sixteen bits are enough for an orientation; tiff() pads the field to the four bytes an entry
    // needs.
    uint16_t value;
};

// One entry makes 26 bytes: 8 of header, 2 of entry count, 12 of entry, 4 of next-directory
// offset. Tests that patch bytes by index depend on this layout.
std::vector<uint8_t> tiff(bool littleEndian, const std::vector<Entry>& entries)
{
    std::vector<uint8_t> bytes;
    auto put16 = [&](uint16_t v) {
        if (littleEndian)
            bytes.insert(bytes.end(), { uint8_t(v), uint8_t(v >> 8) });
        else
            bytes.insert(bytes.end(), { uint8_t(v >> 8), uint8_t(v) });
    };
    // Both the order of the halves and the bytes within each half follow the byte order.
    auto put32 = [&](uint32_t v) {
        if (littleEndian) {
            put16(uint16_t(v));
            put16(uint16_t(v >> 16));
        } else {
            put16(uint16_t(v >> 16));
            put16(uint16_t(v));
        }
    };
    bytes.insert(bytes.end(), littleEndian ? std::initializer_list<uint8_t> { 'I', 'I' } : std::initializer_list<uint8_t> { 'M', 'M' });
    put16(42);
    // The directory's offset, counted from the byte-order mark: it starts right after the 8-byte
    // header.
    put32(8);
    put16(uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        put16(e.value);
        // A short stands first in its four-byte field in either byte order, so the padding comes
        // after it.
        put16(0);
    }
    // No further directory follows.
    put32(0);
    return bytes;
}

TEST(ImageOrientation, ExifValuesByByteOrder)
{
    // Indexed by the stored value: 1 to 8 are the defined orientations, while 0 and 9 fall outside
    // them and read as Up.
    const ImageOrientation expected[] = { ImageOrientation::Up, ImageOrientation::Up, ImageOrientation::UpMirrored,
        ImageOrientation::Down, ImageOrientation::DownMirrored, ImageOrientation::LeftMirrored, ImageOrientation::Right,
        ImageOrientation::RightMirrored, ImageOrientation::Left, ImageOrientation::Up };
    for (bool little : { true, false }) {
        for (uint16_t value = 0; value <= 9; ++value) {
            // Another tag comes first, so the search has to step over a whole entry to reach the
            // orientation.
            std::vector<uint8_t> jpeg = jpegWithExif(tiff(little, { { 0x010F, 2, 4, 0 }, { 0x0112, 3, 1, value } }));
            EXPECT_EQ(media::jpegOrientation(jpeg.data(), jpeg.size()), expected[value]) << little << " " << value;
        }
    }
}

// Headers that give no orientation stand upright; none is read outside its bytes (the
// address sanitizer watches the copies cut to their lengths).
TEST(ImageOrientation, UnreadableHeadersStandUpright)
{
    std::vector<uint8_t> rotated = jpegWithExif(tiff(true, { { 0x0112, 3, 1, 6 } }));
    // Shows that the undamaged header does read as Right, so an Up below comes from the damage and
    // not from a badly built header.
    ASSERT_EQ(media::jpegOrientation(rotated.data(), rotated.size()), ImageOrientation::Right);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> badOrder = rotated;
    // The TIFF bytes begin at 21: 11 up to the APP1 marker, 4 of marker and length, 6 of Exif
    // header. This is the first byte-order letter.
    badOrder[21] = 'X';
    std::vector<uint8_t> farDirectory = jpegWithExif(tiff(true, { { 0x0112, 3, 1, 6 } }));
    // The low byte of the little-endian directory offset, at 21 + 4: the offset becomes 127, past
    // the 26 TIFF bytes.
    farDirectory[25] = 0x7F;
    const Case cases[] = {
        { "no start of image", std::vector<uint8_t>(rotated.begin() + 2, rotated.end()) },
        { "wrong type", jpegWithExif(tiff(true, { { 0x0112, 4, 1, 6 } })) },
        { "two values", jpegWithExif(tiff(false, { { 0x0112, 3, 2, 6 } })) },
        { "segment longer than the stream", jpegWithExif(tiff(true, { { 0x0112, 3, 1, 6 } }), 4000) },
        { "segment too short for its entry", jpegWithExif(tiff(true, { { 0x0112, 3, 1, 6 } }), -14) },
        { "unknown byte order", badOrder },
        { "directory past the segment", farDirectory },
        { "after the scan", [] {
             // The scan marker ends the header, so the valid orientation appended after it must
             // not count.
             std::vector<uint8_t> bytes = { 0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02 };
             std::vector<uint8_t> later = jpegWithExif(tiff(true, { { 0x0112, 3, 1, 6 } }));
             bytes.insert(bytes.end(), later.begin() + 2, later.end());
             return bytes;
         }() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(media::jpegOrientation(c.bytes.data(), c.bytes.size()), ImageOrientation::Up) << c.what;
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            // Each prefix gets its own allocation of exactly its length, so a read past the cut
            // leaves the vector's storage; a cut of 0 passes an empty one.
            std::vector<uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + cut);
            media::jpegOrientation(prefix.data(), prefix.size());
        }
    }
    // Only the reads matter here: a cut after the whole APP1 segment may still give Right, so the
    // result is not compared.
    for (size_t cut = 0; cut < rotated.size(); ++cut) {
        std::vector<uint8_t> prefix(rotated.begin(), rotated.begin() + cut);
        media::jpegOrientation(prefix.data(), prefix.size());
    }
}

// Stored 3 x 2:  a b c
//                d e f
TEST(ImageOrientation, UprightPixels)
{
    // Letters serve as pixel values so that the redrawn picture can be compared as text.
    const uint32_t stored[] = { 'a', 'b', 'c', 'd', 'e', 'f' };
    struct Case {
        ImageOrientation orientation;
        const char* upright; // rows separated by spaces
    };
    const Case cases[] = {
        { ImageOrientation::Up, "abc def" },
        { ImageOrientation::Down, "fed cba" },
        { ImageOrientation::UpMirrored, "cba fed" },
        { ImageOrientation::DownMirrored, "def abc" },
        { ImageOrientation::Right, "da eb fc" },
        { ImageOrientation::Left, "cf be ad" },
        { ImageOrientation::LeftMirrored, "ad be cf" },
        { ImageOrientation::RightMirrored, "fc eb da" },
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out;
        media::drawUpright(stored, 3, 2, c.orientation, out);
        // A quarter turn makes the 3 x 2 picture 2 wide, which sets where the rows break.
        size_t width = media::swapsSides(c.orientation) ? 2 : 3;
        std::string rows;
        for (size_t i = 0; i < out.size(); ++i) {
            // The test for zero keeps a space from leading the text; for Right, breaks before
            // pixels 2 and 4 give "da eb fc".
            if (i && i % width == 0)
                rows += ' ';
            rows += char(out[i]);
        }
        EXPECT_EQ(rows, c.upright) << int(c.orientation);
    }
}

} // namespace image_orientation_test
