// The compiled methods of the URL loading area: URLStream's constructor (its members are the
// natives of URLStreamObject), URLLoader over a URLStream of its own, URLVariables over the URL
// layer's variables text, and URLLoaderDataFormat.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "net/url/URLVariablesText.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/net/URLRequestObject.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/SecureSocketObject.h"
#include "player/library/net/ServerSocketObject.h"
#include "player/library/net/SocketObject.h"
#include "player/library/net/XMLSocketObject.h"
#include "player/library/net/URLStreamObject.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::URLRequestObject;
using player::URLStreamObject;

void makeNetClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_net_URLStream, dispatcher, ApiClass::URLStream);
    maker.make(classIndex_glimt_net_URLLoaderDataFormat, object);
    maker.make(classIndex_glimt_net_URLVariables, object, ApiClass::URLVariables);
    maker.make(classIndex_glimt_net_URLLoader, dispatcher);
    maker.make(classIndex_glimt_net_Socket, dispatcher, ApiClass::Socket);
    maker.make(classIndex_glimt_net_ServerSocket, dispatcher, ApiClass::ServerSocket);
    maker.make(classIndex_glimt_net_SecureSocket, maker.made(classIndex_glimt_net_Socket));
    maker.make(classIndex_glimt_net_XMLSocket, dispatcher, ApiClass::XMLSocket);
    maker.make(classIndex_glimt_net_LocalConnection, dispatcher);
    maker.make(classIndex_glimt_net_Responder, object, ApiClass::Responder);
    maker.make(classIndex_glimt_net_NetConnection, dispatcher, ApiClass::NetConnection);
    maker.make(classIndex_glimt_net_NetStream, dispatcher, ApiClass::NetStream);
    maker.make(classIndex_glimt_net_NetStreamAppendBytesAction, object);
    maker.make(classIndex_glimt_net_NetGroup, dispatcher);
    maker.make(classIndex_glimt_net_NetGroupSendMode, object);
    maker.make(classIndex_glimt_net_NetGroupReceiveMode, object);
    maker.make(classIndex_glimt_net_NetGroupReplicationStrategy, object);
    maker.make(classIndex_glimt_net_NetGroupSendResult, object);
    maker.make(classIndex_glimt_net_GroupSpecifier, object);
}

// --- URLStream

Atom glimt_net_URLStream_iinit(URLStreamObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// --- URLVariables

namespace {

// The pairs of the text, each name followed by its value, into the array; false at the first
// piece without "=", the pairs before it given. The decoded texts live in this frame only,
// which throws nothing.
[[gnu::noinline]] bool decodePairs(String* source, AvmCore* core, ArrayObject* pairs)
{
    std::vector<neturl::URLVariable> decoded;
    bool complete = neturl::decodeURLVariables(player::PlayerAvmCore::utf8(source), decoded);
    auto text = [core](const std::string& value) {
        return core->internStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
    };
    for (const neturl::URLVariable& variable : decoded) {
        pairs->setUintProperty(pairs->get_length(), text(variable.name));
        pairs->setUintProperty(pairs->get_length(), text(variable.value));
    }
    return complete;
}

// The escaped form of a text, made in a frame of its own.
[[gnu::noinline]] String* escaped(String* value, AvmCore* core)
{
    std::string text = neturl::escapeURLVariable(player::PlayerAvmCore::utf8(value));
    return core->internStringLatin1(text.c_str());
}

// A variable of a name already set becomes an Array of its values, the new one last.
void addVariable(ScriptObject* variables, String* name, String* value, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    Atom old = toplevel->getPublicProperty(variables->toAtom(), name);
    if (isNullOrUndefined(old)) {
        toplevel->setPublicProperty(variables->toAtom(), name, value->toAtom());
        return;
    }
    auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
    auto* list = dynamic_cast<ArrayObject*>(api::display::objectOfAtom(old));
    if (!list) {
        list = arrays->newArray(0);
        list->setUintProperty(0, old);
        toplevel->setPublicProperty(variables->toAtom(), name, list->toAtom());
    }
    list->setUintProperty(list->get_length(), value->toAtom());
}

} // namespace

Atom glimt_net_URLVariables_iinit(ScriptObject* receiver, String* source, MethodEnv* env)
{
    if (source)
        glimt_net_URLVariables_decode(receiver, source, env);
    return undefinedAtom;
}

// Adds the pairs of the text to the object's variables (those set before stay); a piece without
// "=" throws Error 2101, the pairs before it set.
Atom glimt_net_URLVariables_decode(ScriptObject* receiver, String* source, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (!source)
        env->toplevel()->throwTypeError(kConvertNullError);
    ArrayObject* pairs = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array))->newArray(0);
    bool complete = decodePairs(source, core, pairs);
    for (uint32_t i = 0; i + 1 < pairs->get_length(); i += 2)
        addVariable(receiver, core->atomToString(pairs->getUintProperty(i)), core->atomToString(pairs->getUintProperty(i + 1)), env);
    if (!complete)
        core->throwFormattedError(BuiltinClassId::Error, player::kURLVariablesDecodeError, {});
    return undefinedAtom;
}

