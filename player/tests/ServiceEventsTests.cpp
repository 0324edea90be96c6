// The events of the platform services: each class is made the way the player makes it (its
// constructor with the type, the flags and its further fields), then cloned and printed through
// its own methods, found by late binding as a script finds them; its type constants read back.
// A script (scripts/ServiceEvents.gs) does the same with the same arguments, and with a byte
// array and arrays where the player's table passes null.

#include "api/display/EventSystem.h"
#include "player/library/input/InputEventFields.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;
using PlayerServiceEvents = ScriptPlayerTest;

// An argument of the constructor: a number, a string, a Boolean or null.
struct Argument {
    // Tells which of the two fields below holds the value; Null uses neither.
    enum Kind { Number, Text, Boolean, Null } kind;
    // Holds a Boolean too, as 1 or 0.
    double number { 0 };
    // Set for Text alone. The pointer is stored without a copy, so it has to outlive the table;
    // the rows pass string literals.
    const char* text { nullptr };
};

// The four short helpers keep the table's rows readable: n(12), s("data"), b(true) and none() each
// fill the kind and the one field it uses.
Argument n(double value)
{
    return { Argument::Number, value, nullptr };
}
Argument s(const char* text)
{
    return { Argument::Text, 0, text };
}
// Stores true as 1.0 and false as 0.0, which the test turns back into the VM's Boolean atoms.
Argument b(bool value)
{
    return { Argument::Boolean, value ? 1.0 : 0.0, nullptr };
}
Argument none()
{
    return { Argument::Null, 0, nullptr };
}

// One event class with what it takes and what it should print. Both the native test and the script
// test read these rows.
struct Case {
    ApiClass cls;
    // Name and declared value of each constant. The order counts, because the script's trace line
    // lists them in the same order.
    std::vector<std::pair<const char*, const char*>> constants;
    const char* type;
    // The fields after type, bubbles and cancelable, in constructor order. A row may give fewer
    // than the class prints: StageVideoEvent gets two, and its codecInfo prints as null.
    std::vector<Argument> arguments;
    // What toString gives for the event built with type, bubbles true, cancelable false and
    // the arguments.
    const char* text;
    // What it gives for the script's event, where that passes objects in place of null.
    const char* scriptText { nullptr };
};

