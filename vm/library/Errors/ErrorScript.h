#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class ClassClosure;
class ScriptObject;
class Toplevel;
class String;

// The script half of the Error classes, written over the core's conversions so that each
// function reads as the script it stands for.

// Every "%" followed by one digit in text is replaced: %1 to %6 by the string of the rest
// argument at that position when the call supplied it, anything else by nothing.
String* replaceErrorPlaceholders(AvmCore* core, String* text, const Atom* rest, int32_t restCount);

// What one match of %[0-9] becomes: for %1 to %6 the string of the rest argument at that
// position when the call supplied it, anything else the empty string.
String* placeholderReplacement(AvmCore* core, Atom matched, const Atom* rest, int32_t restCount);

// Error.prototype.toString over the receiver's name and message: the name alone when the
// message is the empty string, else name + ": " + message by the add operator. Null and
// undefined names give the null string.
String* errorToString(AvmCore* core, Atom name, Atom message);

// Error.throwError: the message of the error number with its placeholders replaced,
// then a new instance of type made from that message and the number, thrown. A number
// without a message raises TypeError 1009; a null type TypeError 1007, after the message
// is built. The placeholders are replaced through the toplevel's RegExp with the given
// replacer function, or with a native one over rest when none is given.
[[noreturn]] void throwErrorOfType(Toplevel* toplevel, ClassClosure* type, uint32_t index, const Atom* rest,
    int32_t restCount, ScriptObject* replacer = nullptr);

} // namespace pondrak
