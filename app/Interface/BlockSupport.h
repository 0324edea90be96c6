#pragma once

// What the compiled methods of the laboratory's block share: slots by name, the class of an
// instance, and text in and out of script strings.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace pondrak {
class ClassClosure;
class FunctionObject;
class MethodEnv;
class ScriptObject;
class String;
}

namespace pondrak::labblock {

// A declared variable or constant of the object (an instance or a class object) by name; a
// type without it is not the one the block was compiled against (VerifyError 1107).
uint32_t declaredSlot(ScriptObject* object, const char* name, MethodEnv* env);
// A declared variable's value, read as it stands, as a number, as a Boolean (true only for true)
// or as an object (null for null and undefined), and written as a number or a Boolean.
Atom valueField(ScriptObject* object, const char* name, MethodEnv* env);
double numberField(ScriptObject* object, const char* name, MethodEnv* env);
void setNumberField(ScriptObject* object, const char* name, double value, MethodEnv* env);
bool flagField(ScriptObject* object, const char* name, MethodEnv* env);
void setFlagField(ScriptObject* object, const char* name, bool value, MethodEnv* env);
ScriptObject* objectField(ScriptObject* object, const char* name, MethodEnv* env);
// The object's listener bound to one of its public methods, made once and kept in the declared
// variable keptIn, so that the function added is the one removed.
FunctionObject* keptListener(ScriptObject* object, const char* method, const char* keptIn, MethodEnv* env);
// The class object of an instance, from the scope of the running method: the scope captures
// the class objects of the method's class and its bases.
ClassClosure* classOfInstance(ScriptObject* instance, MethodEnv* env);
// The text of a string argument; a null string is the null reference (TypeError 1009).
std::string utf8(String* text, MethodEnv* env);
String* scriptText(MethodEnv* env, const std::string& text);

} // namespace pondrak::labblock
