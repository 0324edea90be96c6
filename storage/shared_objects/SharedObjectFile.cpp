/*
 * Turns a SharedObjectImage into the bytes of a file and back. Writing appends to one growing
 * vector: a block header goes out with a zero length, which is patched once the body behind it is
 * complete. Reading goes through a Cursor whose end is lowered to the end of the current block, so
 * that no field can run on into the next one. The records pass through as opaque bytes in both
 * directions.
 */
#include "storage/shared_objects/SharedObjectFile.h"

#include <cstring>

namespace storage {

namespace {

// The low six bits of a block header hold the length. The value 63 means that a 32-bit length
// follows, so the short form reaches 62 bytes. The writer uses the long form throughout; the
// reader takes both.
constexpr uint16_t kLongLength = 0x3F;
constexpr char kMagic[4] = { 'T', 'C', 'S', 'O' };
// Block header (2) and long length (4).
constexpr size_t kBlockHeaderLength = 6;

void putU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void patchU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (24 - 8 * i));
}

void putBlockHeader(std::vector<uint8_t>& out, uint16_t code)
{
    // Code 2 gives 2 << 6 | 63 = 0x00BF, code 3 gives 0x00FF.
    putU16(out, uint16_t(code << 6 | kLongLength));
    putU32(out, 0);
}

// A bounded cursor: every read checks what is left first.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_end(length)
    {
    }
    size_t position() const { return m_position; }
    size_t left() const { return m_end - m_position; }
    // The end passed in must not lie before the position, or left() would wrap round. The ends
    // that block() hands out keep this rule.
    void limit(size_t end) { m_end = end; }
    bool u16(uint16_t& value)
    {
        if (left() < 2)
            return false;
        value = uint16_t(m_bytes[m_position] << 8 | m_bytes[m_position + 1]);
        m_position += 2;
        return true;
    }
    bool u32(uint32_t& value)
    {
        if (left() < 4)
            return false;
        value = uint32_t(m_bytes[m_position]) << 24 | uint32_t(m_bytes[m_position + 1]) << 16
            | uint32_t(m_bytes[m_position + 2]) << 8 | m_bytes[m_position + 3];
        m_position += 4;
        return true;
    }
    bool take(size_t count, const uint8_t*& start)
    {
        if (left() < count)
            return false;
        start = m_bytes + m_position;
        m_position += count;
        return true;
    }
    bool text(std::string& value)
    {
        uint16_t count;
        const uint8_t* start;
        if (!u16(count) || !take(count, start))
            return false;
        value.assign(reinterpret_cast<const char*>(start), count);
        return true;
    }
    // A block header: its code and the end of its body.
    bool block(uint16_t& code, size_t& end)
    {
        uint16_t header;
        if (!u16(header))
            return false;
        code = header >> 6;
        uint32_t length = header & kLongLength;
        if (length == kLongLength && !u32(length))
            return false;
        // Checked before the addition, so that end can neither overflow nor pass the cursor's
        // limit.
        if (length > left())
            return false;
        end = m_position + length;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_end;
    size_t m_position { 0 };
};

// The relative path of a following long-path block, or empty.
std::string readPathBlock(Cursor& cursor)
{
    uint16_t code;
    size_t end;
    std::string path;
    // A missing, foreign or cut-off second block gives an empty path, not an error: the first
    // block is complete without it.
    if (!cursor.block(code, end) || code != kSharedObjectPathTagCode)
        return {};
    cursor.limit(end);
    if (!cursor.text(path))
        return {};
    return path;
}

} // namespace

size_t sharedObjectImageLength(size_t nameLength, size_t recordsLength)
{
    // The fixed parts add up to 22 bytes, so a name of 5 bytes with 10 bytes of records makes 37.
    return kBlockHeaderLength + sizeof(kMagic) + 2 + 4 + 2 + nameLength + 4 + recordsLength;
}

std::vector<uint8_t> writeSharedObjectImage(const SharedObjectImage& image)
{
    std::vector<uint8_t> out;
    // The 8 is the path block's header (6) and the length of its text (2).
    out.reserve(sharedObjectImageLength(image.name.size(), image.records.size()) + 8 + image.relativePath.size());
    putBlockHeader(out, kSharedObjectTagCode);
    out.insert(out.end(), kMagic, kMagic + sizeof(kMagic));
    putU16(out, kSharedObjectFileVersion);
    putU32(out, image.reserved);
    putU16(out, uint16_t(image.name.size()));
    out.insert(out.end(), image.name.begin(), image.name.end());
    putU32(out, image.encoding);
    out.insert(out.end(), image.records.begin(), image.records.end());
    // Offset 2 steps over the 16-bit code word. The length leaves out the header itself: an image
    // of 37 bytes stores 31.
    patchU32(out, 2, uint32_t(out.size() - kBlockHeaderLength));
    if (image.relativePath.empty())
        return out;
    size_t start = out.size();
    putBlockHeader(out, kSharedObjectPathTagCode);
    putU16(out, uint16_t(image.relativePath.size()));
    out.insert(out.end(), image.relativePath.begin(), image.relativePath.end());
    patchU32(out, start + 2, uint32_t(out.size() - start - kBlockHeaderLength));
    return out;
}

std::optional<SharedObjectImage> readSharedObjectImage(const uint8_t* bytes, size_t length)
{
    if (!bytes || length <= 9)
        return std::nullopt;
    Cursor cursor(bytes, length);
    uint16_t code;
    size_t end;
    const uint8_t* magic;
    SharedObjectImage image;
    if (!cursor.block(code, end) || code != kSharedObjectTagCode)
        return std::nullopt;
    size_t afterBlock = end;
    cursor.limit(end);
    if (!cursor.take(sizeof(kMagic), magic) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0)
        return std::nullopt;
    if (!cursor.u16(image.version) || image.version < 2 || image.version > kSharedObjectFileVersion)
        return std::nullopt;
    // Versions 2 and 3 have no reserved word; their name follows the version directly.
    if (image.version == kSharedObjectFileVersion && !cursor.u32(image.reserved))
        return std::nullopt;
    if (!cursor.text(image.name) || !cursor.u32(image.encoding))
        return std::nullopt;
    const uint8_t* records;
    // The records have no length of their own: they are whatever is left of the block. The take()
    // below asks for exactly that much and so cannot fail.
    size_t recordsLength = cursor.left();
    cursor.take(recordsLength, records);
    image.records.assign(records, records + recordsLength);
    // block() made sure that afterBlock is at most length, so the subtraction cannot wrap.
    Cursor rest(bytes + afterBlock, length - afterBlock);
    image.relativePath = readPathBlock(rest);
    return image;
}

} // namespace storage
