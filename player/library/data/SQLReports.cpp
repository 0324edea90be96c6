// The SQL reports: engine result codes to error numbers, the SQLError scripts see, and the
// events and responder calls that carry an operation's outcome.

#include "player/library/data/SQLReports.h"

#include "api/display/EventSystem.h"
#include "player/library/app/AppSupport.h"
#include "player/library/net/ResponderObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <iterator>

namespace player {

// The table is indexed by the code itself, so its 27 entries cover 0 to 26. The numbers do not
// rise in step with the codes: 10 gives 3128 while 11 gives 3123, so a new entry must go at its
// code's position.
int32_t sqlErrorIdForResult(int32_t code)
{
    // Index: the result code; 0 where the code has no number of its own.
    static constexpr int32_t kIds[] = { 0, 3115, 3116, 3117, 3118, 3119, 3120, 3121, 3122, 0, 3128, 3123, 0, 3124,
        3125, 3126, 3127, 3129, 3130, 3131, 3132, 3133, 3134, 3135, 3136, 3137, 3138 };
    // 102 lies past the end of the table and has to be caught before the range test, which would
    // turn it into -1.
    if (code == 102)
        return 3143;
    // The range tests come first because the last test indexes the table. Code 0 also ends here,
    // since its entry is 0.
    if (code < 0 || code >= int32_t(std::size(kIds)) || kIds[code] == 0)
        return -1;
    return kIds[code];
}

int32_t sqlErrorIdOf(const SQLFailure& failure)
{
    // An errorId of 0 means none was set. The result can still be -1, when the failure has no
    // number of its own and its code has none either.
    return failure.errorId ? failure.errorId : sqlErrorIdForResult(failure.code);
}

pondrak::ScriptObject* newSQLError(PlayerAvmCore& core, const SQLFailure& failure)
{
    using pondrak::Atom;
    api::display::EventSystem& events = core.events();
    pondrak::Toplevel* toplevel = core.toplevel();
    // The operation is the value of the SQLErrorOperation constant the command name names.
    pondrak::ClassClosure* operations = events.apiClass(api::display::ApiClass::SQLErrorOperation);
    // The command name is used as a property name on the class, so scripts see the constant's
    // value, which may be spelled differently from failure.name.
    Atom operation = toplevel->getPublicProperty(operations->toAtom(), core.internStringLatin1(failure.name));
    auto* arrays = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Array));
    pondrak::ArrayObject* arguments = arrays->newArray(uint32_t(failure.arguments.size()));
    // Each text is written at the current length, which appends it and keeps the order of
    // failure.arguments.
    for (const std::string& argument : failure.arguments)
        arguments->setUintProperty(arguments->get_length(), pondrak::playerlib::utf8(&core, argument)->toAtom());
    int32_t id = sqlErrorIdOf(failure);
    // Slot 0 is the receiver's place and is not counted, hence seven atoms but an argument count
    // of 6 for construct. The order is operation, details, message, id, detail id, detail
    // arguments.
    Atom argv[7] = { pondrak::nullObjectAtom, operation, pondrak::playerlib::utf8(&core, failure.details)->toAtom(),
        core.getErrorMessage(id)->toAtom(), core.intToAtom(id), core.intToAtom(failure.detailId), arguments->toAtom() };
    return api::display::objectOfAtom(events.apiClass(api::display::ApiClass::SQLError)->construct(6, argv));
}

void throwSQLError(PlayerAvmCore& core, const SQLFailure& failure)
{
    core.throwAtom(newSQLError(core, failure)->toAtom());
}

