/*
 * Reads the tags and fields of a movie from a byte buffer that several parsers can share, each
 * with its own position, tag limits and bit state. getTag() reads a header and sets the tag's end,
 * after which the byte, string and bit readers move through the body. Failures set m_error, and
 * the byte readers then return 0 without moving, so a caller can read several fields and test
 * once. Bit reads fetch 32 bits at a time and run ahead of the data used, so flushBits() must
 * follow them before bytes are read again.
 */
#include "movie/MovieStreamParser.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace movie {

// Puts a new block with one reference in the holder and drops the holder's reference to the old
// one. Other parsers that share the old block keep it. The bytes are borrowed until attachOwned()
// marks them as owned. A negative length changes nothing.
void SharedByteBuffer::attach(SharedByteBuffer*& holder, uint8_t* data, int32_t length)
{
    if (length < 0)
        return;
    auto* block = new SharedByteBuffer { data, length, nullptr, 1, 0 };
    if (holder) {
        // Has to come before the release, which may delete the old block.
        block->gc = holder->gc;
        release(holder);
    }
    holder = block;
}

// The block will pass the bytes to free(), so they must come from malloc() or its relatives. With
// a negative length nothing is taken over and the caller still owns the data.
void SharedByteBuffer::attachOwned(SharedByteBuffer*& holder, uint8_t* data, int32_t length)
{
    if (length < 0)
        return;
    attach(holder, data, length);
    holder->ownsData = 1;
    if (holder->gc)
        holder->gc->addDependentMemory(holder->accountedBytes());
}

// Returns the block while others still refer to it, and null once it was deleted or when there was
// none.
SharedByteBuffer* SharedByteBuffer::release(SharedByteBuffer* block)
{
    if (!block)
        return nullptr;
    if (block->refCount-- > 1)
        return block;
    block->clear();
    delete block;
    return nullptr;
}

// Makes sure there is a block to carry the memory accounting, even before any data exists;
// attach() hands gc on to the block that replaces it.
void SharedByteBuffer::ensure(SharedByteBuffer*& holder, DependentMemory* gc)
{
    if (!holder)
        holder = new SharedByteBuffer { nullptr, 0, nullptr, 1, 0 };
    holder->gc = gc;
}

void SharedByteBuffer::clear()
{
    if (ownsData) {
        free(data);
        // Takes back what attachOwned() reported, and does so before the fields that describe the
        // block are reset.
        if (gc)
            gc->removeDependentMemory(accountedBytes());
    }
    data = nullptr;
    length = 0;
    gc = nullptr;
    refCount = 0;
    ownsData = 0;
}

MovieStreamParser::~MovieStreamParser()
{
    SharedByteBuffer::release(m_buffer);
}

MovieStreamParser::MovieStreamParser(const MovieStreamParser& other)
{
    *this = other;
}

MovieStreamParser& MovieStreamParser::operator=(const MovieStreamParser& other)
{
    if (this == &other)
        return *this;
    // The copy shares the bytes but has its own position and bit state, so reading ahead in one
    // parser does not move the other.
    shareBuffer(other);
    m_pos = other.m_pos;
    m_tagStart = other.m_tagStart;
    m_tagEnd = other.m_tagEnd;
    m_tagCode = other.m_tagCode;
    m_error = other.m_error;
    m_bitBuf = other.m_bitBuf;
    m_bitCount = other.m_bitCount;
    return *this;
}

void MovieStreamParser::attachData(uint8_t* data, int32_t start, int32_t end)
{
    SharedByteBuffer::attach(m_buffer, data, end < 0 ? SharedByteBuffer::unboundedLength : end);
    m_pos = start;
    m_tagEnd = end < 0 ? noTagLimit : end;
    m_error = 0;
    initBits();
}

void MovieStreamParser::shareBuffer(const MovieStreamParser& other)
{
    // The new reference is taken before the old one is dropped. If both parsers are the same
    // object, the other order could delete the block about to be kept.
    if (other.m_buffer)
        other.m_buffer->refCount++;
    SharedByteBuffer::release(m_buffer);
    m_buffer = other.m_buffer;
}

