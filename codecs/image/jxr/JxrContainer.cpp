/*
 * Parses the directories of a JPEG XR file into memory, and writes the header, directory and pixel
 * format GUID of a new single-image file. Reading follows the chain of directory offsets and
 * copies out-of-line values into owned arrays; the getters then look up tags by image index.
 * Writing runs startFile, beginImage, the setters, writeDirectory, the codestream through
 * stream(), then finish, which fills in the byte count and alpha offset. Both directions share
 * m_imageCount, so a container that has read an image refuses beginImage.
 */
#include "codecs/image/jxr/JxrContainer.h"

#include "codecs/image/jxr/JxrPixelFormat.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace glimt::jxr {

namespace {

enum EntryType : uint16_t {
    TypeByte = 1, TypeAscii = 2, TypeShort = 3, TypeLong = 4, TypeRational = 5, TypeSByte = 6,
    TypeUndefined = 7, TypeSShort = 8, TypeSLong = 9, TypeSRational = 10, TypeFloat = 11, TypeDouble = 12,
};

// Assembled byte by byte, so neither alignment nor the byte order of the host matters.
uint16_t readUInt16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t readUInt32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Bytes per value of a type, 0 for the types this container does not interpret.
uint32_t typeSize(uint16_t type)
{
    switch (type) {
    case TypeByte: case TypeAscii: case TypeSByte: case TypeUndefined: return 1;
    case TypeShort: case TypeSShort: return 2;
    case TypeLong: case TypeSLong: case TypeFloat: return 4;
    case TypeRational: case TypeSRational: case TypeDouble: return 8;
    default: return 0;
    }
}

// Whether the value of an entry lies out of line, and the largest count that may be fetched.
bool outOfLine(uint16_t type, uint32_t count, uint32_t& maxCount)
{
    // Each limit keeps count times value size below 2^31, for example (2^28 - 1) * 8 = 2^31 - 8. A
    // 4-byte type with count 0 is reported as out of line, which lets readDirectory reject it.
    switch (type) {
    case TypeShort: case TypeSShort: maxCount = (1u << 30) - 1; return count > 2;
    case TypeLong: case TypeSLong: case TypeFloat: maxCount = (1u << 29) - 1; return count != 1;
    case TypeRational: case TypeSRational: case TypeDouble: maxCount = (1u << 28) - 1; return true;
    case TypeByte: case TypeAscii: case TypeSByte: case TypeUndefined: maxCount = 0x7FFFFFFF; return count >= 5;
    default: return false;
    }
}

bool isAlphaTag(uint16_t tag)
{
    return tag == JxrContainer::TagAlphaOffset || tag == JxrContainer::TagAlphaByteCount || tag == JxrContainer::TagAlphaBandPresence;
}

} // namespace

JxrContainer* JxrContainer::create()
{
    return new (std::nothrow) JxrContainer();
}

void JxrContainer::destroy(JxrContainer* container)
{
    delete container;
}

JxrContainer::~JxrContainer()
{
    // Also covers a directory whose reading stopped halfway: calloc zeroed its entries, so owned
    // is false for values that were not fetched.
    for (int i = 0; i < maxDirectories; ++i) {
        if (!m_directories[i])
            continue;
        for (uint32_t e = 0; e < m_entryCounts[i]; ++e) {
            if (m_directories[i][e].owned)
                std::free(m_directories[i][e].value.array);
        }
        std::free(m_directories[i]);
    }
}

// Keeps the first error and returns that one, not the code just passed: after -1, fail(-5) still
// returns -1.
int32_t JxrContainer::fail(int32_t code)
{
    if (!m_error)
        m_error = code;
    return m_error;
}

int32_t JxrContainer::read(const uint8_t* bytes, size_t length)
{
    if (m_error)
        return m_error;
    if (length < 4)
        return fail(-2);
    if (bytes[0] != 0x49 || bytes[1] != 0x49 || bytes[2] != 0xBC || bytes[3] != 0x01)
        return -2;
    if (length < 8)
        return fail(-4);
    uint32_t offset = readUInt32(bytes + 4);
    while (offset != 0) {
        if (offset >= length)
            return fail(-5);
        // The last slot stays unused, so a 64th directory fails. This also ends a chain of offsets
        // that loops back on itself.
        if (m_imageCount >= maxDirectories - 1)
            return fail(-5);
        if (offset & 1)
            return -5;
        uint32_t next = 0;
        if (int32_t result = readDirectory(bytes, length, offset, next))
            return result;
        offset = next;
    }
    return m_error;
}

