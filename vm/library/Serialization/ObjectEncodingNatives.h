#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class ScriptObject;
class VTable;

class ObjectEncodingClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    ScriptObject* get_dynamicPropertyWriter();
    void set_dynamicPropertyWriter(ScriptObject* object);
};

} // namespace pondrak