void MovieStreamParser::attachBuffer(const MovieStreamParser& other, int32_t start, int32_t end)
{
    shareBuffer(other);
    m_pos = start;
    m_tagEnd = end < 0 ? noTagLimit : end;
    // A tag may not reach past the shared data. Without a buffer the limit becomes 0.
    int32_t length = m_buffer ? m_buffer->length : 0;
    if (length != SharedByteBuffer::unboundedLength && m_tagEnd > length)
        m_tagEnd = length;
    m_error = 0;
    initBits();
}

void MovieStreamParser::detach()
{
    m_buffer = SharedByteBuffer::release(m_buffer);
    // release() returns the block while other parsers hold it, but this parser has given up its
    // reference and must not keep the pointer.
    m_buffer = nullptr;
    m_pos = 0;
    m_tagEnd = noTagLimit;
    m_error = 0;
    initBits();
}

bool MovieStreamParser::isAvailable(int32_t k) const
{
    if (!m_buffer || m_pos < 0 || k < 0)
        return false;
    // A length of -1 marks data of unknown size, for which the caller vouches.
    if (m_buffer->length == -1)
        return true;
    return static_cast<int64_t>(m_pos) + k <= m_buffer->length;
}

bool MovieStreamParser::positionBeyondBuffer() const
{
    // A position equal to the length is still valid: it means that everything has been read.
    return isBounded() && m_pos > m_buffer->length;
}

// Reads a tag header if the whole tag lies below available, which is counted from the start of the
// buffer like m_pos. The header word has the code above six length bits: 0x0243 is tag 9 with 3
// bytes. When data is still short the position returns to the tag's start, so the call can be
// repeated once more has arrived.
int MovieStreamParser::getTag(int32_t available, int32_t* lengthOut)
{
    if (m_error || m_pos < 0 || positionBeyondBuffer()) {
        m_error = 1;
        return tagCorrupt;
    }
    m_tagStart = m_pos;
    if (static_cast<int64_t>(available) - m_pos < 2)
        return tagIncomplete;
    uint16_t word = 0;
    int64_t length = 0;
    if (isAvailable(2)) {
        word = getWord();
        length = word & 0x3F;
        // A length field of 63 announces a 32-bit length after the word, so four more bytes must
        // be there.
        if (length == 0x3F) {
            if (static_cast<int64_t>(available) - m_pos <= 3) {
                m_pos = m_tagStart;
                return tagIncomplete;
            }
            if (isAvailable(4)) {
                length = getSDWord();
                if (length < 0)
                    return tagCorrupt;
            } else {
                m_error = 1;
                length = 0;
            }
        }
    } else {
        m_error = 1;
    }
    // A 64-bit sum: a long length near 2^31 must not wrap into a small tag end.
    int64_t end = static_cast<int64_t>(m_pos) + length;
    if (end > available) {
        m_pos = m_tagStart;
        return tagIncomplete;
    }
    m_tagEnd = static_cast<int32_t>(end);
    if (lengthOut)
        *lengthOut = static_cast<int32_t>(length);
    m_tagCode = word >> 6;
    return m_tagCode;
}

uint8_t MovieStreamParser::getByte()
{
    if (m_error || !isAvailable(1)) {
        m_error = 1;
        return 0;
    }
    return m_buffer->data[m_pos++];
}

