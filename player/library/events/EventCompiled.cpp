// The compiled methods of the player library's event classes: Event and its error
// subclasses, EventDispatcher and UncaughtErrorEvents.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SecurityContext.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;
using api::display::Field;

namespace {

// Constructor body shared by the event classes: Event calls it from its own constructor, and
// TextEvent and the classes over it reach it through TextEvent's. A null type throws before the
// event system writes anything to the event.
void initEventOrThrow(ScriptObject* event, String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    // There is no return after the throw, so throwNullArgumentError has to leave the function
    // itself. The checks in EventDispatcher's methods rest on the same rule.
    if (!type)
        env->toplevel()->throwNullArgumentError("type");
    eventsOf(env).initEvent(event, type, bubbles, cancelable);
}

// Adds one flag to an event by reading the present flags, setting the bit and writing the result
// back.
void setEventFlag(ScriptObject* event, uint32_t flag, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    // The old flags have to be merged in. After stopPropagation and then preventDefault both bits
    // are set; storing the new flag alone would drop the first.
    events.setEventFlags(event, events.eventFlags(event) | flag);
}

// Gives script a plain null object where a field holds undefined or a null of another kind; other
// values pass unchanged.
Atom nullableObject(Atom value)
{
    return isNullOrUndefined(value) ? nullObjectAtom : value;
}

// A new instance of the event's class with the arguments.
ScriptObject* constructEvent(ApiClass cls, Atom* argv, int32_t argc, MethodEnv* env)
{
    // The first slot of argv is the receiver's place, which callers fill with nullObjectAtom, and
    // argc does not count it. A five-element array is therefore passed with an argc of 4.
    Atom made = eventsOf(env).apiClass(cls)->construct(argc, argv);
    return static_cast<ScriptObject*>(atomPointer(made));
}

// A listener for "allComplete" of local-trusted code also enters its dispatcher in the list
// that hears when loads complete.
void registerAllCompleteListener(ScriptObject* receiver, String* type, MethodEnv* env)
{
    constexpr int32_t kAllComplete = 348;
    player::PlayerAvmCore* core = playerCore(env);
    // Interning both sides makes equal text the same String, so comparing pointers is enough, even
    // for a type name that script built at run time.
    if (core->internString(type) != core->playerString(kAllComplete))
        return;
    // There may be no caller context, for which nothing is registered. Both conditions have to
    // hold before the loaders hear of the dispatcher.
    player::SecurityContext* caller = core->callerSecurityContext();
    if (caller && caller->sandboxType() == player::SandboxType::LocalTrusted)
        core->loaders().addAllCompleteListener(receiver);
}

// Only a FrameLabel hears "frameLabel": TypeError 3722 for any other dispatcher.
void checkFrameLabelListener(ScriptObject* receiver, String* type, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    // The string test comes first, so for other event types the instance test is not reached. The
    // comparison is by pointer and needs the interned type.
    if (core->internString(type) != core->playerString(28) || eventsOf(env).isInstanceOf(receiver, ApiClass::FrameLabel))
        return;
    core->throwFormattedError(BuiltinClassId::TypeError, player::kFrameLabelListenerRefusedError, {});
}

} // namespace

// --- glimt.events.Event

Atom glimt_events_Event_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    // Subclasses call this function directly as their super constructor, before they write fields
    // of their own, so a null type stops them there too.
    initEventOrThrow(receiver, type, bubbles, cancelable, env);
    return undefinedAtom;
}

String* glimt_events_Event_get_type(ScriptObject* receiver, MethodEnv* env)
{
    return eventsOf(env).eventType(receiver);
}

bool glimt_events_Event_get_bubbles(ScriptObject* receiver, MethodEnv* env)
{
    return eventsOf(env).eventBubbles(receiver);
}

bool glimt_events_Event_get_cancelable(ScriptObject* receiver, MethodEnv* env)
{
    return eventsOf(env).eventCancelable(receiver);
}

// Reads as null until a target is stored. dispatchEvent looks at the same field, without this
// conversion, to tell whether the event went out before.
Atom glimt_events_Event_get_target(ScriptObject* receiver, MethodEnv* env)
{
    return nullableObject(eventsOf(env).field(receiver, Field::EventTarget));
}

Atom glimt_events_Event_get_currentTarget(ScriptObject* receiver, MethodEnv* env)
{
    return nullableObject(eventsOf(env).field(receiver, Field::EventCurrentTarget));
}

uint32_t glimt_events_Event_get_eventPhase(ScriptObject* receiver, MethodEnv* env)
{
    return uint32_t(AvmCore::atomToUint32Of(env->toplevel()->core()->atomToInt32(
        eventsOf(env).field(receiver, Field::EventPhase))));
}

// Passes on the type and the two constructor flags and nothing else. Target, current target, phase
// and propagation flags stay behind, which is what lets dispatchEvent send a clone in place of a
// used event. Classes with more fields need a clone of their own.
ScriptObject* glimt_events_Event_clone(ScriptObject* receiver, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    return events.newEvent(events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver));
}

