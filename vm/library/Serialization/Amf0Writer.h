#pragma once

// The AMF0 writer: script values as AMF0 bytes on a DataOutput, big endian. Numbers are
// doubles; strings up to 65535 UTF-8 bytes are short strings, longer ones long strings; dense
// arrays are strict arrays, arrays with named members ECMA arrays; plain objects are anonymous
// objects and instances of an aliased class typed objects, both ending with the empty name and
// the object-end marker; dates carry a zero time-zone word; XML goes as its text. A value AMF0
// cannot carry (byte arrays, vectors, dictionaries, externalizable objects) goes through the
// switch marker as an AMF 3 value with tables of its own. An object written again is a
// reference by its index among the objects of this writer. Functions are written as
// undefined.

#include "vm/core/Atom.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/internal/ReferenceTable.h"

#include <cstdint>

namespace pondrak {

class ScriptObject;
class String;
class Toplevel;

namespace serialization {

enum Amf0Marker : uint8_t {
    kAmf0Number = 0x00,
    kAmf0Boolean = 0x01,
    kAmf0String = 0x02,
    kAmf0Object = 0x03,
    kAmf0Null = 0x05,
    kAmf0Undefined = 0x06,
    kAmf0Reference = 0x07,
    kAmf0EcmaArray = 0x08,
    kAmf0ObjectEnd = 0x09,
    kAmf0StrictArray = 0x0A,
    kAmf0Date = 0x0B,
    kAmf0LongString = 0x0C,
    kAmf0Unsupported = 0x0D,
    kAmf0XmlDocument = 0x0F,
    kAmf0TypedObject = 0x10,
    kAmf0Switch = 0x11,
};

class Amf0Writer {
public:
    Amf0Writer(DataOutput& target, Toplevel* toplevel, SerializationHooks* hooks = nullptr);

    void writeAtom(Atom value);
    // A member name: a 16-bit length and the UTF-8 bytes, no marker; RangeError 2006 past
    // 65535 bytes.
    void writeName(String* name);
    void writeByte(uint8_t value) { m_out.writeValue(value); }

private:
    void writeObjectValue(ScriptObject* object);
    // Writes a reference and answers true when the object was written before; else enters it.
    bool writeReference(ScriptObject* object);
    void writeString(String* value);
    void writeArray(ScriptObject* array);
    void writeObject(ScriptObject* object);
    void writeDynamicMembers(ScriptObject* object);
    void writeSwitched(Atom value);
    void writeEnd();

    DataOutput& m_target;
    Toplevel* m_toplevel;
    SerializationHooks* m_hooks;
    // The byte-level primitives in big-endian order; its own reference tables stay unused.
    Amf3Writer m_out;
    ReferenceMap m_objects;
    uint32_t m_depth { 0 };
};

} // namespace serialization
} // namespace pondrak
