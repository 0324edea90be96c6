#include "vm/library/Serialization/ObjectOutputNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* ObjectOutputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectOutputClass>(cvtable);
}

void ObjectOutputObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeBytes");
}

void ObjectOutputObject::writeBoolean(bool value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeBoolean");
}

void ObjectOutputObject::writeByte(int32_t value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeByte");
}

void ObjectOutputObject::writeShort(int32_t value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeShort");
}

void ObjectOutputObject::writeInt(int32_t value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeInt");
}

void ObjectOutputObject::writeUnsignedInt(uint32_t value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeUnsignedInt");
}

void ObjectOutputObject::writeFloat(double value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeFloat");
}

void ObjectOutputObject::writeDouble(double value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeDouble");
}

void ObjectOutputObject::writeMultiByte(String* value, String* charSet)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeMultiByte");
}

void ObjectOutputObject::writeUTF(String* value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeUTF");
}

void ObjectOutputObject::writeUTFBytes(String* value)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeUTFBytes");
}

void ObjectOutputObject::writeObject(Atom object)
{
    throwNotImplemented("glimt_utils_ObjectOutput_writeObject");
}

uint32_t ObjectOutputObject::get_objectEncoding()
{
    throwNotImplemented("glimt_utils_ObjectOutput_get_objectEncoding");
}

void ObjectOutputObject::set_objectEncoding(uint32_t version)
{
    throwNotImplemented("glimt_utils_ObjectOutput_set_objectEncoding");
}

String* ObjectOutputObject::get_endian()
{
    throwNotImplemented("glimt_utils_ObjectOutput_get_endian");
}

void ObjectOutputObject::set_endian(String* type)
{
    throwNotImplemented("glimt_utils_ObjectOutput_set_endian");
}

} // namespace pondrak
