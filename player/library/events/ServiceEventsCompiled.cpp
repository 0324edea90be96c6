// The compiled methods of the platform services' event classes (events/ServiceEvents.gs):
// each constructor writes its further fields, public variables, in order after Event's; clone
// makes an event of the same class with the same type, flags and fields; toString names them.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"

#include <initializer_list>
#include <iterator>
#include <utility>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;
using api::display::Field;

namespace {

// Turns a null String pointer into a null string atom; calling toAtom through the null pointer
// would not be valid.
Atom textAtom(String* text)
{
    return text ? text->toAtom() : nullStringAtom;
}

// The same for object pointers, with a null of object kind. Choosing the helper by the variable's
// type keeps the kind of null right.
Atom objectAtom(ScriptObject* object)
{
    return object ? object->toAtom() : nullObjectAtom;
}

using Fields = std::initializer_list<std::pair<const char*, Atom>>;

// Event's constructor, then the further fields in order. The field values are atoms on the
// stack while Event's constructor allocates.
Atom initEvent(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, Fields fields, MethodEnv* env)
{
    // Comes before the loop, so an event refused for a null type has none of its further variables
    // written.
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    // Each name must be a variable that the event's class declares, and clone and toString repeat
    // the same names. A renamed variable has to be changed in all three.
    for (const auto& [name, value] : fields)
        pondrak::setPrivateField(receiver, name, value);
    return undefinedAtom;
}

// "[Class type=... bubbles=... cancelable=... eventPhase=..." and the named fields, "]".
String* describeEvent(
    ScriptObject* receiver, const char* className, std::initializer_list<const char*> names, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // Room for the four common names and twelve more. The longest list in use, GeolocationEvent's
    // eight, fills twelve slots; nothing checks the bound, so a longer list means a larger array.
    Atom all[16];
    uint32_t count = 0;
    // These names come first so that the text starts as Event's own toString does.
    for (const char* name : { "type", "bubbles", "cancelable", "eventPhase" })
        all[count++] = core->internConstantStringLatin1(name)->toAtom();
    for (const char* name : names)
        all[count++] = core->internConstantStringLatin1(name)->toAtom();
    // The values are read by the formatter through the property names, so only names are gathered
    // here.
    return glimt_events_Event_formatToString(receiver, core->internConstantStringLatin1(className), all, count, env);
}

// The clone of an event over TextEvent: its text is a field of TextEvent, passed to the
// constructor; the further variables copied after.
ScriptObject* cloneTextEvent(
    ScriptObject* receiver, ApiClass cls, std::initializer_list<const char*> names, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    // Unlike an argument array for construct, this one has no receiver slot: type and flags go to
    // newEvent separately, and the count of 1 covers the text alone.
    Atom arguments[] = { events.field(receiver, Field::TextEventText) };
    ScriptObject* made = events.newEvent(
        events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver), cls, arguments, 1);
    // Copied after construction because the constructor call carries no value for them. The same
    // atom is stored, so an object is shared between the event and its clone.
    for (const char* name : names)
        pondrak::setPrivateField(made, name, pondrak::privateField(receiver, name));
    return made;
}

} // namespace

// --- glimt.events.AccelerometerEvent

Atom glimt_events_AccelerometerEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    double timestamp, double accelerationX, double accelerationY, double accelerationZ, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The four doubles become number atoms before initEvent is entered, so these conversions come
    // before the check of the type.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "timestamp", core->doubleToAtom(timestamp) }, { "accelerationX", core->doubleToAtom(accelerationX) },
            { "accelerationY", core->doubleToAtom(accelerationY) },
            { "accelerationZ", core->doubleToAtom(accelerationZ) } },
        env);
}

// Has to name every variable the constructor writes; one left out would not be carried into the
// clone.
ScriptObject* glimt_events_AccelerometerEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::AccelerometerEvent,
        { "timestamp", "accelerationX", "accelerationY", "accelerationZ" }, env);
}

// The names follow the four common ones in the text, in this order.
String* glimt_events_AccelerometerEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(
        receiver, "AccelerometerEvent", { "timestamp", "accelerationX", "accelerationY", "accelerationZ" }, env);
}

// --- glimt.events.ActivityEvent

Atom glimt_events_ActivityEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, bool activating, MethodEnv* env)
{
    // A single flag, stored as a boolean atom, so toString prints it without quotes.
    return initEvent(receiver, type, bubbles, cancelable, { { "activating", booleanAtom(activating) } }, env);
}

