/*
 * Builds "netStatus" information objects, sends them as events, and calls script handlers by name
 * behind an exception guard. The two dispatch functions each enter script through runNative and
 * meet in dispatchInfo, which picks between event, traced line and silence. callbackByName opens
 * no entry of its own and does not judge the name it gets, so a caller with a name from a remote
 * side asks isClientHandlerName and isReservedStreamHandler first. The remaining functions build
 * the values that answers, setters and play-ending statuses need. No state is kept here between
 * calls.
 */
#include "player/library/net/NetStatusDispatch.h"

#include "api/display/EventSystem.h"
#include "player/library/net/RtmpConnection.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/DescribeType/TypeDescriptionBuilder.h"

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::String;

namespace {

// The length is passed along, so the text needs no closing zero; it is narrowed to int32_t and
// must fit in that range.
String* textOf(PlayerAvmCore& core, const char* text, size_t length)
{
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(length));
}

// A thrown value that is not an object reaches the event as null; the message still carries the
// class name of the object and the handler's name.
void sendAsyncError(PlayerAvmCore& core, ScriptObject* object, String* name, Atom thrown)
{
    api::display::EventSystem& events = core.events();
    pondrak::ClassClosure* cls = events.apiClassFor(ApiClass::AsyncErrorEvent, object);
    if (!cls)
        return;
    String* typeName = pondrak::TypeDescriptionBuilder(core.toplevel()).qualifiedClassName(object->toAtom());
    // The first slot is the receiver's and is not counted: six entries here go with an argument
    // count of 5.
    Atom argv[] = { pondrak::nullObjectAtom, core.internStringLatin1("asyncError")->toAtom(), pondrak::falseAtom,
        pondrak::falseAtom, core.formatErrorMessage(kCallbackFailedError, { typeName, name })->toAtom(),
        api::display::objectOfAtom(thrown) ? thrown : pondrak::nullObjectAtom };
    ScriptObject* event = api::display::objectOfAtom(cls->construct(5, argv));
    // The error id is no constructor argument, so it is set on the finished event, before dispatch
    // lets listeners read it.
    events.setField(event, api::display::Field::ErrorEventId, pondrak::AvmCore::intToAtom(kCallbackFailedError));
    events.dispatchEvent(object, event);
}

} // namespace

pondrak::Toplevel* runningToplevel(PlayerAvmCore& core)
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(&core);
    return running ? running : core.toplevel();
}

namespace {

// Sends the event whose info is the object; without a listener an error-level status is traced.
// Runs inside a script entry.
void dispatchInfo(PlayerAvmCore& core, ScriptObject* target, Atom info, bool isError, String* code)
{
    api::display::EventSystem& events = core.events();
    String* type = core.internStringLatin1("netStatus");
    // Asked before the event is built: without a listener no NetStatusEvent is made, and a status
    // that is not an error ends here without a trace.
    if (!events.hasListener(target, type)) {
        if (isError) {
            String* line = core.formatErrorMessage(kUnhandledEventError, { core.internStringLatin1("NetStatusEvent") });
            line = core.concatStrings(line, core.internStringLatin1(" level=error, code="));
            // With code "NetStream.Play.Failed" the line ends in " level=error,
            // code=NetStream.Play.Failed"; a null code gives "code=undefined".
            line = core.concatStrings(line, code ? code : core.internStringLatin1("undefined"));
            core.traceLine(line);
        }
        return;
    }
    pondrak::ClassClosure* cls = events.apiClassFor(ApiClass::NetStatusEvent, target);
    if (!cls)
        return;
    Atom argv[] = { pondrak::nullObjectAtom, type->toAtom(), pondrak::falseAtom, pondrak::falseAtom, info };
    events.dispatchEvent(target, api::display::objectOfAtom(cls->construct(4, argv)));
}

} // namespace

