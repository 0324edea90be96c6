#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class ScriptObject;
class String;

// What the String natives ask of the regular-expression class, which the core library
// builds above the core: its class object implements it. The regexp arguments are
// instances of that class.
class RegExpOperations {
public:
    // A new regular expression of the source and flags.
    virtual ScriptObject* newRegExp(String* source, String* flags) = 0;
    virtual ArrayObject* matchWith(ScriptObject* regexp, String* subject) = 0;
    virtual String* replaceWith(ScriptObject* regexp, String* subject, String* replacement) = 0;
    virtual String* replaceWithFunctionOf(ScriptObject* regexp, String* subject, ScriptObject* function) = 0;
    virtual int32_t searchWith(ScriptObject* regexp, String* subject) = 0;
    virtual ArrayObject* splitWith(ScriptObject* regexp, String* subject, uint32_t limit) = 0;

protected:
    ~RegExpOperations() = default;
};

} // namespace pondrak

namespace pondrak {

class Toplevel;

// A new, empty Array of the toplevel, made through its Array class; the String and
// RegExp natives fill it with setUintProperty and named properties.
ArrayObject* newEmptyArray(Toplevel* toplevel);

} // namespace pondrak