// "name=value" for each variable (each value of an Array), joined with "&", names and values
// escaped.
String* glimt_net_URLVariables_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    String* result = core->emptyString();
    String* ampersand = core->internConstantStringLatin1("&");
    String* equals = core->internConstantStringLatin1("=");
    bool first = true;
    auto append = [&](String* name, Atom value) {
        String* pair = core->concatStrings(core->concatStrings(name, equals), escaped(core->atomToString(value), core));
        result = core->concatStrings(first ? result : core->concatStrings(result, ampersand), pair);
        first = false;
    };
    for (int32_t index = receiver->nextNameIndex(0); index > 0; index = receiver->nextNameIndex(index)) {
        String* name = escaped(core->atomToString(receiver->nextName(index)), core);
        Atom value = receiver->nextValue(index);
        auto* list = dynamic_cast<ArrayObject*>(api::display::objectOfAtom(value));
        if (!list) {
            append(name, value);
            continue;
        }
        for (uint32_t i = 0; i < list->get_length(); ++i)
            append(name, list->getUintProperty(i));
    }
    return result;
}

// --- URLLoader

namespace {

URLStreamObject* streamOf(ScriptObject* loader)
{
    return dynamic_cast<URLStreamObject*>(api::display::objectOfAtom(pondrak::privateField(loader, "stream")));
}

// ECMAScript's ToUint32 of a number.
uint32_t toUint32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    return uint32_t(int64_t(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
}

// The loader listens to its stream: each listener a method of its own, bound to it.
void listenTo(ScriptObject* loader, ScriptObject* stream, const char* type, uint32_t methodIndex, MethodEnv* env)
{
    ScriptObject* listener = boundMethodOf(loader, methodIndex, env);
    if (listener)
        eventsOf(env).addListener(stream, env->toplevel()->core()->internConstantStringLatin1(type), listener, false, 0, false);
}

} // namespace

// The stream and the loader's listeners come before any load, so that a listener added right
// after the constructor still hears everything.
Atom glimt_net_URLLoader_iinit(ScriptObject* receiver, URLRequestObject* request, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    pondrak::setPrivateField(receiver, "dataFormat", core->internConstantStringLatin1("text")->toAtom());
    pondrak::setPrivateField(receiver, "bytesLoaded", AvmCore::intToAtom(0));
    pondrak::setPrivateField(receiver, "bytesTotal", AvmCore::intToAtom(0));
    Atom none[] = { nullObjectAtom };
    ScriptObject* stream = api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::URLStream)->construct(0, none));
    pondrak::setPrivateField(receiver, "stream", stream->toAtom());
    listenTo(receiver, stream, "open", methodIndex_glimt_net_URLLoader_private_redirectEvent, env);
    listenTo(receiver, stream, "ioError", methodIndex_glimt_net_URLLoader_private_onComplete, env);
    listenTo(receiver, stream, "securityError", methodIndex_glimt_net_URLLoader_private_redirectEvent, env);
    listenTo(receiver, stream, "httpStatus", methodIndex_glimt_net_URLLoader_private_redirectEvent, env);
    listenTo(receiver, stream, "progress", methodIndex_glimt_net_URLLoader_private_onProgress, env);
    listenTo(receiver, stream, "complete", methodIndex_glimt_net_URLLoader_private_onComplete, env);
    if (request)
        glimt_net_URLLoader_load(receiver, request, env);
    return undefinedAtom;
}