ScriptObject* glimt_events_ActivityEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::ActivityEvent, { "activating" }, env);
}

String* glimt_events_ActivityEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "ActivityEvent", { "activating" }, env);
}

// --- glimt.events.DatagramSocketDataEvent

Atom glimt_events_DatagramSocketDataEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* srcAddress, int32_t srcPort, String* dstAddress, int32_t dstPort, Atom data, MethodEnv* env)
{
    // Addresses may be null and are then stored as null strings; ports go in as integer atoms
    // without a range check. The data is already an atom and is stored as it came.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "srcAddress", textAtom(srcAddress) }, { "srcPort", AvmCore::intToAtom(srcPort) },
            { "dstAddress", textAtom(dstAddress) }, { "dstPort", AvmCore::intToAtom(dstPort) },
            { "data", data } },
        env);
}

ScriptObject* glimt_events_DatagramSocketDataEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(
        receiver, ApiClass::DatagramSocketDataEvent, { "srcAddress", "srcPort", "dstAddress", "dstPort", "data" }, env);
}

String* glimt_events_DatagramSocketDataEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // Nine names in all with the common ones. The data is printed by its conversion to a string,
    // which for an object may run script.
    return describeEvent(
        receiver, "DatagramSocketDataEvent", { "srcAddress", "srcPort", "dstAddress", "dstPort", "data" }, env);
}

// --- glimt.events.DeviceRotationEvent

Atom glimt_events_DeviceRotationEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    double timestamp, double roll, double pitch, double yaw, ArrayObject* quaternion, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The angles and the quaternion are stored side by side as they were given; neither is
    // computed from the other or compared with it. A missing array becomes a null object.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "timestamp", core->doubleToAtom(timestamp) }, { "roll", core->doubleToAtom(roll) },
            { "pitch", core->doubleToAtom(pitch) }, { "yaw", core->doubleToAtom(yaw) },
            { "quaternion", objectAtom(quaternion) } },
        env);
}

ScriptObject* glimt_events_DeviceRotationEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // The quaternion is named like the numbers, although it is an array object.
    return cloneWithVariables(
        receiver, ApiClass::DeviceRotationEvent, { "timestamp", "roll", "pitch", "yaw", "quaternion" }, env);
}

String* glimt_events_DeviceRotationEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "DeviceRotationEvent", { "timestamp", "roll", "pitch", "yaw", "quaternion" }, env);
}

// --- glimt.events.GeolocationEvent

Atom glimt_events_GeolocationEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    double latitude, double longitude, double altitude, double horizontalAccuracy, double verticalAccuracy,
    double speed, double heading, double timestamp, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // Eight numbers, written in the order of the parameters. The timestamp is the last here, while
    // AccelerometerEvent and DeviceRotationEvent have it first, so calls cannot be modelled on
    // theirs.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "latitude", core->doubleToAtom(latitude) }, { "longitude", core->doubleToAtom(longitude) },
            { "altitude", core->doubleToAtom(altitude) },
            { "horizontalAccuracy", core->doubleToAtom(horizontalAccuracy) },
            { "verticalAccuracy", core->doubleToAtom(verticalAccuracy) }, { "speed", core->doubleToAtom(speed) },
            { "heading", core->doubleToAtom(heading) }, { "timestamp", core->doubleToAtom(timestamp) } },
        env);
}

ScriptObject* glimt_events_GeolocationEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // The longest list of variables among these classes; it must match the constructor's names
    // exactly, as they are looked up as text.
    return cloneWithVariables(receiver, ApiClass::GeolocationEvent,
        { "latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading",
            "timestamp" },
        env);
}

String* glimt_events_GeolocationEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // With the common names this makes twelve entries for describeEvent's array of sixteen.
    return describeEvent(receiver, "GeolocationEvent",
        { "latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading",
            "timestamp" },
        env);
}

// --- glimt.events.MediaEvent

Atom glimt_events_MediaEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, Atom data, MethodEnv* env)
{
    // The value arrives as an atom and needs no null helper: null and undefined are stored as they
    // are.
    return initEvent(receiver, type, bubbles, cancelable, { { "data", data } }, env);
}

ScriptObject* glimt_events_MediaEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::MediaEvent, { "data" }, env);
}

String* glimt_events_MediaEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "MediaEvent", { "data" }, env);
}

// --- glimt.events.NetDataEvent

