/*
 * Finds out how a JPEG's pixels are turned and redraws pixels upright. jpegOrientation() walks the
 * marker segments to the EXIF one, whose TIFF directory is searched for the orientation tag, and
 * orientationOfExifValue() maps the number found. Malformed or missing data ends in Up, so callers
 * need no error path. drawUpright() is separate: it takes pixels already decoded and an
 * orientation from any source.
 */
#include "media/capture/ImageOrientation.h"

#include <cstring>

namespace media {

namespace {

constexpr uint8_t kMarkerStartOfImage = 0xD8;
constexpr uint8_t kMarkerStartOfScan = 0xDA;
constexpr uint8_t kMarkerEndOfImage = 0xD9;
constexpr uint8_t kMarkerApp1 = 0xE1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kTiffHeaderSize = 8;
constexpr size_t kDirectoryEntrySize = 12;

// Reads the TIFF structure of an EXIF segment in its own byte order.
class TiffReader {
public:
    TiffReader(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }

    // Settles the byte order first, because the reads that follow depend on it: "II" means low
    // byte first, "MM" high byte first. The number 42 then confirms both the format and the order.
    bool readHeader(uint32_t& firstDirectory)
    {
        if (m_length < kTiffHeaderSize)
            return false;
        if (m_bytes[0] == 'I' && m_bytes[1] == 'I')
            m_littleEndian = true;
        else if (m_bytes[0] == 'M' && m_bytes[1] == 'M')
            m_littleEndian = false;
        else
            return false;
        uint16_t magic = 0;
        return read16(2, magic) && magic == 42 && read32(4, firstDirectory);
    }

    bool read16(size_t offset, uint16_t& value) const
    {
        // Comparing what is left after the offset, instead of adding 2 to it, keeps a huge offset
        // from wrapping round and passing the check.
        if (offset > m_length || m_length - offset < 2)
            return false;
        const uint8_t* at = m_bytes + offset;
        value = m_littleEndian ? uint16_t(at[0] | at[1] << 8) : uint16_t(at[0] << 8 | at[1]);
        return true;
    }

