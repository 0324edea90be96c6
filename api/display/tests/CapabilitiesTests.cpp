/*
 * Checks what scripts and the native helpers learn about the device, the runtime and the screens,
 * and how values are copied across a sandbox bridge. Plain tests call the helper functions
 * directly with tables of inputs. The fixture tests run script calls inside run or runClean and
 * compare the resulting atoms, texts or error numbers with fixed expectations. The host's answers
 * come from platform.devices and the preferred language list, which the tests change between reads
 * to show what scripts then see. The bridge tests build object graphs and compare the copies by
 * identity or by their serialized bytes.
 */
#include "api/display/Capabilities.h"
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "player/library/app/AppSupport.h"
#include "player/security/SandboxCheckerInterface.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/Amf3Writer.h"

#include "platform/Languages.h"

#include <cmath>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

namespace api::display::testing {
namespace {

// Covers region and script suffixes in both the hyphen and the underscore form, and upper case.
// Chinese is split by script or region: "zh-Hant" and "zh_TW" give "zh-TW", while plain "zh" gives
// "zh-CN".
TEST(ApiDisplayCapabilityFacts, PreferredLanguagesMapToThePlayersCodes)
{
    // The field preferred is the system's spelling of a language, and language is the code the
    // player must report for it.
    struct Case {
        const char* preferred;
        const char* language;
    };
    const Case cases[] = {
        { "pt-BR", "pt" },
        { "pt_BR.UTF-8", "pt" },
        { "zh-Hant", "zh-TW" },
        { "zh-hans-cn", "zh-CN" },
        { "zh_TW", "zh-TW" },
        { "zh", "zh-CN" },
        { "ar", "xu" },
        { "iw_IL", "xu" },
        { "NL", "nl" },
    };
    // "en" always follows the tested entry, so the "ar" and "iw_IL" rows also show that an
    // unsupported first choice gives "xu" and does not fall through to the second.
    for (const Case& c : cases)
        EXPECT_EQ(languageOfPreferred({ c.preferred, "en" }), c.language) << c.preferred;
    // An empty list gives the same "xu" as an unsupported language.
    EXPECT_EQ(languageOfPreferred({}), "xu");
    // The system name "iOS" is reported as "iPhone OS", followed by the version and the machine.
    EXPECT_EQ(osDescription("iOS", "17.2", "iPhone15,2"), "iPhone OS 17.2 iPhone15,2");
}

class ApiDisplayCapabilities : public ApiDisplayTest {
protected:
    // Returns the raw atom, so a test can compare it directly with a boolean or number atom, or
    // pass it through string first.
    Atom capability(const char* name)
    {
        return get(events().apiClass(ApiClass::Capabilities), name);
    }
};

TEST_F(ApiDisplayCapabilities, ScriptsReadThePlayersFacts)
{
    // The list is set before the run so that the script reads below see it. The region in "de_AT"
    // shows the difference between the mapped and the unmapped property.
    platformSetPreferredLanguages({ "de_AT", "en" });
    runClean([&] {
        EXPECT_EQ(string(capability("version")), "IOS 33,1,1,345");
        EXPECT_EQ(string(capability("playerType")), "Desktop");
        EXPECT_EQ(string(capability("manufacturer")), "Korva iOS");
        EXPECT_EQ(string(capability("language")), "de");
        // languages keeps the system's own spelling, "de_AT", and joins the entries with a comma,
        // while language above is reduced to "de".
        EXPECT_EQ(string(capability("languages")), "de_AT,en");
        EXPECT_EQ(capability("cpuAddressSize"), core->doubleToAtom(64));
        EXPECT_EQ(capability("hasMP3"), pondrak::trueAtom);
        EXPECT_EQ(capability("supports64BitProcesses"), pondrak::falseAtom);
        // Unlike the properties above, this one is a method that takes the codec's name as its
        // argument.
        EXPECT_EQ(call(events().apiClass(ApiClass::Capabilities), "hasMultiChannelAudio", { textAtom("ac3") }),
            pondrak::falseAtom);
    });
    // The list is set through a free function and is not part of the fixture, so it is emptied
    // here to keep it from reaching a later test.
    platformSetPreferredLanguages({});
}

} // namespace
} // namespace api::display::testing

