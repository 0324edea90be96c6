#pragma once

// DynamicPropertyOutput: what a dynamic property writer is given to write an object's dynamic
// members, through the writer of the enclosing writeObject while that call lasts; afterwards
// its writes do nothing.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {

class String;
class VTable;
namespace serialization {
class Amf3Writer;
}

class DynamicPropertyOutputClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    // Scripts cannot make stream objects: ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
};

class DynamicPropertyOutputObject : public PlainObject {
public:
    using PlainObject::PlainObject;
    void setWriter(serialization::Amf3Writer* writer) { m_writer = writer; }
    void writeDynamicProperty(String* name, Atom value);

private:
    serialization::Amf3Writer* m_writer { nullptr };
};

} // namespace pondrak
