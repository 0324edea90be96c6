#pragma once

// ObjectInput: the stream that readExternal is given. It reads through the reader of the
// enclosing readObject (its byte order, its reference tables) while that call lasts; once the
// call ended every native raises TypeError 2007 naming "[INTERNAL ERROR m_in]".

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {

class ByteArrayObject;
namespace serialization {
class Amf3Reader;
}
class String;
class VTable;

class ObjectInputClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    // Scripts cannot make stream objects: ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
};

class ObjectInputObject : public PlainObject {
public:
    using PlainObject::PlainObject;
    void setReader(serialization::Amf3Reader* reader) { m_reader = reader; }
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
    uint32_t get_bytesAvailable();
    Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    serialization::Amf3Reader& reader();

    serialization::Amf3Reader* m_reader { nullptr };
};

} // namespace pondrak
