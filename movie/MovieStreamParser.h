#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/commands/ColorTransform.h"
#include "render/commands/FloatMatrix.h"

#include <cstddef>
#include <cstdint>

namespace movie {

// Whoever wants owned movie data counted against its memory figures (the collector, as
// dependent memory). Null when nobody counts.
class DependentMemory {
public:
    virtual void addDependentMemory(size_t bytes) = 0;
    virtual void removeDependentMemory(size_t bytes) = 0;

protected:
    ~DependentMemory() = default;
};

// A counted block of movie bytes shared by every parser that reads it, without copies.
// The holder is a pointer field (usually a parser's buffer); attach replaces what it held.
struct SharedByteBuffer {
    // Stored as the length of a block attached with a negative (unknown) length.
    static constexpr int32_t unboundedLength = 0x7FFFFFFF;

    uint8_t* data;
    int32_t length;
    DependentMemory* gc;
    int32_t refCount;
    uint8_t ownsData;

    // Nothing happens for a negative length. The data is not copied.
    static void attach(SharedByteBuffer*& holder, uint8_t* data, int32_t length);
    // As attach; the block frees data (with free()) on its last release.
    static void attachOwned(SharedByteBuffer*& holder, uint8_t* data, int32_t length);
    // Drops one count; frees the block on the last one. Null once freed, else the block.
    static SharedByteBuffer* release(SharedByteBuffer* block);
    // Makes sure the holder has a block (of length 0) that reports to gc.
    static void ensure(SharedByteBuffer*& holder, DependentMemory* gc);
    void clear();

private:
    size_t accountedBytes() const { return length == unboundedLength ? 0 : static_cast<size_t>(length); }
};

// The colour transform of placements is the renderer's record.
using glimt::render::ColorTransform;

// Four byte values kept in 16-bit channels, stored blue first.
struct WideRGB {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;
};

struct SoundEnvelopePoint {
    uint32_t position;
    uint16_t leftLevel;
    uint16_t rightLevel;
};

// The start-sound record: which of the optional fields were present and their values.
struct SoundInfo {
    static constexpr int maxEnvelopePoints = 8;

    uint8_t syncFlags;
    uint8_t fieldFlags; // the low nibble of the flags byte: which fields follow
    uint32_t inPoint;
    uint32_t outPoint;
    uint16_t loopCount;
    uint8_t envelopeCount; // as read; only the first maxEnvelopePoints are kept
    SoundEnvelopePoint envelope[maxEnvelopePoints];
};

// The cursor through which all movie data is read. It never reads past the block it was
// given: a failed read sets the sticky error flag and yields 0.
class MovieStreamParser {
public:
    // The tag end when no tag limit is set.
    static constexpr int32_t noTagLimit = 0x20000000;
    // getTag results that are not codes.
    static constexpr int tagIncomplete = -1;
    static constexpr int tagCorrupt = -2;

    MovieStreamParser() = default;
    ~MovieStreamParser();
    MovieStreamParser(const MovieStreamParser& other);
    MovieStreamParser& operator=(const MovieStreamParser& other);

    // A new block over the data (length end, or unbounded when end < 0), read from start.
    void attachData(uint8_t* data, int32_t start, int32_t end);
    void attachData(const uint8_t* data, int32_t start, int32_t end) { attachData(const_cast<uint8_t*>(data), start, end); }
    // Shares another parser's block.
    void attachBuffer(const MovieStreamParser& other, int32_t start, int32_t end);
    void shareBuffer(const MovieStreamParser& other);
    void detach();
    SharedByteBuffer*& bufferHolder() { return m_buffer; }
    const SharedByteBuffer* buffer() const { return m_buffer; }
    const uint8_t* data() const { return m_buffer ? m_buffer->data : nullptr; }
    int32_t bufferLength() const { return m_buffer ? m_buffer->length : 0; }

