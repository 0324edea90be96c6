#include "player/library/net/NetStatusDispatch.h"

#include "api/display/EventSystem.h"
#include "player/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/DescribeType/TypeDescriptionBuilder.h"

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::String;

namespace {

String* textOf(PlayerAvmCore& core, const char* text, size_t length)
{
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(length));
}

void sendAsyncError(PlayerAvmCore& core, ScriptObject* object, String* name, Atom thrown)
{
    api::display::EventSystem& events = core.events();
    pondrak::ClassClosure* cls = events.apiClassFor(ApiClass::AsyncErrorEvent, object);
    if (!cls)
        return;
    String* typeName = pondrak::TypeDescriptionBuilder(core.toplevel()).qualifiedClassName(object->toAtom());
    Atom argv[] = { pondrak::nullObjectAtom, core.internStringLatin1("asyncError")->toAtom(), pondrak::falseAtom,
        pondrak::falseAtom, core.formatErrorMessage(kCallbackFailedError, { typeName, name })->toAtom(),
        api::display::objectOfAtom(thrown) ? thrown : pondrak::nullObjectAtom };
    ScriptObject* event = api::display::objectOfAtom(cls->construct(5, argv));
    events.setField(event, api::display::Field::ErrorEventId, pondrak::AvmCore::intToAtom(kCallbackFailedError));
    events.dispatchEvent(object, event);
}

} // namespace

pondrak::Toplevel* runningToplevel(PlayerAvmCore& core)
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(&core);
    return running ? running : core.toplevel();
}

void dispatchNetStatus(PlayerAvmCore& core, ScriptObject* target, const NetStatusInfo& info)
{
    core.runNative([&] {
        api::display::EventSystem& events = core.events();
        String* type = core.internStringLatin1("netStatus");
        if (!events.hasListener(target, type)) {
            if (std::string(info.level) == "error") {
                String* line = core.formatErrorMessage(kUnhandledEventError, { core.internStringLatin1("NetStatusEvent") });
                line = core.concatStrings(line, core.internStringLatin1(" level=error, code="));
                line = core.concatStrings(line, core.internStringLatin1(info.code));
                core.traceLine(line);
            }
            return;
        }
        pondrak::ClassClosure* cls = events.apiClassFor(ApiClass::NetStatusEvent, target);
        if (!cls)
            return;
        pondrak::Toplevel* toplevel = core.toplevel();
        Atom none[] = { pondrak::nullObjectAtom };
        Atom object = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        toplevel->setPublicProperty(object, core.internStringLatin1("code"), core.internStringLatin1(info.code)->toAtom());
        toplevel->setPublicProperty(object, core.internStringLatin1("level"), core.internStringLatin1(info.level)->toAtom());
        if (!info.description.empty()) {
            toplevel->setPublicProperty(object, core.internStringLatin1("description"),
                textOf(core, info.description.data(), info.description.size())->toAtom());
        }
        if (!info.details.empty()) {
            toplevel->setPublicProperty(object, core.internStringLatin1("details"),
                textOf(core, info.details.data(), info.details.size())->toAtom());
        }
        Atom argv[] = { pondrak::nullObjectAtom, type->toAtom(), pondrak::falseAtom, pondrak::falseAtom, object };
        events.dispatchEvent(target, api::display::objectOfAtom(cls->construct(4, argv)));
    });
}

bool callbackByName(PlayerAvmCore& core, ScriptObject* object, ScriptObject* client, String* name, int32_t argc, Atom* argv)
{
    pondrak::Toplevel* toplevel = core.toplevel();
    // Property tables are keyed by interned names; a name read from media data is not one.
    name = core.internString(name);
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
        if (handler == pondrak::undefinedAtom) {
            frame.endTry();
            return false;
        }
        argv[0] = receiver;
        toplevel->callFunction(handler, argc, argv);
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    Atom thrown = core.pendingException() ? core.pendingException()->atom : pondrak::undefinedAtom;
    sendAsyncError(core, object, name, thrown);
    return false;
}

ScriptObject* clientToStore(PlayerAvmCore& core, ScriptObject* owner, Atom value)
{
    ScriptObject* client = pondrak::isNullOrUndefined(value) ? nullptr : api::display::objectOfAtom(value);
    if (!client)
        runningToplevel(core)->throwTypeError(pondrak::kInvalidParameterError);
    return client == owner ? nullptr : client;
}

} // namespace player