// A listener for "httpResponseStatus" on the loader makes the loader forward the stream's.
Atom glimt_net_URLLoader_addEventListener(ScriptObject* receiver, String* type, FunctionObject* listener,
    bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    glimt_events_EventDispatcher_addEventListener(receiver, type, listener, useCapture, priority, useWeakReference, env);
    URLStreamObject* stream = streamOf(receiver);
    if (stream && type->equalsLatin1("httpResponseStatus"))
        listenTo(receiver, stream, "httpResponseStatus", methodIndex_glimt_net_URLLoader_private_redirectEvent, env);
    return undefinedAtom;
}

Atom glimt_net_URLLoader_load(ScriptObject* receiver, URLRequestObject* request, MethodEnv* env)
{
    URLStreamObject* stream = streamOf(receiver);
    if (!stream)
        env->toplevel()->throwNullArgumentError("stream");
    stream->load(request);
    return undefinedAtom;
}

Atom glimt_net_URLLoader_close(ScriptObject* receiver, MethodEnv* env)
{
    URLStreamObject* stream = streamOf(receiver);
    if (!stream)
        env->toplevel()->throwNullArgumentError("stream");
    stream->close();
    return undefinedAtom;
}

Atom glimt_net_URLLoader_private_redirectEvent(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    glimt_events_EventDispatcher_dispatchEvent(receiver, event, env);
    return undefinedAtom;
}

Atom glimt_net_URLLoader_private_onProgress(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    if (event) {
        uint32_t loaded = toUint32(core->atomToNumber(pondrak::privateField(event, "bytesLoaded")));
        uint32_t total = toUint32(core->atomToNumber(pondrak::privateField(event, "bytesTotal")));
        pondrak::setPrivateField(receiver, "bytesLoaded", AvmCore::uintToAtom(loaded));
        pondrak::setPrivateField(receiver, "bytesTotal", AvmCore::uintToAtom(total));
    }
    glimt_events_EventDispatcher_dispatchEvent(receiver, event, env);
    return undefinedAtom;
}

