#pragma once

// What the compiled methods of the core library ask of the toplevel their environment runs
// in.

#include <cstdint>

namespace pondrak {

class ArrayClass;
class AvmCore;
class ClassClosure;
class MethodEnv;
class Namespace;
class NumberClass;
class ScriptObject;

// The core the environment runs in.
AvmCore* coreOf(MethodEnv* env);

// The toplevel's Array class object.
ArrayClass* arrayClassOf(MethodEnv* env);

// The toplevel's Number class object, which owns the number formatting natives.
NumberClass* numberClassOf(MethodEnv* env);

// The namespace of the library's GS3 methods, as the top level declares it.
Namespace* gs3Namespace(MethodEnv* env);

// What a script initializer does for each class it defines: creates the block's class over
// its base class object (null for an interface or a class without base), capturing the
// script's global object and the base class objects from Object down, runs its class
// initializer, and binds the class object into the global's slot of its name.
ClassClosure* createScriptClass(MethodEnv* env, ScriptObject* global, uint32_t classIndex, ClassClosure* base);

} // namespace pondrak
