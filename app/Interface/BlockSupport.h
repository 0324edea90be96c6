#pragma once

// What the compiled methods of the laboratory's block share: slots by name, the class of an
// instance, and text in and out of script strings.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace pondrak {
class ClassClosure;
class MethodEnv;
class ScriptObject;
class String;
}

namespace pondrak::labblock {

// A declared variable or constant of the object (an instance or a class object) by name; a
// type without it is not the one the block was compiled against (VerifyError 1107).
uint32_t declaredSlot(ScriptObject* object, const char* name, MethodEnv* env);
// The class object of an instance, from the scope of the running method: the scope captures
// the class objects of the method's class and its bases.
ClassClosure* classOfInstance(ScriptObject* instance, MethodEnv* env);
// The text of a string argument; a null string is the null reference (TypeError 1009).
std::string utf8(String* text, MethodEnv* env);
String* scriptText(MethodEnv* env, const std::string& text);

} // namespace pondrak::labblock
