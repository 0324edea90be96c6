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

class DynamicPropertyOutputClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class DynamicPropertyOutputObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    void writeDynamicProperty(String* name, Atom value);
};

} // namespace pondrak
