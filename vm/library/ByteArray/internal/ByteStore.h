#pragma once

// The storage of a byte array, free of the script engine: a growable buffer with a position,
// a byte order, the typed reads and writes, and compression. Every operation that can fail
// returns a ByteFault and leaves the store as it was; the natives turn faults into errors.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "vm/threads/SharedByteBuffer.h"

namespace pondrak::bytes {

using pondrak::FixedHeapRef;
using pondrak::SharedByteBuffer;

enum class ByteFault : uint8_t {
    None,
    EndOfFile,        // fewer bytes available than the read needs
    OutOfMemory,      // growth beyond the limits, or an allocation failed
    IndexOutOfBounds, // a range beyond a source, or beyond 32 bits
    Decompression,    // corrupt or truncated compressed data, or an unknown algorithm
};

enum class Endian : uint8_t { Big = 0, Little = 1 };

// How a new length chooses the capacity: writes and natives double; the script's length
// setter allocates exactly on first use and in 24 MiB steps for large arrays.
enum class Growth : uint8_t { Default, ScriptSetter };

enum class Compression : uint8_t { Zlib, Deflate, Lzma };

// The algorithm named by a script ("zlib", "deflate", "lzma", exactly); false for others.
bool compressionNamed(std::string_view name, Compression& algorithm);

// Decides how a mutation of a shared buffer's storage or length runs: the script side runs
// it while every other worker that may hold the buffer stands at a safepoint.
class StorageGuard {
public:
    using Mutation = ByteFault (*)(void* argument);
    virtual ByteFault runSharedMutation(Mutation mutation, void* argument) = 0;

protected:
    ~StorageGuard() = default;
};

class ByteStore {
public:
    // Capacities at or above this are refused: they leave no room for the allocator's header.
    static constexpr uint32_t kCapacityLimit = 0xFFFFE000u;
    static constexpr uint32_t kMinimumCapacity = 4096;
    static constexpr uint32_t kLargeStep = 0x1800000u;

    ByteStore();
    ~ByteStore();
    ByteStore(const ByteStore&) = delete;
    ByteStore& operator=(const ByteStore&) = delete;

    uint32_t length() const { return m_buffer->length; }
    uint32_t capacity() const { return m_buffer->capacity; }
    uint32_t position() const { return m_position; }
    void setPosition(uint32_t position) { m_position = position; }
    Endian endian() const { return m_endian; }
    void setEndian(Endian endian) { m_endian = endian; }
    const uint8_t* data() const { return m_buffer->storage; }
    uint8_t* data() { return m_buffer->storage; }
    uint32_t available() const { return m_buffer->length > m_position ? m_buffer->length - m_position : 0; }

    ByteFault setLength(uint32_t length, Growth growth = Growth::Default);

    // The storage record, shared with the stores of other workers once adopted there.
    SharedByteBuffer* buffer() const { return m_buffer.get(); }
    bool isBufferShared() const { return m_buffer->refCount() > 1; }
    // Takes another store's record: both see the same bytes and length from now on.
    void adoptBuffer(SharedByteBuffer* buffer);
    void setGuard(StorageGuard* guard) { m_guard = guard; }
    // Sets the length (script setter's growth) only when it is the expected one; found is the
    // length seen. One step for every worker that shares the buffer.
    ByteFault compareAndSwapLength(uint32_t expected, uint32_t length, uint32_t& found);
    // Frees the storage; the position stays (the script's clear resets it).
    void clear();

    // The stream primitives: at the position, which advances by the count.
    ByteFault read(void* destination, uint32_t count);
    ByteFault write(const void* source, uint32_t count);

    // Fixed-size values in the store's byte order.
    template <typename T> ByteFault readValue(T& value);
    template <typename T> ByteFault writeValue(T value);

    // The UTF-8 text of the next count bytes: a leading byte-order mark skipped, the text
    // ending at the first NUL; the position advances by the whole count.
    ByteFault readUTFBytes(uint32_t count, const uint8_t*& text, uint32_t& textLength);
    // A 16-bit length in the store's byte order, then that many bytes; more than 65535 bytes
    // is IndexOutOfBounds and writes nothing.
    ByteFault writeUTF(const uint8_t* text, size_t length);