// Works in passes: copy and check the entries, fetch the out-of-line values, then check the text.
// next receives the offset of the following directory, 0 at the end of the chain.
int32_t JxrContainer::readDirectory(const uint8_t* bytes, size_t length, uint32_t offset, uint32_t& next)
{
    size_t cursor = offset;
    if (cursor + 2 > length)
        return fail(-4);
    uint32_t count = readUInt16(bytes + cursor);
    cursor += 2;
    if (count == 0)
        return fail(-6);
    if (cursor + size_t(count) * 12 > length)
        return fail(-4);
    auto* entries = static_cast<JxrDirectoryEntry*>(std::calloc(count, sizeof(JxrDirectoryEntry)));
    if (!entries)
        return fail(-6);
    // From here the destructor frees the entries, which is why the failures below return without
    // doing so.
    int32_t image = m_imageCount++;
    m_directories[image] = entries;
    m_entryCounts[image] = count;

    bool alphaOffset = false, alphaByteCount = false, alphaBand = false;
    for (uint32_t i = 0; i < count; ++i, cursor += 12) {
        JxrDirectoryEntry& entry = entries[i];
        entry.tag = readUInt16(bytes + cursor);
        entry.type = readUInt16(bytes + cursor + 2);
        entry.count = readUInt32(bytes + cursor + 4);
        std::memcpy(entry.value.inlineBytes, bytes + cursor + 8, 4);
        // Tags must rise strictly, so duplicates are refused and findEntry has at most one match.
        if (i > 0 && entry.tag <= entries[i - 1].tag)
            return fail(-5);
        if (entry.type == TypeUndefined && entry.tag != 0x8773 && entry.tag != 0xEA1C)
            return fail(-5);
        alphaOffset |= entry.tag == TagAlphaOffset;
        alphaByteCount |= entry.tag == TagAlphaByteCount;
        alphaBand |= entry.tag == TagAlphaBandPresence;
    }
    bool alphaTags = alphaOffset || alphaByteCount || alphaBand;
    // Alpha offset and alpha byte count must come together; a band presence tag without both is
    // refused too.
    if (alphaTags && !(alphaOffset && alphaByteCount))
        return fail(-5);
    (void)isAlphaTag;

    if (cursor + 4 > length)
        return fail(-5);
    next = readUInt32(bytes + cursor);

    for (uint32_t i = 0; i < count; ++i) {
        JxrDirectoryEntry& entry = entries[i];
        uint32_t maxCount = 0;
        if (!outOfLine(entry.type, entry.count, maxCount))
            continue;
        // Until the fetch the union holds a file offset, which must be read out before value.array
        // overwrites the same bytes.
        uint32_t valueOffset = readUInt32(entry.value.inlineBytes);
        if (valueOffset & 1)
            return fail(-5);
        if (valueOffset >= length)
            return fail(-4);
        if (entry.count == 0 || entry.count > maxCount)
            return fail(-6);
        // Computed in 64 bits, so neither this product nor the sum with the offset can wrap.
        uint64_t byteSize = uint64_t(entry.count) * typeSize(entry.type);
        // The size is checked against the data before anything is allocated for it.
        if (valueOffset + byteSize > length)
            return fail(-4);
        auto* array = static_cast<uint8_t*>(std::malloc(size_t(byteSize)));
        if (!array)
            return fail(-6);
        std::memcpy(array, bytes + valueOffset, size_t(byteSize));
        entry.value.array = array;
        entry.owned = true;
    }

    for (uint32_t i = 0; i < count; ++i) {
        const JxrDirectoryEntry& entry = entries[i];
        if (entry.type != TypeAscii || entry.count <= 1)
            continue;
        const uint8_t* text = entry.owned ? entry.value.array : entry.value.inlineBytes;
        // Two zero bytes in a row are refused: 'a', 0, 0 fails, while 'a', 0, 'b' passes.
        for (uint32_t c = 1; c < entry.count; ++c) {
            if (text[c] == 0 && text[c - 1] == 0)
                return fail(-5);
        }
    }
    return 0;
}

int32_t JxrContainer::imageCount()
{
    if (m_error)
        return m_error;
    if (m_imageCount >= maxDirectories)
        return fail(-5);
    return m_imageCount;
}

