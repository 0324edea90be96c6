// The compiled methods of the desktop area: the IFilePromise interface, which the Loader's
// loadFilePromise reads, and FilePromiseWrapper, which hands one promise to the player's side;
// RemoteNotifier, to which no remote service reaches on this desktop, and
// RemoteNotifierSubscribeOptions, the styles a subscription to remote notifications asks for,
// kept as a new list of the known styles in the order given.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

// The data source's events the wrapper passes on, each with its handler.
struct SourceEvent {
    const char* type;
    uint32_t handler;
};
const SourceEvent kSourceEvents[] = {
    { "open", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceEvent },
    { "close", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceEvent },
    { "complete", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceEvent },
    { "progress", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceProgress },
    { "socketData", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceProgress },
    { "ioError", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceIOError },
    { "securityError", methodIndex_glimt_desktop_FilePromiseWrapper_private_onDataSourceSecurityError },
    { "httpStatus", methodIndex_glimt_desktop_FilePromiseWrapper_private_onHTTPStatus },
    { "httpResponseStatus", methodIndex_glimt_desktop_FilePromiseWrapper_private_onHTTPStatus },
};

// The wrapped promise; a null one is the null-reference error.
ScriptObject* promiseOf(ScriptObject* wrapper, MethodEnv* env)
{
    ScriptObject* promise = objectOf(privateField(wrapper, "_filePromise"));
    if (!promise)
        env->toplevel()->throwTypeError(kConvertNullError);
    return promise;
}

Atom propertyOf(Atom object, const char* name, MethodEnv* env)
{
    if (isNullOrUndefined(object))
        env->toplevel()->throwTypeError(kConvertNullError);
    return env->toplevel()->getPublicProperty(object, env->toplevel()->core()->internStringLatin1(name));
}

Atom callMethod(Atom object, const char* name, Atom* arguments, int32_t count, MethodEnv* env)
{
    Atom method = propertyOf(object, name, env);
    arguments[0] = object;
    return env->toplevel()->callFunction(method, count, arguments);
}

bool promiseIsAsync(ScriptObject* wrapper, MethodEnv* env)
{
    return env->toplevel()->core()->atomToBoolean(propertyOf(promiseOf(wrapper, env)->toAtom(), "isAsync", env));
}

// Adds (or removes) the wrapper's handlers of the nine events on the source, in order,
// through the source's own methods; a null source changes nothing.
void handleSourceEvents(ScriptObject* wrapper, Atom source, bool add, MethodEnv* env)
{
    if (isNullOrUndefined(source))
        return;
    AvmCore* core = env->toplevel()->core();
    for (const SourceEvent& event : kSourceEvents) {
        ScriptObject* handler = boundMethodOf(wrapper, event.handler, env);
        Atom argv[] = { nullObjectAtom, core->internStringLatin1(event.type)->toAtom(), handler ? handler->toAtom() : nullObjectAtom };
        callMethod(source, add ? "addEventListener" : "removeEventListener", argv, 2, env);
    }
}

// The source as an event dispatcher, as the promise's asynchronous contract asks; a source
// that is not one is the coercion's TypeError (1034) when strict, else null.
Atom sourceAsDispatcher(Atom source, bool strict, MethodEnv* env)
{
    ScriptObject* object = objectOf(source);
    if (object && eventsOf(env).isInstanceOf(object, ApiClass::EventDispatcher))
        return source;
    if (strict && !isNullOrUndefined(source))
        env->toplevel()->throwTypeError(kCheckTypeFailedError, env->toplevel()->core()->internStringLatin1("Object"),
            env->toplevel()->core()->internStringLatin1("glimt.events.IEventDispatcher"));
    return nullObjectAtom;
}

} // namespace

// Keeps the promise (null too) and hands the player's side closures of open, close,
// reportError, relativePath and isAsync, in that order; this desktop's side keeps them.
Atom glimt_desktop_FilePromiseWrapper_iinit(ScriptObject* receiver, ScriptObject* filePromise, MethodEnv* env)
{
    setPrivateField(receiver, "_filePromise", filePromise ? filePromise->toAtom() : nullObjectAtom);
    ArrayObject* closures = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    const uint32_t methods[] = { methodIndex_glimt_desktop_FilePromiseWrapper_private_open,
        methodIndex_glimt_desktop_FilePromiseWrapper_private_close,
        methodIndex_glimt_desktop_FilePromiseWrapper_private_reportError,
        methodIndex_glimt_desktop_FilePromiseWrapper_private_relativePath,
        methodIndex_glimt_desktop_FilePromiseWrapper_private_isAsync };
    for (uint32_t i = 0; i < 5; ++i) {
        ScriptObject* closure = boundMethodOf(receiver, methods[i], env);
        closures->setUintProperty(i, closure ? closure->toAtom() : nullObjectAtom);
    }
    setPrivateField(receiver, "_closures", closures->toAtom());
    return undefinedAtom;
}

// The promise's data source; an asynchronous promise's source is listened to from now on.
Atom glimt_desktop_FilePromiseWrapper_private_open(ScriptObject* receiver, MethodEnv* env)
{
    Atom argv[1];
    Atom source = callMethod(promiseOf(receiver, env)->toAtom(), "open", argv, 0, env);
    setPrivateField(receiver, "_dataSource", source);
    if (promiseIsAsync(receiver, env))
        handleSourceEvents(receiver, sourceAsDispatcher(source, true, env), true, env);
    return source;
}

