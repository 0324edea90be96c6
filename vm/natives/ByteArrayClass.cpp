#include "vm/library/ByteArray/ByteArrayNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* ByteArrayClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ByteArrayClass>(cvtable);
}

uint32_t ByteArrayClass::get_defaultObjectEncoding()
{
    throwNotImplemented("glimt_utils_ByteArray_static_get_defaultObjectEncoding");
}

void ByteArrayClass::set_defaultObjectEncoding(uint32_t version)
{
    throwNotImplemented("glimt_utils_ByteArray_static_set_defaultObjectEncoding");
}

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    throwNotImplemented("glimt_utils_ByteArray_readBytes");
}

bool ByteArrayObject::readBoolean()
{
    throwNotImplemented("glimt_utils_ByteArray_readBoolean");
}

int32_t ByteArrayObject::readByte()
{
    throwNotImplemented("glimt_utils_ByteArray_readByte");
}

uint32_t ByteArrayObject::readUnsignedByte()
{
    throwNotImplemented("glimt_utils_ByteArray_readUnsignedByte");
}

int32_t ByteArrayObject::readShort()
{
    throwNotImplemented("glimt_utils_ByteArray_readShort");
}

uint32_t ByteArrayObject::readUnsignedShort()
{
    throwNotImplemented("glimt_utils_ByteArray_readUnsignedShort");
}

int32_t ByteArrayObject::readInt()
{
    throwNotImplemented("glimt_utils_ByteArray_readInt");
}

uint32_t ByteArrayObject::readUnsignedInt()
{
    throwNotImplemented("glimt_utils_ByteArray_readUnsignedInt");
}

double ByteArrayObject::readFloat()
{
    throwNotImplemented("glimt_utils_ByteArray_readFloat");
}

double ByteArrayObject::readDouble()
{
    throwNotImplemented("glimt_utils_ByteArray_readDouble");
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet)
{
    throwNotImplemented("glimt_utils_ByteArray_readMultiByte");
}

String* ByteArrayObject::readUTF()
{
    throwNotImplemented("glimt_utils_ByteArray_readUTF");
}

String* ByteArrayObject::readUTFBytes(uint32_t length)
{
    throwNotImplemented("glimt_utils_ByteArray_readUTFBytes");
}

void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    throwNotImplemented("glimt_utils_ByteArray_writeBytes");
}

void ByteArrayObject::writeBoolean(bool value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeBoolean");
}

void ByteArrayObject::writeByte(int32_t value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeByte");
}

void ByteArrayObject::writeShort(int32_t value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeShort");
}

void ByteArrayObject::writeInt(int32_t value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeInt");
}

void ByteArrayObject::writeUnsignedInt(uint32_t value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeUnsignedInt");
}

void ByteArrayObject::writeFloat(double value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeFloat");
}

void ByteArrayObject::writeDouble(double value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeDouble");
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet)
{
    throwNotImplemented("glimt_utils_ByteArray_writeMultiByte");
}

void ByteArrayObject::writeUTF(String* value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeUTF");
}

void ByteArrayObject::writeUTFBytes(String* value)
{
    throwNotImplemented("glimt_utils_ByteArray_writeUTFBytes");
}

uint32_t ByteArrayObject::get_length()
{
    throwNotImplemented("glimt_utils_ByteArray_get_length");
}

void ByteArrayObject::set_length(uint32_t value)
{
    throwNotImplemented("glimt_utils_ByteArray_set_length");
}

void ByteArrayObject::writeObject(Atom object)
{
    throwNotImplemented("glimt_utils_ByteArray_writeObject");
}

Atom ByteArrayObject::readObject()
{
    throwNotImplemented("glimt_utils_ByteArray_readObject");
}

void ByteArrayObject::_compress(String* algorithm)
{
    throwNotImplemented("glimt_utils_ByteArray_private__compress");
}

void ByteArrayObject::_uncompress(String* algorithm)
{
    throwNotImplemented("glimt_utils_ByteArray_private__uncompress");
}

String* ByteArrayObject::_toString()
{
    throwNotImplemented("glimt_utils_ByteArray_private__toString");
}

uint32_t ByteArrayObject::get_bytesAvailable()
{
    throwNotImplemented("glimt_utils_ByteArray_get_bytesAvailable");
}

uint32_t ByteArrayObject::get_position()
{
    throwNotImplemented("glimt_utils_ByteArray_get_position");
}

void ByteArrayObject::set_position(uint32_t offset)
{
    throwNotImplemented("glimt_utils_ByteArray_set_position");
}

uint32_t ByteArrayObject::get_objectEncoding()
{
    throwNotImplemented("glimt_utils_ByteArray_get_objectEncoding");
}

void ByteArrayObject::set_objectEncoding(uint32_t version)
{
    throwNotImplemented("glimt_utils_ByteArray_set_objectEncoding");
}

String* ByteArrayObject::get_endian()
{
    throwNotImplemented("glimt_utils_ByteArray_get_endian");
}

void ByteArrayObject::set_endian(String* type)
{
    throwNotImplemented("glimt_utils_ByteArray_set_endian");
}

void ByteArrayObject::clear()
{
    throwNotImplemented("glimt_utils_ByteArray_clear");
}

bool ByteArrayObject::get_shareable()
{
    throwNotImplemented("glimt_utils_ByteArray_get_shareable");
}

void ByteArrayObject::set_shareable(bool newValue)
{
    throwNotImplemented("glimt_utils_ByteArray_set_shareable");
}

int32_t ByteArrayObject::atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue)
{
    throwNotImplemented("glimt_utils_ByteArray_atomicCompareAndSwapIntAt");
}

int32_t ByteArrayObject::atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength)
{
    throwNotImplemented("glimt_utils_ByteArray_atomicCompareAndSwapLength");
}

} // namespace pondrak