const JxrDirectoryEntry* JxrContainer::findEntry(int32_t image, uint16_t tag) const
{
    for (uint32_t i = 0; i < m_entryCounts[image]; ++i) {
        if (m_directories[image][i].tag == tag)
            return &m_directories[image][i];
    }
    return nullptr;
}

// Widens a single inline value to 32 bits: the bytes 2C 01 of a TypeShort give 300. Other types
// and counts return false and leave value untouched.
bool JxrContainer::entryValue(const JxrDirectoryEntry& entry, uint32_t& value) const
{
    if (entry.count != 1 || entry.owned)
        return false;
    switch (entry.type) {
    case TypeByte: value = entry.value.inlineBytes[0]; return true;
    case TypeShort: value = readUInt16(entry.value.inlineBytes); return true;
    case TypeLong: value = readUInt32(entry.value.inlineBytes); return true;
    default: return false;
    }
}

// Gives the row in JxrPixelFormatTable. A missing, misshapen or unknown format yields
// JxrPixelFormatNone without recording an error, while a bad image index records -1.
int32_t JxrContainer::pixelFormat(int32_t image)
{
    if (m_error)
        return JxrPixelFormatNone;
    if (image < 0 || image >= m_imageCount) {
        fail(-1);
        return JxrPixelFormatNone;
    }
    const JxrDirectoryEntry* entry = findEntry(image, TagPixelFormat);
    if (!entry || !entry->owned || entry->count != 16 || typeSize(entry->type) != 1)
        return JxrPixelFormatNone;
    // The formats in the table share their first 15 bytes, so the last byte alone selects the row.
    if (std::memcmp(entry->value.array, JxrPixelFormatGuidPrefix, 15) != 0)
        return JxrPixelFormatNone;
    for (int i = 0; i < JxrPixelFormatCount; ++i) {
        if (JxrPixelFormatTable[i].guidLastByte == entry->value.array[15])
            return i;
    }
    return JxrPixelFormatNone;
}

// A missing or unusable tag records -5. Failure also returns 0, so callers need error() to tell it
// from a stored 0.
uint32_t JxrContainer::requiredValue(int32_t image, uint16_t tag)
{
    if (m_error)
        return 0;
    if (image < 0 || image >= m_imageCount) {
        fail(-1);
        return 0;
    }
    const JxrDirectoryEntry* entry = findEntry(image, tag);
    uint32_t value = 0;
    if (!entry || !entryValue(*entry, value)) {
        fail(-5);
        return 0;
    }
    return value;
}

// An absent tag gives 0 and no error, but one present with the wrong type or count records -5.
uint32_t JxrContainer::optionalValue(int32_t image, uint16_t tag)
{
    if (m_error)
        return 0;
    if (image < 0 || image >= m_imageCount) {
        fail(-1);
        return 0;
    }
    const JxrDirectoryEntry* entry = findEntry(image, tag);
    if (!entry)
        return 0;
    uint32_t value = 0;
    if (!entryValue(*entry, value)) {
        fail(-5);
        return 0;
    }
    return value;
}

// Failures come back as the error code cut to a byte: -5 becomes 251 and -1 becomes 255. An absent
// tag also gives 255, but records no error.
uint8_t JxrContainer::bandPresence(int32_t image, uint16_t tag)
{
    if (m_error)
        return uint8_t(m_error);
    if (image < 0 || image >= m_imageCount) {
        fail(-1);
        return 255;
    }
    const JxrDirectoryEntry* entry = findEntry(image, tag);
    if (!entry)
        return 255;
    if (entry->type != TypeByte || entry->count != 1) {
        fail(-5);
        return 251;
    }
    return entry->value.inlineBytes[0];
}

// Clears the alpha flag, so setSeparateAlpha has to come after it. The last four header bytes give
// the directory offset, 8, straight after the header.
void JxrContainer::startFile()
{
    m_separateAlpha = false;
    m_byteCountPosition = m_alphaOffsetPosition = m_alphaByteCountPosition = 0;
    m_headerStart = m_stream.position();
    const uint8_t header[8] = { 0x49, 0x49, 0xBC, 0x01, 8, 0, 0, 0 };
    m_stream.write(header, 8);
}

