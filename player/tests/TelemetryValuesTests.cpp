/*
 * Builds script values inside a running core, passes them through one converter and checks what
 * comes out on the other side. The fixture's helpers create objects and read or write their
 * properties through the core's toplevel. Script work runs inside a single native entry, whose
 * report is checked last. The cyclic object makes the full round trip, the dictionary is only
 * sent, and the dates only come back.
 */
#include "player/script/TelemetryValues.h"

#include "debug/telemetry/Amf3Composites.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace player::testing {
namespace {

using pondrak::Atom;
using telemetry::Amf3Value;

class TelemetryValuesTest : public ScriptPlayerTest {
protected:
    pondrak::String* name(const char* text) { return core->internStringLatin1(text); }
    Atom make(pondrak::BuiltinClassId id, int32_t argc = 0, Atom* args = nullptr)
    {
        // Slot 0 stays undefined and the arguments start at slot 1, so argc 2 needs three atoms.
        // With argc 0 the vector still has one element, and args may be null because the loop
        // never reads it.
        std::vector<Atom> argv(size_t(argc) + 1, pondrak::undefinedAtom);
        for (int32_t i = 0; i < argc; ++i)
            argv[size_t(i) + 1] = args[i];
        return core->toplevel()->builtinClass(id)->construct(argc, argv.data());
    }
    Atom get(Atom object, const char* member) { return core->toplevel()->getPublicProperty(object, name(member)); }
    void set(Atom object, const char* member, Atom value) { core->toplevel()->setPublicProperty(object, name(member), value); }
    // Keeps the key as an atom, so an integer key is stored as an integer and not turned into a
    // name first. The target must already be an object, as nothing here checks it.
    void set(Atom object, Atom key, Atom value) { pondrak::atomToScriptObject(object)->setAtomProperty(key, value); }
    static bool isObject(Atom atom) { return pondrak::atomKind(atom) == pondrak::kObjectType && !pondrak::isNullOrUndefined(atom); }
};

// Values scripts send and the profiler sends back: undefined as null, an object that contains
// itself as one object both ways, a Dictionary's integer keys as texts, dates kept to their
// valid range.
TEST_F(TelemetryValuesTest, ScriptValuesCrossBothWays)
{
    TelemetryValueConverter converter;
    // A failed ASSERT inside the lambda returns from the lambda only; the report check after it
    // still runs.
    pondrak::embed::Report report = core->runNative([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        EXPECT_EQ(converter.toTelemetry(toplevel, pondrak::undefinedAtom).type(), telemetry::kAmf3Null);
        EXPECT_EQ(converter.toTelemetry(toplevel, pondrak::nullObjectAtom).type(), telemetry::kAmf3Null);

        // An object that contains itself.
        Atom self = make(pondrak::BuiltinClassId::Object);
        set(self, "self", self);
        set(self, "n", pondrak::AvmCore::intToAtom(7));
        Amf3Value sent = converter.toTelemetry(toplevel, self);
        ASSERT_EQ(sent.type(), telemetry::kAmf3Object);
        // The cast is unchecked and relies on the type assertion just before it.
        auto* object = static_cast<telemetry::Amf3GenericObject*>(sent.asObject());
        const Amf3Value* inner = object->dynamicMember("self");
        ASSERT_NE(inner, nullptr);
        // Compares pointers, so an equal copy of the outer object would fail.
        EXPECT_EQ(inner->asObject(), sent.asObject());
        Atom back = converter.toScript(toplevel, sent);
        ASSERT_TRUE(isObject(back));
        EXPECT_EQ(get(back, "self"), back);
        EXPECT_EQ(get(back, "n"), pondrak::AvmCore::intToAtom(7));

        // A Dictionary's integer keys arrive as texts.
        Atom dictionary = make(pondrak::BuiltinClassId::Dictionary);
        set(dictionary, pondrak::AvmCore::intToAtom(1), core->internStringLatin1("a")->toAtom());
        set(dictionary, pondrak::AvmCore::intToAtom(2), core->internStringLatin1("b")->toAtom());
        Amf3Value keyed = converter.toTelemetry(toplevel, dictionary);
        ASSERT_EQ(keyed.type(), telemetry::kAmf3Dictionary);
        auto* entries = static_cast<telemetry::Amf3Dictionary*>(keyed.asObject());
        EXPECT_EQ(entries->count(), 2u);
        EXPECT_EQ(entries->get(Amf3Value::text("1")).asText(), "a");
        EXPECT_EQ(entries->get(Amf3Value::text("2")).asText(), "b");

        // Dates: a time past the valid range reads as an invalid date.
        const struct {
            double sent;
            // Fractions are cut toward zero: -1.25 becomes -1, where rounding down would give -2.
            // The limit 8.64e15 itself is still valid, and NAN marks an invalid date.
            double received;
        } dates[] = { { 1.5e12, 1.5e12 }, { -1.25, -1.0 }, { 8.64e15, 8.64e15 }, { 1e16, NAN }, { -1e16, NAN } };
        for (const auto& date : dates) {
            Amf3Value value = Amf3Value::adopt(new telemetry::Amf3Date(date.sent));
            Atom made = converter.toScript(toplevel, value);
            ASSERT_TRUE(isObject(made)) << date.sent;
            double time = core->atomToNumber(get(made, "time"));
            // NaN never equals itself, so EXPECT_EQ could not check the invalid dates.
            if (std::isnan(date.received))
                EXPECT_TRUE(std::isnan(time)) << date.sent;
            else
                EXPECT_EQ(time, date.received) << date.sent;
        }
    });
    EXPECT_TRUE(report.completed()) << report.message;
}

} // namespace
} // namespace player::testing
