#pragma once

// The native half of JSON: the parser (internal/JsonParser.h) building script values, and
// the stringifier (internal/JsonStringifier.h) over script values.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class FunctionObject;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
class VTable;

class JSONClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    // JSON has only static members: new JSON() is ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom parseCore(String* text);
    // The value of a JSON text: plain objects, arrays and primitives; SyntaxError 1132 for
    // any fault, the stack-overflow error for nesting deeper than the parser takes.
    static Atom parse(Toplevel* toplevel, String* text);
    String* stringifySpecializedToString(Atom value, ArrayObject* propertyList, FunctionObject* replacer, String* gap);
    // The JSON text of a value, or null when the value is skipped (undefined, a function);
    // TypeError 1129 for a cycle; what toJSON, the replacer or a property read raised is
    // raised again once the output is released.
    // toJSON is looked for in as3ns first, when given.
    static String* stringify(Toplevel* toplevel, Atom value, ArrayObject* propertyList, ScriptObject* replacer,
        String* gap, Namespace* as3ns = nullptr);
};

} // namespace pondrak
