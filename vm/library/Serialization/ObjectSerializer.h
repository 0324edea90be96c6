#pragma once

// The entry points of object serialisation that every stream's readObject and writeObject
// use: an object encoding of 3 or more selects AMF 3 with fresh reference tables; a lower one
// selects AMF0, which only a host supplies (the player, through its SerializationHost): a
// toplevel without one refuses it (ArgumentError 1508 naming "objectEncoding"). The host also
// gives AMF 3 its hooks for the host's own classes, unless the caller passes hooks itself.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace pondrak {

class String;
class Toplevel;

namespace serialization {

class DataInput;
class DataOutput;
class SerializationHooks;

// What a host adds to the serialisation of its toplevels (set with
// LibraryToplevel::setSerializationHost): the AMF0 reader and writer, used for every object
// encoding below 3, and the hooks through which AMF 3 reads and writes the host's classes.
// Errors are raised through the toplevel, as the AMF 3 reader and writer raise theirs.
class SerializationHost {
public:
    virtual Atom readAmf0(Toplevel* toplevel, DataInput& source) = 0;
    virtual void writeAmf0(Toplevel* toplevel, DataOutput& target, Atom value) = 0;
    // The AMF 3 hooks of the toplevel, or null for none; the same answer for a toplevel for as
    // long as the host is set on it (what copies plain data without the round trip asks once).
    virtual SerializationHooks* amf3Hooks(Toplevel* toplevel) = 0;
    // Text in a named character set, for readMultiByte and writeMultiByte: the bytes decoded,
    // and a string encoded into bytes. A host that knows no character sets answers null and
    // false, as the VM's own toplevel does.
    virtual String* decodeText(Toplevel*, const uint8_t*, uint32_t, String*) { return nullptr; }
    virtual bool encodeText(Toplevel*, String*, String*, std::string&) { return false; }

protected:
    ~SerializationHost() = default;
};

// Whether the toplevel's host converts text in named character sets (the VM's own does not).
bool knowsCharacterSets(Toplevel* toplevel);

// readMultiByte's text of length bytes, which the caller has checked are there: the host's
// decoding, and consumed set; without a host that knows character sets the empty string, with
// nothing consumed.
String* decodeMultiByte(Toplevel* toplevel, const uint8_t* bytes, uint32_t length, String* charSet, bool& consumed);
// writeMultiByte's bytes: false (nothing to write) without a host that knows character sets.
bool encodeMultiByte(Toplevel* toplevel, String* value, String* charSet, std::string& bytes);

Atom readObject(Toplevel* toplevel, uint32_t objectEncoding, DataInput& source, SerializationHooks* hooks = nullptr);
void writeObject(Toplevel* toplevel, uint32_t objectEncoding, DataOutput& target, Atom value,
    SerializationHooks* hooks = nullptr);

} // namespace serialization
} // namespace pondrak
