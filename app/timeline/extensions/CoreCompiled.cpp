// The compiled methods of the application-event extension's script side: the service singleton
// over the extension context "com.pelvanor.Core", which turns the native half's "invoke" reports
// (JSON with a reason and an argument array) into invoke events of the application object and its
// "extension:error" reports into error events of the service. A malformed invoke report is traced
// and dropped. When the extension is absent (no context can be made) the service still exists
// and answers isSupported false, so that the controller's construction goes on.

#include "abc/playerlib.h"
#include "app/timeline/extensions/ExtensionCalls.h"

namespace pondrak::labblock {

namespace {

ClassClosure* appEventsClass(MethodEnv* env)
{
    return static_cast<ClassClosure*>(atomToScriptObject(definitionOf("com.pelvanor.extension.core.Core", env)));
}

Atom appEventsContext(MethodEnv* env)
{
    return extensions::staticField(appEventsClass(env), "_extContext", env);
}

// The invoke reason a native reason stands for: the runtime's names, "standard" for anything
// else (a launch included).
const char* appEventReason(Atom reason, MethodEnv* env)
{
    if (!isText(reason))
        return "standard";
    std::string name = textOf(reason, env);
    for (const char* known : { "notification", "openUrl", "login" }) {
        if (name == known)
            return known;
    }
    return "standard";
}

// Dispatches the invoke event an "invoke" report describes on the application object. Errors
// (text that is no JSON, a null result, arguments that are no Array, no application object)
// propagate to the caller's guard.
void forwardInvoke(ScriptObject* service, Atom level, MethodEnv* env)
{
    Atom data = callMethod(definitionOf("JSON", env), "parse", env, { level });
    Atom reason = property(data, "reason", env);
    Atom args = property(data, "args", env);
    Toplevel* toplevel = env->toplevel();
    // A missing member is null; a member of another type is the coercion's TypeError.
    args = isNullOrUndefined(args)
        ? nullObjectAtom
        : toplevel->coerce(args, toplevel->instanceTraitsOfClass(builtinClassOf(env, BuiltinClassId::Array)->toAtom()));
    String* named = com_pelvanor_extension_core_Core_private_getReason(
        service, isText(reason) ? coreOf(env)->atomToString(reason) : nullptr, env);
    ClassClosure* invokeClass = static_cast<ClassClosure*>(atomToScriptObject(definitionOf("glimt.events.InvokeEvent", env)));
    Atom argv[] = { invokeClass->toAtom(), textAtom(env, "invoke"), falseAtom, falseAtom, nullStringAtom, args, named->toAtom() };
    Atom event = invokeClass->construct(6, argv);
    Atom application = property(definitionOf("glimt.desktop.NativeApplication", env), "nativeApplication", env);
    callMethod(application, "dispatchEvent", env, { event });
}

} // namespace

Atom com_pelvanor_extension_core_Version_cinit(ClassClosure* cls, MethodEnv* env)
{
    setClassConstant(env, cls, "VERSION", textAtom(env, "3.2.216"));
    return undefinedAtom;
}

Atom com_pelvanor_extension_core_Version_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom com_pelvanor_extension_core_Core_cinit(ClassClosure* cls, MethodEnv* env)
{
    const std::pair<const char*, const char*> texts[] = { { "EXT_CONTEXT_ID", "com.pelvanor.Core" },
        { "VERSION", "3.2.216" }, { "VERSION_DEFAULT", "0" }, { "IMPLEMENTATION_DEFAULT", "unknown" },
        { "ERROR_CREATION", "The native extension context could not be created" },
        { "ERROR_SINGLETON", "The singleton has already been created. Use Core.service to access the functionality" } };
    for (const auto& [name, value] : texts)
        setClassConstant(env, cls, name, textAtom(env, value));
    extensions::setStaticField(cls, "_extContext", nullObjectAtom, env);
    extensions::setStaticField(cls, "_instance", nullObjectAtom, env);
    extensions::setStaticField(cls, "_shouldCreateInstance", falseAtom, env);
    return undefinedAtom;
}

ScriptObject* com_pelvanor_extension_core_Core_static_get_service(ClassClosure* cls, MethodEnv* env)
{
    return extensions::serviceInstance(cls, env);
}

Atom com_pelvanor_extension_core_Core_static_private_createInstance(ClassClosure* cls, MethodEnv* env)
{
    extensions::createServiceInstance(cls, env);
    return undefinedAtom;
}

bool com_pelvanor_extension_core_Core_static_get_isSupported(ClassClosure* cls, MethodEnv* env)
{
    return extensions::serviceSupported(cls, env);
}

// The singleton is made only by createInstance. A context that cannot be made leaves the service
// without one, listening to nothing.
Atom com_pelvanor_extension_core_Core_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "_extensionId", textAtom(env, ""), env);
    playerlib::glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    ClassClosure* cls = appEventsClass(env);
    if (extensions::staticField(cls, "_shouldCreateInstance", env) != trueAtom)
        extensions::throwPlainError(env, extensions::staticField(cls, "ERROR_SINGLETON", env));
    setSlot(receiver, "_extensionId", extensions::staticField(cls, "EXT_CONTEXT_ID", env), env);
    Atom context = nullObjectAtom;
    extensions::withErrorsCaught(env, [&] {
        Atom argv[] = { nullObjectAtom, extensions::staticField(cls, "EXT_CONTEXT_ID", env), nullStringAtom };
        Atom create = property(definitionOf("glimt.external.ExtensionContext", env), "createExtensionContext", env);
        context = atomToScriptObject(create)->call(2, argv);
        if (!isNullOrUndefined(context))
            extensions::listenToStatus(receiver, context, true, env);
    });
    extensions::setStaticField(cls, "_extContext", isNullOrUndefined(context) ? nullObjectAtom : context, env);
    return undefinedAtom;
}

