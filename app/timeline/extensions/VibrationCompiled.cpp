// The compiled methods of the haptic feedback extension's script side: the service singleton
// over one extension context, and its feedback generators. Every native call but isSupported is
// guarded: an Error it raises ends in the operation's default, anything else thrown goes on.
// When the extension is absent (no context can be made) the service still exists, answers
// isSupported false and makes generators that do nothing, so that no caller ever stops on it.

#include "abc/playerlib.h"
#include "app/timeline/extensions/ExtensionCalls.h"

namespace pondrak::labblock {

namespace {

ClassClosure* serviceClass(ScriptObject* instance, MethodEnv* env)
{
    return classOfInstance(instance, env);
}

Atom sharedContext(ScriptObject* service, MethodEnv* env)
{
    return extensions::staticField(serviceClass(service, env), "_extContext", env);
}

void traceError(MethodEnv* env, Atom error)
{
    extensions::traceLine(env, "ERROR::" + textOf(error, env));
}

// Runs a native call whose failure is only traced, as vibrate and cancel do.
template <typename Body> void tracingFailure(MethodEnv* env, Body body)
{
    Atom error = undefinedAtom;
    if (!extensions::withErrorsCaught(env, body, &error))
        traceError(env, error);
}

// A query's answer as a Boolean: true only for true; false when the call failed.
bool queriedFlag(ScriptObject* service, const char* function, MethodEnv* env)
{
    Atom answer = falseAtom;
    if (!extensions::withErrorsCaught(env, [&] { answer = extensions::callNative(sharedContext(service, env), function, env); }))
        return false;
    return answer == trueAtom;
}

} // namespace

Atom com_pelvanor_extension_vibration_FeedbackGeneratorType_cinit(ClassClosure* cls, MethodEnv* env)
{
    const std::pair<const char*, const char*> names[] = { { "IMPACT", "tap" }, { "SELECTION", "click" },
        { "NOTIFICATION", "notification" }, { "TAP", "tap" }, { "CLICK", "click" }, { "LONG_PRESS", "long_press" },
        { "KEY", "key" }, { "TAG", "FeedbackGeneratorType" } };
    for (const auto& [name, value] : names)
        setClassConstant(env, cls, name, textAtom(env, value));
    return undefinedAtom;
}

Atom com_pelvanor_extension_vibration_FeedbackGeneratorType_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom com_pelvanor_extension_vibration_FeedbackGenerator_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom com_pelvanor_extension_vibration_Version_cinit(ClassClosure* cls, MethodEnv* env)
{
    setClassConstant(env, cls, "VERSION", textAtom(env, "2.0.011"));
    return undefinedAtom;
}

Atom com_pelvanor_extension_vibration_Version_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom com_pelvanor_extension_vibration_FeedbackGeneratorImpl_cinit(ClassClosure* cls, MethodEnv* env)
{
    setClassConstant(env, cls, "TAG", textAtom(env, "_FeedbackGeneratorImpl"));
    return undefinedAtom;
}

// The generator asks the native side for its identifier at once; without an answer it keeps
// null, which its later calls pass on.
Atom com_pelvanor_extension_vibration_FeedbackGeneratorImpl_iinit(ScriptObject* receiver, ScriptObject* extContext,
    String* type, MethodEnv* env)
{
    playerlib::glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    Atom context = extContext ? extContext->toAtom() : nullObjectAtom;
    Atom typeName = type ? type->toAtom() : nullStringAtom;
    setSlot(receiver, "_extContext", context, env);
    setSlot(receiver, "_type", typeName, env);
    extensions::withErrorsCaught(env, [&] {
        Atom identifier = extensions::callNative(context, "feedbackgenerator_create", env, { typeName });
        setSlot(receiver, "_identifier", isText(identifier) ? identifier : nullStringAtom, env);
    });
    return undefinedAtom;
}

Atom com_pelvanor_extension_vibration_FeedbackGeneratorImpl_prepare(ScriptObject* receiver, MethodEnv* env)
{
    extensions::withErrorsCaught(env, [&] {
        extensions::callNative(valueField(receiver, "_extContext", env), "feedbackgenerator_prepare", env,
            { valueField(receiver, "_identifier", env) });
    });
    return undefinedAtom;
}

Atom com_pelvanor_extension_vibration_FeedbackGeneratorImpl_performFeedback(ScriptObject* receiver, MethodEnv* env)
{
    extensions::withErrorsCaught(env, [&] {
        extensions::callNative(valueField(receiver, "_extContext", env), "feedbackgenerator_performFeedback", env,
            { valueField(receiver, "_identifier", env) });
    });
    return undefinedAtom;
}

Atom com_pelvanor_extension_vibration_Vibration_cinit(ClassClosure* cls, MethodEnv* env)
{
    const std::pair<const char*, const char*> texts[] = { { "EXT_CONTEXT_ID", "com.pelvanor.Vibration" },
        { "VERSION", "2.0.011" }, { "VERSION_DEFAULT", "0" }, { "IMPLEMENTATION_DEFAULT", "unknown" },
        { "ERROR_CREATION", "The native extension context could not be created" },
        { "ERROR_SINGLETON",
            "The singleton has already been created. Use [ExtensionClass].instance to access the functionality" } };
    for (const auto& [name, value] : texts)
        setClassConstant(env, cls, name, textAtom(env, value));
    setClassConstant(env, cls, "EXT_ID_NUMBER", 8.0);
    extensions::setStaticField(cls, "_instance", nullObjectAtom, env);
    extensions::setStaticField(cls, "_shouldCreateInstance", falseAtom, env);
    extensions::setStaticField(cls, "_extContext", nullObjectAtom, env);
    return undefinedAtom;
}

ScriptObject* com_pelvanor_extension_vibration_Vibration_static_get_service(ClassClosure* cls, MethodEnv* env)
{
    return extensions::serviceInstance(cls, env);
}

Atom com_pelvanor_extension_vibration_Vibration_static_private_createInstance(ClassClosure* cls, MethodEnv* env)
{
    extensions::createServiceInstance(cls, env);
    return undefinedAtom;
}

bool com_pelvanor_extension_vibration_Vibration_static_get_isSupported(ClassClosure* cls, MethodEnv* env)
{
    return extensions::serviceSupported(cls, env);
}

// The singleton is made only by createInstance. A context that cannot be made (the extension is
// absent, or this player may not load extensions) leaves the service without one: a service that
// does nothing, rather than the creation error, so that start-up goes on without haptics.
Atom com_pelvanor_extension_vibration_Vibration_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "_extensionId", textAtom(env, ""), env);
    setSlot(receiver, "_extensionIdNumber", AvmCore::intToAtom(-1), env);
    playerlib::glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    ClassClosure* cls = serviceClass(receiver, env);
    if (extensions::staticField(cls, "_shouldCreateInstance", env) != trueAtom)
        extensions::throwPlainError(env, extensions::staticField(cls, "ERROR_SINGLETON", env));
    setSlot(receiver, "_extensionId", extensions::staticField(cls, "EXT_CONTEXT_ID", env), env);
    setSlot(receiver, "_extensionIdNumber", extensions::staticField(cls, "EXT_ID_NUMBER", env), env);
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