    // Copies count bytes (0: all available) to target at offset; target's position stays.
    ByteFault readBytes(ByteStore& target, uint32_t offset, uint32_t count);
    // Appends count bytes (0: the rest) of source from offset; source may be this store.
    ByteFault writeBytes(const ByteStore& source, uint32_t offset, uint32_t count);

    // Replace the whole content with its compressed or decompressed form. On failure the
    // content, length and position are those from before the call.
    ByteFault compress(Compression algorithm);
    ByteFault uncompress(Compression algorithm);

private:
    ByteFault reserve(uint32_t minimum, bool exactFirst);
    ByteFault reallocate(uint32_t capacity, uint32_t minimum, bool exactFirst);
    // Takes the content out of the store for a compression step and puts it back on failure.
    struct Saved {
        uint8_t* storage;
        uint32_t capacity;
        uint32_t length;
        uint32_t position;
    };
    Saved takeContent();
    void restore(const Saved& saved);
    ByteFault compressZlib(const Saved& source, int windowBits);
    ByteFault uncompressZlib(const Saved& source, int windowBits);
    ByteFault compressLzma(const Saved& source);
    ByteFault uncompressLzma(const Saved& source);

    // Runs op directly, or through the guard when the buffer is shared (and not already
    // inside a guarded mutation); then tells the buffer's observers of a moved or resized storage.
    template <typename Op> ByteFault mutate(Op op);
    ByteFault setLengthDirect(uint32_t length, Growth growth);
    ByteFault writeDirect(const void* source, uint32_t count);
    void clearDirect();

    FixedHeapRef<SharedByteBuffer> m_buffer;
    StorageGuard* m_guard { nullptr };
    bool m_inGuard { false };
    uint32_t m_position { 0 };
    Endian m_endian { Endian::Big };
};

template <typename Op> ByteFault ByteStore::mutate(Op op)
{
    // The observers are told inside the mutation: for a shared buffer, while the other
    // holders still stand still.
    auto mutation = [this, &op] {
        uint8_t* storage = m_buffer->storage;
        uint32_t length = m_buffer->length;
        ByteFault fault = op();
        if ((m_buffer->storage != storage || m_buffer->length != length) && m_buffer->hasObservers())
            m_buffer->notifyObservers();
        return fault;
    };
    if (!m_guard || m_inGuard || !isBufferShared())
        return mutation();
    m_inGuard = true;
    ByteFault fault = m_guard->runSharedMutation(
        [](void* argument) { return (*static_cast<decltype(mutation)*>(argument))(); }, &mutation);
    m_inGuard = false;
    return fault;
}

template <typename T> ByteFault ByteStore::readValue(T& value)
{
    constexpr uint32_t size = sizeof(T);
    if (m_position >= m_buffer->length || m_buffer->length - m_position < size)
        return ByteFault::EndOfFile;
    uint8_t bytes[size];
    std::memcpy(bytes, m_buffer->storage + m_position, size);
    if (m_endian == Endian::Big) {
        for (uint32_t i = 0; i < size / 2; ++i)
            std::swap(bytes[i], bytes[size - 1 - i]);
    }
    std::memcpy(&value, bytes, size);
    m_position += size;
    return ByteFault::None;
}

template <typename T> ByteFault ByteStore::writeValue(T value)
{
    constexpr uint32_t size = sizeof(T);
    if (m_position >= m_buffer->length || m_buffer->length - m_position < size) {
        if (m_position > UINT32_MAX - size)
            return ByteFault::OutOfMemory;
        if (ByteFault fault = setLength(m_position + size); fault != ByteFault::None)
            return fault;
    }
    uint8_t bytes[size];
    std::memcpy(bytes, &value, size);
    if (m_endian == Endian::Big) {
        for (uint32_t i = 0; i < size / 2; ++i)
            std::swap(bytes[i], bytes[size - 1 - i]);
    }
    std::memcpy(m_buffer->storage + m_position, bytes, size);
    m_position += size;
    return ByteFault::None;
}

} // namespace pondrak::bytes
