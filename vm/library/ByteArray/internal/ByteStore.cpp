/*
 * Keeps a byte array's content in a SharedByteBuffer record and moves a position through it as
 * bytes are read, written, compressed and uncompressed. Failures come back as ByteFault values.
 * setLength, compareAndSwapLength, clear and a write past the length run their Direct counterparts
 * inside mutate, and reserve and reallocate do the growing. Compression takes another path:
 * takeContent moves the old content aside, a codec method fills the emptied store, and the old
 * block is then freed on success or put back by restore.
 */
#include "vm/library/ByteArray/internal/ByteStore.h"

#include <zlib.h>

extern "C" {
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
}

#include <algorithm>
#include <cstdlib>

namespace pondrak::bytes {
namespace {

// A header of 5 property bytes and an 8-byte little-endian length, of which the upper half must be
// 0 here.
constexpr uint32_t kLzmaHeaderSize = 13;
constexpr uint32_t kLzmaPropertiesSize = 5;
constexpr uint32_t kLzmaDictionarySize = 0x100000;
constexpr uint32_t kChunkSize = 8192;

void* lzmaAlloc(void*, size_t size)
{
    return std::malloc(size);
}

void lzmaFree(void*, void* address)
{
    std::free(address);
}

ISzAlloc g_lzmaAllocator = { lzmaAlloc, lzmaFree };

void storeLittleEndian32(uint8_t* bytes, uint32_t value)
{
    // Lowest byte first on any machine: 0x01020304 becomes 04 03 02 01, whatever byte order the
    // store is set to.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t loadLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

bool compressionNamed(std::string_view name, Compression& algorithm)
{
    if (name == "zlib")
        algorithm = Compression::Zlib;
    else if (name == "deflate")
        algorithm = Compression::Deflate;
    else if (name == "lzma")
        algorithm = Compression::Lzma;
    else
        return false;
    return true;
}

// The record exists from the start, so methods use m_buffer without a null test; its storage can
// still be null.
ByteStore::ByteStore()
    : m_buffer(new SharedByteBuffer)
{
}

// The last holder's record frees the storage.
ByteStore::~ByteStore() = default;

void ByteStore::adoptBuffer(SharedByteBuffer* buffer)
{
    m_buffer = buffer;
}

// Proposes at least double the capacity, so that a run of small writes costs few copies: at
// capacity 10000, a need of 10001 proposes 20000. Small requests are raised to kMinimumCapacity,
// except a first allocation with exactFirst, which gets just what was asked. The length does not
// change.
ByteFault ByteStore::reserve(uint32_t minimum, bool exactFirst)
{
    if (minimum >= kCapacityLimit)
        return ByteFault::OutOfMemory;
    if (minimum <= m_buffer->capacity)
        return ByteFault::None;
    uint32_t capacity = std::max(uint32_t(m_buffer->capacity * 2), minimum);
    if (capacity < kMinimumCapacity && !(m_buffer->capacity == 0 && exactFirst))
        capacity = kMinimumCapacity;
    return reallocate(capacity, minimum, exactFirst);
}

// Moves the content to a block of a new size, larger or smaller. The record stays the same object,
// so other holders of the buffer see the new storage through it.
ByteFault ByteStore::reallocate(uint32_t capacity, uint32_t minimum, bool exactFirst)
{
    if (capacity >= kCapacityLimit)
        return ByteFault::OutOfMemory;
    if (capacity == m_buffer->capacity && m_buffer->storage)
        return ByteFault::None;
    uint32_t size = std::max(capacity, minimum);
    if (size < kMinimumCapacity && !(m_buffer->capacity == 0 && exactFirst))
        size = kMinimumCapacity;
    // A zero-filled block: bytes past the length read as zero once the length grows.
    auto* storage = static_cast<uint8_t*>(std::calloc(std::max(size, 1u), 1));
    // Nothing has been changed yet, so a failure leaves the old content usable.
    if (!storage)
        return ByteFault::OutOfMemory;
    // The minimum with size matters when shrinking: the length is still the old one and can exceed
    // the new block.
    if (m_buffer->storage)
        std::memcpy(storage, m_buffer->storage, std::min(m_buffer->length, size));
    std::free(m_buffer->storage);
    m_buffer->storage = storage;
    m_buffer->capacity = size;
    return ByteFault::None;
}

ByteFault ByteStore::setLength(uint32_t length, Growth growth)
{
    return mutate([this, length, growth] { return setLengthDirect(length, growth); });
}

ByteFault ByteStore::setLengthDirect(uint32_t length, Growth growth)
{
    // Default growth never gives storage back. With ScriptSetter the steps apply as soon as either
    // the old or the new length reaches kLargeStep, so a large array also shrinks.
    if (growth == Growth::Default || (length < kLargeStep && m_buffer->length < kLargeStep)) {
        if (m_buffer->capacity < length) {
            if (ByteFault fault = reserve(length, growth == Growth::ScriptSetter); fault != ByteFault::None)
                return fault;
        }
    } else {
        // Large arrays grow and shrink in whole steps, so that doubling never overshoots by
        // hundreds of megabytes.
        uint64_t target = (uint64_t(length) + kLargeStep - 1) / kLargeStep * kLargeStep;
        // One byte past a step makes the target two steps. When the rounded size would hit the
        // limit, the bare length is tried, so that the last partial step stays usable.
        if (target >= kCapacityLimit)
            target = length;
        if (target != m_buffer->capacity) {
            if (ByteFault fault = reallocate(uint32_t(target), length, false); fault != ByteFault::None)
                return fault;
        }
    }
    m_buffer->length = length;
    if (m_position > length)
        m_position = length;
    return ByteFault::None;
}

ByteFault ByteStore::compareAndSwapLength(uint32_t expected, uint32_t length, uint32_t& found)
{
    return mutate([this, expected, length, &found] {
        // found is set whether or not the lengths match, and a mismatch changes nothing.
        // setLengthDirect is used because this code already runs inside mutate.
        found = m_buffer->length;
        return found == expected ? setLengthDirect(length, Growth::ScriptSetter) : ByteFault::None;
    });
}

void ByteStore::clear()
{
    mutate([this] {
        clearDirect();
        return ByteFault::None;
    });
}

// Leaves the record alive but empty for everyone who holds it, and leaves m_position to the
// caller.
void ByteStore::clearDirect()
{
    std::free(m_buffer->storage);
    m_buffer->storage = nullptr;
    m_buffer->capacity = 0;
    m_buffer->length = 0;
}

ByteFault ByteStore::read(void* destination, uint32_t count)
{
    if (available() < count)
        return ByteFault::EndOfFile;
    if (count)
        std::memmove(destination, m_buffer->storage + m_position, count);
    m_position += count;
    return ByteFault::None;
}

ByteFault ByteStore::write(const void* source, uint32_t count)
{
    // A write within the length changes neither storage nor length.
    if (m_position <= UINT32_MAX - count && m_position + count <= m_buffer->length) {
        if (count)
            std::memmove(m_buffer->storage + m_position, source, count);
        m_position += count;
        return ByteFault::None;
    }
    // With length 10 and position 6, 4 bytes fit in place above; a fifth would move the length and
    // comes here.
    return mutate([this, source, count] { return writeDirect(source, count); });
}

ByteFault ByteStore::writeDirect(const void* source, uint32_t count)
{
    if (m_position > UINT32_MAX - count)
        return ByteFault::OutOfMemory;
    uint32_t end = m_position + count;
    if (m_buffer->capacity < end) {
        // The source may lie in this store's storage, which growth frees: keep a copy.
        auto* bytes = static_cast<const uint8_t*>(source);
        bool inside = m_buffer->storage && bytes >= m_buffer->storage && bytes < m_buffer->storage + m_buffer->capacity;
        uint8_t* copy = nullptr;
        if (inside) {
            // This happens when a byte array writes its own bytes to its end: writeBytes passes a
            // pointer into the storage that reserve is about to free.
            copy = static_cast<uint8_t*>(std::malloc(count));
            if (!copy)
                return ByteFault::OutOfMemory;
            std::memcpy(copy, source, count);
            source = copy;
        }
        ByteFault fault = reserve(end, false);
        if (fault == ByteFault::None)
            std::memcpy(m_buffer->storage + m_position, source, count);
        std::free(copy);
        if (fault != ByteFault::None)
            return fault;
    } else if (count) {
        std::memmove(m_buffer->storage + m_position, source, count);
    }
    m_position = end;
    if (m_buffer->length < end)
        m_buffer->length = end;
    return ByteFault::None;
}

// Hands back a view into the storage, not a copy, valid until the storage next changes. The
// position moves by the full count even if the text is shorter: for EF BB BF 41 00 42 the text is
// the single byte 41, and the position advances by 6.
ByteFault ByteStore::readUTFBytes(uint32_t count, const uint8_t*& text, uint32_t& textLength)
{
    text = nullptr;
    textLength = 0;
    if (count == 0)
        return ByteFault::None;
    if (available() < count)
        return ByteFault::EndOfFile;
    const uint8_t* bytes = m_buffer->storage + m_position;
    uint32_t size = count;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        size -= 3;
    }
    if (const void* nul = std::memchr(bytes, 0, size))
        size = uint32_t(static_cast<const uint8_t*>(nul) - bytes);
    text = bytes;
    textLength = size;
    m_position += count;
    return ByteFault::None;
}

ByteFault ByteStore::writeUTF(const uint8_t* text, size_t length)
{
    if (length > 0xFFFF)
        return ByteFault::IndexOutOfBounds;
    uint32_t position = m_position;
    uint32_t oldLength = m_buffer->length;
    ByteFault fault = writeValue(uint16_t(length));
    if (fault == ByteFault::None)
        fault = write(text, uint32_t(length));
    // If the prefix went in but the text did not, both are taken back, so no lone length stays
    // behind.
    if (fault != ByteFault::None) {
        m_buffer->length = oldLength;
        m_position = position;
    }
    return fault;
}

// A count of 0 means all that is available. The target grows only if the copied range ends past
// its length: offset 5 and count 3 make a 6-byte target 8 long and leave a 10-byte one at 10.
ByteFault ByteStore::readBytes(ByteStore& target, uint32_t offset, uint32_t count)
{
    if (count == 0)
        count = available();
    if (available() < count)
        return ByteFault::EndOfFile;
    // Added in 64 bits, since the 32-bit sum below could wrap to a small end.
    if (uint64_t(offset) + count > UINT32_MAX)
        return ByteFault::IndexOutOfBounds;
    uint32_t end = offset + count;
    if (end >= target.m_buffer->length) {
        if (ByteFault fault = target.setLength(end); fault != ByteFault::None)
            return fault;
    }
    // The source storage is read after the target has grown, and memmove allows overlap, so a
    // store can be its own target.
    if (count)
        std::memmove(target.m_buffer->storage + offset, m_buffer->storage + m_position, count);
    m_position += count;
    return ByteFault::None;
}

ByteFault ByteStore::writeBytes(const ByteStore& source, uint32_t offset, uint32_t count)
{
    uint32_t sourceLength = source.m_buffer->length;
    // Limiting the offset keeps sourceLength - offset from wrapping. Past the end 0 bytes remain,
    // so a nonzero count is refused.
    offset = std::min(offset, sourceLength);
    if (count == 0)
        count = sourceLength - offset;
    if (sourceLength - offset < count)
        return ByteFault::IndexOutOfBounds;
    if (count == 0)
        return ByteFault::None;
    return write(source.m_buffer->storage + offset, count);
}

// The returned Saved owns the old block: compress and uncompress must either free it or give it to
// restore.
ByteStore::Saved ByteStore::takeContent()
{
    Saved saved { m_buffer->storage, m_buffer->capacity, m_buffer->length, m_position };
    m_buffer->storage = nullptr;
    m_buffer->capacity = 0;
    m_buffer->length = 0;
    m_position = 0;
    return saved;
}

void ByteStore::restore(const Saved& saved)
{
    std::free(m_buffer->storage);
    m_buffer->storage = saved.storage;
    m_buffer->capacity = saved.capacity;
    m_buffer->length = saved.length;
    m_position = saved.position;
}

ByteFault ByteStore::compress(Compression algorithm)
{
    if (m_buffer->length == 0)
        return ByteFault::None;
    Saved saved = takeContent();
    // In zlib, window bits of 15 ask for the zlib header and checksum, and -15 for a raw deflate
    // stream.
    ByteFault fault = algorithm == Compression::Lzma ? compressLzma(saved)
                                                     : compressZlib(saved, algorithm == Compression::Zlib ? 15 : -15);
    if (fault != ByteFault::None) {
        restore(saved);
        return fault;
    }
    std::free(saved.storage);
    return ByteFault::None;
}

ByteFault ByteStore::uncompress(Compression algorithm)
{
    if (m_buffer->length == 0)
        return ByteFault::None;
    if (algorithm == Compression::Lzma) {
        // Too short to hold the header: left alone, as no compressor makes such data.
        if (m_buffer->length < kLzmaHeaderSize)
            return ByteFault::None;
        // A length of 4 GiB or more cannot be held. This is tested while the content is still in
        // place, so nothing has to be restored.
        if (loadLittleEndian32(m_buffer->storage + 9) != 0)
            return ByteFault::OutOfMemory;
    }
    Saved saved = takeContent();
    ByteFault fault = algorithm == Compression::Lzma ? uncompressLzma(saved)
                                                     : uncompressZlib(saved, algorithm == Compression::Zlib ? 15 : -15);
    if (fault != ByteFault::None) {
        restore(saved);
        return fault;
    }
    m_position = 0;
    std::free(saved.storage);
    return ByteFault::None;
}

ByteFault ByteStore::compressZlib(const Saved& source, int windowBits)
{
    z_stream stream {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return ByteFault::OutOfMemory;
    uLong bound = deflateBound(&stream, source.length);
    // The stream is initialised by now, so a failure is kept in fault and deflateEnd still runs.
    ByteFault fault = bound >= kCapacityLimit ? ByteFault::OutOfMemory : reserve(uint32_t(bound), false);
    if (fault == ByteFault::None) {
        stream.next_in = source.storage;
        stream.avail_in = source.length;
        stream.next_out = m_buffer->storage;
        stream.avail_out = m_buffer->capacity;
        // With deflateBound's room the one call always finishes.
        if (deflate(&stream, Z_FINISH) == Z_STREAM_END) {
            m_buffer->length = uint32_t(stream.total_out);
            m_position = m_buffer->length;
        } else {
            fault = ByteFault::OutOfMemory;
        }
    }
    deflateEnd(&stream);
    return fault;
}

ByteFault ByteStore::uncompressZlib(const Saved& source, int windowBits)
{
    if (ByteFault fault = reserve(source.capacity, false); fault != ByteFault::None)
        return fault;
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return ByteFault::Decompression;
    stream.next_in = source.storage;
    stream.avail_in = source.length;
    uint8_t chunk[kChunkSize];
    int result = Z_OK;
    ByteFault fault = ByteFault::None;
    // 20000 bytes of output arrive as 8192, 8192 and 3616. Input that stops early makes inflate
    // return Z_BUF_ERROR once it can make no progress, which ends the loop and counts as
    // Decompression.
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = kChunkSize;
        result = inflate(&stream, Z_NO_FLUSH);
        uint32_t produced = kChunkSize - stream.avail_out;
        if (produced && (result == Z_OK || result == Z_STREAM_END)) {
            fault = write(chunk, produced);
            if (fault != ByteFault::None)
                break;
        }
    }
    inflateEnd(&stream);
    if (fault != ByteFault::None)
        return fault;
    return result == Z_STREAM_END ? ByteFault::None : ByteFault::Decompression;
}

ByteFault ByteStore::compressLzma(const Saved& source)
{
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 9;
    properties.dictSize = kLzmaDictionarySize;
    properties.numThreads = 1;
    // At least the header size, so that the subtraction below cannot go under 0; 64 bits wide so
    // that the sum on a retry cannot wrap before the limit is tested.
    uint64_t requested = std::max(source.capacity, kLzmaHeaderSize);
    for (;;) {
        if (requested >= kCapacityLimit)
            return ByteFault::OutOfMemory;
        if (ByteFault fault = reserve(uint32_t(requested), false); fault != ByteFault::None)
            return fault;
        SizeT outputSize = m_buffer->capacity - kLzmaHeaderSize;
        SizeT propertiesSize = kLzmaPropertiesSize;
        SRes result = LzmaEncode(m_buffer->storage + kLzmaHeaderSize, &outputSize, source.storage, source.length, &properties,
            m_buffer->storage, &propertiesSize, 0, nullptr, &g_lzmaAllocator, &g_lzmaAllocator);
        if (result == SZ_ERROR_OUTPUT_EOF) {
            requested = std::max<uint64_t>(requested, m_buffer->capacity) + source.capacity;
            continue;
        }
        if (result != SZ_OK)
            return ByteFault::OutOfMemory;
        // The encoder is told to write no end mark, so this length is how uncompressLzma knows
        // where to stop.
        storeLittleEndian32(m_buffer->storage + 5, source.length);
        storeLittleEndian32(m_buffer->storage + 9, 0);
        m_buffer->length = uint32_t(outputSize) + kLzmaHeaderSize;
        m_position = m_buffer->length;
        return ByteFault::None;
    }
}

ByteFault ByteStore::uncompressLzma(const Saved& source)
{
    uint32_t expected = loadLittleEndian32(source.storage + 5);
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    // Only the probability tables are allocated: the output is the decoder's dictionary, so
    // the header's dictionary size (up to 4 GiB, not trusted) is never allocated. The output
    // grows as the stream produces it and keeps every byte, so every distance the stream may
    // use stays inside it; the header's length only bounds it.
    if (LzmaDec_AllocateProbs(&decoder, source.storage, kLzmaPropertiesSize, &g_lzmaAllocator) != SZ_OK)
        return ByteFault::Decompression;
    LzmaDec_Init(&decoder);
    const uint8_t* input = source.storage + kLzmaHeaderSize;
    SizeT inputLeft = source.length - kLzmaHeaderSize;
    ByteFault fault = ByteFault::None;
    uint32_t produced = 0;
    while (produced < expected) {
        uint32_t limit = produced + std::min<uint32_t>(kChunkSize, expected - produced);
        fault = reserve(limit, false);
        if (fault != ByteFault::None)
            break;
        // The buffer may have moved: the decoder reads its earlier output from where it is now.
        decoder.dic = m_buffer->storage;
        decoder.dicBufSize = m_buffer->capacity;
        SizeT inputSize = inputLeft;
        ELzmaStatus status;
        SRes result = LzmaDec_DecodeToDic(&decoder, limit, input, &inputSize, LZMA_FINISH_ANY, &status);
        input += inputSize;
        inputLeft -= inputSize;
        uint32_t made = uint32_t(decoder.dicPos) - produced;
        produced = uint32_t(decoder.dicPos);
        // The length must follow each step, since reallocate copies only that many bytes and the
        // decoder still refers back to them.
        m_buffer->length = produced;
        // A round that neither reads nor writes means the input has run out; without this test the
        // loop would not end.
        if (result != SZ_OK || (made == 0 && inputSize == 0)) {
            fault = ByteFault::Decompression;
            break;
        }
        if (status == LZMA_STATUS_FINISHED_WITH_MARK && produced < expected) {
            fault = ByteFault::Decompression;
            break;
        }
    }
    LzmaDec_FreeProbs(&decoder, &g_lzmaAllocator);
    return fault;
}

} // namespace pondrak::bytes