String* com_pelvanor_extension_vibration_Vibration_get_version(ScriptObject* receiver, MethodEnv* env)
{
    return coreOf(env)->atomToString(extensions::staticField(serviceClass(receiver, env), "VERSION", env));
}

String* com_pelvanor_extension_vibration_Vibration_get_nativeVersion(ScriptObject* receiver, MethodEnv* env)
{
    return extensions::queriedText(sharedContext(receiver, env), "version", "0", env);
}

String* com_pelvanor_extension_vibration_Vibration_get_implementation(ScriptObject* receiver, MethodEnv* env)
{
    return extensions::queriedText(sharedContext(receiver, env), "implementation", "unknown", env);
}

// Generators made before keep the disposed context; their calls then fail inside their guards.
Atom com_pelvanor_extension_vibration_Vibration_dispose(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* cls = serviceClass(receiver, env);
    Atom context = extensions::staticField(cls, "_extContext", env);
    if (!isNullOrUndefined(context)) {
        extensions::listenToStatus(receiver, context, false, env);
        callMethod(context, "dispose", env, {});
        extensions::setStaticField(cls, "_extContext", nullObjectAtom, env);
    }
    extensions::setStaticField(cls, "_instance", nullObjectAtom, env);
    return undefinedAtom;
}

bool com_pelvanor_extension_vibration_Vibration_get_canVibrate(ScriptObject* receiver, MethodEnv* env)
{
    return queriedFlag(receiver, "canVibrate", env);
}

