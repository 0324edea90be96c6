// The compiled methods of URLShortener: one URL loader and request per shortener, re-aimed by
// each shorten, whose completion and failures become the shortener's own events.

#include "abc/playerlib.h"
#include "app/CoreScript/ModelScript.h"

namespace pondrak::labblock {

namespace {

// What the share flow is told when no shortening service was set.
constexpr const char* kNoService = "No link-shortening service is set";
constexpr const char* kFailed = "Shortening failed";
constexpr const char* kServicePath = "/api.php?longurl=";
// The loader's events that end a request without an answer: a network or HTTP failure, and a
// load the security rules refuse.
constexpr const char* kFailureEvents[] = { "ioError", "securityError" };

Atom typeAtom(const char* name, MethodEnv* env)
{
    return coreOf(env)->internConstantStringLatin1(name)->toAtom();
}

void listenToLoader(ScriptObject* shortener, Atom loader, bool on, MethodEnv* env)
{
    const char* verb = on ? "addEventListener" : "removeEventListener";
    Atom complete = keptListener(shortener, "handleComplete", "_completeListener", env)->toAtom();
    callMethod(loader, verb, env, { typeAtom("complete", env), complete });
    Atom error = keptListener(shortener, "handleError", "_errorListener", env)->toAtom();
    for (const char* type : kFailureEvents)
        callMethod(loader, verb, env, { typeAtom(type, env), error });
}

Atom requiredField(ScriptObject* shortener, const char* name, MethodEnv* env)
{
    Atom value = valueField(shortener, name, env);
    if (isNullOrUndefined(value))
        env->toplevel()->throwTypeError(kConvertNullError);
    return value;
}

void dispatchFailure(ScriptObject* shortener, const char* text, MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom, typeAtom("ioError", env), falseAtom, falseAtom, textAtom(env, text),
        AvmCore::intToAtom(0) };
    Atom event = atomToScriptObject(definitionOf("glimt.events.IOErrorEvent", env))->construct(5, argv);
    callMethod(shortener->toAtom(), "dispatchEvent", env, { event });
}

Atom construct(const char* definition, MethodEnv* env)
{
    Atom none[] = { nullObjectAtom };
    return atomToScriptObject(definitionOf(definition, env))->construct(0, none);
}

} // namespace

Atom URLShortener_cinit(ClassClosure* cls, MethodEnv* env)
{
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "serviceAddress", env), textAtom(env, ""));
    return undefinedAtom;
}

Atom URLShortener_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    Atom loader = construct("glimt.net.URLLoader", env);
    setSlot(receiver, "urlLoader", loader, env);
    setSlot(receiver, "urlRequest", construct("glimt.net.URLRequest", env), env);
    listenToLoader(receiver, loader, true, env);
    return undefinedAtom;
}

// The long link is escaped as a query value, so that its own "&", "#" and "=" reach the
// service as part of it. Without a service address there is nothing to ask: the failure is
// told at once.
Atom URLShortener_shorten(ScriptObject* receiver, String* longUrl, MethodEnv* env)
{
    setSlot(receiver, "_url", nullStringAtom, env);
    Atom loader = requiredField(receiver, "urlLoader", env);
    Atom request = requiredField(receiver, "urlRequest", env);
    ClassClosure* cls = classOfInstance(receiver, env);
    Atom address = cls->getSlotAtom(declaredSlot(cls, "serviceAddress", env));
    if (isNullOrUndefined(address) || textOf(address, env).empty()) {
        dispatchFailure(receiver, kNoService, env);
        return undefinedAtom;
    }
    Atom escape = definitionOf("encodeURIComponent", env);
    Atom argv[] = { nullObjectAtom, longUrl ? longUrl->toAtom() : textAtom(env, "null") };
    Atom escaped = atomToScriptObject(escape)->call(1, argv);
    setProperty(request, "url", textAtom(env, textOf(address, env) + kServicePath + textOf(escaped, env)), env);
    callMethod(loader, "load", env, { request });
    return undefinedAtom;
}

String* URLShortener_get_url(ScriptObject* receiver, MethodEnv* env)
{
    Atom url = valueField(receiver, "_url", env);
    return isNullOrUndefined(url) ? nullptr : coreOf(env)->atomToString(url);
}

Atom URLShortener_destroy(ScriptObject* receiver, MethodEnv* env)
{
    listenToLoader(receiver, requiredField(receiver, "urlLoader", env), false, env);
    setSlot(receiver, "_url", nullStringAtom, env);
    setSlot(receiver, "urlLoader", nullObjectAtom, env);
    setSlot(receiver, "urlRequest", nullObjectAtom, env);
    return undefinedAtom;
}

Atom URLShortener_handleComplete(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Atom data = property(requiredField(receiver, "urlLoader", env), "data", env);
    setSlot(receiver, "_url", coreOf(env)->atomToString(data)->toAtom(), env);
    Atom argv[] = { nullObjectAtom, typeAtom("complete", env) };
    Atom event = atomToScriptObject(definitionOf("glimt.events.Event", env))->construct(1, argv);
    callMethod(receiver->toAtom(), "dispatchEvent", env, { event });
    return undefinedAtom;
}

Atom URLShortener_handleError(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    dispatchFailure(receiver, kFailed, env);
    return undefinedAtom;
}

} // namespace pondrak::labblock
