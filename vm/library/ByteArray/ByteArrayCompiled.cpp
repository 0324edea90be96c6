// The compiled methods of the core library's script ByteArray.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::corelib {

// The constructor only runs Object's, which does nothing: instances carry no state.
Atom glimt_utils_CompressionAlgorithm_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_utils_CompressionAlgorithm_cinit(ClassClosure* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    setClassConstant(env, receiver, "ZLIB", core->internConstantStringLatin1("zlib")->toAtom());
    setClassConstant(env, receiver, "DEFLATE", core->internConstantStringLatin1("deflate")->toAtom());
    setClassConstant(env, receiver, "LZMA", core->internConstantStringLatin1("lzma")->toAtom());
    return undefinedAtom;
}

Atom glimt_utils_ByteArray_cinit(ByteArrayClass* receiver, MethodEnv* env)
{
    installPrototypeFunction(env, receiver->prototypePtr(), "toJSON", methodIndex_glimt_utils_ByteArray_closure_toJSON);
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

Atom glimt_utils_ByteArray_iinit(ByteArrayObject*, MethodEnv*)
{
    // The class's instance procedure made the byte array; Object's constructor does nothing.
    return undefinedAtom;
}

// The private natives are final: calling them directly is calling them through the table.
Atom glimt_utils_ByteArray_deflate(ByteArrayObject* receiver, MethodEnv* env)
{
    receiver->_compress(env->toplevel()->core()->internConstantStringLatin1("deflate"));
    return undefinedAtom;
}

Atom glimt_utils_ByteArray_inflate(ByteArrayObject* receiver, MethodEnv* env)
{
    receiver->_uncompress(env->toplevel()->core()->internConstantStringLatin1("deflate"));
    return undefinedAtom;
}

Atom glimt_utils_ByteArray_closure_toJSON(Atom, String*, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1("ByteArray")->toAtom();
}

Atom ByteArray_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_utils_CompressionAlgorithm, object);
    createScriptClass(env, receiver, classIndex_glimt_utils_IDataInput2, nullptr);
    createScriptClass(env, receiver, classIndex_glimt_utils_IDataOutput2, nullptr);
    createScriptClass(env, receiver, classIndex_glimt_utils_ByteArray, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
