#include "api/display/tests/ApiDisplayTestSupport.h"

#include <cmath>
#include <functional>

namespace api::display::testing {
namespace {

// Security, Multitouch, System's small statics and the touch events: what scripts set reads back, and the
// argument errors come first.
class ApiDisplaySmallNatives : public ApiDisplayTest {
protected:
    ScriptObject* cls(ApiClass id) { return events().apiClass(id); }
    std::string errorOf(const std::function<void()>& work)
    {
        Report report = run(work);
        return report.completed() ? "none" : report.message;
    }
};

TEST_F(ApiDisplaySmallNatives, SettingsReadBack)
{
    runClean([&] {
        ScriptObject* security = cls(ApiClass::Security);
        EXPECT_EQ(string(get(security, "sandboxType")), "localTrusted");
        EXPECT_EQ(get(security, "pageDomain"), pondrak::nullStringAtom);
        EXPECT_EQ(get(security, "exactSettings"), pondrak::trueAtom);
        set(security, "exactSettings", pondrak::falseAtom);
        EXPECT_EQ(get(security, "exactSettings"), pondrak::falseAtom);
        set(security, "disableGVM1Loading", pondrak::trueAtom);
        EXPECT_EQ(get(security, "disableGVM1Loading"), pondrak::trueAtom);
        call(security, "allowDomain", { textAtom("example.com"), textAtom("*") });
        call(security, "allowInsecureDomain", { textAtom("example.com") });

        ScriptObject* multitouch = cls(ApiClass::Multitouch);
        EXPECT_EQ(string(get(multitouch, "inputMode")), "gesture");
        set(multitouch, "inputMode", textAtom("touchPoint"));
        EXPECT_EQ(string(get(multitouch, "inputMode")), "touchPoint");
        EXPECT_EQ(get(multitouch, "supportsTouchEvents"), pondrak::falseAtom);
        EXPECT_EQ(core->atomToInt32(get(multitouch, "maxTouchPoints")), 0);
        EXPECT_EQ(get(multitouch, "mapTouchToMouse"), pondrak::trueAtom);
        set(multitouch, "mapTouchToMouse", pondrak::falseAtom);
        EXPECT_EQ(get(multitouch, "mapTouchToMouse"), pondrak::falseAtom);

        call(cls(ApiClass::System), "setClipboard", { textAtom("copied") });
        EXPECT_EQ(call(cls(ApiClass::System), "input"), pondrak::nullStringAtom);
    });
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    const Case refused[] = {
        { "allowDomain without domains", [&] { call(cls(ApiClass::Security), "allowDomain"); }, "Error #2001" },
        { "allowDomain with a NUL",
            [&] {
                const char16_t withNul[] = { u'a', 0, u'b' };
                call(cls(ApiClass::Security), "allowDomain",
                    { core->newStringUTF16WithOrder(true, withNul, 3)->toAtom() });
            },
            "Error #2052" },
        { "null policy file", [&] { call(cls(ApiClass::Security), "loadPolicyFile", { pondrak::nullStringAtom }); },
            "Error #2007" },
        { "input mode in capitals", [&] { set(cls(ApiClass::Multitouch), "inputMode", textAtom("TOUCHPOINT")); },
            "Error #2008" },
        { "null input mode", [&] { set(cls(ApiClass::Multitouch), "inputMode", pondrak::nullStringAtom); },
            "Error #2007" },
        { "null clipboard text", [&] { call(cls(ApiClass::System), "setClipboard", { pondrak::nullStringAtom }); },
            "Error #2007" },
        { "MorphShape from a script", [&] { make(ApiClass::MorphShape); }, "Error #2012" },
    };
    for (const Case& c : refused)
        EXPECT_NE(errorOf(c.work).find(c.error), std::string::npos) << c.what << ": " << errorOf(c.work);
}

} // namespace
} // namespace api::display::testing

namespace api::display::testing {
namespace {

// Touch and gesture events map their local position through the target to the stage.
TEST_F(ApiDisplaySmallNatives, TouchEventsGiveStagePositions)
{
    runClean([&] {
        ScriptObject* root = make(ApiClass::Stage);
        ScriptObject* outer = make(ApiClass::Sprite, "outer");
        ScriptObject* inner = make(ApiClass::Sprite, "inner");
        call(root, "addChild", { outer->toAtom() });
        call(outer, "addChild", { inner->toAtom() });
        set(outer, "scaleX", core->doubleToAtom(2));
        set(inner, "x", core->doubleToAtom(10));
        set(inner, "y", core->doubleToAtom(1));
        Atom argv[] = { pondrak::nullObjectAtom, textAtom("touchBegin"), pondrak::trueAtom, pondrak::falseAtom,
            pondrak::AvmCore::intToAtom(7), pondrak::trueAtom, core->doubleToAtom(3), core->doubleToAtom(4) };
        ScriptObject* touch = objectOfAtom(events().apiClass(ApiClass::TouchEvent)->construct(7, argv));
        // Without a target there is no stage position.
        EXPECT_EQ(core->atomToNumber(get(touch, "stageX")), 0);
        EXPECT_TRUE(std::isnan(core->atomToNumber(get(touch, "pressure"))));
        EXPECT_EQ(core->atomToInt32(get(touch, "touchPointID")), 7);
        EXPECT_EQ(get(touch, "bubbles"), pondrak::trueAtom);
        listen(inner, "touchBegin", "traceStage");
        listen(inner, "gestureTwoFingerTap", "traceStage");
        takeTrace();
        dispatch(inner, touch);
        EXPECT_EQ(takeTrace(), (std::vector<std::string> { "26 5" }));

        Atom gestureArgv[] = { pondrak::nullObjectAtom, textAtom("gestureTwoFingerTap"), pondrak::trueAtom,
            pondrak::falseAtom, textAtom("all"), core->doubleToAtom(1), core->doubleToAtom(2) };
        ScriptObject* gesture = objectOfAtom(events().apiClass(ApiClass::GestureEvent)->construct(6, gestureArgv));
        dispatch(inner, gesture);
        EXPECT_EQ(string(get(gesture, "phase")), "all");
        EXPECT_EQ(takeTrace(), (std::vector<std::string> { "22 3" }));
    });
}

} // namespace
} // namespace api::display::testing