    bool read32(size_t offset, uint32_t& value) const
    {
        uint16_t first = 0;
        uint16_t second = 0;
        // The second read is reached only if the first succeeded, so offset + 2 cannot overflow.
        if (!read16(offset, first) || !read16(offset + 2, second))
            return false;
        value = m_littleEndian ? uint32_t(first) | uint32_t(second) << 16 : uint32_t(first) << 16 | second;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    bool m_littleEndian { false };
};

ImageOrientation orientationOfExifSegment(const uint8_t* segment, size_t length)
{
    static const uint8_t kExifHeader[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    if (length < sizeof kExifHeader || std::memcmp(segment, kExifHeader, sizeof kExifHeader) != 0)
        return ImageOrientation::Up;
    // TIFF offsets count from the byte order mark, so the reader starts just past the six header
    // bytes.
    TiffReader tiff(segment + sizeof kExifHeader, length - sizeof kExifHeader);
    uint32_t directory = 0;
    uint16_t entries = 0;
    if (!tiff.readHeader(directory) || !tiff.read16(directory, entries))
        return ImageOrientation::Up;
    for (uint32_t entry = 0; entry < entries; ++entry) {
        // The directory opens with a two-byte entry count. For a directory at 8 the entries start
        // at 10, 22, 34 and so on. A count larger than the data holds ends at the first read that
        // fails.
        size_t at = size_t(directory) + 2 + size_t(entry) * kDirectoryEntrySize;
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint16_t value = 0;
        // An entry is tag, type, count and a four-byte value field. A single 16-bit value fills
        // the first two bytes of that field in either byte order, hence the 16-bit read at 8.
        if (!tiff.read16(at, tag) || !tiff.read16(at + 2, type) || !tiff.read32(at + 4, count) || !tiff.read16(at + 8, value))
            return ImageOrientation::Up;
        if (tag != kOrientationTag)
            continue;
        if (type != kTypeShort || count != 1)
            return ImageOrientation::Up;
        return orientationOfExifValue(value);
    }
    return ImageOrientation::Up;
}

} // namespace

ImageOrientation orientationOfExifValue(uint32_t value)
{
    switch (value) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

ImageOrientation jpegOrientation(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 4 || bytes[0] != 0xFF || bytes[1] != kMarkerStartOfImage)
        return ImageOrientation::Up;
    size_t at = 2;
    // Four bytes are needed for a marker and its length. This also keeps the subtraction in the
    // segment length check below from going under zero.
    while (at + 4 <= length) {
        if (bytes[at] != 0xFF)
            return ImageOrientation::Up;
        uint8_t marker = bytes[at + 1];
        // Fill bytes before a marker.
        if (marker == 0xFF) {
            // Only one byte is skipped, since the next 0xFF may be the one that starts the marker.
            ++at;
            continue;
        }
        if (marker == kMarkerStartOfScan || marker == kMarkerEndOfImage)
            return ImageOrientation::Up;
        // Markers without a segment.
        if (marker == kMarkerStartOfImage || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The length is high byte first and counts its own two bytes but not the marker. A length
        // of 16 means 14 bytes of payload, and the next marker 18 bytes on.
        size_t segmentLength = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (segmentLength < 2 || segmentLength > length - at - 2)
            return ImageOrientation::Up;
        if (marker == kMarkerApp1) {
            const uint8_t* segment = bytes + at + 4;
            size_t payload = segmentLength - 2;
            // APP1 also carries other kinds of data, such as XMP, so a segment without this name
            // is passed over and the walk goes on. The first one with the name settles the result,
            // even if it cannot be read.
            if (payload >= 6 && std::memcmp(segment, "Exif", 4) == 0)
                return orientationOfExifSegment(segment, payload);
        }
        at += 2 + segmentLength;
    }
    return ImageOrientation::Up;
}

bool swapsSides(ImageOrientation orientation)
{
    switch (orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return true;
    default:
        return false;
    }
}

// The pixels must not lie in out, which is resized and written while they are still being read.
// Bad sizes or null pixels leave out empty.
void drawUpright(const uint32_t* pixels, int32_t width, int32_t height, ImageOrientation orientation,
    std::vector<uint32_t>& out)
{
    if (!pixels || width <= 0 || height <= 0) {
        out.clear();
        return;
    }
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    out.resize(w * h);
    const size_t outWidth = swapsSides(orientation) ? h : w;
    const size_t outHeight = swapsSides(orientation) ? w : h;
    // Each upright pixel (x, y) takes the stored pixel the orientation puts there.
    for (size_t y = 0; y < outHeight; ++y) {
        uint32_t* row = out.data() + y * outWidth;
        for (size_t x = 0; x < outWidth; ++x) {
            size_t sx = x;
            size_t sy = y;
            // The mapping runs from upright to stored, so every output pixel is written exactly
            // once. For a stored 4 × 3 picture turned Right, the output is 3 × 4 and its (0, 0)
            // takes stored (0, 2), the bottom left pixel; for Left it takes (3, 0), the top right
            // one.
            switch (orientation) {
            case ImageOrientation::Up:
                break;
            case ImageOrientation::Down:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case ImageOrientation::UpMirrored:
                sx = w - 1 - x;
                break;
            case ImageOrientation::DownMirrored:
                sy = h - 1 - y;
                break;
            case ImageOrientation::Right:
                sx = y;
                sy = h - 1 - x;
                break;
            case ImageOrientation::Left:
                sx = w - 1 - y;
                sy = x;
                break;
            case ImageOrientation::LeftMirrored:
                sx = y;
                sy = x;
                break;
            case ImageOrientation::RightMirrored:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            }
            row[x] = pixels[sy * w + sx];
        }
    }
}

} // namespace media