// Serves "complete" and "ioError": what the stream holds becomes data, in the format asked for
// now, before the event goes on (so an error response's body is there for the "ioError"
// listeners). A stream that is no longer connected forwards nothing.
Atom glimt_net_URLLoader_private_onComplete(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    URLStreamObject* stream = streamOf(receiver);
    if (!stream || !stream->get_connected())
        return undefinedAtom;
    Atom none[] = { nullObjectAtom };
    auto* bytes = static_cast<ByteArrayObject*>(
        api::display::objectOfAtom(builtinClassOf(env, BuiltinClassId::ByteArray)->construct(0, none)));
    stream->readBytes(bytes->toAtom(), 0, 0);
    stream->releaseReadBytes();
    Atom format = pondrak::privateField(receiver, "dataFormat");
    String* formatText = isNullOrUndefined(format) ? nullptr : core->atomToString(format);
    Atom data = bytes->toAtom();
    if (!formatText || !formatText->equalsLatin1("binary")) {
        String* text = bytes->_toString();
        data = text->toAtom();
        if (formatText && formatText->equalsLatin1("variables")) {
            data = core->emptyString()->toAtom();
            if (bytes->get_length() > 0) {
                Atom argv[] = { nullObjectAtom, text->toAtom() };
                data = eventsOf(env).apiClass(ApiClass::URLVariables)->construct(1, argv);
            }
        }
    }
    pondrak::setPrivateField(receiver, "data", data);
    glimt_events_EventDispatcher_dispatchEvent(receiver, event, env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

// --- Socket: connects at once when made with a host and a port.

namespace pondrak::playerlib {

using player::SocketObject;

namespace {

// The socket's time-out timer: made once with the socket, stopped, heard by onTimeout.
ScriptObject* timeoutTimerOf(SocketObject* socket, MethodEnv* env)
{
    Atom kept = privateField(socket, "_timeoutTimer");
    if (!isNullOrUndefined(kept))
        return atomToScriptObject(kept);
    api::display::EventSystem& events = eventsOf(env);
    Atom argv[] = { nullObjectAtom, socket->scriptCore()->doubleToAtom(socket->get_timeout()), AvmCore::intToAtom(0) };
    ScriptObject* timer = atomToScriptObject(events.apiClass(ApiClass::Timer)->construct(2, argv));
    setPrivateField(socket, "_timeoutTimer", timer->toAtom());
    if (ScriptObject* listener = boundMethodOf(socket, methodIndex_glimt_net_Socket_private_onTimeout, env))
        events.addListener(timer, socket->scriptCore()->internStringLatin1("timer"), listener, false, 0, false);
    return timer;
}

} // namespace

Atom glimt_net_Socket_iinit(SocketObject* receiver, String* host, int32_t port, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    timeoutTimerOf(receiver, env);
    if (host && port != 0)
        glimt_net_Socket_connect(receiver, host, port, env);
    return undefinedAtom;
}

// The time-out starts over with each attempt, at the timeout set when it starts; the
// native's own checks come after, as its errors.
Atom glimt_net_Socket_connect(SocketObject* receiver, String* host, int32_t port, MethodEnv* env)
{
    ScriptObject* timer = timeoutTimerOf(receiver, env);
    receiver->prepareTimeout(host, port);
    glimt_utils_Timer_reset(timer, env);
    glimt_utils_Timer_set_delay(timer, receiver->get_timeout(), env);
    glimt_utils_Timer_start(timer, env);
    receiver->internalConnect(host, port);
    return undefinedAtom;
}

Atom glimt_net_Socket_close(SocketObject* receiver, MethodEnv* env)
{
    ScriptObject* timer = timeoutTimerOf(receiver, env);
    glimt_utils_Timer_stop(timer, env);
    glimt_utils_Timer_reset(timer, env);
    receiver->internalClose();
    return undefinedAtom;
}

Atom glimt_net_Socket_private_onTimeout(SocketObject* receiver, ScriptObject*, MethodEnv*)
{
    receiver->timedOut();
    return undefinedAtom;
}

// --- SecureSocket: a Socket made without a host, whose handshake result names the certificate
// status.

Atom glimt_net_SecureSocket_iinit(player::SecureSocketObject* receiver, MethodEnv* env)
{
    receiver->checkConstruction();
    return glimt_net_Socket_iinit(receiver, nullptr, 0, env);
}

String* glimt_net_SecureSocket_get_serverCertificateStatus(player::SecureSocketObject* receiver, MethodEnv*)
{
    // By the TLS layer's connection result (0 to 12); any other is "invalid".
    static const char* const kStatusOfResult[] = { "trusted", "invalid", "invalid", "invalid", "invalid", "expired",
        "principalMismatch", "untrustedSigners", "revoked", "invalid", "invalidChain", "notYetValid", "invalid" };
    AvmCore* core = receiver->scriptCore();
    if (!receiver->getConnectionResultSet())
        return core->internStringLatin1("unknown");
    uint32_t result = receiver->getConnectionResult();
    return core->internStringLatin1(result < std::size(kStatusOfResult) ? kStatusOfResult[result] : "invalid");
}

// --- XMLSocket: connects at once when made with a host and a port, as Socket does.

Atom glimt_net_XMLSocket_iinit(player::XMLSocketObject* receiver, String* host, int32_t port, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    if (host && port != 0)
        receiver->connect(host, port);
    return undefinedAtom;
}

Atom glimt_net_Responder_iinit(player::ResponderObject* receiver, FunctionObject* result, FunctionObject* status, MethodEnv*)
{
    receiver->ctor(result, status);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

// --- ServerSocket: the public methods over the natives; bound and listening are the natives'.

namespace pondrak::playerlib {

using player::ServerSocketObject;

Atom glimt_net_ServerSocket_iinit(ServerSocketObject* receiver, MethodEnv* env)
{
    receiver->checkConstruction();
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// Served from a content version above 30.
bool glimt_net_ServerSocket_static_get_isSupported(player::ServerSocketClass*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().contentVersion() > 30;
}

} // namespace pondrak::playerlib