Atom glimt_events_NetDataEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, double timestamp, Atom info, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The timestamp is converted from a double, while info is stored untouched.
    return initEvent(
        receiver, type, bubbles, cancelable, { { "timestamp", core->doubleToAtom(timestamp) }, { "info", info } }, env);
}

ScriptObject* glimt_events_NetDataEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::NetDataEvent, { "timestamp", "info" }, env);
}

String* glimt_events_NetDataEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // An info object appears as its string conversion, without quotes and without its properties.
    return describeEvent(receiver, "NetDataEvent", { "timestamp", "info" }, env);
}

// --- glimt.events.NetMonitorEvent

Atom glimt_events_NetMonitorEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, Atom netStream, MethodEnv* env)
{
    // The stream is taken as an untyped atom; its class is not checked here.
    return initEvent(receiver, type, bubbles, cancelable, { { "netStream", netStream } }, env);
}

ScriptObject* glimt_events_NetMonitorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::NetMonitorEvent, { "netStream" }, env);
}

String* glimt_events_NetMonitorEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "NetMonitorEvent", { "netStream" }, env);
}

// --- glimt.events.NetStatusEvent

Atom glimt_events_NetStatusEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, Atom info, MethodEnv* env)
{
    // Stores the same variable name as NetDataEvent, but on a class of its own that has no
    // timestamp.
    return initEvent(receiver, type, bubbles, cancelable, { { "info", info } }, env);
}

ScriptObject* glimt_events_NetStatusEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::NetStatusEvent, { "info" }, env);
}

String* glimt_events_NetStatusEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "NetStatusEvent", { "info" }, env);
}

// --- glimt.events.OutputProgressEvent

Atom glimt_events_OutputProgressEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    double bytesPending, double bytesTotal, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // Both counts are doubles, as in ProgressEvent, and are not compared with each other.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "bytesPending", core->doubleToAtom(bytesPending) }, { "bytesTotal", core->doubleToAtom(bytesTotal) } },
        env);
}

ScriptObject* glimt_events_OutputProgressEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::OutputProgressEvent, { "bytesPending", "bytesTotal" }, env);
}

String* glimt_events_OutputProgressEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // Numbers are printed without quotes: 10 pending of 40 gives bytesPending=10 bytesTotal=40.
    return describeEvent(receiver, "OutputProgressEvent", { "bytesPending", "bytesTotal" }, env);
}

// --- glimt.events.PermissionEvent

Atom glimt_events_PermissionEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* status, MethodEnv* env)
{
    // The status is free text and is not checked against a list of values. A null is stored as a
    // null string and printed without quotes.
    return initEvent(receiver, type, bubbles, cancelable, { { "status", textAtom(status) } }, env);
}

ScriptObject* glimt_events_PermissionEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::PermissionEvent, { "status" }, env);
}

String* glimt_events_PermissionEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "PermissionEvent", { "status" }, env);
}

// --- glimt.events.SampleDataEvent

Atom glimt_events_SampleDataEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    double position, Atom data, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The position is stored as a number atom and data as the atom given, so a listener that
    // writes into the data object changes the very object the sender passed.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "position", core->doubleToAtom(position) }, { "data", data } }, env);
}

ScriptObject* glimt_events_SampleDataEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::SampleDataEvent, { "position", "data" }, env);
}

String* glimt_events_SampleDataEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "SampleDataEvent", { "position", "data" }, env);
}

// --- glimt.events.ServerSocketConnectEvent

Atom glimt_events_ServerSocketConnectEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, Atom socket, MethodEnv* env)
{
    // Takes the socket as an atom without checking its class.
    return initEvent(receiver, type, bubbles, cancelable, { { "socket", socket } }, env);
}

ScriptObject* glimt_events_ServerSocketConnectEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::ServerSocketConnectEvent, { "socket" }, env);
}

String* glimt_events_ServerSocketConnectEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "ServerSocketConnectEvent", { "socket" }, env);
}

// --- glimt.events.ShaderEvent

Atom glimt_events_ShaderEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    ::api::display::BitmapDataObject* bitmapData, Atom byteArray, Atom vector, MethodEnv* env)
{
    // The bitmap comes as a typed pointer and needs the null helper; the other two are atoms
    // already and may hold null themselves.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "bitmapData", objectAtom(bitmapData) }, { "byteArray", byteArray }, { "vector", vector } },
        env);
}

ScriptObject* glimt_events_ShaderEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // Names the three results whether or not they are set, so a null one stays null in the clone.
    return cloneWithVariables(receiver, ApiClass::ShaderEvent, { "bitmapData", "byteArray", "vector" }, env);
}

