#pragma once

// ObjectOutput: the stream that writeExternal is given. It writes through the writer of the
// enclosing writeObject (its byte order, its reference tables) while that call lasts; once the
// call ended every native raises TypeError 2007 naming "[INTERNAL ERROR m_out]".

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {

class ByteArrayObject;
namespace serialization {
class Amf3Writer;
}
class String;
class VTable;

class ObjectOutputClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    // Scripts cannot make stream objects: ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
};

class ObjectOutputObject : public PlainObject {
public:
    using PlainObject::PlainObject;
    void setWriter(serialization::Amf3Writer* writer) { m_writer = writer; }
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
    void writeObject(Atom object);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    serialization::Amf3Writer& writer();

    serialization::Amf3Writer* m_writer { nullptr };
};

} // namespace pondrak
