// The compiled methods of the application-event service: one instance at a time, made by its
// own getter over the extension context "com.pelvanor.Core". A context that cannot be made
// leaves a service without one: it answers isSupported false and does nothing else. Turning the
// extension's reports into invoke events is not built yet.

#include "abc/playerlib.h"
#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

namespace {

constexpr const char* kAppEventsContextId = "com.pelvanor.Core";
constexpr const char* kAppEventsSingletonError
    = "The singleton has already been created. Use Core.service to access the functionality";

ClassClosure* appEventsClass(MethodEnv* env)
{
    return static_cast<ClassClosure*>(atomToScriptObject(definitionOf("com.pelvanor.extension.core.Core", env)));
}

Atom appEventsStatic(const char* name, MethodEnv* env)
{
    ClassClosure* cls = appEventsClass(env);
    return cls->getSlotAtom(declaredSlot(cls, name, env));
}

void setAppEventsStatic(const char* name, Atom value, MethodEnv* env)
{
    ClassClosure* cls = appEventsClass(env);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, name, env), value);
}

Atom appEventsService(MethodEnv* env)
{
    if (isNullOrUndefined(appEventsStatic("_instance", env))) {
        setAppEventsStatic("_shouldCreateInstance", trueAtom, env);
        Atom argv[] = { appEventsClass(env)->toAtom() };
        Atom made = appEventsClass(env)->construct(0, argv);
        setAppEventsStatic("_instance", made, env);
        setAppEventsStatic("_shouldCreateInstance", falseAtom, env);
    }
    return appEventsStatic("_instance", env);
}

} // namespace

Atom com_pelvanor_extension_core_Core_cinit(ClassClosure* cls, MethodEnv* env)
{
    setClassConstant(env, cls, "EXT_CONTEXT_ID", textAtom(env, kAppEventsContextId));
    setClassConstant(env, cls, "VERSION", textAtom(env, "3.2.216"));
    return undefinedAtom;
}

Atom com_pelvanor_extension_core_Core_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "_extensionId", textAtom(env, ""), env);
    playerlib::glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    bench::Ops ops(env);
    if (!ops.truthy(appEventsStatic("_shouldCreateInstance", env))) {
        Atom argv[] = { nullObjectAtom, textAtom(env, kAppEventsSingletonError), AvmCore::intToAtom(0) };
        coreOf(env)->throwAtom(builtinClassOf(env, BuiltinClassId::Error)->construct(2, argv));
    }
    setSlot(receiver, "_extensionId", textAtom(env, kAppEventsContextId), env);
    // An absent extension gives no context: the service stays, without one.
    Atom context = nullObjectAtom;
    ops.tried([&] {
        context = ops.call(definitionOf("glimt.external.ExtensionContext", env), "createExtensionContext",
            { textAtom(env, kAppEventsContextId), nullObjectAtom });
    });
    setAppEventsStatic("_extContext", context, env);
    return undefinedAtom;
}

ScriptObject* com_pelvanor_extension_core_Core_static_get_service(ClassClosure*, MethodEnv* env)
{
    return atomToScriptObject(appEventsService(env));
}

bool com_pelvanor_extension_core_Core_static_get_isSupported(ClassClosure*, MethodEnv* env)
{
    appEventsService(env);
    Atom context = appEventsStatic("_extContext", env);
    if (isNullOrUndefined(context))
        return false;
    bench::Ops ops(env);
    return ops.truthy(ops.call(context, "call", { textAtom(env, "isSupported") }));
}

Atom com_pelvanor_extension_core_Core_dispose(ScriptObject*, MethodEnv* env)
{
    Atom context = appEventsStatic("_extContext", env);
    if (!isNullOrUndefined(context)) {
        bench::Ops(env).call(context, "dispose");
        setAppEventsStatic("_extContext", nullObjectAtom, env);
    }
    setAppEventsStatic("_instance", nullObjectAtom, env);
    return undefinedAtom;
}

String* com_pelvanor_extension_core_Core_get_version(ScriptObject*, MethodEnv* env)
{
    return coreOf(env)->atomToString(textAtom(env, "3.2.216"));
}

} // namespace pondrak::labblock