// Built once, on the first call, and shared by reference. The script test compares trace lines by
// position, so adding, removing or moving a row here needs the same change in the script.
const std::vector<Case>& serviceEventCases()
{
    // In the expected texts strings stand in quotes, while numbers, Booleans, null and objects
    // stand bare. The fractions used, such as 0.5 and 9.75, are exact in binary, so they print
    // without rounding digits. Every text has eventPhase=2 although the events are never
    // dispatched here. Three rows carry a second text for the script, which passes a byte array,
    // an array of numbers and an empty array; the empty one prints as nothing after "changeList=".
    static const std::vector<Case> cases = {
        { ApiClass::AccelerometerEvent, { { "UPDATE", "update" } }, "update", { n(12), n(0.5), n(-1), n(9.75) },
            "[AccelerometerEvent type=\"update\" bubbles=true cancelable=false eventPhase=2 timestamp=12 "
            "accelerationX=0.5 accelerationY=-1 accelerationZ=9.75]" },
        { ApiClass::ActivityEvent, { { "ACTIVITY", "activity" } }, "activity", { b(true) },
            "[ActivityEvent type=\"activity\" bubbles=true cancelable=false eventPhase=2 activating=true]" },
        { ApiClass::DataEvent, { { "DATA", "data" }, { "UPLOAD_COMPLETE_DATA", "uploadCompleteData" } }, "data",
            { s("payload") }, "[DataEvent type=\"data\" bubbles=true cancelable=false eventPhase=2 data=\"payload\"]" },
        { ApiClass::DatagramSocketDataEvent, { { "DATA", "data" } }, "data",
            { s("127.0.0.1"), n(5000), s("127.0.0.2"), n(6000), none() },
            "[DatagramSocketDataEvent type=\"data\" bubbles=true cancelable=false eventPhase=2 "
            "srcAddress=\"127.0.0.1\" srcPort=5000 dstAddress=\"127.0.0.2\" dstPort=6000 data=null]",
            "[DatagramSocketDataEvent type=\"data\" bubbles=true cancelable=false eventPhase=2 "
            "srcAddress=\"127.0.0.1\" srcPort=5000 dstAddress=\"127.0.0.2\" dstPort=6000 data=dgram]" },
        { ApiClass::DeviceRotationEvent, { { "UPDATE", "update" } }, "update", { n(1), n(2), n(3), n(4), none() },
            "[DeviceRotationEvent type=\"update\" bubbles=true cancelable=false eventPhase=2 timestamp=1 roll=2 "
            "pitch=3 yaw=4 quaternion=null]",
            "[DeviceRotationEvent type=\"update\" bubbles=true cancelable=false eventPhase=2 timestamp=1 roll=2 "
            "pitch=3 yaw=4 quaternion=1,0,0,0]" },
        { ApiClass::GeolocationEvent, { { "UPDATE", "update" } }, "update",
            { n(59.5), n(10.75), n(12), n(5), n(6), n(1.5), n(90), n(1000) },
            "[GeolocationEvent type=\"update\" bubbles=true cancelable=false eventPhase=2 latitude=59.5 "
            "longitude=10.75 altitude=12 horizontalAccuracy=5 verticalAccuracy=6 speed=1.5 heading=90 "
            "timestamp=1000]" },
        { ApiClass::IMEEvent,
            { { "IME_COMPOSITION", "imeComposition" }, { "IME_START_COMPOSITION", "imeStartComposition" } },
            "imeComposition", { s("kana"), none() },
            "[IMEEvent type=\"imeComposition\" bubbles=true cancelable=false eventPhase=2 text=\"kana\" "
            "imeClient=null]" },
        { ApiClass::MediaEvent, { { "COMPLETE", "complete" }, { "SELECT", "select" } }, "select", { none() },
            "[MediaEvent type=\"select\" bubbles=true cancelable=false eventPhase=2 data=null]" },
        { ApiClass::NetDataEvent, { { "MEDIA_TYPE_DATA", "mediaTypeData" } }, "mediaTypeData", { n(250), none() },
            "[NetDataEvent type=\"mediaTypeData\" bubbles=true cancelable=false eventPhase=2 timestamp=250 "
            "info=null]" },
        { ApiClass::NetMonitorEvent, { { "NET_STREAM_CREATE", "netStreamCreate" } }, "netStreamCreate", { none() },
            "[NetMonitorEvent type=\"netStreamCreate\" bubbles=true cancelable=false eventPhase=2 netStream=null]" },
        { ApiClass::NetStatusEvent, { { "NET_STATUS", "netStatus" } }, "netStatus", { none() },
            "[NetStatusEvent type=\"netStatus\" bubbles=true cancelable=false eventPhase=2 info=null]" },
        { ApiClass::OutputProgressEvent, { { "OUTPUT_PROGRESS", "outputProgress" } }, "outputProgress",
            { n(10), n(4096) },
            "[OutputProgressEvent type=\"outputProgress\" bubbles=true cancelable=false eventPhase=2 "
            "bytesPending=10 bytesTotal=4096]" },
        { ApiClass::PermissionEvent, { { "PERMISSION_STATUS", "permissionStatus" } }, "permissionStatus",
            { s("granted") },
            "[PermissionEvent type=\"permissionStatus\" bubbles=true cancelable=false eventPhase=2 "
            "status=\"granted\"]" },
        { ApiClass::SampleDataEvent, { { "SAMPLE_DATA", "sampleData" } }, "sampleData", { n(8192), none() },
            "[SampleDataEvent type=\"sampleData\" bubbles=true cancelable=false eventPhase=2 position=8192 "
            "data=null]" },
        { ApiClass::ServerSocketConnectEvent, { { "CONNECT", "connect" } }, "connect", { none() },
            "[ServerSocketConnectEvent type=\"connect\" bubbles=true cancelable=false eventPhase=2 socket=null]" },
        { ApiClass::ShaderEvent, { { "COMPLETE", "complete" } }, "complete", { none(), none(), none() },
            "[ShaderEvent type=\"complete\" bubbles=true cancelable=false eventPhase=2 bitmapData=null "
            "byteArray=null vector=null]" },
        { ApiClass::StageVideoEvent,
            { { "RENDER_STATE", "renderState" }, { "RENDER_STATUS_ACCELERATED", "accelerated" },
                { "RENDER_STATUS_SOFTWARE", "software" }, { "RENDER_STATUS_UNAVAILABLE", "unavailable" } },
            "renderState", { s("software"), s("BT.601") },
            "[StageVideoEvent type=\"renderState\" bubbles=true cancelable=false eventPhase=2 status=\"software\" "
            "colorSpace=\"BT.601\" codecInfo=null]" },
        { ApiClass::SyncEvent, { { "SYNC", "sync" } }, "sync", { none() },
            "[SyncEvent type=\"sync\" bubbles=true cancelable=false eventPhase=2 changeList=null]",
            "[SyncEvent type=\"sync\" bubbles=true cancelable=false eventPhase=2 changeList=]" },
        { ApiClass::VideoEvent,
            { { "RENDER_STATE", "renderState" }, { "RENDER_STATUS_ACCELERATED", "accelerated" },
                { "RENDER_STATUS_SOFTWARE", "software" }, { "RENDER_STATUS_UNAVAILABLE", "unavailable" } },
            "renderState", { s("unavailable") },
            "[VideoEvent type=\"renderState\" bubbles=true cancelable=false eventPhase=2 status=\"unavailable\" "
            "codecInfo=null]" },
        { ApiClass::VideoTextureEvent, { { "RENDER_STATE", "renderState" } }, "renderState",
            { s("accelerated"), s("sRGB") },
            "[VideoTextureEvent type=\"renderState\" bubbles=true cancelable=false eventPhase=2 "
            "status=\"accelerated\" colorSpace=\"sRGB\" codecInfo=null]" },
        { ApiClass::VsyncStateChangeAvailabilityEvent,
            { { "VSYNC_STATE_CHANGE_AVAILABILITY", "vsyncStateChangeAvailability" } }, "vsyncStateChangeAvailability",
            { b(false) },
            "[VsyncStateChangeAvailabilityEvent type=\"vsyncStateChangeAvailability\" bubbles=true cancelable=false "
            "eventPhase=2 available=false]" },
    };
    return cases;
}

