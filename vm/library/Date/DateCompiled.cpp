// The compiled methods of the core library's script Date.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Date/DateNatives.h"

#include <iterator>

namespace pondrak::corelib {

namespace {

// The prototype functions in the order the class initializer installs them, which is the
// order the class declares them in from setTime.
constexpr const char* kDatePrototypeFunctions[] = {
    "setTime",
    "valueOf",
    "toString",
    "toDateString",
    "toTimeString",
    "toLocaleString",
    "toLocaleDateString",
    "toLocaleTimeString",
    "toUTCString",
    "toJSON",
    "getUTCFullYear",
    "getUTCMonth",
    "getUTCDate",
    "getUTCDay",
    "getUTCHours",
    "getUTCMinutes",
    "getUTCSeconds",
    "getUTCMilliseconds",
    "getFullYear",
    "getMonth",
    "getDate",
    "getDay",
    "getHours",
    "getMinutes",
    "getSeconds",
    "getMilliseconds",
    "getTimezoneOffset",
    "getTime",
    "setFullYear",
    "setMonth",
    "setDate",
    "setHours",
    "setMinutes",
    "setSeconds",
    "setMilliseconds",
    "setUTCFullYear",
    "setUTCMonth",
    "setUTCDate",
    "setUTCHours",
    "setUTCMinutes",
    "setUTCSeconds",
    "setUTCMilliseconds",
};
static_assert(methodIndex_Date_closure_setUTCMilliseconds - methodIndex_Date_closure_setTime + 1
    == std::size(kDatePrototypeFunctions));

} // namespace

Atom Date_cinit(DateClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(7));
    ScriptObject* prototype = receiver->prototypePtr();
    uint32_t method = methodIndex_Date_closure_setTime;
    for (const char* name : kDatePrototypeFunctions)
        installPrototypeFunction(env, prototype, name, method++);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

Atom Date_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_Date, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
