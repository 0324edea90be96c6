// The compiled methods of the core library's script ByteArray.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

// Gives the ByteArray script's methods, its interfaces and its compression constants class their
// native entry points. Each body does one thing: it passes its own function name to
// throwNotImplemented, so a call ends there and reads neither receiver nor arguments. The
// functions share no state and don't call one another.
Atom glimt_utils_CompressionAlgorithm_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // No return follows although the function has a result type, so this call must not come back;
    // flowing off the end of a non-void function is undefined behaviour.
    throwNotImplemented("glimt_utils_CompressionAlgorithm_iinit");
}

Atom glimt_utils_CompressionAlgorithm_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_CompressionAlgorithm_cinit");
}

Atom glimt_utils_IDataInput2_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_IDataInput2_cinit");
}

Atom glimt_utils_IDataOutput2_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_IDataOutput2_cinit");
}

Atom glimt_utils_ByteArray_iinit(ByteArrayObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_iinit");
}

Atom glimt_utils_ByteArray_compress(ByteArrayObject* receiver, String* algorithm, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_compress");
}

Atom glimt_utils_ByteArray_uncompress(ByteArrayObject* receiver, String* algorithm, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_uncompress");
}

Atom glimt_utils_ByteArray_deflate(ByteArrayObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_deflate");
}

Atom glimt_utils_ByteArray_inflate(ByteArrayObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_inflate");
}

String* glimt_utils_ByteArray_toString(ByteArrayObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_toString");
}

// Takes the receiver as a plain Atom, unlike the ByteArrayObject pointer of the methods above, so
// a body here can't assume the value's type.
Atom glimt_utils_ByteArray_closure_toJSON(Atom receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_closure_toJSON");
}

Atom glimt_utils_ByteArray_cinit(ByteArrayClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ByteArray_cinit");
}

Atom ByteArray_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("ByteArray_script_init");
}

} // namespace pondrak::corelib