Atom com_pelvanor_extension_core_Core_dispose(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* cls = appEventsClass(env);
    Atom context = extensions::staticField(cls, "_extContext", env);
    if (!isNullOrUndefined(context)) {
        extensions::listenToStatus(receiver, context, false, env);
        callMethod(context, "dispose", env, {});
        extensions::setStaticField(cls, "_extContext", nullObjectAtom, env);
    }
    extensions::setStaticField(cls, "_instance", nullObjectAtom, env);
    return undefinedAtom;
}

String* com_pelvanor_extension_core_Core_get_version(ScriptObject*, MethodEnv* env)
{
    return coreOf(env)->atomToString(extensions::staticField(appEventsClass(env), "VERSION", env));
}

String* com_pelvanor_extension_core_Core_get_nativeVersion(ScriptObject*, MethodEnv* env)
{
    return extensions::queriedText(appEventsContext(env), "version", "0", env);
}

String* com_pelvanor_extension_core_Core_get_implementation(ScriptObject*, MethodEnv* env)
{
    return extensions::queriedText(appEventsContext(env), "implementation", "unknown", env);
}

String* com_pelvanor_extension_core_Core_private_getReason(ScriptObject*, String* reason, MethodEnv* env)
{
    return coreOf(env)->atomToString(textAtom(env, appEventReason(reason ? reason->toAtom() : nullStringAtom, env)));
}

// "extension:error" becomes an error event of the service, unguarded; "invoke" becomes an invoke
// event of the application object, a malformed one a trace line; other codes are ignored.
Atom com_pelvanor_extension_core_Core_extension_statusHandler(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    Atom eventAtom = event ? event->toAtom() : nullObjectAtom;
    Atom code = property(eventAtom, "code", env);
    if (!isText(code))
        return undefinedAtom;
    std::string name = textOf(code, env);
    if (name == "extension:error") {
        ClassClosure* errorClass
            = static_cast<ClassClosure*>(atomToScriptObject(definitionOf("glimt.events.ErrorEvent", env)));
        Atom argv[] = { errorClass->toAtom(), textAtom(env, "error"), falseAtom, falseAtom,
            property(eventAtom, "level", env), AvmCore::intToAtom(0) };
        Atom error = errorClass->construct(5, argv);
        callMethod(receiver->toAtom(), "dispatchEvent", env, { error });
    } else if (name == "invoke") {
        Atom caught = undefinedAtom;
        if (!extensions::withErrorsCaught(
                env, [&] { forwardInvoke(receiver, property(eventAtom, "level", env), env); }, &caught))
            extensions::traceLine(env, textOf(caught, env));
    }
    return undefinedAtom;
}

// The extension's classes, made by the block's script initializer.
void makeAppEventClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object, ClassClosure* dispatcher)
{
    createScriptClass(env, global, classIndex_com_pelvanor_extension_core_Version, object);
    createScriptClass(env, global, classIndex_com_pelvanor_extension_core_Core, dispatcher);
}

} // namespace pondrak::labblock
