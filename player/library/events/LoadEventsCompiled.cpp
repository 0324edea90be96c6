// The compiled methods of the load events: ProgressEvent, HTTPStatusEvent, SecurityErrorEvent
// and AsyncErrorEvent. Their values are public variables of the events, written here.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/library/Errors/ErrorNatives.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;
using api::display::Field;

namespace {

// A new event of the class with the receiver's type, bubbles and cancelable, then the extra
// arguments.
ScriptObject* cloneWith(ScriptObject* receiver, ApiClass cls, std::initializer_list<Atom> extra, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    // Slot 0 is the receiver's place and slots 1 to 3 hold the common arguments. That leaves room
    // for four extra values; a class that needs more must enlarge the array.
    Atom argv[8] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)) };
    // Counts the arguments without the receiver's slot, so it is also the index of the last one
    // filled. Two extras go into slots 4 and 5 and leave argc at 5.
    int32_t argc = 3;
    for (Atom value : extra)
        argv[++argc] = value;
    return api::display::objectOfAtom(events.apiClass(cls)->construct(argc, argv));
}

} // namespace

// Makes the four classes on their base classes. The bases are looked up and not made here, so
// Event and ErrorEvent have to be made before this runs.
void makeLoadEventClasses(ClassMaker& maker)
{
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    ClassClosure* errorEvent = maker.made(classIndex_glimt_events_ErrorEvent);
    maker.make(classIndex_glimt_events_ProgressEvent, event, ApiClass::ProgressEvent);
    maker.make(classIndex_glimt_events_HTTPStatusEvent, event, ApiClass::HTTPStatusEvent);
    maker.make(classIndex_glimt_events_SecurityErrorEvent, errorEvent, ApiClass::SecurityErrorEvent);
    maker.make(classIndex_glimt_events_AsyncErrorEvent, errorEvent, ApiClass::AsyncErrorEvent);
}

// --- glimt.events.ProgressEvent

Atom glimt_events_ProgressEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    double bytesLoaded, double bytesTotal, MethodEnv* env)
{
    // Event's constructor goes first: a null type throws there, before either byte count is
    // written.
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    AvmCore* core = env->toplevel()->core();
    // The counts are stored as number atoms from doubles, so they may exceed the range of a 32-bit
    // integer.
    pondrak::setPrivateField(receiver, "bytesLoaded", core->doubleToAtom(bytesLoaded));
    pondrak::setPrivateField(receiver, "bytesTotal", core->doubleToAtom(bytesTotal));
    return undefinedAtom;
}

// Reads the variables as they are now, so a count that was changed after construction reaches the
// clone. Their order is that of the constructor's parameters.
ScriptObject* glimt_events_ProgressEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWith(receiver, ApiClass::ProgressEvent,
        { pondrak::privateField(receiver, "bytesLoaded"), pondrak::privateField(receiver, "bytesTotal") }, env);
}

// --- glimt.events.HTTPStatusEvent

Atom glimt_events_HTTPStatusEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    int32_t status, bool redirected, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "status", AvmCore::intToAtom(status));
    pondrak::setPrivateField(receiver, "redirected", booleanAtom(redirected));
    // The URL is no constructor argument. It starts as a null string, and responseHeaders is not
    // written here at all.
    pondrak::setPrivateField(receiver, "responseURL", nullStringAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_HTTPStatusEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* made = cloneWith(receiver, ApiClass::HTTPStatusEvent,
        { pondrak::privateField(receiver, "status"), pondrak::privateField(receiver, "redirected") }, env);
    // These two cannot go through the constructor, and it resets responseURL, so they are copied
    // once the clone exists. The clone gets the same headers value, not a copy of its contents.
    for (const char* name : { "responseURL", "responseHeaders" })
        pondrak::setPrivateField(made, name, pondrak::privateField(receiver, name));
    return made;
}

// --- glimt.events.SecurityErrorEvent

Atom glimt_events_SecurityErrorEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* text, int32_t id, MethodEnv* env)
{
    // The constructor is ErrorEvent's unchanged; text and id end up in its fields, from which
    // clone reads them.
    return glimt_events_ErrorEvent_iinit(receiver, type, bubbles, cancelable, text, id, env);
}

ScriptObject* glimt_events_SecurityErrorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    return cloneWith(receiver, ApiClass::SecurityErrorEvent,
        { events.field(receiver, Field::TextEventText), events.field(receiver, Field::ErrorEventId) }, env);
}

// --- glimt.events.AsyncErrorEvent

Atom glimt_events_AsyncErrorEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* text,
    ErrorObject* error, MethodEnv* env)
{
    // This class takes an error object where ErrorEvent takes an id, so the inherited id is 0.
    glimt_events_ErrorEvent_iinit(receiver, type, bubbles, cancelable, text, 0, env);
    // A missing error is stored as a null object, so the variable holds an atom in either case.
    pondrak::setPrivateField(receiver, "error", error ? error->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

// Text comes from an event system field and error from a variable of the event. The id is not
// passed, since the constructor sets it.
ScriptObject* glimt_events_AsyncErrorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWith(receiver, ApiClass::AsyncErrorEvent,
        { eventsOf(env).field(receiver, Field::TextEventText), pondrak::privateField(receiver, "error") }, env);
}

} // namespace pondrak::playerlib
