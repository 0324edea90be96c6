#include "vm/library/Serialization/DataStream.h"

#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/ObjectSerializer.h"

namespace pondrak::serialization {

const uint8_t* ByteStoreInput::readInPlace(uint32_t count)
{
    if (m_store.available() < count)
        return nullptr;
    const uint8_t* bytes = m_store.data() + m_store.position();
    m_store.setPosition(m_store.position() + count);
    return bytes;
}

void checkStreamFault(Toplevel* toplevel, bytes::ByteFault fault)
{
    switch (fault) {
    case bytes::ByteFault::None:
        return;
    case bytes::ByteFault::EndOfFile:
        toplevel->throwEOFError(kEndOfStreamError);
    case bytes::ByteFault::OutOfMemory:
        toplevel->throwMemoryError(kOutOfMemoryError);
    case bytes::ByteFault::IndexOutOfBounds:
        toplevel->throwRangeError(kIndexOutOfBoundsError);
    case bytes::ByteFault::Decompression:
        toplevel->throwIOError(kDecompressionError);
    }
}

String* readMultiByte(Toplevel* toplevel, bytes::ByteStore& store, uint32_t length, String* charSet)
{
    if (!charSet)
        toplevel->throwNullArgumentError("charSet");
    if (store.available() < length)
        checkStreamFault(toplevel, bytes::ByteFault::EndOfFile);
    bool consumed = false;
    String* text = decodeMultiByte(toplevel, store.data() + store.position(), length, charSet, consumed);
    if (consumed)
        store.setPosition(store.position() + length);
    return text;
}

} // namespace pondrak::serialization

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace pondrak::serialization {

void checkObjectEncoding(Toplevel* toplevel, uint32_t objectEncoding)
{
    if (objectEncoding != 0 && objectEncoding != 3)
        toplevel->throwArgumentError(kInvalidEnumValueError, "objectEncoding");
}

bytes::Endian endianNamed(Toplevel* toplevel, String* name)
{
    if (!name)
        toplevel->throwNullArgumentError("endian");
    if (name->equalsLatin1("bigEndian"))
        return bytes::Endian::Big;
    if (!name->equalsLatin1("littleEndian"))
        toplevel->throwArgumentError(kInvalidEnumValueError, "type");
    return bytes::Endian::Little;
}

void setObjectEncoding(Toplevel* toplevel, DataSettings& settings, uint32_t objectEncoding)
{
    checkObjectEncoding(toplevel, objectEncoding);
    settings.objectEncoding = objectEncoding;
}

void setEndian(Toplevel* toplevel, DataSettings& settings, String* name)
{
    settings.endian = endianNamed(toplevel, name);
}

String* nameOfEndian(AvmCore* core, bytes::Endian endian)
{
    return core->internStringLatin1(endian == bytes::Endian::Little ? "littleEndian" : "bigEndian");
}

} // namespace pondrak::serialization
