#pragma once

// The entry points of object serialisation that every stream's readObject and writeObject
// use: an object encoding of 3 or more selects AMF 3 with fresh reference tables; the VM's
// own toplevel has no AMF0 and refuses lower encodings (ArgumentError 1508 naming
// "objectEncoding"). A host that has AMF0 and classes of its own passes its hooks.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class Toplevel;

namespace serialization {

class DataInput;
class DataOutput;
class SerializationHooks;

Atom readObject(Toplevel* toplevel, uint32_t objectEncoding, DataInput& source, SerializationHooks* hooks = nullptr);
void writeObject(Toplevel* toplevel, uint32_t objectEncoding, DataOutput& target, Atom value,
    SerializationHooks* hooks = nullptr);

} // namespace serialization
} // namespace pondrak