namespace api::display::testing {
namespace {

class ApiDisplaySystem : public ApiDisplayTest { };

TEST_F(ApiDisplaySystem, FiguresAndRefusals)
{
    runClean([&] {
        ScriptObject* system = events().apiClass(ApiClass::System);
        EXPECT_EQ(string(get(system, "vmVersion")), "2.1 sec vortane");
        // Memory figures differ from run to run, so just their relation is checked: the total is
        // positive and the free part does not exceed it.
        double total = core->atomToNumber(get(system, "totalMemoryNumber"));
        double free = core->atomToNumber(get(system, "freeMemory"));
        EXPECT_GT(total, 0);
        EXPECT_LE(free, total);
        // These two calls have no result to compare. They pass when the run ends without an error,
        // and the second must also accept NaN as its argument.
        call(system, "gc");
        call(system, "pauseForGCIfCollectionImminent", { core->doubleToAtom(std::nan("")) });
    });
    // A value inherited from the shell that starts the tests must not decide the outcome, so the
    // variable is removed before exit is called.
    unsetenv("GLIMT_ENABLE_EXIT");
    // Uses run and not runClean because an error is expected, and the report carries its number.
    Report report = run([&] { call(events().apiClass(ApiClass::System), "exit", { core->uintToAtom(3) }); });
    EXPECT_EQ(report.errorNumber, 2018) << report.message;
}

// The copies of sandbox bridge values: arrays and plain objects become new objects of the
// owner's classes, shared and cyclic references stay shared, functions become proxy functions;
// without an owner nothing is copied. A proxy of a bridge copies what passes through its calls
// and reads, and writes through it do nothing.
TEST_F(ApiDisplaySystem, SandboxBridgeValuesAreCopied)
{
    runClean([&] {
        ScriptObject* security = events().apiClass(ApiClass::Security);
        pondrak::ClassClosure* objectClass = toplevel()->builtinClass(pondrak::BuiltinClassId::Object);
        auto plain = [&] {
            // Slot 0 of an argument array is the receiver and is not counted, so a construct call
            // without arguments still passes one element with a count of 0.
            Atom none[] = { pondrak::nullObjectAtom };
            return objectOfAtom(objectClass->construct(0, none));
        };
        // Builds a script Array by pushing the values one at a time, so element i of the list ends
        // up at index i.
        auto list = [&](std::initializer_list<Atom> values) {
            pondrak::ClassClosure* arrayClass = toplevel()->builtinClass(pondrak::BuiltinClassId::Array);
            Atom none[] = { pondrak::nullObjectAtom };
            ScriptObject* made = objectOfAtom(arrayClass->construct(0, none));
            for (Atom value : values)
                call(made, "push", { value });
            return made;
        };
        ScriptObject* shared = plain();
        set(shared, "x", pondrak::AvmCore::intToAtom(2));
        // The same object is held twice, so that the copy can be checked for holding one new
        // object twice and not two separate ones.
        ScriptObject* inner = list({ shared->toAtom(), shared->toAtom() });
        ScriptObject* outer = list({ pondrak::AvmCore::intToAtom(1), inner->toAtom(), textAtom("three") });
        // outer now reads [1, inner, "three", outer]. Its last element, index 3, is outer itself,
        // which makes the graph cyclic.
        call(outer, "push", { outer->toAtom() });
        ScriptObject* function = listener("bridgeEcho");
        // The argument list is [outer, function], so in the copy index 0 is the array and index 1
        // the function.
        ScriptObject* arguments = list({ outer->toAtom(), function->toAtom() });
        // A null owner gives null even though there are arguments to copy.
        EXPECT_EQ(call(security, "duplicateSandboxBridgeInputArguments", { pondrak::nullObjectAtom, arguments->toAtom() }),
            pondrak::nullObjectAtom);
        // Here shared acts as the owner, the first parameter. It is also a value inside the graph,
        // and must be copied there like any other object.
        ScriptObject* copied = objectOfAtom(
            call(security, "duplicateSandboxBridgeInputArguments", { shared->toAtom(), arguments->toAtom() }));
        // An ASSERT is used because the lines below read through this pointer.
        ASSERT_NE(copied, nullptr);
        ScriptObject* outerCopy = objectOfAtom(copied->getUintProperty(0));
        EXPECT_NE(outerCopy, outer);
        // The copy's cycle must close on the copy. An element 3 that still pointed at outer would
        // lead back into the owner's source graph.
        EXPECT_EQ(objectOfAtom(outerCopy->getUintProperty(3)), outerCopy);
        ScriptObject* innerCopy = objectOfAtom(outerCopy->getUintProperty(1));
        EXPECT_NE(innerCopy, inner);
        ScriptObject* sharedCopy = objectOfAtom(innerCopy->getUintProperty(0));
        EXPECT_NE(sharedCopy, shared);
        // Both elements of inner were one object, so both elements of its copy must be one object
        // too.
        EXPECT_EQ(objectOfAtom(innerCopy->getUintProperty(1)), sharedCopy);
        EXPECT_EQ(string(get(sharedCopy, "x")), "2");
        EXPECT_EQ(string(outerCopy->getUintProperty(2)), "three");
        ScriptObject* proxyFunction = objectOfAtom(copied->getUintProperty(1));
        ASSERT_NE(proxyFunction, nullptr);
        EXPECT_NE(proxyFunction, function);
        EXPECT_TRUE(pondrak::serialization::isFunctionValue(proxyFunction->toAtom()));
        // Without arguments, or for a receiver that is no object, there is nothing to copy.
        EXPECT_EQ(call(security, "duplicateSandboxBridgeInputArguments", { pondrak::nullObjectAtom, pondrak::nullObjectAtom }),
            pondrak::nullObjectAtom);
        EXPECT_EQ(call(security, "duplicateSandboxBridgeOutputArgument", { pondrak::nullObjectAtom, outer->toAtom() }),
            pondrak::nullObjectAtom);
        // The output form takes a single value and returns its copy, where the input form takes an
        // Array of arguments and returns an Array of copies.
        ScriptObject* output = objectOfAtom(
            call(security, "duplicateSandboxBridgeOutputArgument", { shared->toAtom(), inner->toAtom() }));
        EXPECT_NE(output, inner);
        EXPECT_EQ(string(get(objectOfAtom(output->getUintProperty(0)), "x")), "2");

        // The proxy: calls, reads, writes and tests reach the bridge with copies.
        ScriptObject* bridge = plain();
        set(bridge, "echo", function->toAtom());
        set(bridge, "value", inner->toAtom());
        ScriptObject* proxy = make(ApiClass::SandboxBridgeProxy);
        // The proxy is constructed without arguments, so the bridge object is put straight into
        // its private field.
        pondrak::setPrivateField(proxy, "_bridge", bridge->toAtom());
        // Slot 0 is the receiver, the global object of the test's block. The three counted
        // arguments are the proxy, inner and shared.
        Atom argv[] = { core->blockGlobal(block)->toAtom(), proxy->toAtom(), inner->toAtom(), shared->toAtom() };
        Atom echoed = toplevel()->callFunction(listener("callEcho")->toAtom(), 3, argv);
        ScriptObject* answer = objectOfAtom(echoed);
        ASSERT_NE(answer, nullptr);
        // Elements 0 and 1 of the answer correspond to inner and shared. Each must be a different
        // object from the one passed in.
        EXPECT_NE(objectOfAtom(answer->getUintProperty(0)), inner);
        // Comparing texts shows that the content survived, after the line above has shown that the
        // identity did not.
        EXPECT_EQ(string(answer->getUintProperty(0)), string(inner->toAtom()));
        EXPECT_NE(objectOfAtom(answer->getUintProperty(1)), shared);
        ScriptObject* read = objectOfAtom(get(proxy, "value"));
        EXPECT_NE(read, inner);
        EXPECT_EQ(string(read->toAtom()), string(inner->toAtom()));
        set(proxy, "written", outer->toAtom());
        // The bridge never had a member of this name, so undefined shows that the write through
        // the proxy did not arrive.
        EXPECT_EQ(get(bridge, "written"), pondrak::undefinedAtom);
        EXPECT_TRUE(proxy->hasAtomProperty(textAtom("value")));
        EXPECT_FALSE(proxy->hasAtomProperty(textAtom("missing")));
    });
}

// Plain data (Objects and Arrays with primitive leaves) crosses without the AMF3 round trip; the
// copies must be what the round trip makes all the same. Each graph is copied through the bridge
// and through ByteArray.writeObject/readObject, and both copies are written out again: the bytes
// show member order, values, the split of an Array into its dense and named parts and which
// objects are shared. Graphs the direct copy does not take (a Date inside, an empty name in an
// Array's named part) take the round trip and must come out the same too.
TEST_F(ApiDisplaySystem, SandboxBridgePlainCopiesAreTheRoundTripsCopies)
{
    runClean([&] {
        ScriptObject* security = events().apiClass(ApiClass::Security);
        Atom noArguments[] = { pondrak::nullObjectAtom };
        // A plain object that serves just as the owner argument, since without an owner the bridge
        // would return null.
        ScriptObject* owner = objectOfAtom(toplevel()->objectClass()->construct(0, noArguments));
        ScriptObject* json = toplevel()->builtinClass(pondrak::BuiltinClassId::JSON);
        // Parsing JSON text is a short way to get graphs of plain Objects and Arrays made by the
        // runtime's own classes.
        auto parsed = [&](const char* text) { return objectOfAtom(call(json, "parse", { textAtom(text) })); };
        auto newBytes = [&] {
            Atom none[] = { pondrak::nullObjectAtom };
            return objectOfAtom(toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, none));
        };
        // Serializes a value into a new ByteArray and returns the bytes. The string is built with
        // an explicit length because the data can contain zero bytes.
        auto written = [&](Atom value) {
            ScriptObject* bytes = newBytes();
            call(bytes, "writeObject", { value });
            const pondrak::bytes::ByteStore& store = static_cast<pondrak::ByteArrayObject*>(bytes)->store();
            return std::string(reinterpret_cast<const char*>(store.data()), store.length());
        };
        // The reference copy. Writing leaves the position behind the written data, so it is set
        // back to 0 before reading.
        auto roundTrip = [&](Atom value) {
            ScriptObject* bytes = newBytes();
            call(bytes, "writeObject", { value });
            set(bytes, "position", pondrak::AvmCore::intToAtom(0));
            return call(bytes, "readObject");
        };
        auto bridged = [&](Atom value) {
            return call(security, "duplicateSandboxBridgeOutputArgument", { owner->toAtom(), value });
        };
        auto number = [&](double value) { return core->doubleToAtom(value); };

        ScriptObject* shared = parsed(R"({"x":2})");
        // The cycle is closed in two ways, through a member of the object and through an element
        // of the Array it holds.
        ScriptObject* cyclic = parsed(R"({"name":"loop","list":[1,2]})");
        set(cyclic, "self", cyclic->toAtom());
        call(objectOfAtom(get(cyclic, "list")), "push", { cyclic->toAtom() });
        // One object is stored three times, so the written bytes differ if a copy splits it into
        // separate objects.
        ScriptObject* sharing = parsed("[]");
        for (int i = 0; i < 3; ++i)
            call(sharing, "push", { shared->toAtom() });
        // Setting index 4 on a two-element Array leaves indexes 2 and 3 as holes, and the named
        // element adds a part that is not indexed.
        ScriptObject* holes = parsed("[1,2]");
        holes->setUintProperty(4, textAtom("four"));
        set(holes, "named", textAtom("n"));
        // Raising the length from 3 to 10 adds holes at indexes 3 to 9 with no element after them.
        ScriptObject* trailing = parsed("[1,2,3]");
        set(trailing, "length", pondrak::AvmCore::intToAtom(10));
        // Functions appear both as a member and as an element. Index 2 of the list is replaced, so
        // values stand on both sides of it.
        ScriptObject* withFunctions = parsed(R"({"a":1,"list":[1,2,3,4]})");
        set(withFunctions, "f", listener("bridgeEcho")->toAtom());
        objectOfAtom(get(withFunctions, "list"))->setUintProperty(2, listener("bridgeEcho")->toAtom());
        ScriptObject* numbers = parsed(R"({"n":[]})");
        // AMF3 integers are 29-bit signed, from -268435456 to 268435455. The first four values lie
        // just inside and just outside each end, where the encoding changes to a double. The
        // others test a large whole number, the sign of zero, a fraction and a large exponent.
        for (double value : { 268435455.0, 268435456.0, -268435456.0, -268435457.0, 1099511627776.0, -0.0, 0.5, 1e300 })
            call(objectOfAtom(get(numbers, "n")), "push", { number(value) });
        call(objectOfAtom(get(numbers, "n")), "push", { number(std::nan("")) });
        // "5" is the usual spelling of an integer, while "01" and "-1" look numeric but are not
        // array indexes, so the copies must agree on how such names are kept and ordered.
        ScriptObject* keys = parsed(R"({"5":"five","01":"oh-one","":"empty","-1":"minus"})");
        // The Date is placed one level down, in a graph that also has plain members before and
        // after it, so the unsupported value is met partway through the copy.
        ScriptObject* dated = parsed(R"({"before":1,"inner":{"list":[1]},"after":2})");
        // Slot 0 is the receiver again, and the one counted argument is the Date's time in
        // milliseconds.
        Atom none[] = { pondrak::nullObjectAtom, number(1e12) };
        set(objectOfAtom(get(dated, "inner")), "when", toplevel()->builtinClass(pondrak::BuiltinClassId::Date)->construct(1, none));
        ScriptObject* emptyName = parsed("[1,2]");
        set(emptyName, "", textAtom("nameless"));
        set(emptyName, "later", textAtom("l"));
        ScriptObject* many = parsed("[]");
        for (int i = 0; i < 40; ++i)
            call(many, "push", { parsed(R"({"k":[true,false,null]})")->toAtom() });
        // After 40 distinct objects, element 7 is pushed once more, so the last of the 41 elements
        // must be recognized as an object already copied.
        call(many, "push", { objectOfAtom(many->getUintProperty(7))->toAtom() });
        // Records of every size up to past the largest table whose layout is checked ahead, with
        // names and integer keys: the copies' tables are made at their final size when the pairs
        // land where the reader's adds would put them, and must enumerate the same.
        ScriptObject* sizes = parsed("[]");
        // Counts from 0 to 60 inclusive, which gives 61 records, the first of them empty.
        for (int members = 0; members <= 60; ++members) {
            ScriptObject* record = parsed("{}");
            for (int i = 0; i < members; ++i) {
                // Every fifth key is an integer. For example i = 3 gives "field39", i = 4 gives
                // "28" and i = 9 gives "63". The multipliers keep the keys from being consecutive.
                std::string key = i % 5 == 4 ? std::to_string(i * 7) : "field" + std::to_string(i * 13);
                set(record, key.c_str(), pondrak::AvmCore::intToAtom(i));
            }
            call(sizes, "push", { record->toAtom() });
        }

        // The name appears in a failure message, and the graph is the source that is copied both
        // ways.
        struct Case {
            const char* name;
            ScriptObject* graph;
        };
        const Case cases[] = {
            { "nested data", parsed(R"({"a":1,"b":[1,2,{"c":"x"}],"d":null,"e":true,"f":-0.5,"g":"","h":{"i":[]}})") },
            { "cyclic", cyclic },
            { "shared", sharing },
            { "holes and a named element", holes },
            { "trailing holes", trailing },
            { "functions left out", withFunctions },
            { "numbers", numbers },
            { "numeric and empty keys", keys },
            { "a Date inside", dated },
            { "an empty name in an Array", emptyName },
            { "more objects than the short list", many },
            { "records of every size", sizes },
        };
        for (const Case& c : cases) {
            Atom copy = bridged(c.graph->toAtom());
            // Equal bytes alone would also be found if the bridge handed back the source graph, so
            // the identity is checked first.
            EXPECT_NE(objectOfAtom(copy), c.graph) << c.name;
            // The reference is the round trip's copy and not the source, because the round trip
            // defines what may be dropped or changed on the way.
            EXPECT_EQ(written(copy), written(roundTrip(c.graph->toAtom()))) << c.name;
        }
    });
    // Around the round trip's nesting limit (its reader counts the leaf too) the copy succeeds
    // or raises the same error either way.
    auto deepCopy = [&](const char* how, int levels, std::string& bytesOut) {
        return run([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            pondrak::ClassClosure* arrays = toplevel()->builtinClass(pondrak::BuiltinClassId::Array);
            ScriptObject* deep = objectOfAtom(arrays->construct(0, none));
            call(deep, "push", { textAtom("leaf") });
            // One Array around the leaf exists already, so the loop adds levels - 1 more. With
            // 2047 levels the leaf is the 2048th.
            for (int i = 1; i < levels; ++i) {
                ScriptObject* outer = objectOfAtom(arrays->construct(0, none));
                call(outer, "push", { deep->toAtom() });
                deep = outer;
            }
            ScriptObject* bytes = objectOfAtom(toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, none));
            Atom copy = pondrak::undefinedAtom;
            if (std::string(how) == "bridge") {
                ScriptObject* owner = objectOfAtom(toplevel()->objectClass()->construct(0, none));
                copy = call(events().apiClass(ApiClass::Security), "duplicateSandboxBridgeOutputArgument",
                    { owner->toAtom(), deep->toAtom() });
            } else {
                call(bytes, "writeObject", { deep->toAtom() });
                set(bytes, "position", pondrak::AvmCore::intToAtom(0));
                copy = call(bytes, "readObject");
                // The first ByteArray still holds the source's bytes. A new one makes sure that
                // the result contains the copy alone.
                bytes = objectOfAtom(toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, none));
            }
            call(bytes, "writeObject", { copy });
            const pondrak::bytes::ByteStore& store = static_cast<pondrak::ByteArrayObject*>(bytes)->store();
            bytesOut.assign(reinterpret_cast<const char*>(store.data()), store.length());
        });
    };
    // Counting the leaf, these depths are 2048, 2049 and 3001. The first two differ by a single
    // level, and the last is far deeper.
    for (int levels : { 2047, 2048, 3000 }) {
        std::string bridgedBytes, roundTripBytes;
        Report viaBridge = deepCopy("bridge", levels, bridgedBytes);
        Report viaBytes = deepCopy("bytes", levels, roundTripBytes);
        // The two ways must agree on success, on the error number and on the bytes. When both
        // fail, both strings are still empty and compare equal.
        EXPECT_EQ(viaBridge.completed(), viaBytes.completed()) << levels << ": " << viaBridge.message << viaBytes.message;
        EXPECT_EQ(viaBridge.errorNumber, viaBytes.errorNumber) << levels;
        EXPECT_EQ(bridgedBytes, roundTripBytes) << levels;
    }
    std::string ignored;
    // Agreement alone would also hold if neither way had a limit, so this requires that 3000
    // levels really do fail.
    EXPECT_FALSE(deepCopy("bridge", 3000, ignored).completed());
}

