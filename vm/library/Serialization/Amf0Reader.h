#pragma once

// The AMF0 reader: AMF0 bytes from a DataInput back into script values. Anonymous objects and
// ECMA arrays' members become dynamic properties; a typed object becomes an instance of the
// class registered for its alias (a plain Object when none is); a reference is checked against
// the objects read so far; a switch marker reads one AMF 3 value with tables of its own. No
// length or count from the data is used before it is checked against the bytes available.

#include "vm/core/Atom.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/internal/ReferenceTable.h"

#include <cstdint>

namespace pondrak {

class String;
class Toplevel;

namespace serialization {

class Amf0Reader {
public:
    Amf0Reader(DataInput& source, Toplevel* toplevel, SerializationHooks* hooks = nullptr);

    uint32_t available() { return m_source.available(); }
    Atom readAtom();
    // The next value, or false when the next marker is the object end (taken).
    bool readAtomOrEnd(Atom& value);
    // A member name: a 16-bit length and UTF-8 bytes.
    String* readName();
    uint8_t readByte() { return m_in.readValue<uint8_t>(); }

private:
    Atom readMarked(uint8_t marker);
    // Members up to the empty name and the object-end marker, stored on the object.
    void readMembers(Atom object);
    Atom readStrictArray();
    Atom readDate();
    Atom readSwitched();

    DataInput& m_source;
    Toplevel* m_toplevel;
    SerializationHooks* m_hooks;
    // The byte-level primitives in big-endian order; its own tables stay unused.
    Amf3Reader m_in;
    ReferenceList m_objects;
    uint32_t m_depth { 0 };
};

} // namespace serialization
} // namespace pondrak