    int32_t pos() const { return m_pos; }
    void setPos(int32_t pos) { m_pos = pos; }
    int32_t tagStart() const { return m_tagStart; }
    int32_t tagEnd() const { return m_tagEnd; }
    void setTagEnd(int32_t end) { m_tagEnd = end; }
    uint16_t tagCode() const { return m_tagCode; }
    bool hasError() const { return m_error; }
    void setError() { m_error = 1; }
    void clearError() { m_error = 0; }
    // Bytes from pos to the tag end (0 when past it).
    int32_t bytesLeftInTag() const { return m_tagEnd > m_pos ? m_tagEnd - m_pos : 0; }
    // Whether k bytes at pos are inside the block.
    bool isAvailable(int32_t k) const;

    // A tag header, with at most available bytes of data present: the code, tagIncomplete
    // (pos left at the header) or tagCorrupt.
    int getTag(int32_t available, int32_t* lengthOut = nullptr);

    uint8_t getByte();
    uint16_t getWord();
    uint32_t getDWord();
    int8_t getSByte() { return static_cast<int8_t>(getByte()); }
    int16_t getSWord() { return static_cast<int16_t>(getWord()); }
    int32_t getSDWord() { return static_cast<int32_t>(getDWord()); }
    int32_t getBytes(void* destination, int32_t count);
    void skipBytes(int32_t count);

    // The NUL-terminated string at pos, in place; pos moves past its NUL.
    const char* getStringInPlace();
    // A heap copy (free with delete[]), or null.
    char* getStringCopy();
    void skipString();
    uint32_t getEncodedU32();

    void initBits()
    {
        m_bitBuf = 0;
        m_bitCount = 0;
    }
    bool getBit() { return getBits(1); }
    uint32_t getBits(int n);
    int32_t getSBits(int n);
    uint32_t getBitsUnchecked(int n) { return getBits(n); }
    // Gives the whole unread bytes of the bit buffer back to the byte stream.
    void flushBits();

    void getRect(foundation::SRECT& rect);
    void getMatrix(foundation::MATRIX& matrix);
    void getMatrixInTag(foundation::MATRIX& matrix);
    void getColorTransform(ColorTransform& cx, bool withAlpha);
    void getColorTransformInTag(ColorTransform& cx, bool withAlpha);
    void getWideRGB(WideRGB& color, bool withAlpha);
    // 0xAARRGGBB; alpha 0xFF without withAlpha.
    uint32_t getColor(bool withAlpha);
    // Reads or, with a null record, skips a start-sound record.
    void getSoundInfo(SoundInfo* info);
    // Whether an offset table of count entries (32-bit when flags & 8) at pos, and every
    // offset in it, lies inside the tag and the block. pos does not move. With
    // LastEntryMayEndTag the last entry may also point exactly at the tag's end: a font's
    // code-table offset does so when the font has no glyphs and no layout.
    enum class OffsetTableEnd { InsideTag, LastEntryMayEndTag };
    bool checkOffsetTable(int32_t count, int flags, OffsetTableEnd end = OffsetTableEnd::InsideTag);

private:
    bool isBounded() const { return m_buffer && m_buffer->length != -1; }
    bool positionBeyondBuffer() const;
    uint32_t refillBits();

    SharedByteBuffer* m_buffer { nullptr };
    int32_t m_pos { 0 };
    int32_t m_tagStart { 0 };
    int32_t m_tagEnd { noTagLimit };
    uint16_t m_tagCode { 0 };
    uint8_t m_error { 0 };
    uint32_t m_bitBuf { 0 };
    int32_t m_bitCount { 0 };
};

// Image signatures of the loader and the bitmap decoders.
bool isJpegSignature(const uint8_t* bytes, size_t length);
bool isPngSignature(const uint8_t* bytes, size_t length);
bool isGifSignature(const uint8_t* bytes, size_t length);
bool isJpegXrSignature(const uint8_t* bytes, size_t length);
bool isZrpSignature(const uint8_t* bytes, size_t length);

// The renderer's float form of a matrix, used by the shape readers too.
using glimt::render::FloatMatrix;
using glimt::render::matrixToFloat;

// Moves past a filter list: a count byte, then per filter its kind byte and record.
void skipFilterList(MovieStreamParser& parser);

} // namespace movie