int32_t JxrContainer::beginImage()
{
    if (m_error)
        return m_error;
    if (m_imageCount != 0)
        return fail(-5);
    m_imageCount = 1;
    return 0;
}

void JxrContainer::setPixelFormat(int32_t index)
{
    if (index < 0 || index >= JxrPixelFormatCount)
        return;
    std::memcpy(m_pixelFormat, JxrPixelFormatGuidPrefix, 15);
    m_pixelFormat[15] = JxrPixelFormatTable[index].guidLastByte;
}

void JxrContainer::setImageSize(uint32_t width, uint32_t height)
{
    m_width = width;
    m_height = height;
}

int32_t JxrContainer::pixelFormatIndex()
{
    if (std::memcmp(m_pixelFormat, JxrPixelFormatGuidPrefix, 15) == 0) {
        for (int i = 0; i < JxrPixelFormatCount; ++i) {
            if (JxrPixelFormatTable[i].guidLastByte == m_pixelFormat[15])
                return i;
        }
    }
    fail(-5);
    return JxrPixelFormatNone;
}

void JxrContainer::writeEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    uint8_t bytes[12] = {
        uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), uint8_t(type >> 8),
        uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
        uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24),
    };
    m_stream.write(bytes, 12);
}

// Entries go out in rising tag order, as readDirectory demands. Size, pixel format and alpha flag
// must be set before, because they are written here.
int32_t JxrContainer::writeDirectory()
{
    if (m_error)
        return m_error;
    if (m_imageCount != 1)
        return fail(-5);
    uint32_t entries = m_separateAlpha ? 7 : 5;
    // Header 8, count 2, next offset 4 and GUID 16 make up the 30. With 5 entries the GUID lies at
    // 74 and the codestream at 90; with 7 they lie at 98 and 114. These offsets take the header to
    // stand at stream position 0.
    m_dataStart = int32_t(12 * entries + 30);
    uint32_t guidOffset = 12 * entries + 14;
    int32_t directoryStart = m_stream.position();
    uint8_t countBytes[2] = { uint8_t(entries), 0 };
    m_stream.write(countBytes, 2);
    writeEntry(TagPixelFormat, TypeByte, 16, guidOffset);
    writeEntry(TagImageWidth, TypeLong, 1, m_width);
    writeEntry(TagImageHeight, TypeLong, 1, m_height);
    writeEntry(TagImageOffset, TypeLong, 1, uint32_t(m_dataStart));
    // Position of the value field in the fifth entry: 8 + 2 + 48 + 8 = 66 for a directory at 8.
    // finish replaces the 0 written there.
    m_byteCountPosition = directoryStart + 2 + 12 * 4 + 8;
    writeEntry(TagImageByteCount, TypeLong, 1, 0);
    if (m_separateAlpha) {
        m_alphaOffsetPosition = directoryStart + 2 + 12 * 5 + 8;
        writeEntry(TagAlphaOffset, TypeLong, 1, 0);
        m_alphaByteCountPosition = directoryStart + 2 + 12 * 6 + 8;
        writeEntry(TagAlphaByteCount, TypeLong, 1, 0);
    }
    m_nextOffsetPosition = m_stream.position();
    const uint8_t zero[4] = {};
    m_stream.write(zero, 4);
    m_stream.write(m_pixelFormat, 16);
    return 0;
}

// Overwrites a field already written, then returns to the old position so that later writes carry
// on from there.
void JxrContainer::patchUInt32(int32_t position, uint32_t value)
{
    int32_t end = m_stream.position();
    m_stream.seek(position, 0);
    const uint8_t bytes[4] = { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
    m_stream.write(bytes, 4);
    m_stream.seek(end, 0);
}

int32_t JxrContainer::finish()
{
    if (m_error)
        return m_error;
    // Rounds up to even: with data from 90 and the position at 101, end is 102 and the byte count
    // 12, padding included.
    int32_t end = (m_stream.position() + 1) & ~1;
    if (end <= m_dataStart)
        return fail(-5);
    patchUInt32(m_byteCountPosition, uint32_t(end - m_dataStart));
    if (m_separateAlpha)
        patchUInt32(m_alphaOffsetPosition, uint32_t(end));
    // Positioning at the even end grows the stream by one byte past it: the file always ends
    // with one or two zero bytes after the codestream.
    m_stream.seek(end, 0);
    m_fileEnd = end;
    return 0;
}

} // namespace glimt::jxr
