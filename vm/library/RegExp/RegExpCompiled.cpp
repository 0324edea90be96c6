// The compiled methods of the core library's script RegExp.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/RegExp/RegExpNatives.h"

namespace pondrak::corelib {

namespace {

// The receiver of a prototype function as a RegExp; TypeError 1034 for anything else.
RegExpObject* regExpReceiver(MethodEnv* env, Atom receiver)
{
    // Coercion to the RegExp traits raises for a receiver of another type, and that check is what
    // makes the static_cast below valid.
    Toplevel* toplevel = env->toplevel();
    Atom coerced = toplevel->coerce(receiver, toplevel->core()->builtinTraits().regexpTraits);
    return static_cast<RegExpObject*>(atomToScriptObject(coerced));
}

} // namespace

Atom RegExp_iinit(RegExpObject* receiver, Atom pattern, Atom flags, MethodEnv* env)
{
    // Only Object's constructor, which does nothing: the class object builds the instance.
    return undefinedAtom;
}

// Runs a full exec, so on a global regexp it starts at lastIndex and moves it just as exec does.
// Calling test twice can therefore give different answers for the same string.
bool RegExp_GS3_test(RegExpObject* receiver, String* s, MethodEnv* env)
{
    return !isNullOrUndefined(receiver->exec(s));
}

// Rebuilds the literal form from the source and the flag getters. Flags come out in the fixed
// order g, i, m, s, x, so a regexp made with "ig" prints as /a/gi.
String* RegExp_closure_toString(Atom receiver, MethodEnv* env)
{
    RegExpObject* regexp = regExpReceiver(env, receiver);
    AvmCore* core = env->toplevel()->core();
    String* slash = core->internConstantStringLatin1("/");
    String* text = core->concatStrings(core->concatStrings(slash, regexp->get_source()), slash);
    char flags[6];
    int32_t count = 0;
    if (regexp->get_global())
        flags[count++] = 'g';
    if (regexp->get_ignoreCase())
        flags[count++] = 'i';
    if (regexp->get_multiline())
        flags[count++] = 'm';
    if (regexp->get_dotall())
        flags[count++] = 's';
    if (regexp->get_extended())
        flags[count++] = 'x';
    // The flag buffer has no terminating zero, so the count is passed along with it.
    return count ? core->concatStrings(text, core->newStringLatin1(flags, count)) : text;
}

// The receiver is checked before the argument is converted, so a wrong receiver raises without s
// being touched.
Atom RegExp_closure_exec(Atom receiver, Atom s, MethodEnv* env)
{
    RegExpObject* regexp = regExpReceiver(env, receiver);
    return regexp->exec(env->toplevel()->core()->atomToString(s));
}

bool RegExp_closure_test(Atom receiver, Atom s, MethodEnv* env)
{
    RegExpObject* regexp = regExpReceiver(env, receiver);
    return RegExp_GS3_test(regexp, env->toplevel()->core()->atomToString(s), env);
}

// The prototype used here is the one RegExpClass::createClassClosure has already set, itself a
// RegExp, so the class object must be complete before this runs. dontEnumPrototype comes last so
// that the three functions are already in place when it runs.
Atom RegExp_cinit(RegExpClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(1));
    ScriptObject* prototype = receiver->prototypePtr();
    installPrototypeFunction(env, prototype, "toString", methodIndex_RegExp_closure_toString);
    installPrototypeFunction(env, prototype, "exec", methodIndex_RegExp_closure_exec);
    installPrototypeFunction(env, prototype, "test", methodIndex_RegExp_closure_test);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

// Object's class object is passed as the base of the RegExp class created here.
Atom RegExp_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_RegExp, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