void sqlReportSuccess(PlayerAvmCore& core, pondrak::ScriptObject* dispatcher, const char* name,
    ResponderObject* responder, pondrak::Atom value)
{
    // A value of 0, the default, means the operation has no result of its own; the responder then
    // gets the SQLEvent built below.
    if (responder && value) {
        responder->respond(ResponderObject::Call::Result, value);
        return;
    }
    // Declared outside the lambda so that the responder can be called after the guarded part has
    // ended. It stays null when building the event fails, and then the responder is not called.
    pondrak::ScriptObject* event = nullptr;
    runReportingUncaught(core, [&] {
        api::display::EventSystem& events = core.events();
        pondrak::ClassClosure* sqlEvents = events.apiClass(api::display::ApiClass::SQLEvent);
        pondrak::String* type
            = core.atomToString(core.toplevel()->getPublicProperty(sqlEvents->toAtom(), core.internStringLatin1(name)));
        event = events.newEvent(type, false, false, api::display::ApiClass::SQLEvent);
        if (!responder)
            events.dispatchEvent(dispatcher, event);
    });
    if (responder && event)
        responder->respond(ResponderObject::Call::Result, event->toAtom());
}

namespace {

std::string textOf(PlayerAvmCore& core, pondrak::Atom value)
{
    pondrak::String* text = core.atomToStringOrNull(value);
    return text ? PlayerAvmCore::utf8(text) : std::string();
}

} // namespace

pondrak::Atom sqlReportError(PlayerAvmCore& core, pondrak::ScriptObject* dispatcher, const SQLFailure& failure,
    bool throwIt, ResponderObject* responder)
{
    // Stays null when building the SQLError itself throws. That exception has been reported by
    // then, so the function gives 0 and neither responder nor listeners hear of the failure.
    pondrak::ScriptObject* error = nullptr;
    runReportingUncaught(core, [&] { error = newSQLError(core, failure); });
    if (!error)
        return 0;
    // The responder is tested before throwIt, so a connection opened at once does not throw when
    // it was given one.
    if (responder) {
        responder->respond(ResponderObject::Call::Status, error->toAtom());
        return 0;
    }
    if (throwIt)
        return error->toAtom();
    runReportingUncaught(core, [&] {
        api::display::EventSystem& events = core.events();
        pondrak::String* type = core.internStringLatin1("error");
        pondrak::Atom argv[1] = { error->toAtom() };
        pondrak::ScriptObject* event = events.newEvent(type, false, false, api::display::ApiClass::SQLErrorEvent, argv, 1);
        // With a listener present the event counts as handled and the function is done; the
        // unhandled-error path and the trace line are for a dispatcher without one.
        if (events.hasListener(dispatcher, type)) {
            events.dispatchEvent(dispatcher, event);
            return;
        }
        if (!core.offerUnhandledErrorEvent(event))
            return;
        // "Error #2044 errorID=3115, operation=execute , message=Error #3115 , details=..."
        pondrak::Toplevel* toplevel = core.toplevel();
        // Operation and message are read back from the error object, so the line shows what a
        // script would read there. The details come straight from the failure.
        auto field = [&](const char* property) {
            return textOf(core, toplevel->getPublicProperty(error->toAtom(), core.internStringLatin1(property)));
        };
        std::string line = PlayerAvmCore::utf8(core.formatErrorMessage(kUnhandledEventError, { core.internStringLatin1("SQLErrorEvent") }));
        line += " errorID=" + std::to_string(sqlErrorIdOf(failure)) + ", operation=" + field("operation")
            + " , message=" + field("message") + " , details=" + failure.details;
        core.traceLine(line.c_str());
    });
    return 0;
}

void sqlReportUpdate(PlayerAvmCore& core, pondrak::ScriptObject* connection, int action, const std::string& table,
    double rowID)
{
    // Runs under the same guard as the other reports, so a script error raised while the event is
    // built or dispatched is reported here.
    runReportingUncaught(core, [&] {
        api::display::EventSystem& events = core.events();
        const char* type = action == 9 ? "delete" : action == 18 ? "insert" : action == 23 ? "update" : "unknown";
        pondrak::Atom argv[2] = { pondrak::playerlib::utf8(&core, table)->toAtom(), core.doubleToAtom(rowID) };
        events.dispatchEvent(connection,
            events.newEvent(core.internStringLatin1(type), false, false, api::display::ApiClass::SQLUpdateEvent, argv, 2));
    });
}

} // namespace player
