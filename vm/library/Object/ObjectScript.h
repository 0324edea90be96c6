#pragma once

#include "vm/core/Atom.h"

namespace pondrak {

class FunctionObject;
class Toplevel;
class String;

// The script half of Function, MethodClosure and Namespace as C++: the prototype
// functions that need no property lookup, each with its receiver check.
class ObjectScript {
public:
    explicit ObjectScript(Toplevel* toplevel)
        : m_toplevel(toplevel)
    {
    }

    // Function.prototype.toString and toLocaleString: "function Function() {}" whatever
    // the receiver.
    String* functionToString();
    // Function.prototype.apply: the receiver coerced to Function (TypeError 1034), then its
    // apply with both arguments unchanged.
    Atom functionApply(Atom receiver, Atom thisObject, Atom arguments);
    // The receiver as a function, or TypeError 1034.
    FunctionObject* coerceToFunction(Atom receiver);

    // MethodClosure's prototype: null to read, ReferenceError 1074 to write.
    static Atom methodClosurePrototype() { return nullObjectAtom; }
    [[noreturn]] void setMethodClosurePrototype(Atom value);

    // Namespace.prototype.toString and valueOf: "" on the prototype itself, else the URI of
    // the receiver coerced to Namespace (TypeError 1009 for null and undefined, 1034 for
    // other types).
    String* namespaceText(Atom receiver, Atom prototype);

private:
    [[noreturn]] void throwCoercionFailed(Atom value, const char* type);

    Toplevel* m_toplevel;
};

} // namespace pondrak