void dispatchNetStatus(PlayerAvmCore& core, ScriptObject* target, const NetStatusInfo& info)
{
    core.runNative([&] {
        pondrak::Toplevel* toplevel = core.toplevel();
        Atom none[] = { pondrak::nullObjectAtom };
        Atom object = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        String* code = core.internStringLatin1(info.code);
        toplevel->setPublicProperty(object, core.internStringLatin1("code"), code->toAtom());
        toplevel->setPublicProperty(object, core.internStringLatin1("level"), core.internStringLatin1(info.level)->toAtom());
        // A status with both texts empty, such as "NetStream.Publish.BadName", yields an object
        // with just "code" and "level", unless emptyTextsKept is set.
        if (!info.description.empty() || info.emptyTextsKept) {
            toplevel->setPublicProperty(object, core.internStringLatin1("description"),
                textOf(core, info.description.data(), info.description.size())->toAtom());
        }
        if (!info.details.empty() || info.emptyTextsKept) {
            toplevel->setPublicProperty(object, core.internStringLatin1("details"),
                textOf(core, info.details.data(), info.details.size())->toAtom());
        }
        if (info.objectName && info.object)
            toplevel->setPublicProperty(object, core.internStringLatin1(info.objectName), info.object->toAtom());
        // Making a std::string compares the characters of the level; comparing the two pointers
        // would not.
        dispatchInfo(core, target, object, std::string(info.level) == "error", code);
    });
}

void dispatchNetStatusObject(PlayerAvmCore& core, ScriptObject* target, Atom info)
{
    core.runNative([&] {
        pondrak::Toplevel* toplevel = core.toplevel();
        Atom level = toplevel->getPublicProperty(info, core.internStringLatin1("level"));
        Atom code = toplevel->getPublicProperty(info, core.internStringLatin1("code"));
        // The level comes from outside and may be of any type. A null can carry the string kind
        // too, so both tests stand before atomToString; a numeric level is simply not an error.
        bool isError = pondrak::atomKind(level) == pondrak::kStringType && !pondrak::isNullOrUndefined(level)
            && core.atomToString(level)->equalsLatin1("error");
        dispatchInfo(core, target, info, isError, pondrak::isNullOrUndefined(code) ? nullptr : core.atomToString(code));
    });
}