// System.gc asks for a full collection for application content, for code with the runtime's
// privileges and for any code while a debugger is attached; the test block's code is none of
// these until a debugger attaches.
TEST_F(ApiDisplaySystem, CollectionRequestsAreServedOnlyToPrivilegedCallers)
{
    // The request is read before the run ends: leaving the core serves it.
    grumel::CollectionPolicy& policy = core->gc()->policy();
    // Runs System.gc once from the test block's code and returns whether it set the policy's
    // request flag.
    auto requested = [&] {
        bool asked = false;
        runClean([&] {
            // Cleared first, so that a request left from earlier work is not taken for the answer
            // to this call.
            policy.fullCollectionRequested = false;
            call(events().apiClass(ApiClass::System), "gc");
            asked = policy.fullCollectionRequested;
        });
        return asked;
    };
    EXPECT_FALSE(requested());
    // The order matters: the refusal is checked before the debugger exists, and then the same call
    // from the same code must be granted.
    ASSERT_NE(core->createDebugger(), nullptr);
    EXPECT_TRUE(requested());
}

} // namespace
} // namespace api::display::testing

namespace api::display::testing {
namespace {

class ApiDisplayDeviceFacts : public ApiDisplayTest { };

// The screen and touch answers are the host's: the defaults of a host without a display, then
// what a touch device with a dense screen reports.
TEST_F(ApiDisplayDeviceFacts, ScriptsReadTheHostsScreenAndTouchInput)
{
    runClean([&] {
        ScriptObject* capabilities = events().apiClass(ApiClass::Capabilities);
        ScriptObject* multitouch = events().apiClass(ApiClass::Multitouch);
        EXPECT_EQ(get(capabilities, "screenDPI"), core->doubleToAtom(72));
        EXPECT_EQ(get(capabilities, "screenResolutionX"), core->doubleToAtom(0));
        EXPECT_EQ(string(get(capabilities, "touchscreenType")), "none");
        EXPECT_EQ(get(multitouch, "supportsTouchEvents"), pondrak::falseAtom);
        EXPECT_EQ(get(multitouch, "supportsGestureEvents"), pondrak::falseAtom);
        EXPECT_EQ(get(multitouch, "maxTouchPoints"), core->intToAtom(0));
        // Without gesture support the property is null and not an empty Array.
        EXPECT_EQ(get(multitouch, "supportedGestures"), pondrak::nullObjectAtom);

        // The host's values are changed during the run, after the properties have been read once.
        // The new answers below therefore show that the first ones were not kept.
        platform.devices.screenDPI = 326;
        platform.devices.screenResolutionX = 1536;
        platform.devices.screenResolutionY = 2048;
        platform.devices.touchscreen = ::player::TouchscreenKind::Finger;
        platform.devices.supportsTouchEvents = true;
        platform.devices.supportsGestureEvents = true;
        platform.devices.maxTouchPoints = 10;
        EXPECT_EQ(get(capabilities, "screenDPI"), core->doubleToAtom(326));
        EXPECT_EQ(get(capabilities, "screenResolutionX"), core->doubleToAtom(1536));
        EXPECT_EQ(get(capabilities, "screenResolutionY"), core->doubleToAtom(2048));
        EXPECT_EQ(string(get(capabilities, "touchscreenType")), "finger");
        EXPECT_EQ(get(multitouch, "supportsTouchEvents"), pondrak::trueAtom);
        EXPECT_EQ(get(multitouch, "supportsGestureEvents"), pondrak::trueAtom);
        EXPECT_EQ(get(multitouch, "maxTouchPoints"), core->intToAtom(10));
        Atom gestures = get(multitouch, "supportedGestures");
        // Joining the Array checks the names and their order in a single comparison.
        EXPECT_EQ(string(call(api::display::objectOfAtom(gestures), "join", { textAtom(",") })),
            "gestureZoom,gesturePan,gestureRotate,gestureTwoFingerTap,gestureSwipe");

        // Just the kind of touchscreen changes here, and the property must follow it.
        platform.devices.touchscreen = ::player::TouchscreenKind::Stylus;
        EXPECT_EQ(string(get(capabilities, "touchscreenType")), "stylus");
    });
}

} // namespace
} // namespace api::display::testing

