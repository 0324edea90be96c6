#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class String;
class VTable;

class ByteArrayClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    uint32_t get_defaultObjectEncoding();
    void set_defaultObjectEncoding(uint32_t version);
};

class ByteArrayObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    uint32_t get_length();
    void set_length(uint32_t value);
    void writeObject(Atom object);
    Atom readObject();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    uint32_t get_bytesAvailable();
    uint32_t get_position();
    void set_position(uint32_t offset);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);
    void clear();
    bool get_shareable();
    void set_shareable(bool newValue);
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue);
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength);
};

} // namespace pondrak
