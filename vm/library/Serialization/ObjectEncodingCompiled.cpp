// The compiled methods of the core library's script ObjectEncoding.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Serialization/ObjectEncodingNatives.h"

namespace pondrak::corelib {

// Only native code makes instances (the class objects refuse script construction); the
// constructor has nothing to add to Object's.
Atom glimt_net_ObjectEncoding_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_net_ObjectEncoding_cinit(ObjectEncodingClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "AMF0", AvmCore::uintToAtom(0));
    setClassConstant(env, receiver, "AMF3", AvmCore::uintToAtom(3));
    setClassConstant(env, receiver, "DEFAULT", AvmCore::uintToAtom(3));
    return undefinedAtom;
}

Atom ObjectEncoding_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_net_ObjectEncoding, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