uint16_t MovieStreamParser::getWord()
{
    if (m_error || !isAvailable(2)) {
        m_error = 1;
        return 0;
    }
    const uint8_t* p = m_buffer->data + m_pos;
    m_pos += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t MovieStreamParser::getDWord()
{
    if (m_error || !isAvailable(4)) {
        m_error = 1;
        return 0;
    }
    const uint8_t* p = m_buffer->data + m_pos;
    m_pos += 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Copies at most what is left of the tag and returns the number copied, so a short result without
// an error means that the tag ended first.
int32_t MovieStreamParser::getBytes(void* destination, int32_t count)
{
    int32_t n = count < bytesLeftInTag() ? count : bytesLeftInTag();
    if (m_error || m_pos < 0 || n < 0 || !isAvailable(n)) {
        m_error = 1;
        return 0;
    }
    memcpy(destination, m_buffer->data + m_pos, n);
    m_pos += n;
    return n;
}

// Checked against the buffer but not against the tag, and on failure the position stays where it
// was.
void MovieStreamParser::skipBytes(int32_t count)
{
    if (count < 0 || !m_buffer || m_pos < 0) {
        m_error = 1;
        return;
    }
    if (isBounded() && static_cast<int64_t>(m_pos) + count > m_buffer->length) {
        m_error = 1;
        return;
    }
    m_pos += count;
}

const char* MovieStreamParser::getStringInPlace()
{
    if (m_error || !m_buffer || m_pos < 0 || positionBeyondBuffer()) {
        m_error = 1;
        return nullptr;
    }
    const char* start = reinterpret_cast<const char*>(m_buffer->data + m_pos);
    const void* nul = memchr(start, 0, static_cast<size_t>(m_buffer->length - m_pos));
    if (!nul) {
        m_error = 1;
        return nullptr;
    }
    m_pos += static_cast<int32_t>(static_cast<const char*>(nul) - start) + 1;
    // The pointer leads into the shared buffer and is valid as long as that data is;
    // getStringCopy() gives a string that the caller frees with delete[].
    return start;
}

char* MovieStreamParser::getStringCopy()
{
    const char* text = getStringInPlace();
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

void MovieStreamParser::skipString()
{
    getStringInPlace();
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: 0xAC 0x02 gives
// 44 + (2 << 7) = 300. The position moves once the whole number has been read.
uint32_t MovieStreamParser::getEncodedU32()
{
    if (m_error || !m_buffer || m_pos < 0) {
        m_error = 1;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 5; i++) {
        if (!isAvailable(i + 1)) {
            m_error = 1;
            return 0;
        }
        uint8_t byte = m_buffer->data[m_pos + i];
        value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
        // The fifth byte has room for its low four bits only, at bits 28 to 31, and ends the
        // number even if its top bit is set.
        if (i == 4)
            value = (value & 0x0FFFFFFF) | static_cast<uint32_t>(byte) << 28;
        if (!(byte & 0x80) || i == 4) {
            m_pos += i + 1;
            return value;
        }
    }
    return value;
}

uint32_t MovieStreamParser::refillBits()
{
    if (positionBeyondBuffer() || (!m_buffer && m_pos > 0)) {
        m_error = 1;
        return 0;
    }
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t byte = 0;
        // Bytes past the end count as zero, so a field near the end can be read although a full
        // word is not there: a last 0xAB 0xCD gives 0xABCD0000. The position still moves by four,
        // and flushBits() returns the whole bytes not used.
        if (m_buffer && (m_buffer->length == -1 || static_cast<int64_t>(m_pos) + i < m_buffer->length))
            byte = m_buffer->data[m_pos + i];
        word = word << 8 | byte;
    }
    m_pos += 4;
    return word;
}

uint32_t MovieStreamParser::getBits(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    // Unread bits are kept at the top of m_bitBuf, so a field is taken by shifting right, and the
    // rest moves up.
    if (m_bitCount >= n) {
        uint32_t value = m_bitBuf >> (32 - n);
        m_bitBuf = n == 32 ? 0 : m_bitBuf << n;
        m_bitCount -= n;
        return value;
    }
    // The field spans two words. With 3 bits left, 101, and n = 8, the next word gives 5 bits; if
    // they are 00110 the value is (5 << 5) | 6 = 166, and 27 bits remain.
    uint32_t high = m_bitCount ? m_bitBuf >> (32 - m_bitCount) : 0;
    int lowCount = n - m_bitCount;
    uint32_t word = refillBits();
    uint32_t low = word >> (32 - lowCount);
    // Shifting a 32-bit value by 32 is undefined in C++, so a field that fills a whole new word is
    // handled apart.
    uint32_t value = lowCount == 32 ? low : (high << lowCount) | low;
    m_bitBuf = lowCount == 32 ? 0 : word << lowCount;
    m_bitCount = 32 - lowCount;
    return value;
}

int32_t MovieStreamParser::getSBits(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    uint32_t value = getBits(n);
    int shift = 32 - n;
    // Moves the field's sign bit to bit 31 and shifts back arithmetically: the five bits 11110 are
    // 30 unsigned and become -2.
    return static_cast<int32_t>(value << shift) >> shift;
}

void MovieStreamParser::flushBits()
{
    if (m_bitCount > 7) {
        // After 5 bits of a fresh word 27 are left, so three whole bytes go back and the next byte
        // read follows the one partly used.
        m_pos -= m_bitCount / 8;
        m_bitCount &= 7;
    }
}

void MovieStreamParser::getRect(foundation::SRECT& rect)
{
    initBits();
    // The width read here applies to all four sides. With 15 bits a rectangle takes 5 + 60 = 65
    // bits: three words are fetched, 31 bits are left, three bytes go back and 9 bytes are used.
    int bits = static_cast<int>(getBits(5));
    rect.xmin = getSBits(bits);
    rect.xmax = getSBits(bits);
    rect.ymin = getSBits(bits);
    rect.ymax = getSBits(bits);
    flushBits();
}

void MovieStreamParser::getMatrix(foundation::MATRIX& matrix)
{
    initBits();
    // Scale and skew are optional and default to 1 and 0 in 16.16 fixed point; the translation is
    // read in any case, and with a width of 0 it is zero.
    matrix.fixed = { 0x10000, 0, 0, 0x10000 };
    if (getBit()) {
        int bits = static_cast<int>(getBits(5));
        matrix.fixed.a = getSBits(bits);
        matrix.fixed.d = getSBits(bits);
    }
    if (getBit()) {
        int bits = static_cast<int>(getBits(5));
        matrix.fixed.b = getSBits(bits);
        matrix.fixed.c = getSBits(bits);
    }
    int bits = static_cast<int>(getBits(5));
    matrix.tx = getSBits(bits);
    matrix.ty = getSBits(bits);
    matrix.format = foundation::MATRIX::fixedFormat;
    flushBits();
    // Tested after flushBits(), because before it the position may lie past the end merely from
    // fetching a full word.
    if (positionBeyondBuffer())
        m_error = 1;
}

void MovieStreamParser::getMatrixInTag(foundation::MATRIX& matrix)
{
    if (m_error || m_pos < 0 || !m_buffer || positionBeyondBuffer()) {
        m_error = 1;
        matrix.setIdentity();
        return;
    }
    getMatrix(matrix);
    // The matrix keeps what was read even when it ran over the tag's end; the identity is set just
    // for the failures found before reading.
    if (m_error || m_tagEnd < m_pos)
        m_error = 1;
}

void MovieStreamParser::getColorTransform(ColorTransform& cx, bool withAlpha)
{
    initBits();
    cx.header = static_cast<int32_t>(getBits(2));
    // Four bits give a width of 15 at most, so the values below fit in 16 bits. A multiplier of
    // 256 stands for 1.
    int bits = static_cast<int>(getBits(4));
    cx.alphaMultiplier = 256;
    cx.alphaOffset = 0;
    if (cx.header & ColorTransform::hasMultipliers) {
        cx.redMultiplier = static_cast<int16_t>(getSBits(bits));
        cx.greenMultiplier = static_cast<int16_t>(getSBits(bits));
        cx.blueMultiplier = static_cast<int16_t>(getSBits(bits));
        if (withAlpha)
            cx.alphaMultiplier = static_cast<int16_t>(getSBits(bits));
    } else {
        cx.redMultiplier = cx.greenMultiplier = cx.blueMultiplier = 256;
    }
    if (cx.header & ColorTransform::hasOffsets) {
        cx.redOffset = static_cast<int16_t>(getSBits(bits));
        cx.greenOffset = static_cast<int16_t>(getSBits(bits));
        cx.blueOffset = static_cast<int16_t>(getSBits(bits));
        if (withAlpha)
            cx.alphaOffset = static_cast<int16_t>(getSBits(bits));
    } else {
        cx.redOffset = cx.greenOffset = cx.blueOffset = 0;
    }
    flushBits();
}

void MovieStreamParser::getColorTransformInTag(ColorTransform& cx, bool withAlpha)
{
    if (m_error || m_pos < 0 || !m_buffer || positionBeyondBuffer()) {
        m_error = 1;
        cx = ColorTransform::identity();
        return;
    }
    getColorTransform(cx, withAlpha);
    if (positionBeyondBuffer() || m_pos > m_tagEnd)
        m_error = 1;
}

void MovieStreamParser::getWideRGB(WideRGB& color, bool withAlpha)
{
    color.red = getByte();
    color.green = getByte();
    color.blue = getByte();
    color.alpha = withAlpha ? getByte() : 255;
}

uint32_t MovieStreamParser::getColor(bool withAlpha)
{
    // Read in separate statements because the operands of one expression have no fixed order of
    // evaluation. The bytes 12 34 56 in hexadecimal give 0xFF123456 without alpha.
    uint32_t red = getByte();
    uint32_t green = getByte();
    uint32_t blue = getByte();
    uint32_t alpha = withAlpha ? getByte() : 0xFF;
    return alpha << 24 | red << 16 | green << 8 | blue;
}

void MovieStreamParser::getSoundInfo(SoundInfo* info)
{
    uint8_t flags = getByte();
    if (!info) {
        // Without a destination the record is still stepped over by its exact size: flags of 7
        // skip 4 + 4 + 2 = 10 bytes, and an envelope adds 8 for each point.
        skipBytes((flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 2 : 0));
        if (flags & 8)
            skipBytes(8 * getByte());
        return;
    }
    *info = {};
    info->syncFlags = flags >> 4;
    info->fieldFlags = flags & 0x0F;
    if (flags & 1)
        info->inPoint = getDWord();
    if (flags & 2)
        info->outPoint = getDWord();
    if (flags & 4)
        info->loopCount = getWord();
    if (!(flags & 8))
        return;
    info->envelopeCount = getByte();
    for (int i = 0; i < info->envelopeCount; i++) {
        // Points that do not fit in the array are skipped, so the position still ends after the
        // record. envelopeCount keeps the number read from the record, so a loop over the stored
        // points must also stop at maxEnvelopePoints.
        if (i >= SoundInfo::maxEnvelopePoints) {
            skipBytes(8 * (info->envelopeCount - i));
            return;
        }
        SoundEnvelopePoint& point = info->envelope[i];
        point.position = getDWord();
        point.leftLevel = getWord();
        point.rightLevel = getWord();
    }
}

// Checks a glyph or shape style offset table before it is used, without moving the position.
// Offsets count from the table's start: at position 100, an entry of 20 points to 120, which must
// lie below both the tag's end and the buffer's end. Entries are read as signed, so a two-byte
// value of 0x8000 or more is refused as negative.
bool MovieStreamParser::checkOffsetTable(int32_t count, int flags, OffsetTableEnd end)
{
    int width = flags & 8 ? 4 : 2;
    int64_t length = m_buffer ? m_buffer->length : 0;
    int64_t tableEnd = static_cast<int64_t>(m_pos) + static_cast<int64_t>(count) * width;
    // A table that fills its tag up to the end leaves nothing after it: only a last entry
    // that may point at the tag's end allows that.
    bool mayReachEnd = end == OffsetTableEnd::LastEntryMayEndTag;
    if (count < 0 || m_pos < 0 || !m_buffer || tableEnd > m_tagEnd || tableEnd > length
        || (!mayReachEnd && tableEnd == length)) {
        m_error = 1;
        return false;
    }
    const uint8_t* entry = m_buffer->data + m_pos;
    for (int32_t i = 0; i < count; i++, entry += width) {
        int64_t offset = width == 4 ? static_cast<int32_t>(entry[0] | entry[1] << 8 | entry[2] << 16 | static_cast<uint32_t>(entry[3]) << 24)
                                    : static_cast<int16_t>(entry[0] | entry[1] << 8);
        // A negative offset would point before the table, into another record.
        int64_t target = m_pos + offset;
        int64_t limit = std::min<int64_t>(m_tagEnd, length);
        bool atEndAllowed = mayReachEnd && i == count - 1;
        if (offset < 0 || target > limit || (target == limit && !atEndAllowed)) {
            m_error = 1;
            return false;
        }
    }
    return true;
}

bool isJpegSignature(const uint8_t* bytes, size_t length)
{
    // The length is tested first here and in the checks below, so data too short for a signature
    // is never read past its end.
    return length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

bool isPngSignature(const uint8_t* bytes, size_t length)
{
    static const uint8_t signature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    return length >= 8 && !memcmp(bytes, signature, 8);
}

bool isGifSignature(const uint8_t* bytes, size_t length)
{
    return length >= 6 && (!memcmp(bytes, "GIF87a", 6) || !memcmp(bytes, "GIF89a", 6));
}

bool isJpegXrSignature(const uint8_t* bytes, size_t length)
{
    static const uint8_t signature[4] = { 0x49, 0x49, 0xBC, 0x01 };
    return length >= 4 && !memcmp(bytes, signature, 4);
}

bool isZrpSignature(const uint8_t* bytes, size_t length)
{
    return length >= 3 && !memcmp(bytes, "ZRP", 3);
}

} // namespace movie
