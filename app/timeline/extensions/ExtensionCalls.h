#pragma once

// What the script sides of the native extensions share: guarded calls into an extension context,
// in which an Error ends the operation in its default and anything else thrown goes on.

#include "app/CoreScript/ModelScript.h"
#include "vm/core/Exception.h"

#include <csetjmp>
#include <initializer_list>

namespace pondrak::labblock::extensions {

// Runs the body with an Error caught: whether it ended normally, the Error given in caught. A
// thrown value that is no Error is thrown on. Nothing with a destructor lives between arming the
// frame and landing in it.
template <typename Body> [[gnu::noinline]] bool withErrorsCaught(MethodEnv* env, Body body, Atom* caught = nullptr)
{
    AvmCore* core = coreOf(env);
    Atom thrown = undefinedAtom;
    {
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            body();
            frame.endTry();
            return true;
        }
        frame.beginCatch();
        Exception* exception = core->pendingException();
        thrown = exception ? exception->atom : undefinedAtom;
    }
    Atom error = builtinClassOf(env, BuiltinClassId::Error)->toAtom();
    if (env->toplevel()->instanceOf(thrown, error) != trueAtom)
        core->throwAtom(thrown);
    if (caught)
        *caught = thrown;
    return false;
}

// A native call on the context (the null reference when there is none), with at most six
// arguments after the function's name.
inline Atom callNative(Atom context, const char* function, MethodEnv* env, std::initializer_list<Atom> arguments = {})
{
    Atom argv[8] = { context, textAtom(env, function) };
    int32_t argc = 1;
    for (Atom argument : arguments)
        argv[++argc] = argument;
    Atom call = property(context, "call", env);
    if (isNullOrUndefined(call) || atomKind(call) != kObjectType)
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, coreOf(env)->internConstantStringLatin1("call"));
    return atomToScriptObject(call)->call(argc, argv);
}

// A query's answer as a String (null when it is none), or the default when the call failed.
inline String* queriedText(Atom context, const char* function, const char* fallback, MethodEnv* env)
{
    Atom answer = nullStringAtom;
    if (!withErrorsCaught(env, [&] { answer = callNative(context, function, env); }))
        return coreOf(env)->atomToString(textAtom(env, fallback));
    return isText(answer) ? coreOf(env)->atomToString(answer) : nullptr;
}

// A plain Error with the message and id 0.
[[noreturn]] inline void throwPlainError(MethodEnv* env, Atom message)
{
    Atom argv[] = { nullObjectAtom, message, AvmCore::intToAtom(0) };
    Atom error = builtinClassOf(env, BuiltinClassId::Error)->construct(2, argv);
    coreOf(env)->throwAtom(error);
}

// A line of the runtime's trace.
inline void traceLine(MethodEnv* env, const std::string& line)
{
    Atom argv[] = { undefinedAtom, textAtom(env, line) };
    atomToScriptObject(definitionOf("trace", env))->call(1, argv);
}

inline Atom staticField(ClassClosure* cls, const char* name, MethodEnv* env)
{
    return cls->getSlotAtom(declaredSlot(cls, name, env));
}

inline void setStaticField(ClassClosure* cls, const char* name, Atom value, MethodEnv* env)
{
    cls->coerceAndSetSlotAtom(declaredSlot(cls, name, env), value);
}

// The service singleton: made once by its class, with `_shouldCreateInstance` raised while the
// constructor runs (a constructor called otherwise refuses).
inline void createServiceInstance(ClassClosure* cls, MethodEnv* env)
{
    if (!isNullOrUndefined(staticField(cls, "_instance", env)))
        return;
    setStaticField(cls, "_shouldCreateInstance", trueAtom, env);
    Atom argv[] = { nullObjectAtom };
    Atom made = cls->construct(0, argv);
    setStaticField(cls, "_instance", made, env);
    setStaticField(cls, "_shouldCreateInstance", falseAtom, env);
}

inline ScriptObject* serviceInstance(ClassClosure* cls, MethodEnv* env)
{
    createServiceInstance(cls, env);
    Atom instance = staticField(cls, "_instance", env);
    return isNullOrUndefined(instance) ? nullptr : atomToScriptObject(instance);
}

// An absent extension is not supported: the answer is false instead of the creation error that
// would end the caller's code.
inline bool serviceSupported(ClassClosure* cls, MethodEnv* env)
{
    createServiceInstance(cls, env);
    Atom context = staticField(cls, "_extContext", env);
    if (isNullOrUndefined(context))
        return false;
    return coreOf(env)->atomToBoolean(callNative(context, "isSupported", env));
}

// Adds or removes the service's one bound status listener on the context (weakly held).
inline void listenToStatus(ScriptObject* service, Atom context, bool on, MethodEnv* env)
{
    Atom listener = keptListener(service, "extension_statusHandler", "_statusListener", env)->toAtom();
    Atom type = textAtom(env, "status");
    if (on)
        callMethod(context, "addEventListener", env, { type, listener, falseAtom, AvmCore::intToAtom(0), trueAtom });
    else
        callMethod(context, "removeEventListener", env, { type, listener, falseAtom });
}

} // namespace pondrak::labblock::extensions
