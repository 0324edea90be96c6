#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class FunctionObject;
class String;
class VTable;

class JSONClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom parseCore(String* text);
    String* stringifySpecializedToString(Atom value, ArrayObject* propertyList, FunctionObject* replacer, String* gap);
};

} // namespace pondrak