TEST_F(PlayerServiceEvents, EachClassIsMadeClonedAndPrintedWithItsConstants)
{
    for (const Case& c : serviceEventCases()) {
        // Mismatches are gathered as text inside the native call and asserted after it, so one run
        // reports every wrong constant, text or clone of a class.
        std::string failures;
        // An exception thrown inside the lambda comes back as a report that did not complete, with
        // its message, and the loop goes on to the next class.
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            api::display::EventSystem& events = core->events();
            // Copies the characters into a std::string at once, because the StackUTF8String that
            // owns them ends with the expression.
            auto text
                = [&](Atom value) { return std::string(pondrak::StackUTF8String(core->atomToString(value)).c_str()); };
            // Looks a public name up at run time, on a class object for its constants or on an
            // event for its methods.
            auto get = [&](Atom object, const char* name) {
                return toplevel->getPublicProperty(object, core->internStringLatin1(name));
            };
            // Fetches the method as a property and calls it with the object as receiver in slot 0
            // and no further arguments, as a script's object.name() would.
            auto call = [&](ScriptObject* object, const char* name) {
                Atom argv[] = { object->toAtom() };
                return toplevel->callFunction(get(object->toAtom(), name), 0, argv);
            };
            pondrak::ClassClosure* cls = events.apiClassFor(c.cls, nullptr);
            // The return leaves the lambda only and the report still completes, so the text in
            // failures is what makes this case fail.
            if (!cls) {
                failures = "no class";
                return;
            }
            // Constants are read from the class object, not from an instance. A constant that was
            // never written would show up as, for example, "UPDATE is null; ".
            for (const auto& [name, value] : c.constants) {
                if (text(get(cls->toAtom(), name)) != value)
                    failures += std::string(name) + " is " + text(get(cls->toAtom(), name)) + "; ";
            }
            // Eight slots fit the longest row, GeolocationEvent, exactly. A row with more
            // arguments needs a larger array, as the loop below does not check the bound.
            Atom values[8] = {};
            for (size_t i = 0; i < c.arguments.size(); ++i) {
                const Argument& a = c.arguments[i];
                // Turns each argument into a VM atom by its kind; b(true), stored as 1.0, becomes
                // trueAtom, and what is left over becomes null.
                values[i] = a.kind == Argument::Number ? core->doubleToAtom(a.number)
                    : a.kind == Argument::Text         ? core->internStringLatin1(a.text)->toAtom()
                    : a.kind == Argument::Boolean      ? (a.number ? pondrak::trueAtom : pondrak::falseAtom)
                                                       : pondrak::nullObjectAtom;
            }
            // The true and false are bubbles and cancelable, matching "bubbles=true
            // cancelable=false" in every expected text. The count passed is the row's own, so
            // unused slots of the array are not taken as arguments.
            ScriptObject* event = events.newEvent(
                core->internStringLatin1(c.type), true, false, c.cls, values, uint32_t(c.arguments.size()));
            if (!events.isInstanceOf(event, c.cls))
                failures += "not made of its class; ";
            std::string printed = text(call(event, "toString"));
            if (printed != c.text)
                failures += "toString gives " + printed + "; ";
            // A clone has to be an object, a different one from the original, and of the same
            // class. Its text is compared only once these hold, so a null clone is reported and
            // never called.
            ScriptObject* copy = api::display::objectOfAtom(call(event, "clone"));
            if (!copy || copy == event || !events.isInstanceOf(copy, c.cls))
                failures += "clone is not a new event of the class; ";
            else if (text(call(copy, "toString")) != c.text)
                failures += "the clone prints " + text(call(copy, "toString")) + "; ";
        });
        // The enumerator's number identifies the class in a failure message, since the enum
        // carries no printable name here.
        int index = int(c.cls);
        EXPECT_TRUE(report.completed()) << index << ": " << report.message;
        EXPECT_TRUE(failures.empty()) << index << ": " << failures;
    }
}

