/*
 * Builds the events that tell scripts how a load went and dispatches each at its target. The typed
 * events, apart from the HTTP status one, share a single path: dispatchNewLoadEvent finds the
 * class, lays out the leading constructor arguments and lets a small lambda add the rest. The
 * status event has a path of its own, because it must set fields on the event between construction
 * and dispatch. Nothing is kept from one call to the next.
 */
#include "player/script/LoadEvents.h"

#include "player/script/PlayerAvmCore.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

// Splits at any run of CR and LF, so "\r\n" and blank lines yield no empty entries. "A: b:c
// \r\nB:" gives the pairs ("A", "b:c") and ("B", "").
std::vector<std::pair<std::string, std::string>> headerLinesOf(const std::string& headerText)
{
    std::vector<std::pair<std::string, std::string>> lines;
    size_t start = 0;
    while (start < headerText.size()) {
        size_t end = headerText.find_first_of("\r\n", start);
        std::string line = headerText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t colon = line.find(':');
        // Only the first colon divides name from value. A line that starts with a colon has no
        // name and is dropped like one without a colon.
        if (colon != std::string::npos && colon > 0) {
            // The search begins after the colon and finds nothing when only blanks follow, and the
            // value is then empty. Otherwise last cannot lie before first, so the length below
            // stays positive.
            size_t first = line.find_first_not_of(" \t", colon + 1);
            size_t last = line.find_last_not_of(" \t");
            lines.emplace_back(line.substr(0, colon),
                first == std::string::npos ? std::string() : line.substr(first, last - first + 1));
        }
        if (end == std::string::npos)
            break;
        start = headerText.find_first_not_of("\r\n", end);
        if (start == std::string::npos)
            break;
    }
    return lines;
}

namespace {

Atom textAtom(PlayerAvmCore& core, const std::string& value)
{
    return core.internStringUTF8(reinterpret_cast<const uint8_t*>(value.c_str()), int32_t(value.size()))->toAtom();
}

} // namespace

void dispatchLoadEvent(PlayerAvmCore& core, ScriptObject* target, const char* type)
{
    core.runNative([&] { core.events().dispatchSimpleEvent(target, core.internStringLatin1(type), false, false); });
}

// When no class is found for the target, nothing is dispatched and fill is not called.
void dispatchNewLoadEvent(PlayerAvmCore& core, ScriptObject* target, ApiClass eventClass, const char* type,
    const std::function<int32_t(Atom* arguments)>& fill)
{
    core.runNative([&] {
        api::display::EventSystem& events = core.events();
        pondrak::ClassClosure* cls = events.apiClassFor(eventClass, target);
        if (!cls)
            return;
        // Slot 0 is the receiver; slots 1 to 3 hold type, bubbles and cancelable. Slots 4 to 7
        // remain, so fill may write at most four atoms.
        Atom argv[8] = { pondrak::nullObjectAtom, core.internStringLatin1(type)->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom };
        // The receiver is not counted: a progress event's fill answers 2, so argc is 5 while six
        // slots of argv are in use.
        int32_t argc = 3 + fill(argv + 4);
        events.dispatchEvent(target, api::display::objectOfAtom(cls->construct(argc, argv)));
    });
}

void dispatchIOErrorEvent(PlayerAvmCore& core, ScriptObject* target, int32_t errorId, const std::string& text)
{
    dispatchNewLoadEvent(core, target, ApiClass::IOErrorEvent, "ioError", [&](Atom* arguments) {
        std::string message = PlayerAvmCore::utf8(core.formatErrorMessage(errorId, {})) + " URL: " + text;
        arguments[0] = textAtom(core, message);
        arguments[1] = pondrak::AvmCore::intToAtom(errorId);
        return 2;
    });
}

void dispatchSecurityErrorEvent(
    PlayerAvmCore& core, ScriptObject* target, int32_t errorId, const std::vector<std::string>& arguments)
{
    dispatchNewLoadEvent(core, target, ApiClass::SecurityErrorEvent, "securityError", [&](Atom* made) {
        // Places without an argument stay null, and arguments past the third are ignored.
        pondrak::String* texts[3] = { nullptr, nullptr, nullptr };
        for (size_t i = 0; i < arguments.size() && i < 3; ++i) {
            texts[i] = core.internStringUTF8(
                reinterpret_cast<const uint8_t*>(arguments[i].c_str()), int32_t(arguments[i].size()));
        }
        made[0] = core.formatErrorMessage(errorId, { texts[0], texts[1], texts[2] })->toAtom();
        made[1] = pondrak::AvmCore::intToAtom(errorId);
        return 2;
    });
}

void dispatchSecurityErrorText(PlayerAvmCore& core, ScriptObject* target, int32_t errorId, const std::string& message)
{
    dispatchNewLoadEvent(core, target, ApiClass::SecurityErrorEvent, "securityError", [&](Atom* made) {
        made[0] = textAtom(core, message);
        made[1] = pondrak::AvmCore::intToAtom(errorId);
        return 2;
    });
}

void dispatchProgressEvent(PlayerAvmCore& core, ScriptObject* target, double loaded, double total)
{
    dispatchNewLoadEvent(core, target, ApiClass::ProgressEvent, "progress", [&](Atom* arguments) {
        arguments[0] = core.doubleToAtom(loaded);
        arguments[1] = core.doubleToAtom(total);
        return 2;
    });
}

void dispatchHTTPStatusEvent(PlayerAvmCore& core, ScriptObject* target, const HTTPStatusFields& fields)
{
    // Parsing needs nothing from the script engine, so it is done before the entry.
    std::vector<std::pair<std::string, std::string>> headers = headerLinesOf(fields.headerText);
    core.runNative([&] {
        api::display::EventSystem& events = core.events();
        pondrak::ClassClosure* cls = events.apiClassFor(ApiClass::HTTPStatusEvent, target);
        if (!cls)
            return;
        Atom argv[] = { pondrak::nullObjectAtom, core.internStringLatin1(fields.type)->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom, pondrak::AvmCore::intToAtom(fields.status),
            fields.redirected ? pondrak::trueAtom : pondrak::falseAtom };
        // The five arguments are type, bubbles, cancelable, status and redirected. The URL and
        // headers are set as private fields afterwards, before the dispatch, so that listeners
        // find them filled in.
        ScriptObject* event = api::display::objectOfAtom(cls->construct(5, argv));
        if (!fields.responseURL.empty())
            pondrak::setPrivateField(event, "responseURL", textAtom(core, fields.responseURL));
        // The response's header lines as URLRequestHeader objects, in order.
        pondrak::ClassClosure* headerClass = events.apiClassFor(ApiClass::URLRequestHeader, target);
        // The array comes from the toplevel of the event's own class.
        auto* arrays = static_cast<pondrak::ArrayClass*>(cls->toplevel()->builtinClass(pondrak::BuiltinClassId::Array));
        pondrak::ArrayObject* list = arrays->newArray(0);
        // Without a header class the loop does not run, and the event still gets an empty array.
        for (uint32_t i = 0; headerClass && i < headers.size(); ++i) {
            Atom headerArgs[] = { pondrak::nullObjectAtom, textAtom(core, headers[i].first), textAtom(core, headers[i].second) };
            list->setUintProperty(i, headerClass->construct(2, headerArgs));
        }
        pondrak::setPrivateField(event, "responseHeaders", list->toAtom());
        events.dispatchEvent(target, event);
    });
}

} // namespace player
