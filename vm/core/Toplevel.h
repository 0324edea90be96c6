#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <cstdlib>

namespace pondrak {

class BuiltinClassTable;
class ClassClosure;
class MethodEnv;
class String;
class Traits;

// Errors the collections throw.
constexpr int32_t kOutOfMemoryError = 1000;
constexpr int32_t kNotImplementedError = 1001;

// What the collections need of the toplevel: throwing a script Error by number. The
// toplevel's error throwers never return; the error travels to the innermost exception
// frame.
class Toplevel {
public:
    [[noreturn]] virtual void throwError(int32_t errorId) = 0;

    // What class objects ask of the toplevel they belong to. A toplevel that does not
    // supply one of them yet raises error 1001.
    // The class object of Object, whose prototype is at the end of every prototype chain.
    virtual ClassClosure* objectClass() { return notImplemented<ClassClosure*>(); }
    // The core library's class objects by class id.
    virtual BuiltinClassTable* builtinClasses() { return notImplemented<BuiltinClassTable*>(); }
    // The value converted to the type; TypeError 1034 when it does not convert.
    virtual Atom coerce(Atom /*value*/, Traits* /*type*/) { return notImplemented<Atom>(); }
    // Runs the environment's method: argv[0] the receiver, argv[1..argc] the arguments,
    // which the call counts and coerces.
    virtual Atom invokeMethodEnv(MethodEnv* /*env*/, int32_t /*argc*/, Atom* /*argv*/)
    {
        return notImplemented<Atom>();
    }
    // Numbered errors of the builtin error classes, with their message arguments.
    [[noreturn]] virtual void throwTypeError(int32_t errorId, String* /*arg1*/ = nullptr, String* /*arg2*/ = nullptr)
    {
        raise(errorId);
    }
    [[noreturn]] virtual void throwArgumentError(int32_t errorId, String* /*arg1*/ = nullptr) { raise(errorId); }
    [[noreturn]] virtual void throwVerifyError(int32_t errorId, String* /*arg1*/ = nullptr) { raise(errorId); }

protected:
    ~Toplevel() = default;

private:
    // Calls through the virtual thrower are not known never to return; these are.
    [[noreturn]] void raise(int32_t errorId)
    {
        throwError(errorId);
        std::abort();
    }
    template <typename Result> Result notImplemented() { raise(kNotImplementedError); }
};

} // namespace pondrak