bool callbackByName(PlayerAvmCore& core, ScriptObject* object, ScriptObject* client, String* name, int32_t argc, Atom* argv,
    Atom* result)
{
    pondrak::Toplevel* toplevel = core.toplevel();
    // Property tables are keyed by interned names; a name read from media data is not one.
    name = core.internString(name);
    // A throw anywhere in the guarded block jumps back to setjmp with a nonzero value and
    // continues at beginCatch. name is interned before setjmp, so its value is still defined after
    // the jump; a local changed inside the block would not be. Every return from inside must call
    // endTry first, or the frame would stay registered after this function is gone.
    pondrak::ExceptionFrame frame;
    frame.beginTry(&core, pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        pondrak::Multiname multiname(core.findPublicNamespace(), name, true);
        Atom receiver = client->toAtom();
        if (!toplevel->hasProperty(receiver, multiname, toplevel->vtableOf(receiver))) {
            frame.endTry();
            return false;
        }
        Atom handler = toplevel->getPublicProperty(receiver, name);
        // A property that exists but holds undefined counts as no handler and ends quietly. A null
        // goes on to the call and is treated as a failed one.
        if (handler == pondrak::undefinedAtom) {
            frame.endTry();
            return false;
        }
        // The receiver overwrites argv[0], so the caller's array needs argc + 1 slots with the
        // arguments from argv[1]. result is written after the call returns; on every false it
        // keeps what the caller put there.
        argv[0] = receiver;
        Atom returned = toplevel->callFunction(handler, argc, argv);
        if (result)
            *result = returned;
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    Atom thrown = core.pendingException() ? core.pendingException()->atom : pondrak::undefinedAtom;
    sendAsyncError(core, object, name, thrown);
    return false;
}

bool isClientHandlerName(ScriptObject* object, ScriptObject* client, String* name)
{
    if (name->indexOfCharCode('/', 0, name->length()) >= 0)
        return false;
    // For a separate client the slash is the sole test here, as its members are not the stream's
    // or connection's own operations.
    if (client != object)
        return true;
    // The first type up the chain that the system itself defines is the native class; a
    // script's subclass of it keeps its own handlers.
    std::string text = PlayerAvmCore::utf8(name);
    // For a script subclass with an onMetaData method, the loop passes the subclass, whose pool is
    // not built in, and stops at the native class, which has no such binding: the name is allowed.
    // "play" is bound there, so it is refused even when the subclass overrides it.
    for (const pondrak::Traits* type = object->traits(); type; type = type->base()) {
        if (type->pool() && type->pool()->isBuiltin())
            return type->findAnyNamespace(text).kind() == pondrak::BindingKind::None;
    }
    return true;
}

bool isReservedStreamHandler(String* name)
{
    static const char* const kReserved[] = { "publish", "play", "receiveAudio", "receiveVideo", "pause", "seek",
        "close", "attachAudio", "attachVideo", "send", "call", "onStatus", "setBufferTime", "play2", "getBufferInfo",
        "onPeerConnect", "appendBytes", "appendBytesAction" };
    for (const char* reserved : kReserved) {
        if (commandNameIs(name, reserved))
            return true;
    }
    // The length test comes first because an empty name has no character 0; an empty name is not
    // reserved.
    return name->length() > 0 && name->charCodeAt(0) == '|';
}

// answer must have room for kCallAnswerValues atoms. With ran true and transaction 7 it becomes
// "_result", 7, null, result.
void callAnswerValues(PlayerAvmCore& core, bool ran, uint32_t transaction, Atom result, Atom* answer)
{
    pondrak::Toplevel* toplevel = core.toplevel();
    answer[0] = core.internStringLatin1(ran ? "_result" : "_error")->toAtom();
    // A double holds every uint32_t exactly, so the transaction comes back unchanged.
    answer[1] = core.doubleToAtom(double(transaction));
    answer[2] = pondrak::nullObjectAtom;
    answer[3] = result;
    if (ran)
        return;
    // The failure object replaces the result stored above, so what the caller passes as result
    // does not matter when ran is false.
    ScriptObject* failure = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
    toplevel->setPublicProperty(failure->toAtom(), core.internStringLatin1("code"), core.internStringLatin1("NetConnection.Call.Failed")->toAtom());
    toplevel->setPublicProperty(failure->toAtom(), core.internStringLatin1("level"), core.internStringLatin1("error")->toAtom());
    answer[3] = failure->toAtom();
}

// Since null stands for the owner itself, a stored null has to be turned back into the owner
// before callbackByName, which uses its client without a null test, and before
// isClientHandlerName, which compares client and object.
ScriptObject* clientToStore(PlayerAvmCore& core, ScriptObject* owner, Atom value)
{
    ScriptObject* client = pondrak::isNullOrUndefined(value) ? nullptr : api::display::objectOfAtom(value);
    if (!client)
        runningToplevel(core)->throwTypeError(pondrak::kInvalidParameterError);
    return client == owner ? nullptr : client;
}

// Builds the object and sends nothing; it is made from the Object class of the toplevel given, not
// the core's.
pondrak::Atom playCompleteInfo(pondrak::Toplevel* toplevel)
{
    pondrak::AvmCore* core = toplevel->core();
    pondrak::ScriptObject* info = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
    toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("level"), core->internStringLatin1("status")->toAtom());
    toplevel->setPublicProperty(
        info->toAtom(), core->internStringLatin1("code"), core->internStringLatin1("NetStream.Play.Complete")->toAtom());
    return info->toAtom();
}

} // namespace player
