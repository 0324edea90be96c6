#include "vm/library/Serialization/ObjectInputNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* ObjectInputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectInputClass>(cvtable);
}

void ObjectInputObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    throwNotImplemented("glimt_utils_ObjectInput_readBytes");
}

bool ObjectInputObject::readBoolean()
{
    throwNotImplemented("glimt_utils_ObjectInput_readBoolean");
}

int32_t ObjectInputObject::readByte()
{
    throwNotImplemented("glimt_utils_ObjectInput_readByte");
}

uint32_t ObjectInputObject::readUnsignedByte()
{
    throwNotImplemented("glimt_utils_ObjectInput_readUnsignedByte");
}

int32_t ObjectInputObject::readShort()
{
    throwNotImplemented("glimt_utils_ObjectInput_readShort");
}

uint32_t ObjectInputObject::readUnsignedShort()
{
    throwNotImplemented("glimt_utils_ObjectInput_readUnsignedShort");
}

int32_t ObjectInputObject::readInt()
{
    throwNotImplemented("glimt_utils_ObjectInput_readInt");
}

uint32_t ObjectInputObject::readUnsignedInt()
{
    throwNotImplemented("glimt_utils_ObjectInput_readUnsignedInt");
}

double ObjectInputObject::readFloat()
{
    throwNotImplemented("glimt_utils_ObjectInput_readFloat");
}

double ObjectInputObject::readDouble()
{
    throwNotImplemented("glimt_utils_ObjectInput_readDouble");
}

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet)
{
    throwNotImplemented("glimt_utils_ObjectInput_readMultiByte");
}

String* ObjectInputObject::readUTF()
{
    throwNotImplemented("glimt_utils_ObjectInput_readUTF");
}

String* ObjectInputObject::readUTFBytes(uint32_t length)
{
    throwNotImplemented("glimt_utils_ObjectInput_readUTFBytes");
}

uint32_t ObjectInputObject::get_bytesAvailable()
{
    throwNotImplemented("glimt_utils_ObjectInput_get_bytesAvailable");
}

Atom ObjectInputObject::readObject()
{
    throwNotImplemented("glimt_utils_ObjectInput_readObject");
}

uint32_t ObjectInputObject::get_objectEncoding()
{
    throwNotImplemented("glimt_utils_ObjectInput_get_objectEncoding");
}

void ObjectInputObject::set_objectEncoding(uint32_t version)
{
    throwNotImplemented("glimt_utils_ObjectInput_set_objectEncoding");
}

String* ObjectInputObject::get_endian()
{
    throwNotImplemented("glimt_utils_ObjectInput_get_endian");
}

void ObjectInputObject::set_endian(String* type)
{
    throwNotImplemented("glimt_utils_ObjectInput_set_endian");
}

} // namespace pondrak