String* glimt_events_ShaderEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "ShaderEvent", { "bitmapData", "byteArray", "vector" }, env);
}

// --- glimt.events.StageVideoEvent

Atom glimt_events_StageVideoEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* status, String* colorSpace, MethodEnv* env)
{
    // Writes two of the class's three variables. The third, codecInfo, is no constructor argument
    // and keeps the value a new object has until something else sets it.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "status", textAtom(status) }, { "colorSpace", textAtom(colorSpace) } }, env);
}

ScriptObject* glimt_events_StageVideoEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // codecInfo has to be named here as well, since constructing an event from the known arguments
    // would lose it.
    return cloneWithVariables(receiver, ApiClass::StageVideoEvent, { "status", "colorSpace", "codecInfo" }, env);
}

String* glimt_events_StageVideoEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // Prints codecInfo too, though the constructor does not set it.
    return describeEvent(receiver, "StageVideoEvent", { "status", "colorSpace", "codecInfo" }, env);
}

// --- glimt.events.SyncEvent

Atom glimt_events_SyncEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, ArrayObject* changeList, MethodEnv* env)
{
    // The array is stored by reference, so later changes to it show in the event.
    return initEvent(receiver, type, bubbles, cancelable, { { "changeList", objectAtom(changeList) } }, env);
}

ScriptObject* glimt_events_SyncEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::SyncEvent, { "changeList" }, env);
}

String* glimt_events_SyncEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "SyncEvent", { "changeList" }, env);
}

// --- glimt.events.VideoEvent

Atom glimt_events_VideoEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* status, MethodEnv* env)
{
    // Unlike StageVideoEvent there is no colour space here, but codecInfo is again left for other
    // code to fill.
    return initEvent(receiver, type, bubbles, cancelable, { { "status", textAtom(status) } }, env);
}

ScriptObject* glimt_events_VideoEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // Lists one name more than the constructor writes, to carry a codecInfo that was set later.
    return cloneWithVariables(receiver, ApiClass::VideoEvent, { "status", "codecInfo" }, env);
}

String* glimt_events_VideoEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "VideoEvent", { "status", "codecInfo" }, env);
}

// --- glimt.events.VideoTextureEvent

Atom glimt_events_VideoTextureEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* status, String* colorSpace, MethodEnv* env)
{
    // Takes the same arguments as StageVideoEvent and leaves codecInfo unwritten in the same way.
    // The classes share no code for it, so a change to one has to be repeated in the other.
    return initEvent(receiver, type, bubbles, cancelable,
        { { "status", textAtom(status) }, { "colorSpace", textAtom(colorSpace) } }, env);
}

ScriptObject* glimt_events_VideoTextureEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // The three names match StageVideoEvent's; the class constant is what keeps the clone from
    // becoming an event of that class.
    return cloneWithVariables(receiver, ApiClass::VideoTextureEvent, { "status", "colorSpace", "codecInfo" }, env);
}

String* glimt_events_VideoTextureEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "VideoTextureEvent", { "status", "colorSpace", "codecInfo" }, env);
}

// --- glimt.events.VsyncStateChangeAvailabilityEvent

Atom glimt_events_VsyncStateChangeAvailabilityEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, bool available, MethodEnv* env)
{
    // The flag is the event's one variable of its own; clone and toString have to use the same
    // name.
    return initEvent(receiver, type, bubbles, cancelable, { { "available", booleanAtom(available) } }, env);
}

ScriptObject* glimt_events_VsyncStateChangeAvailabilityEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::VsyncStateChangeAvailabilityEvent, { "available" }, env);
}

String* glimt_events_VsyncStateChangeAvailabilityEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describeEvent(receiver, "VsyncStateChangeAvailabilityEvent", { "available" }, env);
}

// --- glimt.events.DataEvent: its data is its text.

Atom glimt_events_DataEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* data, MethodEnv* env)
{
    // The class has no variable for its data. TextEvent's constructor stores it as the text, so
    // data and text are one value.
    return glimt_events_TextEvent_iinit(receiver, type, bubbles, cancelable, data, env);
}

String* glimt_events_DataEvent_get_data(ScriptObject* receiver, MethodEnv* env)
{
    // Keeps null apart from text: a null field comes back as a null String and not as the word
    // null.
    return env->toplevel()->core()->atomToStringOrNull(eventsOf(env).field(receiver, Field::TextEventText));
}