Atom glimt_desktop_FilePromiseWrapper_private_close(ScriptObject* receiver, MethodEnv* env)
{
    if (promiseIsAsync(receiver, env))
        handleSourceEvents(receiver, sourceAsDispatcher(privateField(receiver, "_dataSource"), false, env), false, env);
    Atom argv[1];
    callMethod(promiseOf(receiver, env)->toAtom(), "close", argv, 0, env);
    return undefinedAtom;
}

Atom glimt_desktop_FilePromiseWrapper_private_reportError(ScriptObject* receiver, Atom error, MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom, error };
    callMethod(promiseOf(receiver, env)->toAtom(), "reportError", argv, 1, env);
    return undefinedAtom;
}

String* glimt_desktop_FilePromiseWrapper_private_relativePath(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToStringOrNull(propertyOf(promiseOf(receiver, env)->toAtom(), "relativePath", env));
}

bool glimt_desktop_FilePromiseWrapper_private_isAsync(ScriptObject* receiver, MethodEnv* env)
{
    return promiseIsAsync(receiver, env);
}

// The source's events as the player's side takes them (their type, byte counts, error texts
// and numbers, HTTP statuses); this desktop's side takes nothing, so each only reads them.
Atom glimt_desktop_FilePromiseWrapper_private_onDataSourceEvent(ScriptObject*, Atom event, MethodEnv* env)
{
    propertyOf(event, "type", env);
    return undefinedAtom;
}

Atom glimt_desktop_FilePromiseWrapper_private_onDataSourceProgress(ScriptObject*, Atom event, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    core->atomToInt32(propertyOf(event, "bytesLoaded", env));
    core->atomToInt32(propertyOf(event, "bytesTotal", env));
    return undefinedAtom;
}

Atom glimt_desktop_FilePromiseWrapper_private_onDataSourceIOError(ScriptObject*, Atom event, MethodEnv* env)
{
    propertyOf(event, "text", env);
    propertyOf(event, "errorID", env);
    return undefinedAtom;
}

Atom glimt_desktop_FilePromiseWrapper_private_onDataSourceSecurityError(ScriptObject*, Atom event, MethodEnv* env)
{
    propertyOf(event, "text", env);
    propertyOf(event, "errorID", env);
    return undefinedAtom;
}

Atom glimt_desktop_FilePromiseWrapper_private_onHTTPStatus(ScriptObject*, Atom event, MethodEnv* env)
{
    propertyOf(event, "status", env);
    return undefinedAtom;
}

void makeDesktopClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_desktop_IFilePromise, nullptr, ApiClass::IFilePromise);
    maker.make(classIndex_glimt_desktop_FilePromiseWrapper, builtinClassOf(maker.env(), BuiltinClassId::Object),
        ApiClass::FilePromiseWrapper);
}

// --- RemoteNotifier and RemoteNotifierSubscribeOptions

void makeRemoteNotifierClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_notifications_RemoteNotifier, maker.made(classIndex_glimt_events_EventDispatcher));
    maker.make(classIndex_glimt_notifications_RemoteNotifierSubscribeOptions, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

namespace {

const char* const kNotificationStyles[] = { "alert", "sound", "badge" };

ObjectVectorObject* newStringVector(MethodEnv* env)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* stringVector = vectors->typedClass(builtinClassOf(env, BuiltinClassId::String));
    Atom argv[1] = { stringVector->toAtom() };
    return static_cast<ObjectVectorObject*>(objectOf(stringVector->construct(0, argv)));
}

} // namespace

Atom glimt_notifications_RemoteNotifier_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

// The one list of the player's styles, made on first use.
ObjectVectorObject* glimt_notifications_RemoteNotifier_static_get_supportedNotificationStyles(
    ClassClosure* cls, MethodEnv* env)
{
    if (ScriptObject* made = objectField(cls, "_supportedNotificationStyles"))
        return static_cast<ObjectVectorObject*>(made);
    ObjectVectorObject* styles = newStringVector(env);
    for (const char* name : kNotificationStyles)
        styles->setUintProperty(styles->get_length(), env->toplevel()->core()->internConstantStringLatin1(name)->toAtom());
    setPrivateField(cls, "_supportedNotificationStyles", styles->toAtom());
    return styles;
}

// A new list replaces the old one: the given styles that are "alert", "sound" or "badge", in
// their order; other entries are dropped, and null gives an empty list.
Atom glimt_notifications_RemoteNotifierSubscribeOptions_set_notificationStyles(
    ScriptObject* receiver, ObjectVectorObject* styles, MethodEnv* env)
{
    ObjectVectorObject* kept = newStringVector(env);
    AvmCore* core = env->toplevel()->core();
    for (uint32_t i = 0; styles && i < styles->get_length(); ++i) {
        String* text = core->atomToStringOrNull(styles->getUintProperty(i));
        for (const char* name : kNotificationStyles) {
            if (text && text->equalsLatin1(name)) {
                kept->setUintProperty(kept->get_length(), core->internConstantStringLatin1(name)->toAtom());
                break;
            }
        }
    }
    setPrivateField(receiver, "_notificationStyles", kept->toAtom());
    return undefinedAtom;
}

} // namespace pondrak::playerlib
