// The compiled methods of the vector classes.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

namespace {

// The prototype functions of the vector specialisations in the order their class
// initializers install them, each by its place after push among the specialisation's
// methods: the four declare them alike.
struct VectorFunction {
    const char* name;
    uint32_t offset;
};
constexpr VectorFunction kVectorFunctions[] = {
    { "push", methodIndex_GS3_vec_Vector_int_closure_push - methodIndex_GS3_vec_Vector_int_closure_push },
    { "toString", methodIndex_GS3_vec_Vector_int_closure_toString - methodIndex_GS3_vec_Vector_int_closure_push },
    { "toLocaleString",
        methodIndex_GS3_vec_Vector_int_closure_toLocaleString - methodIndex_GS3_vec_Vector_int_closure_push },
    { "join", methodIndex_GS3_vec_Vector_int_closure_join - methodIndex_GS3_vec_Vector_int_closure_push },
    { "concat", methodIndex_GS3_vec_Vector_int_closure_concat - methodIndex_GS3_vec_Vector_int_closure_push },
    { "every", methodIndex_GS3_vec_Vector_int_closure_every - methodIndex_GS3_vec_Vector_int_closure_push },
    { "filter", methodIndex_GS3_vec_Vector_int_closure_filter - methodIndex_GS3_vec_Vector_int_closure_push },
    { "forEach", methodIndex_GS3_vec_Vector_int_closure_forEach - methodIndex_GS3_vec_Vector_int_closure_push },
    { "indexOf", methodIndex_GS3_vec_Vector_int_closure_indexOf - methodIndex_GS3_vec_Vector_int_closure_push },
    { "lastIndexOf", methodIndex_GS3_vec_Vector_int_closure_lastIndexOf - methodIndex_GS3_vec_Vector_int_closure_push },
    { "map", methodIndex_GS3_vec_Vector_int_closure_map - methodIndex_GS3_vec_Vector_int_closure_push },
    { "pop", methodIndex_GS3_vec_Vector_int_closure_pop - methodIndex_GS3_vec_Vector_int_closure_push },
    { "reverse", methodIndex_GS3_vec_Vector_int_closure_reverse - methodIndex_GS3_vec_Vector_int_closure_push },
    { "shift", methodIndex_GS3_vec_Vector_int_closure_shift - methodIndex_GS3_vec_Vector_int_closure_push },
    { "slice", methodIndex_GS3_vec_Vector_int_closure_slice - methodIndex_GS3_vec_Vector_int_closure_push },
    { "some", methodIndex_GS3_vec_Vector_int_closure_some - methodIndex_GS3_vec_Vector_int_closure_push },
    { "sort", methodIndex_GS3_vec_Vector_int_closure_sort - methodIndex_GS3_vec_Vector_int_closure_push },
    { "splice", methodIndex_GS3_vec_Vector_int_closure_splice - methodIndex_GS3_vec_Vector_int_closure_push },
    { "unshift", methodIndex_GS3_vec_Vector_int_closure_unshift - methodIndex_GS3_vec_Vector_int_closure_push },
};
static_assert(methodIndex_GS3_vec_Vector_object_closure_unshift - methodIndex_GS3_vec_Vector_object_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_unshift - methodIndex_GS3_vec_Vector_int_closure_push);
static_assert(methodIndex_GS3_vec_Vector_uint_closure_sort - methodIndex_GS3_vec_Vector_uint_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_sort - methodIndex_GS3_vec_Vector_int_closure_push);
static_assert(methodIndex_GS3_vec_Vector_double_closure_map - methodIndex_GS3_vec_Vector_double_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_map - methodIndex_GS3_vec_Vector_int_closure_push);

// The class initializer of a vector specialisation: its nineteen prototype functions,
// hidden from for..in.
Atom initVectorClass(MethodEnv* env, ClassClosure* classObject, uint32_t pushMethod)
{
    for (const VectorFunction& function : kVectorFunctions)
        installPrototypeFunction(env, classObject->prototypePtr(), function.name, pushMethod + function.offset);
    dontEnumPrototype(classObject->prototypePtr());
    return undefinedAtom;
}

} // namespace

Atom GS3_vec_Vector_cinit(VectorClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom GS3_vec_Vector_object_cinit(ObjectVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_object_closure_push);
}

Atom GS3_vec_Vector_int_cinit(IntVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_int_closure_push);
}

Atom GS3_vec_Vector_uint_cinit(UIntVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_uint_closure_push);
}

Atom GS3_vec_Vector_double_cinit(DoubleVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_double_closure_push);
}

} // namespace pondrak::corelib
