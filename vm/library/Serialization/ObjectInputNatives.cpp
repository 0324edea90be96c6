#include "vm/library/Serialization/ObjectInputNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <vector>

namespace pondrak {

ClassClosure* ObjectInputClass::createClassClosure(VTable* cvtable)
{
    return newClassOfNativeInstances<ObjectInputClass, ObjectInputObject>(cvtable);
}

Atom ObjectInputClass::construct(int32_t, Atom*)
{
    throwNotInstantiableClass(this);
}

serialization::Amf3Reader& ObjectInputObject::reader()
{
    if (!m_reader)
        AvmCore::threadToplevel()->throwNullArgumentError("[INTERNAL ERROR m_in]");
    return *m_reader;
}

void ObjectInputObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    serialization::Amf3Reader& in = reader();
    if (!bytes)
        in.toplevel()->throwNullArgumentError("bytes");
    if (length == 0)
        length = in.available();
    if (length > in.available())
        in.toplevel()->throwEOFError(kEndOfStreamError);
    if (offset > UINT32_MAX - length)
        in.toplevel()->throwRangeError(kIndexOutOfBoundsError);
    bytes::ByteStore& target = bytes->store();
    if (target.length() < offset + length)
        serialization::checkStreamFault(in.toplevel(), target.setLength(offset + length));
    in.readBytes(target.data() + offset, length);
}

bool ObjectInputObject::readBoolean()
{
    return reader().readValue<uint8_t>() != 0;
}

int32_t ObjectInputObject::readByte()
{
    return reader().readValue<int8_t>();
}

uint32_t ObjectInputObject::readUnsignedByte()
{
    return reader().readValue<uint8_t>();
}

int32_t ObjectInputObject::readShort()
{
    return reader().readValue<int16_t>();
}

uint32_t ObjectInputObject::readUnsignedShort()
{
    return reader().readValue<uint16_t>();
}

int32_t ObjectInputObject::readInt()
{
    return reader().readValue<int32_t>();
}

uint32_t ObjectInputObject::readUnsignedInt()
{
    return reader().readValue<uint32_t>();
}

double ObjectInputObject::readFloat()
{
    return reader().readValue<float>();
}

double ObjectInputObject::readDouble()
{
    return reader().readValue<double>();
}

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet)
{
    serialization::Amf3Reader& in = reader();
    if (!charSet)
        in.toplevel()->throwNullArgumentError("charSet");
    if (in.available() < length)
        in.toplevel()->throwEOFError(kEndOfStreamError);
    // As a byte array's: the toplevel's host converts; the VM's own knows no character sets
    // and reads the empty string, consuming nothing.
    if (!serialization::knowsCharacterSets(in.toplevel()))
        return in.toplevel()->core()->emptyString();
    std::vector<uint8_t> bytes(length);
    in.readBytes(bytes.data(), length);
    bool consumed = false;
    return serialization::decodeMultiByte(in.toplevel(), bytes.data(), length, charSet, consumed);
}

String* ObjectInputObject::readUTF()
{
    serialization::Amf3Reader& in = reader();
    uint16_t length = in.readValue<uint16_t>();
    return in.readUTFText(length);
}

String* ObjectInputObject::readUTFBytes(uint32_t length)
{
    return reader().readUTFText(length);
}

uint32_t ObjectInputObject::get_bytesAvailable()
{
    return reader().available();
}

Atom ObjectInputObject::readObject()
{
    return reader().readAtom();
}

uint32_t ObjectInputObject::get_objectEncoding()
{
    return reader().settings().objectEncoding;
}

void ObjectInputObject::set_objectEncoding(uint32_t version)
{
    serialization::Amf3Reader& in = reader();
    serialization::setObjectEncoding(in.toplevel(), in.settings(), version);
}

String* ObjectInputObject::get_endian()
{
    serialization::Amf3Reader& in = reader();
    return serialization::nameOfEndian(in.toplevel()->core(), in.settings().endian);
}

void ObjectInputObject::set_endian(String* type)
{
    serialization::Amf3Reader& in = reader();
    serialization::setEndian(in.toplevel(), in.settings(), type);
}

} // namespace pondrak
