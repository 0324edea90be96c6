#pragma once

// The AMF 3 reader: turns bytes from a DataInput back into script values. One reader serves
// one top-level readObject; its reference tables start empty. No length or count from the
// data is used before it is checked against the bytes available, and every reference index
// against its table.

#include "vm/core/Atom.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/internal/ReferenceTable.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class ClassClosure;
class ObjectVectorClass;
class ScriptObject;
class String;
class Toplevel;

namespace serialization {

class Amf3Reader {
public:
    Amf3Reader(DataInput& source, Toplevel* toplevel, SerializationHooks* hooks = nullptr);

    Toplevel* toplevel() const { return m_toplevel; }
    DataSettings& settings() { return m_settings; }
    uint32_t available() { return m_source.available(); }

    Atom readAtom();
    uint32_t readU29();
    String* readString();

    // The stream primitives, in the reader's byte order; EOFError 2030 past the end.
    void readBytes(void* destination, uint32_t count);
    template <typename T> T readValue()
    {
        T value;
        readBytes(&value, sizeof(T));
        toByteOrder(value, m_settings.endian);
        return value;
    }
    // The next count bytes as UTF-8 text (a byte-order mark skipped, ending at a NUL).
    String* readUTFText(uint32_t count);
    // The text of count UTF-8 bytes, without a table entry; with utfBytes as readUTFText.
    String* readText(uint32_t count, bool utfBytes);

    // The entries of the reference tables; RangeError 2006 beyond them.
    String* stringAt(uint32_t index);
    Atom objectAt(uint32_t index);
    uint32_t traitsAt(uint32_t index);

private:
    Atom readMarked(uint8_t marker);
    // EOFError 2030 unless count items of itemSize bytes each can still be read.
    void requireAvailable(uint32_t count, uint32_t itemSize);
    Atom readXML();
    Atom readDate();
    Atom readArray();
    Atom readObject();
    Atom readByteArray();
    template <typename VectorClass> Atom readNumericVector(ClassClosure* cls, uint32_t elementSize);
    Atom readObjectVector();
    // The vector class of an element type name: "*" untyped, else the class of the alias.
    ObjectVectorClass* vectorClassNamed(String* elementAlias);
    Atom readDictionary();
    uint32_t readTraits(uint32_t word);
    // Stores a member of a read object; an error is printed to the console, not raised.
    void storeMember(Atom object, String* name, Atom value);
    Atom dataAt(uint32_t index) const;

    DataInput& m_source;
    Toplevel* m_toplevel;
    AvmCore* m_core;
    SerializationHooks* m_hooks;
    DataSettings m_settings;
    ReferenceList m_strings;
    ReferenceList m_objects;
    ReferenceList m_traitsStarts;
    // Traits descriptions one after the other: alias, flags, class, count, names.
    ReferenceList m_traitsData;
    uint32_t m_depth { 0 };
};

} // namespace serialization
} // namespace pondrak