Atom com_pelvanor_extension_vibration_Vibration_vibrate(ScriptObject* receiver, double duration, ArrayObject* pattern,
    int32_t repeat, MethodEnv* env)
{
    tracingFailure(env, [&] {
        Atom context = sharedContext(receiver, env);
        Atom length = coreOf(env)->doubleToAtom(duration);
        if (pattern)
            extensions::callNative(context, "vibrate", env, { length, pattern->toAtom(), AvmCore::intToAtom(repeat) });
        else
            extensions::callNative(context, "vibrate", env, { length });
    });
    return undefinedAtom;
}

Atom com_pelvanor_extension_vibration_Vibration_cancel(ScriptObject* receiver, MethodEnv* env)
{
    tracingFailure(env, [&] { extensions::callNative(sharedContext(receiver, env), "cancel", env); });
    return undefinedAtom;
}

bool com_pelvanor_extension_vibration_Vibration_get_canProvideFeedback(ScriptObject* receiver, MethodEnv* env)
{
    return queriedFlag(receiver, "canProvideFeedback", env);
}

// Any type name is passed on unchanged; the native side judges it.
ScriptObject* com_pelvanor_extension_vibration_Vibration_createFeedbackGenerator(ScriptObject* receiver, String* type,
    MethodEnv* env)
{
    Atom made = nullObjectAtom;
    extensions::withErrorsCaught(env, [&] {
        ClassClosure* cls = serviceClass(receiver, env);
        Atom generatorClass = extensions::staticField(cls, "_generatorClass", env);
        Atom argv[] = { nullObjectAtom, extensions::staticField(cls, "_extContext", env), type ? type->toAtom() : nullStringAtom };
        made = atomToScriptObject(generatorClass)->construct(2, argv);
    });
    return isNullOrUndefined(made) ? nullptr : atomToScriptObject(made);
}

// The native side's reports carry nothing the laboratory acts on.
Atom com_pelvanor_extension_vibration_Vibration_extension_statusHandler(ScriptObject*, ScriptObject* event, MethodEnv* env)
{
    if (event)
        property(event->toAtom(), "code", env);
    return undefinedAtom;
}

// The extension's classes, made by the block's script initializer: the service keeps the class
// of its generators, which is internal to the package.
void makeVibrationClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object, ClassClosure* dispatcher)
{
    createScriptClass(env, global, classIndex_com_pelvanor_extension_vibration_FeedbackGeneratorType, object);
    createScriptClass(env, global, classIndex_com_pelvanor_extension_vibration_FeedbackGenerator, nullptr);
    ClassClosure* generator
        = createScriptClass(env, global, classIndex_com_pelvanor_extension_vibration_FeedbackGeneratorImpl, dispatcher);
    createScriptClass(env, global, classIndex_com_pelvanor_extension_vibration_Version, object);
    ClassClosure* service
        = createScriptClass(env, global, classIndex_com_pelvanor_extension_vibration_Vibration, dispatcher);
    setClassConstant(env, service, "_generatorClass", generator->toAtom());
}

} // namespace pondrak::labblock
