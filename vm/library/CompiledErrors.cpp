// The compiled methods of the core library's script Errors.gs.

#include "abc/corelib.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/Toplevel.h"
#include "vm/natives/ErrorClass.h"
#include "vm/natives/ErrorScript.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

// Holds the entry points of the Error class, its subclasses and four glimt_errors classes. Two of
// them do work: the errorID getter reads a number kept in the error object, and throwError hands
// its arguments to throwErrorOfType. The others go straight to throwNotImplemented with their own
// function name, so the text of the failure tells which entry was reached. They have no return
// statement, which is valid only as long as that call never comes back.
Atom Error_iinit(ErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("Error_iinit");
}

// Reads the number straight from the object without looking at env. The receiver is dereferenced
// unchecked, so it must not be null.
int32_t Error_get_errorID(ErrorObject* receiver, MethodEnv* env)
{
    return receiver->errorId();
}

// The class to throw comes from the type argument, not from the receiver, so one static method
// serves every error class. Control never returns to the caller in the normal way.
Atom Error_static_throwError(
    ErrorClass* receiver, ClassClosure* type, uint32_t index, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    // The toplevel is taken from the calling method's environment. rest and restCount travel as a
    // pair, and the count is passed on as a signed number; with two extra arguments, rest points
    // at two atoms and the count is 2.
    throwErrorOfType(env->toplevel(), type, index, rest, int32_t(restCount));
}

// The extra arguments come as a pointer and a count, as in throwError, but neither is read before
// the throw.
String* Error_closure_replaceArgument(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Error_closure_replaceArgument");
}

// The receiver is a plain Atom because a prototype function can be called on any value, so a body
// here can't assume an ErrorObject.
String* Error_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Error_closure_toString");
}

// Throws before anything is set on the class object or its prototype.
Atom Error_cinit(ErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("Error_cinit");
}

// message and id arrive as untyped atoms, so either may hold undefined, a number or a string. The
// constructors from here through ArgumentError share this shape and differ in the receiver type.
Atom DefinitionError_iinit(DefinitionErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("DefinitionError_iinit");
}

Atom DefinitionError_cinit(DefinitionErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("DefinitionError_cinit");
}

Atom EvalError_iinit(EvalErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("EvalError_iinit");
}

Atom EvalError_cinit(EvalErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("EvalError_cinit");
}

Atom RangeError_iinit(RangeErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("RangeError_iinit");
}

Atom RangeError_cinit(RangeErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("RangeError_cinit");
}

Atom ReferenceError_iinit(ReferenceErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("ReferenceError_iinit");
}

Atom ReferenceError_cinit(ReferenceErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("ReferenceError_cinit");
}

Atom SecurityError_iinit(SecurityErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("SecurityError_iinit");
}

Atom SecurityError_cinit(SecurityErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("SecurityError_cinit");
}

Atom SyntaxError_iinit(SyntaxErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("SyntaxError_iinit");
}

Atom SyntaxError_cinit(SyntaxErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("SyntaxError_cinit");
}

Atom TypeError_iinit(TypeErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("TypeError_iinit");
}

Atom TypeError_cinit(TypeErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("TypeError_cinit");
}

Atom URIError_iinit(URIErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("URIError_iinit");
}

Atom URIError_cinit(URIErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("URIError_cinit");
}

Atom VerifyError_iinit(VerifyErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("VerifyError_iinit");
}

Atom VerifyError_cinit(VerifyErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("VerifyError_cinit");
}

Atom UninitializedError_iinit(UninitializedErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("UninitializedError_iinit");
}

Atom UninitializedError_cinit(UninitializedErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("UninitializedError_cinit");
}

Atom ArgumentError_iinit(ArgumentErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    throwNotImplemented("ArgumentError_iinit");
}

Atom ArgumentError_cinit(ArgumentErrorClass* receiver, MethodEnv* env)
{
    throwNotImplemented("ArgumentError_cinit");
}

// Unlike the constructors above, this one takes a String pointer and an int32_t, so any conversion
// from atoms has to happen before the call. The receiver is typed as the base ErrorObject, which
// gives no access to subclass fields; the three constructors after it do the same.
Atom glimt_errors_IOError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_IOError_iinit");
}

// The class object is typed as a general ClassClosure rather than a class of its own, as for the
// other glimt_errors initializers.
Atom glimt_errors_IOError_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_IOError_cinit");
}

Atom glimt_errors_MemoryError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_MemoryError_iinit");
}

Atom glimt_errors_MemoryError_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_MemoryError_cinit");
}

Atom glimt_errors_IllegalOperationError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_IllegalOperationError_iinit");
}

Atom glimt_errors_IllegalOperationError_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_IllegalOperationError_cinit");
}

Atom glimt_errors_EOFError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_EOFError_iinit");
}

Atom glimt_errors_EOFError_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_errors_EOFError_cinit");
}

// Throws before touching the receiver, so running this initializer stores no error class in the
// script's global.
Atom Errors_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Errors_script_init");
}

} // namespace pondrak::corelib
