#pragma once

// The native half of JSON: the parser (internal/JsonParser.h) building script values. The
// stringifier raises error 1001 until it is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class FunctionObject;
class String;
class Toplevel;
class VTable;

class JSONClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom parseCore(String* text);
    // The value of a JSON text: plain objects, arrays and primitives; SyntaxError 1132 for
    // any fault, the stack-overflow error for nesting deeper than the parser takes.
    static Atom parse(Toplevel* toplevel, String* text);
    String* stringifySpecializedToString(Atom value, ArrayObject* propertyList, FunctionObject* replacer, String* gap);
};

} // namespace pondrak