// The classes of the library whose initializers are compiled hold the constants they declare
// as the class is made, as the platform services' classes above do: they were null while only
// an interpreted initializer wrote the declared values.
TEST_F(PlayerServiceEvents, CompiledClassesHoldTheirDeclaredConstants)
{
    // A class, the name of one of its constants and the value that constant should read back as.
    struct Constant {
        ApiClass cls;
        const char* name;
        const char* value;
    };
    const Constant constants[] = {
        { ApiClass::Event, "COMPLETE", "complete" },
        { ApiClass::Event, "ENTER_FRAME", "enterFrame" },
        { ApiClass::IOErrorEvent, "IO_ERROR", "ioError" },
        { ApiClass::TimerEvent, "TIMER", "timer" },
        { ApiClass::TimerEvent, "TIMER_COMPLETE", "timerComplete" },
    };
    for (const Constant& c : constants) {
        // Fresh for each constant, so a native call that fails leaves it empty instead of holding
        // the previous constant's value.
        std::string value;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::ClassClosure* cls = core->events().apiClassFor(c.cls, nullptr);
            // Only the class object is read and no event is made, so the value has to be there
            // from the making of the class alone.
            Atom atom = core->toplevel()->getPublicProperty(cls->toAtom(), core->internStringLatin1(c.name));
            value = pondrak::StackUTF8String(core->atomToString(atom)).c_str();
        });
        EXPECT_TRUE(report.completed()) << c.name << ": " << report.message;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// The script traces four lines per class, in the table's order: its constants as "NAME=value "
// each, the event's text, the clone's text, and "true true" for a clone that is a new object
// of the class; then the texts of two events made with their constructors' defaults.
TEST_F(PlayerServiceEvents, AScriptMakesClonesAndPrintsEachClass)
{
    std::vector<uint8_t> bytes = readFile(GLIMT_PLAYER_SERVICE_EVENTS_FILE);
    // An empty result stops the test here, before the loader is handed no data.
    ASSERT_FALSE(bytes.empty());
    // Filled in by loadBlock and used by the two calls after it to say which loaded code to run.
    size_t block = 0;
    pondrak::embed::Report loaded = core->loadBlock(bytes.data(), bytes.size(), block);
    ASSERT_TRUE(loaded.completed()) << loaded.message;
    // The entry script runs before the function is called, because it sets up the definitions the
    // function is found among.
    ASSERT_TRUE(core->runEntryScript(block).completed());
    pondrak::embed::Report ran = core->callFunction(block, "glimt.tests", "serviceEvents");
    ASSERT_TRUE(ran.completed()) << ran.message;

    std::vector<std::string> expected;
    for (const Case& c : serviceEventCases()) {
        // Every pair ends in a space, the last one too: MediaEvent gives "COMPLETE=complete
        // SELECT=select ", and the comparison counts that final space.
        std::string constants;
        for (const auto& [name, value] : c.constants)
            constants += std::string(name) + "=" + value + " ";
        // The script's own text applies where it passes an object in place of null; otherwise both
        // tests expect the same text.
        const char* text = c.scriptText ? c.scriptText : c.text;
        // The text goes in twice, once for the event and once for its clone.
        expected.insert(expected.end(), { constants, text, text, "true true" });
    }
    // Made from the type alone, so the defaults show: bubbles turns false, the status is "denied",
    // and the numbers of the next event are all 0.
    expected.push_back(
        "[PermissionEvent type=\"permissionStatus\" bubbles=false cancelable=false eventPhase=2 status=\"denied\"]");
    expected.push_back("[GeolocationEvent type=\"update\" bubbles=false cancelable=false eventPhase=2 latitude=0 "
                       "longitude=0 altitude=0 horizontalAccuracy=0 verticalAccuracy=0 speed=0 heading=0 timestamp=0]");
    // Stops on a wrong count, which keeps the indexing below within both lists. The 21 rows give
    // 84 lines, and the two events with defaults make 86.
    ASSERT_EQ(platform.traceLines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(platform.traceLines[i], expected[i]) << "line " << i;
}

} // namespace
} // namespace player::testing