namespace api::display::testing {
namespace {

TEST(ApiDisplayCapabilityFacts, QueryStringHasTheDeviceValuesInOrder)
{
    // The first language is reduced to "de" for L, while LS lists the entries in their full
    // spelling, separated by semicolons.
    DeviceValues values = collectDeviceValues(750, 1334, 326, 9, { "de-AT", "en" }, "iPhone OS 9.3 iPhone8,1");
    EXPECT_EQ(capabilitiesQueryString(values, { "de-AT", "en" }),
        "&M=Korva iOS&R=750x1334&COL=color&AR=1&OS=iPhone OS 9.3 iPhone8,1&ARCH=ARM&L=de&IME=false&PR32=true"
        "&PR64=false&CAS=64&LS=de-AT;en");
    // Older content gets the older maker's name; no languages leave the list empty.
    DeviceValues old = collectDeviceValues(0, 0, 72, 8, {}, "Linux");
    EXPECT_EQ(capabilitiesQueryString(old, {}),
        "&M=Pellistrum iOS&R=0x0&COL=color&AR=1&OS=Linux&ARCH=ARM&L=xu&IME=false&PR32=true&PR64=false&CAS=64&LS=");
    // The density is collected with the other values although the query string has no field for
    // it.
    EXPECT_EQ(old.screenDPI, 72);
}

TEST(ApiDisplayCapabilityFacts, ScreenDensityByDeviceAndScale)
{
    // The expected density depends on the kind of device, the scale the host uses, the scale of
    // the screen, the machine name and the system's major version.
    struct Case {
        bool pad;
        double hostScale, screenScale;
        const char* machine;
        int system;
        double density;
    };
    // Equal scales do not settle the density: "iPad4,7" and "iPad6,3" both have scale 2 but give
    // 326 and 264. For these the machine name decides.
    const Case cases[] = {
        { true, 2, 2, "iPad4,7", 9, 326 },
        { true, 2, 2, "iPad6,3", 9, 264 },
        { true, 1, 1, "iPad2,1", 9, 132 },
        { true, 1, 2, "iPad6,3", 9, 132 }, // a scale-2 screen the host does not use at 2
        { false, 1, 1, "iPhone3,1", 9, 163 },
        { false, 2, 2, "iPhone7,2", 9, 326 },
        { false, 3, 3, "iPhone7,1", 9, 401 },
        { false, 3, 3, "iPhone7,1", 7, 163 }, // before system 8 only scale 2 is dense
        { false, 3, 3, "iPhone10,3", 11, 458 },
        { false, 3, 3, "iPhone10,6", 11, 458 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenDensity(c.pad, c.hostScale, c.screenScale, c.machine, c.system), c.density) << c.machine;
}

TEST(ApiDisplayCapabilityFacts, ScreenRecordsAreBottomUpPixels)
{
    // A 375 x 667 point screen at scale 2 with a 20-point status bar at the top.
    ScreenLayout layout;
    layout.screen = { 0, 0, 375, 667 };
    // The layout is measured from the top left as x, y, width and height, so the visible part
    // starts at 20 and ends at 20 + 647 = 667, the screen's lower edge.
    layout.visible = { 0, 20, 375, 647 };
    layout.keyWindow = { 0, 0, 375, 667 };
    layout.scale = 2;
    ScreenRecord main = mainScreenRecord(layout);
    // The record's order is xmin, xmax, ymin, ymax in pixels: 375 * 2 = 750 and 667 * 2 = 1334.
    EXPECT_EQ(main.bounds, (ScreenRect { 0, 750, 0, 1334 }));
    // The status bar takes 20 * 2 = 40 pixels. As y counts upward from the bottom, it shortens the
    // upper edge to 1334 - 40 = 1294 and leaves the lower edge at 0.
    EXPECT_EQ(main.visibleBounds, (ScreenRect { 0, 750, 0, 1294 }));
    EXPECT_EQ(main.colorDepth, 32);

    // The rectangle is given as xmin, xmax, ymin, ymax in bottom-up pixels, and screens is how
    // many screens it must meet.
    struct Case {
        ScreenRect rect;
        size_t screens;
    };
    const Case cases[] = {
        { { 10, 20, 10, 20 }, 1 },
        { { 700, 740, 1200, 1300 }, 1 }, // pixels beyond the point size are still on the screen
        { { -100, -1, 10, 20 }, 0 },     // wholly left of it
        { { 10, 20, 1400, 1500 }, 0 },   // wholly above it
        { { 20, 10, 20, 10 }, 1 },       // edges given the wrong way round
    };
    for (const Case& c : cases)
        EXPECT_EQ(screensForRectangle(layout, c.rect).size(), c.screens) << c.rect.xmin << "," << c.rect.ymin;
    // Extreme input must still give integers: a width of 1e300 is held to the largest 32-bit
    // value, and the NaN height gives a lower edge of 0.
    EXPECT_EQ(toBottomUpRect(0, 0, 1e300, std::nan(""), 1, 100), (ScreenRect { 0, 2147483647, 0, 100 }));
}

class ApiDisplayScreens : public ApiDisplayTest {
protected:
    // Writes a script Rectangle as "x y width height" so that one text comparison covers all four
    // members. A null value gives "null".
    std::string rectangle(Atom value)
    {
        ScriptObject* r = objectOfAtom(value);
        if (!r)
            return "null";
        return string(get(r, "x")) + " " + string(get(r, "y")) + " " + string(get(r, "width")) + " "
            + string(get(r, "height"));
    }
};

TEST_F(ApiDisplayScreens, ScriptsSeeTheHostsMainScreen)
{
    runClean([&] {
        ScriptObject* screen = events().apiClass(ApiClass::Screen);
        // Without a display the window's pixels are the screen.
        platform.devices.screenResolutionX = 800;
        platform.devices.screenResolutionY = 600;
        ScriptObject* main = objectOfAtom(get(screen, "mainScreen"));
        ASSERT_TRUE(main);
        EXPECT_EQ(rectangle(get(main, "bounds")), "0 0 800 600");
        EXPECT_EQ(rectangle(get(main, "visibleBounds")), "0 0 800 600");
        EXPECT_EQ(get(main, "colorDepth"), core->intToAtom(32));

        // A display of 1920 x 1080 at (1920, 0) with a 32-pixel panel along its top.
        platform.devices.screen = { 1920, 0, 1920, 1080 };
        // The panel moves the usable area's top to 32 and leaves 1080 - 32 = 1048 pixels of
        // height.
        platform.devices.usableScreen = { 1920, 32, 1920, 1048 };
        ScriptObject* screens = objectOfAtom(get(screen, "screens"));
        ASSERT_TRUE(screens);
        EXPECT_EQ(get(screens, "length"), core->intToAtom(1));
        // pop takes the single screen out of the returned Array, which is why the length is
        // checked before it.
        ScriptObject* first = objectOfAtom(call(screens, "pop"));
        // The display's place at x = 1920 on the host's desktop does not show, since the main
        // screen's own corner is the origin.
        EXPECT_EQ(rectangle(get(first, "bounds")), "0 0 1920 1080");
        // y stays 0 because it counts from the bottom, so a panel at the top reduces the height
        // alone.
        EXPECT_EQ(rectangle(get(first, "visibleBounds")), "0 0 1920 1048");

        ScriptObject* inside = make(ApiClass::Rectangle);
        set(inside, "x", core->doubleToAtom(100));
        set(inside, "y", core->doubleToAtom(100));
        set(inside, "width", core->doubleToAtom(10));
        set(inside, "height", core->doubleToAtom(10));
        // The rectangle from (100, 100) to (110, 110) lies inside the 1920 x 1080 display.
        Atom found = call(screen, "getScreensForRectangle", { inside->toAtom() });
        EXPECT_EQ(get(objectOfAtom(found), "length"), core->intToAtom(1));
        set(inside, "x", core->doubleToAtom(-500));
        // With x at -500 and a width of 10 the right edge is -490, wholly left of the screen.
        found = call(screen, "getScreensForRectangle", { inside->toAtom() });
        EXPECT_EQ(get(objectOfAtom(found), "length"), core->intToAtom(0));
        // The place and the size are rounded each on its own (a half to the even integer):
        // x -2.5 and width 1.5 reach 0, the screen's left edge (rounding their sum, -1, would
        // miss it); x -3.5 and width 1.5 reach -2. Edges beyond the integers' range are held to it.
        struct Case {
            // Just x and width vary. y and height keep the values 100 and 10, which are within the
            // screen, so the horizontal edges alone decide the result.
            double x, width;
            int meets;
        };
        // In the third row -0.5 and 0.5 both round to 0, which touches the edge. In the fourth
        // -1.5 rounds to -2 and 0.5 to 0, which misses it. In the last row 2e9 + 2e9 passes the
        // largest 32-bit integer, and the rectangle stays right of the screen.
        const Case cases[] = { { -2.5, 1.5, 1 }, { -3.5, 1.5, 0 }, { -0.5, 0.5, 1 }, { -1.5, 0.5, 0 },
            { 2e9, 2e9, 0 } };
        for (const Case& c : cases) {
            set(inside, "x", core->doubleToAtom(c.x));
            set(inside, "width", core->doubleToAtom(c.width));
            found = call(screen, "getScreensForRectangle", { inside->toAtom() });
            EXPECT_EQ(get(objectOfAtom(found), "length"), core->intToAtom(c.meets)) << c.x << " " << c.width;
        }

        platformSetPreferredLanguages({ "fr_FR" });
        std::string server = string(get(events().apiClass(ApiClass::Capabilities), "serverString"));
        platformSetPreferredLanguages({});
        // Searching backwards from position 0 tests for a prefix. The system's name after OS=
        // depends on the machine that runs the test, so the text is checked before and after it. R
        // still shows 800x600, the resolution fields, and not the display's size.
        EXPECT_EQ(server.rfind("&M=Korva iOS&R=800x600&COL=color&AR=1&OS=", 0), 0u) << server;
        EXPECT_NE(server.find("&L=fr&IME=false&PR32=true&PR64=false&CAS=64&LS=fr_FR"), std::string::npos) << server;
    });
    // Scripts cannot make screens of their own.
    Report made = run([&] { make(ApiClass::Screen); });
    EXPECT_EQ(made.errorNumber, 2012) << made.message;
    // Needs a run of its own, because the error from the constructor has already ended the
    // previous one.
    Report nullRect = run([&] { call(events().apiClass(ApiClass::Screen), "getScreensForRectangle", { pondrak::nullObjectAtom }); });
    EXPECT_EQ(nullRect.errorNumber, 2007) << nullRect.message;
}

// Code the host does not let use screens gets the host's SecurityError from each member, before
// anything is read.
TEST_F(ApiDisplayScreens, TheHostDecidesWhoSeesScreens)
{
    // Refuses "screen" by returning a message and permits anything else by returning nullopt. It
    // records each permission it is asked for.
    struct RefusingScreens final : player::SandboxPermissionChecker {
        std::optional<std::string> checkPermission(const std::string& permission, pondrak::ScriptObject*) override
        {
            asked.push_back(permission);
            return permission == "screen" ? std::optional<std::string>("no screens here") : std::nullopt;
        }
        std::vector<std::string> asked;
    } checker;
    // The core is given the address of a local object, so it must be detached again before this
    // test returns.
    core->setSandboxPermissionChecker(&checker);
    // Each member gets its own run, because the refusal ends the script code that caused it.
    for (const char* member : { "mainScreen", "screens", "getScreensForRectangle" }) {
        Report refused = run([&] {
            Atom screen = events().apiClass(ApiClass::Screen)->toAtom();
            // This member is a method and needs a Rectangle, while the other two are read as
            // properties.
            if (std::string(member) == "getScreensForRectangle")
                call(objectOfAtom(screen), member, { make(ApiClass::Rectangle)->toAtom() });
            else
                get(objectOfAtom(screen), member);
        });
        EXPECT_NE(refused.message.find("no screens here"), std::string::npos) << member << ": " << refused.message;
    }
    // Shows that each member asks exactly once, and that nothing else in these runs, such as
    // making the Rectangle, asks for a permission.
    EXPECT_EQ(checker.asked, (std::vector<std::string> { "screen", "screen", "screen" }));
    // Clears the pointer while checker still exists, so that the core does not keep the address of
    // a destroyed object.
    core->setSandboxPermissionChecker(nullptr);
}

} // namespace
} // namespace api::display::testing