// Stops nothing by itself: it records a bit on the event, and the effect depends on the code that
// reads the flags during dispatch.
Atom glimt_events_Event_stopPropagation(ScriptObject* receiver, MethodEnv* env)
{
    setEventFlag(receiver, api::display::StopPropagation, env);
    return undefinedAtom;
}

// Sets its own bit and leaves StopPropagation as it was, so a reader of the flags has to test for
// both.
Atom glimt_events_Event_stopImmediatePropagation(ScriptObject* receiver, MethodEnv* env)
{
    setEventFlag(receiver, api::display::StopImmediatePropagation, env);
    return undefinedAtom;
}

Atom glimt_events_Event_preventDefault(ScriptObject* receiver, MethodEnv* env)
{
    // For an event that is not cancelable the call does nothing and raises no error, and
    // isDefaultPrevented keeps its answer.
    if (eventsOf(env).eventCancelable(receiver))
        setEventFlag(receiver, api::display::DefaultPrevented, env);
    return undefinedAtom;
}

bool glimt_events_Event_isDefaultPrevented(ScriptObject* receiver, MethodEnv* env)
{
    // The mask drops the other flags, and the conversion to bool turns the remaining bit into
    // true.
    return eventsOf(env).eventFlags(receiver) & api::display::DefaultPrevented;
}

// "[" and the class name, then for each named property " name=value" (strings in quotes),
// and "]". Built by concatenation: a getter may throw, and nothing here needs unwinding.
String* glimt_events_Event_formatToString(
    ScriptObject* receiver, String* className, Atom* names, uint32_t count, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    auto text = [core](const char* literal) { return core->internConstantStringLatin1(literal); };
    String* result = core->concatStrings(text("["), className ? className : text("null"));
    // With class Event, the names type and bubbles, and a type of "open", the text grows from
    // [Event to [Event type="open" and then [Event type="open" bubbles=false before the bracket
    // closes it. A count of 0 gives [Event].
    for (uint32_t i = 0; i < count; ++i) {
        String* name = core->atomToString(names[i]);
        // The value is looked up by name on the object, as script would, so getters run and it
        // does not matter whether a value lives in an event system field or in a variable.
        Atom value = toplevel->getPublicProperty(receiver->toAtom(), name);
        // A null String atom is also of string kind, hence the second test: a status of "ready" is
        // printed in quotes, a null one without them.
        bool quoted = atomKind(value) == kStringType && !isNullOrUndefined(value);
        result = core->concatStrings(result, text(" "));
        result = core->concatStrings(result, name);
        result = core->concatStrings(result, text(quoted ? "=\"" : "="));
        result = core->concatStrings(result, core->atomToString(value));
        if (quoted)
            result = core->concatStrings(result, text("\""));
    }
    return core->concatStrings(result, text("]"));
}

String* glimt_events_Event_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The order here is the order in the text. The class name below is a literal, so a subclass
    // that wants its own name printed needs its own toString.
    Atom names[] = { core->internConstantStringLatin1("type")->toAtom(),
        core->internConstantStringLatin1("bubbles")->toAtom(), core->internConstantStringLatin1("cancelable")->toAtom(),
        core->internConstantStringLatin1("eventPhase")->toAtom() };
    return glimt_events_Event_formatToString(
        receiver, core->internConstantStringLatin1("Event"), names, uint32_t(std::size(names)), env);
}

// --- glimt.events.EventDispatcher

Atom glimt_events_EventDispatcher_iinit(ScriptObject* receiver, ScriptObject* target, MethodEnv* env)
{
    // Without a target the field is left as the new object has it, and no null is written.
    if (target)
        eventsOf(env).setField(receiver, Field::DispatcherTarget, target->toAtom());
    return undefinedAtom;
}

// Runs in a fixed order: argument checks, the frame label rule, adding the listener, then the
// allComplete list. Each step may assume that the ones before it did not throw.
Atom glimt_events_EventDispatcher_addEventListener(ScriptObject* receiver, String* type, FunctionObject* listener,
    bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!type)
        toplevel->throwNullArgumentError("type");
    if (!listener)
        toplevel->throwNullArgumentError("listener");
    // Has to come before addListener, so that a refused listener is never added.
    checkFrameLabelListener(receiver, type, env);
    eventsOf(env).addListener(
        receiver, type, reinterpret_cast<ScriptObject*>(listener), useCapture, priority, useWeakReference);
    // Comes last, so a dispatcher whose listener could not be added does not enter the loaders'
    // list.
    registerAllCompleteListener(receiver, type, env);
    return undefinedAtom;
}

// A listener is named by its type, function and useCapture; priority and weakness play no part in
// the call.
Atom glimt_events_EventDispatcher_removeEventListener(
    ScriptObject* receiver, String* type, FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!type)
        toplevel->throwNullArgumentError("type");
    if (!listener)
        toplevel->throwNullArgumentError("listener");
    eventsOf(env).removeListener(receiver, type, reinterpret_cast<ScriptObject*>(listener), useCapture);
    return undefinedAtom;
}

