/*
 * Checks the native event table by round trip: for each kind it builds one argument per named
 * field, constructs the event inside a native run of the core, and reads every field back by name.
 * The two name helpers decide which sort of value a field is given and how it is compared
 * afterwards, so both loops must classify a name alike. A second, separate test needs no player
 * and checks only the lookup from input type to kind.
 */
#include "api/display/EventSystem.h"
#include "player/script/NativeEvents.h"
#include "player/library/input/InputEventFields.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace player::testing {
namespace {

using PlayerNativeEvents = ScriptPlayerTest;

// Matches by field name, since the table row supplies no value type here. A name in neither this
// list nor the string list, and not "relatedObject", is probed with an integer.
bool isBooleanField(const char* name)
{
    for (const char* field : { "ctrlKey", "altKey", "shiftKey", "buttonDown", "isPrimaryTouchPoint", "fullScreen",
             "interactive" }) {
        if (std::strcmp(name, field) == 0)
            return true;
    }
    return false;
}

bool isStringField(const char* name)
{
    for (const char* field :
        { "state", "phase", "triggerType", "text", "beforeOrientation", "afterOrientation", "availability" }) {
        if (std::strcmp(name, field) == 0)
            return true;
    }
    return false;
}

// Every kind of the table builds its own class, and each value given lands in the public field
// the table names for it, in the table's order; the kind is the event's class, not a plain
// Event with the fields lost.
TEST_F(PlayerNativeEvents, EachKindBuildsItsClassWithItsFieldsInOrder)
{
    for (uint32_t k = 0; k < uint32_t(NativeEventKind::Count); ++k) {
        auto kind = NativeEventKind(k);
        const NativeEventKindInfo& info = nativeEventKindInfo(kind);
        // Rows are looked up by kind, so a row out of enum order stops the test here, before its
        // fields are blamed on the wrong class.
        ASSERT_EQ(info.kind, kind) << info.className;
        uint32_t count = nativeEventArgumentCount(kind);
        std::string failures;
        pondrak::embed::Report report = core->runNative([&] {
            // The loop fills the first count slots, so count must stay within twelve.
            pondrak::Atom values[12] = {};
            for (uint32_t i = 0; i < count; ++i) {
                const char* name = info.fields[i];
                // Values depend on position to expose swapped arguments: booleans alternate (slot
                // 0 false, slot 1 true), strings carry their own field name, and numbers are the
                // slot plus 2, so slot 0 gives 2 and no number equals 0 or 1.
                if (isBooleanField(name))
                    values[i] = i % 2 ? pondrak::trueAtom : pondrak::falseAtom;
                else if (isStringField(name))
                    values[i] = core->internStringLatin1(name)->toAtom();
                else if (std::strcmp(name, "relatedObject") == 0)
                    values[i] = pondrak::nullObjectAtom;
                else
                    values[i] = pondrak::AvmCore::intToAtom(int32_t(i) + 2);
            }
            pondrak::ScriptObject* event
                = constructNativeEvent(*core, kind, core->internStringLatin1("probe"), true, false, values);
            api::display::EventSystem& events = core->events();
            if (!events.isInstanceOf(event, info.eventClass))
                failures += std::string(info.className) + " is not its class; ";
            for (uint32_t i = 0; i < count; ++i) {
                const char* name = info.fields[i];
                pondrak::Atom read = pondrak::privateField(event, name);
                // Numbers are compared by value, because a field may hold 5 as a different atom
                // than the integer passed in.
                bool same = isStringField(name) || std::strcmp(name, "relatedObject") == 0 || isBooleanField(name)
                    ? read == values[i]
                    : core->atomToNumber(read) == double(i + 2);
                if (!same)
                    failures += std::string(info.className) + "." + name + "; ";
            }
        });
        EXPECT_TRUE(report.completed()) << info.className << ": " << report.message;
        EXPECT_TRUE(failures.empty()) << failures;
    }
}

// Input types find their kinds; a type of no input kind is a plain event.
TEST(PlayerNativeEventKinds, InputTypesMapToTheirKinds)
{
    struct Case {
        const char* type;
        NativeEventKind kind;
    };
    // The prefix does not settle the kind: "mouseFocusChange" is Focus, not Mouse.
    const Case cases[] = {
        { "mouseDown", NativeEventKind::Mouse },
        { "rollOver", NativeEventKind::Mouse },
        { "rightMouseUp", NativeEventKind::Mouse },
        { "mouseFocusChange", NativeEventKind::Focus },
        { "keyFocusChange", NativeEventKind::Focus },
        { "focusIn", NativeEventKind::Focus },
        { "keyDown", NativeEventKind::Keyboard },
        { "textInput", NativeEventKind::Text },
        { "touchBegin", NativeEventKind::Touch },
        { "proximityBegin", NativeEventKind::Touch },
        { "gestureTwoFingerTap", NativeEventKind::Gesture },
        { "resize", NativeEventKind::Simple },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nativeEventKindOfInputType(c.type), c.kind) << c.type;
}

} // namespace
} // namespace player::testing