Atom glimt_events_DataEvent_set_data(ScriptObject* receiver, String* value, MethodEnv* env)
{
    // Writes the field that TextEvent's constructor filled, so the text changes along with the
    // data. A null value is stored as a null string.
    eventsOf(env).setField(receiver, Field::TextEventText, textAtom(value));
    return undefinedAtom;
}

ScriptObject* glimt_events_DataEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // The list of variables is empty because the text, passed to the constructor, is the whole
    // state beyond Event's. A value set through set_data is in the clone, since the field is read
    // now.
    return cloneTextEvent(receiver, ApiClass::DataEvent, {}, env);
}

String* glimt_events_DataEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // Names data and not text. The formatter looks the name up on the event, so the accessor
    // supplies the value.
    return describeEvent(receiver, "DataEvent", { "data" }, env);
}

// --- glimt.events.IMEEvent

Atom glimt_events_IMEEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* text, Atom imeClient, MethodEnv* env)
{
    // The base constructor runs first and may throw for a null type; the client is written after
    // that. initEvent is not used, as it would skip TextEvent's field.
    glimt_events_TextEvent_iinit(receiver, type, bubbles, cancelable, text, env);
    pondrak::setPrivateField(receiver, "imeClient", imeClient);
    return undefinedAtom;
}

ScriptObject* glimt_events_IMEEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    // The text goes through the constructor and the client is copied afterwards, so the event and
    // its clone refer to the same client.
    return cloneTextEvent(receiver, ApiClass::IMEEvent, { "imeClient" }, env);
}

String* glimt_events_IMEEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    // Both are looked up as properties, although text lives in an event system field and imeClient
    // in a variable.
    return describeEvent(receiver, "IMEEvent", { "text", "imeClient" }, env);
}

// --- The area's classes, in block order.

void makeServiceEventClasses(ClassMaker& maker)
{
    // Event and TextEvent are looked up, not made, so they have to be made before this runs.
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    ClassClosure* textEvent = maker.made(classIndex_glimt_events_TextEvent);
    maker.make(classIndex_glimt_events_AccelerometerEvent, event, ApiClass::AccelerometerEvent);
    maker.make(classIndex_glimt_events_ActivityEvent, event, ApiClass::ActivityEvent);
    // DataEvent, like IMEEvent below, goes over TextEvent: their constructors and clones use its
    // text field, which a class made over Event alone would not inherit.
    maker.make(classIndex_glimt_events_DataEvent, textEvent, ApiClass::DataEvent);
    maker.make(classIndex_glimt_events_DatagramSocketDataEvent, event, ApiClass::DatagramSocketDataEvent);
    maker.make(classIndex_glimt_events_DeviceRotationEvent, event, ApiClass::DeviceRotationEvent);
    maker.make(classIndex_glimt_events_GeolocationEvent, event, ApiClass::GeolocationEvent);
    maker.make(classIndex_glimt_events_IMEEvent, textEvent, ApiClass::IMEEvent);
    maker.make(classIndex_glimt_events_MediaEvent, event, ApiClass::MediaEvent);
    maker.make(classIndex_glimt_events_NetDataEvent, event, ApiClass::NetDataEvent);
    maker.make(classIndex_glimt_events_NetMonitorEvent, event, ApiClass::NetMonitorEvent);
    maker.make(classIndex_glimt_events_NetStatusEvent, event, ApiClass::NetStatusEvent);
    maker.make(classIndex_glimt_events_OutputProgressEvent, event, ApiClass::OutputProgressEvent);
    maker.make(classIndex_glimt_events_PermissionEvent, event, ApiClass::PermissionEvent);
    maker.make(classIndex_glimt_events_SampleDataEvent, event, ApiClass::SampleDataEvent);
    maker.make(classIndex_glimt_events_ServerSocketConnectEvent, event, ApiClass::ServerSocketConnectEvent);
    maker.make(classIndex_glimt_events_ShaderEvent, event, ApiClass::ShaderEvent);
    maker.make(classIndex_glimt_events_StageVideoEvent, event, ApiClass::StageVideoEvent);
    maker.make(classIndex_glimt_events_SyncEvent, event, ApiClass::SyncEvent);
    maker.make(classIndex_glimt_events_VideoEvent, event, ApiClass::VideoEvent);
    maker.make(classIndex_glimt_events_VideoTextureEvent, event, ApiClass::VideoTextureEvent);
    maker.make(
        classIndex_glimt_events_VsyncStateChangeAvailabilityEvent, event, ApiClass::VsyncStateChangeAvailabilityEvent);
}

} // namespace pondrak::playerlib
