#pragma once

// The byte streams that object serialisation reads from and writes to, and the adapters over
// a byte array's storage. A player's sockets, files and URL streams implement the same two
// interfaces.

#include "vm/library/ByteArray/internal/ByteStore.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace pondrak {

class String;
class Toplevel;

namespace serialization {

class DataInput {
public:
    virtual uint32_t available() = 0;
    // Reads count bytes, or none and EndOfFile when fewer are available.
    virtual bytes::ByteFault read(void* destination, uint32_t count) = 0;
    // The next count bytes in place, consumed; null when the stream cannot lend them (the
    // caller then copies them with read).
    virtual const uint8_t* readInPlace(uint32_t) { return nullptr; }

protected:
    ~DataInput() = default;
};

class DataOutput {
public:
    virtual bytes::ByteFault write(const void* source, uint32_t count) = 0;

protected:
    ~DataOutput() = default;
};

// Bytes in memory as a stream, read in place: the bytes must outlive the reads.
class MemoryInput final : public DataInput {
public:
    MemoryInput(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }
    uint32_t available() override
    {
        size_t left = m_length - m_position;
        return left > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(left);
    }
    bytes::ByteFault read(void* destination, uint32_t count) override
    {
        const uint8_t* source = readInPlace(count);
        if (!source)
            return bytes::ByteFault::EndOfFile;
        if (count)
            std::memcpy(destination, source, count);
        return bytes::ByteFault::None;
    }
    const uint8_t* readInPlace(uint32_t count) override
    {
        if (count > m_length - m_position)
            return nullptr;
        const uint8_t* start = m_bytes + m_position;
        m_position += count;
        return start;
    }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position { 0 };
};

// A byte array's storage as a stream: reads and writes at its position.
class ByteStoreInput final : public DataInput {
public:
    explicit ByteStoreInput(bytes::ByteStore& store)
        : m_store(store)
    {
    }
    uint32_t available() override { return m_store.available(); }
    bytes::ByteFault read(void* destination, uint32_t count) override { return m_store.read(destination, count); }
    const uint8_t* readInPlace(uint32_t count) override;

private:
    bytes::ByteStore& m_store;
};

class ByteStoreOutput final : public DataOutput {
public:
    explicit ByteStoreOutput(bytes::ByteStore& store)
        : m_store(store)
    {
    }
    bytes::ByteFault write(const void* source, uint32_t count) override { return m_store.write(source, count); }

private:
    bytes::ByteStore& m_store;
};

// Raises the script error of a stream fault (EOFError 2030, MemoryError 1000, RangeError
// 2006, IOError 2058); returns when there is none.
void checkStreamFault(Toplevel* toplevel, bytes::ByteFault fault);

// readMultiByte over a stream's bytes: a null character set is the null-argument error and
// fewer than length bytes the end-of-file error; the position moves past the text only when
// the toplevel's host converted it (decodeMultiByte).
String* readMultiByte(Toplevel* toplevel, bytes::ByteStore& store, uint32_t length, String* charSet);

// The settings a reader or a writer keeps for itself, whatever the stream's own: the byte
// order of its numbers and the object encoding that externalizable code is shown.
struct DataSettings {
    bytes::Endian endian { bytes::Endian::Big };
    uint32_t objectEncoding { 3 };
};

// Fixed-size values in a byte order.
template <typename T> void toByteOrder(T& value, bytes::Endian endian)
{
    if (endian == bytes::Endian::Little || sizeof(T) == 1)
        return;
    uint8_t raw[sizeof(T)];
    __builtin_memcpy(raw, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        uint8_t swap = raw[i];
        raw[i] = raw[sizeof(T) - 1 - i];
        raw[sizeof(T) - 1 - i] = swap;
    }
    __builtin_memcpy(&value, raw, sizeof(T));
}

} // namespace serialization
} // namespace pondrak

namespace pondrak {

class AvmCore;
class String;

namespace serialization {

// The checks every data stream's settings make: ArgumentError 2008 naming "objectEncoding"
// for an encoding other than 0 or 3; "bigEndian" or "littleEndian", else ArgumentError 2008
// naming "type", and TypeError 2007 naming "endian" for null.
void checkObjectEncoding(Toplevel* toplevel, uint32_t objectEncoding);
bytes::Endian endianNamed(Toplevel* toplevel, String* name);
String* nameOfEndian(AvmCore* core, bytes::Endian endian);
// The setters of a reader's or writer's own settings, with those checks.
void setObjectEncoding(Toplevel* toplevel, DataSettings& settings, uint32_t objectEncoding);
void setEndian(Toplevel* toplevel, DataSettings& settings, String* name);

} // namespace serialization
} // namespace pondrak