// An event that was dispatched already goes out as its clone: its target and flags stay as
// the first dispatch left them.
bool glimt_events_EventDispatcher_dispatchEvent(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!event)
        toplevel->throwNullArgumentError("event");
    EventSystem& events = eventsOf(env);
    AvmCore* core = toplevel->core();
    // A stored target marks an event that has been dispatched. A fresh event skips this block and
    // goes out itself.
    if (!isNullOrUndefined(events.field(event, Field::EventTarget))) {
        // The method is fetched as a property of the event, so a clone overridden in script is the
        // one that runs.
        Atom method = toplevel->getPublicProperty(event->toAtom(), toplevel->core()->internConstantStringLatin1("clone"));
        // This one element is the receiver of the call; the count of 0 says that no arguments
        // follow.
        Atom argv[] = { event->toAtom() };
        Atom clone = toplevel->callFunction(method, 0, argv);
        // Script may return anything from clone. The null test is separate because a null object
        // is also of object kind, and it must precede the instance test, which follows the
        // pointer.
        if (atomKind(clone) != kObjectType || isNullOrUndefined(clone)
            || !events.isInstanceOf(static_cast<ScriptObject*>(atomPointer(clone)), ApiClass::Event))
            toplevel->throwTypeError(kCheckTypeFailedError, core->atomToString(clone), core->internConstantStringLatin1("Event"));
        // From here on the clone stands in for the event, and the caller's object is not passed to
        // the dispatch.
        event = static_cast<ScriptObject*>(atomPointer(clone));
    }
    return events.dispatchEvent(receiver, event);
}

bool glimt_events_EventDispatcher_hasEventListener(ScriptObject* receiver, String* type, MethodEnv* env)
{
    if (!type)
        env->toplevel()->throwNullArgumentError("type");
    return eventsOf(env).hasListener(receiver, type);
}

bool glimt_events_EventDispatcher_willTrigger(ScriptObject* receiver, String* type, MethodEnv* env)
{
    if (!type)
        env->toplevel()->throwNullArgumentError("type");
    return eventsOf(env).willTrigger(receiver, type);
}

// --- The error events

Atom glimt_events_TextEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* text, MethodEnv* env)
{
    initEventOrThrow(receiver, type, bubbles, cancelable, env);
    // A null text is stored as a null string, not a null object. DataEvent and IMEEvent keep their
    // text in this same field.
    eventsOf(env).setField(receiver, Field::TextEventText, text ? text->toAtom() : nullStringAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_TextEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    // The values follow the constructor's parameters: type, bubbles, cancelable, text. The leading
    // null is the receiver's slot, so the count passed below is 4.
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)), events.field(receiver, Field::TextEventText) };
    return constructEvent(ApiClass::TextEvent, argv, 4, env);
}

// Builds on TextEvent's constructor, which checks the type and stores the text, and then adds the
// id as an integer atom.
Atom glimt_events_ErrorEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* text, int32_t id, MethodEnv* env)
{
    glimt_events_TextEvent_iinit(receiver, type, bubbles, cancelable, text, env);
    eventsOf(env).setField(receiver, Field::ErrorEventId, AvmCore::intToAtom(id));
    return undefinedAtom;
}

int32_t glimt_events_ErrorEvent_get_errorID(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToInt32(eventsOf(env).field(receiver, Field::ErrorEventId));
}

namespace {

// Serves the classes whose constructor takes type, bubbles, cancelable, text and id in this order.
// A class with other parameters, such as UncaughtErrorEvent, needs its own clone.
ScriptObject* cloneErrorEvent(ScriptObject* receiver, ApiClass cls, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)), events.field(receiver, Field::TextEventText),
        events.field(receiver, Field::ErrorEventId) };
    return constructEvent(cls, argv, 5, env);
}

} // namespace

ScriptObject* glimt_events_ErrorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneErrorEvent(receiver, ApiClass::ErrorEvent, env);
}

// Adds no state to ErrorEvent; the class differs in what its clone constructs.
Atom glimt_events_IOErrorEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* text, int32_t id, MethodEnv* env)
{
    return glimt_events_ErrorEvent_iinit(receiver, type, bubbles, cancelable, text, id, env);
}

ScriptObject* glimt_events_IOErrorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneErrorEvent(receiver, ApiClass::IOErrorEvent, env);
}

Atom glimt_events_UncaughtErrorEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, Atom error, MethodEnv* env)
{
    // The constructor takes no text or id, so the inherited fields get a null string and 0.
    glimt_events_ErrorEvent_iinit(receiver, type, bubbles, cancelable, nullptr, 0, env);
    // The value is kept as an atom, so a number or string can be held as well as an error object.
    eventsOf(env).setField(receiver, Field::UncaughtError, error);
    return undefinedAtom;
}

ScriptObject* glimt_events_UncaughtErrorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    // The error takes the fourth place, where TextEvent has its text. Text and id are not passed,
    // as the new event's constructor sets them itself.
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)), events.field(receiver, Field::UncaughtError) };
    return constructEvent(ApiClass::UncaughtErrorEvent, argv, 4, env);
}

Atom glimt_events_UncaughtErrorEvents_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib
