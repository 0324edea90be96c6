/*
 * Exercises small native members of script classes and compares what scripts see with the C++
 * state behind them. Most checks work inside runClean, while refused calls go through run or
 * errorOf so that their Report can be examined. Several tests depend on the order of their steps:
 * the cursor table builds on a name registered earlier, and the touchscreen switch comes after the
 * cursor checks that need a mouse. The last test builds a small display tree and follows two
 * events through it to their stage positions.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include "api/display/SecurityClasses.h"
#include "player/core/CorePlayer.h"
#include "vm/core/E4XNode.h"
#include "vm/library/XML/XMLObject.h"

#include <cmath>
#include <functional>

namespace api::display::testing {
namespace {

// Security, Multitouch, System's small statics and the touch events: what scripts set reads back, and the
// argument errors come first.
class ApiDisplaySmallNatives : public ApiDisplayTest {
protected:
    ScriptObject* cls(ApiClass id) { return events().apiClass(id); }
    // Gives "none" for a completed run and the report's message otherwise, so a table can hold
    // accepted and refused values side by side and test both with the same find.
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
        // Reading the starting value first makes the later false meaningful: it can come from the
        // setter alone.
        EXPECT_EQ(get(security, "exactSettings"), pondrak::trueAtom);
        set(security, "exactSettings", pondrak::falseAtom);
        EXPECT_EQ(get(security, "exactSettings"), pondrak::falseAtom);
        set(security, "disableGVM1Loading", pondrak::trueAtom);
        EXPECT_EQ(get(security, "disableGVM1Loading"), pondrak::trueAtom);
        // The results of these two calls are not compared; the wildcard and the plain name are
        // simply passed as domains.
        call(security, "allowDomain", { textAtom("example.com"), textAtom("*") });
        call(security, "allowInsecureDomain", { textAtom("example.com") });

        ScriptObject* multitouch = cls(ApiClass::Multitouch);
        EXPECT_EQ(string(get(multitouch, "inputMode")), "gesture");
        set(multitouch, "inputMode", textAtom("touchPoint"));
        EXPECT_EQ(string(get(multitouch, "inputMode")), "touchPoint");
        EXPECT_EQ(get(multitouch, "supportsTouchEvents"), pondrak::falseAtom);
        // The count of 0 agrees with supportsTouchEvents being false just above.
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
    // Nothing is called while the table is built. The loop below starts one run per row, and the
    // class objects are fetched inside that run.
    const Case refused[] = {
        { "allowDomain without domains", [&] { call(cls(ApiClass::Security), "allowDomain"); }, "Error #2001" },
        { "allowDomain with a NUL",
            [&] {
                // An array with an explicit length carries the zero in the middle; treated as a
                // terminated string, the name would end after "a".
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
    // On a mismatch the streamed operand calls errorOf again, so the work of a failing row runs
    // twice; a passing row runs once.
    for (const Case& c : refused)
        EXPECT_NE(errorOf(c.work).find(c.error), std::string::npos) << c.what << ": " << errorOf(c.work);
}

// Mouse's cursor: the five kinds and registered names read back, the rest is refused with
// nothing changed; on a touch screen the cursor members change nothing and raise nothing.
TEST_F(ApiDisplaySmallNatives, MouseCursorChoices)
{
    // The class object itself holds hidden and cursorKind, so the cast lets the test look at the
    // native fields next to the script getters. The pointer is used in the later runs too.
    auto* mouse = static_cast<MouseClass*>(cls(ApiClass::Mouse));
    auto cursorName = [&] { return string(get(mouse, "cursor")); };
    runClean([&] {
        EXPECT_EQ(get(mouse, "supportsCursor"), pondrak::trueAtom);
        EXPECT_EQ(get(mouse, "supportsNativeCursor"), pondrak::trueAtom);
        EXPECT_EQ(cursorName(), "auto");
        ScriptObject* data = make(ApiClass::MouseCursorData);
        // This registration outlasts the run: the "busy" rows in the table below need the name to
        // be known already.
        call(mouse, "registerCursor", { textAtom("busy"), data->toAtom() });
        call(mouse, "hide");
        EXPECT_TRUE(mouse->hidden);
        call(mouse, "show");
        EXPECT_FALSE(mouse->hidden);
    });
    // One assignment to Mouse.cursor: the value written, the name read afterwards, the stored
    // cursorKind and the expected outcome.
    struct Case {
        const char* value;
        const char* reads; // What the getter answers after the setting.
        int32_t kind;
        const char* error;
    };
    // The rows depend on their order because they share one mouse. After "busy" is chosen, the
    // four refused rows expect "busy" and kRegisteredCursor to stay. "Hand" is refused although
    // "hand" is accepted, so case counts. The final "button" shows that a valid name still works
    // after refusals and replaces a registered cursor.
    const Case settings[] = {
        { "hand", "hand", 3, "none" },
        { "arrow", "arrow", 1, "none" },
        { "button", "button", 2, "none" },
        { "ibeam", "ibeam", 4, "none" },
        { "auto", "auto", 0, "none" },
        { "busy", "busy", MouseClass::kRegisteredCursor, "none" },
        { "Hand", "busy", MouseClass::kRegisteredCursor, "Error #2008" },
        { "wait", "busy", MouseClass::kRegisteredCursor, "Error #2008" },
        { "", "busy", MouseClass::kRegisteredCursor, "Error #2008" },
        { nullptr, "busy", MouseClass::kRegisteredCursor, "Error #2007" },
        { "button", "button", 2, "none" },
    };
    for (const Case& c : settings) {
        // A nullptr row becomes the null string, which differs from the empty one: null gives
        // error 2007, while "" is looked up as a name and gives 2008.
        Atom value = c.value ? textAtom(c.value) : pondrak::nullStringAtom;
        EXPECT_NE(errorOf([&] { set(mouse, "cursor", value); }).find(c.error), std::string::npos)
            << (c.value ? c.value : "null");
        // The getter is read in a run of its own, because a refused assignment has ended the run
        // before it.
        runClean([&] { EXPECT_EQ(cursorName(), c.reads) << (c.value ? c.value : "null"); });
        EXPECT_EQ(mouse->cursorKind, c.kind) << (c.value ? c.value : "null");
    }
    // These calls concern the registry alone; the cursor chosen by the last row above plays no
    // part in their errors.
    const struct {
        const char* what;
        std::function<void()> work;
        const char* error;
    } refused[] = {
        { "register without a name",
            [&] { call(mouse, "registerCursor", { pondrak::nullStringAtom, make(ApiClass::MouseCursorData)->toAtom() }); },
            "Error #2007" },
        { "register without data", [&] { call(mouse, "registerCursor", { textAtom("x"), pondrak::nullObjectAtom }); },
            "Error #2007" },
        { "unregister without a name", [&] { call(mouse, "unregisterCursor", { pondrak::nullStringAtom }); },
            "Error #2007" },
    };
    for (const auto& c : refused)
        EXPECT_NE(errorOf(c.work).find(c.error), std::string::npos) << c.what << ": " << errorOf(c.work);

    // Unregistering the shown cursor gives the automatic one; the name is refused afterwards.
    runClean([&] {
        set(mouse, "cursor", textAtom("busy"));
        // The name has to be the current cursor when it is unregistered, hence the assignment just
        // before; the table had left "button" chosen.
        call(mouse, "unregisterCursor", { textAtom("busy") });
        EXPECT_EQ(cursorName(), "auto");
    });
    // Once unregistered, "busy" gets the same error 2008 as "wait", a name that was not registered
    // at all.
    EXPECT_NE(errorOf([&] { set(mouse, "cursor", textAtom("busy")); }).find("Error #2008"), std::string::npos);

    // From here on the device has a finger touchscreen. This step comes last because the earlier
    // checks need the cursor to be supported.
    platform.devices.touchscreen = ::player::TouchscreenKind::Finger;
    runClean([&] {
        EXPECT_EQ(get(mouse, "supportsCursor"), pondrak::falseAtom);
        EXPECT_EQ(get(mouse, "supportsNativeCursor"), pondrak::falseAtom);
        set(mouse, "cursor", textAtom("hand"));
        set(mouse, "cursor", textAtom("wait"));
        set(mouse, "cursor", pondrak::nullStringAtom);
        // The getter answers null here, not "auto", although the stored kind is the automatic one.
        EXPECT_EQ(get(mouse, "cursor"), pondrak::nullStringAtom);
        // The kind was 0 after the unregistering above. Had "hand" been stored it would now be 3,
        // so 0 shows that the assignment was ignored.
        EXPECT_EQ(mouse->cursorKind, 0);
    });
}

// System's figures of the process, the code-page switch, XML disposal and the IME: what each
// reads back, what it refuses.
TEST_F(ApiDisplaySmallNatives, SystemFiguresAndSwitches)
{
    ::player::CorePlayer& player = core->corePlayer();
    runClean([&] {
        ScriptObject* system = cls(ApiClass::System);
        EXPECT_EQ(get(system, "useCodePage"), pondrak::falseAtom);
        set(system, "useCodePage", pondrak::trueAtom);
        EXPECT_EQ(get(system, "useCodePage"), pondrak::trueAtom);
        // The player is asked directly as well, which shows that the script property changes the
        // player's own switch and not just a value kept by the class.
        EXPECT_TRUE(player.useCodePage());
        set(system, "useCodePage", pondrak::falseAtom);
        EXPECT_FALSE(player.useCodePage());
        // The process holds private pages (at least the heap's), counted in 4096-byte pages.
        double privateMemory = core->atomToNumber(get(system, "privateMemory"));
        EXPECT_GT(privateMemory, 0);
        // The remainder is 0 for whole pages, such as 8192 bytes; a figure of 5000 would leave 904
        // and fail.
        EXPECT_EQ(std::fmod(privateMemory, 4096), 0);
        EXPECT_GT(core->atomToNumber(get(system, "totalMemoryNumber")), 0);
    });
    // The CPU figure is only for movies of the maker's own domain, which no build names by
    // default.
    struct Case {
        const char* domain;
        const char* movieUrl;
        bool figures;
    };
    const Case cases[] = {
        { "", "https://www.example.com/lab.zkt", false },
        { "example.com", "https://www.example.com/lab.zkt", true },
        { "example.com", "http://EXAMPLE.com:8080/lab.zkt", true },
        { "example.com", "https://badexample.com/lab.zkt", false },
        { "example.com", "https://example.com.evil.net/lab.zkt", false },
        { "example.com", "https://user@example.net/x?example.com", false },
        { "example.com", "app:/example.com/lab.zkt", false },
    };
    for (const Case& c : cases) {
        // Both settings are replaced for every row, so no row sees the domain or the address of
        // the one before.
        player.setVendorDomain(c.domain);
        player.setMovieUrl(c.movieUrl);
        EXPECT_EQ(player.isVendorDomainMovie(), c.figures) << c.domain << " " << c.movieUrl;
        // A movie outside the domain reads a plain 0 and gets no error. The busy loop below is
        // skipped because there is no figure to wait for.
        if (!c.figures) {
            runClean([&] { EXPECT_EQ(core->atomToNumber(get(cls(ApiClass::System), "processCPUUsage")), 0); });
            continue;
        }
        // Work enough for the process's CPU clock to move.
        volatile double sink = 0;
        // Each pass reads and writes the volatile sink, so the compiler has to keep the loop and
        // the processor time is really spent.
        for (int i = 0; i < 20000000; ++i)
            sink = sink + i * 0.5;
        runClean([&] { EXPECT_GT(core->atomToNumber(get(cls(ApiClass::System), "processCPUUsage")), 0); });
    }
    // Clears the domain that the last row left on the player before the remaining checks.
    player.setVendorDomain("");

    // disposeXML breaks the tree: the child no longer has a parent; null changes nothing.
    runClean([&] {
        pondrak::ClassClosure* xmlClass = toplevel()->builtinClass(pondrak::BuiltinClassId::XML);
        // The first element is the receiver and is not counted, so construct gets 1 for the single
        // text argument.
        Atom argv[] = { xmlClass->toAtom(), textAtom("<a><b>1</b><c/></a>") };
        auto* xml = dynamic_cast<pondrak::XMLObject*>(objectOfAtom(xmlClass->construct(1, argv)));
        // A failed ASSERT returns from this lambda alone: the XML checks after it are skipped, and
        // the test goes on with the IME part.
        ASSERT_NE(xml, nullptr);
        ASSERT_EQ(xml->node()->childCount(), 2u);
        // This is the b element, whose one child is the text "1". The pointer is kept so that its
        // links can be examined after the tree is broken up.
        pondrak::E4XNode* first = xml->node()->childAt(0);
        EXPECT_EQ(first->parent(), xml->node());
        EXPECT_EQ(first->childCount(), 1u);
        // Disposal reaches further than the root's list of children: b loses its own child as well
        // as its parent.
        call(cls(ApiClass::System), "disposeXML", { xml->toAtom() });
        EXPECT_EQ(first->parent(), nullptr);
        EXPECT_EQ(first->childCount(), 0u);
        EXPECT_EQ(xml->node()->childCount(), 0u);
        call(cls(ApiClass::System), "disposeXML", { pondrak::nullObjectAtom });
    });
    // Without a view's text input the IME answers as a machine without an input method: not
    // supported, never enabled; its calls change nothing. System.ime is one object.
    runClean([&] {
        Atom ime = get(cls(ApiClass::System), "ime");
        EXPECT_TRUE(pondrak::isObjectAtom(ime));
        // Equal atoms mean the same object, so a getter that made a new object for each read would
        // fail here.
        EXPECT_EQ(get(cls(ApiClass::System), "ime"), ime);
        ScriptObject* imeClass = cls(ApiClass::IME);
        EXPECT_EQ(get(imeClass, "isSupported"), pondrak::falseAtom);
        set(imeClass, "enabled", pondrak::trueAtom);
        // Setting enabled to true is accepted without an error, yet the value still reads false.
        EXPECT_EQ(get(imeClass, "enabled"), pondrak::falseAtom);
        EXPECT_EQ(get(imeClass, "conversionMode"), pondrak::nullStringAtom);
        call(imeClass, "compositionAbandoned");
    });
}

// ShaderData takes bytecode without compiling it: null and other values are refused.
TEST_F(ApiDisplaySmallNatives, ShaderDataChecksItsBytecode)
{
    // Returns the Report instead of expecting success, so the callers can compare error numbers
    // for values that are not bytecode.
    auto construct = [&](Atom value) {
        return run([&] {
            pondrak::ClassClosure* shaderData = events().apiClass(ApiClass::ShaderData);
            Atom argv[] = { shaderData->toAtom(), value };
            shaderData->construct(1, argv);
        });
    };
    Report made = run([&] {
        pondrak::ClassClosure* bytes = toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray);
        Atom argv[] = { bytes->toAtom() };
        // The argument count is 0 because the array holds just the receiver; the result is an
        // empty ByteArray, which the ShaderData constructor accepts.
        Atom code = bytes->construct(0, argv);
        pondrak::ClassClosure* shaderData = events().apiClass(ApiClass::ShaderData);
        Atom dataArgv[] = { shaderData->toAtom(), code };
        shaderData->construct(1, dataArgv);
    });
    EXPECT_TRUE(made.completed()) << made.message;
    Report null = construct(pondrak::nullObjectAtom);
    EXPECT_EQ(null.errorNumber, 2007);
    // The message has to name the parameter, so the number alone is not enough to pass.
    EXPECT_NE(null.message.find("byteCode"), std::string::npos) << null.message;
    // A string is not null but has the wrong type, so the error is 1034 and not 2007.
    EXPECT_EQ(construct(textAtom("code")).errorNumber, 1034);
}

} // namespace
} // namespace api::display::testing

namespace api::display::testing {
namespace {

// Touch and gesture events map their local position through the target to the stage.
TEST_F(ApiDisplaySmallNatives, TouchEventsGiveStagePositions)
{
    // The tree is root, outer, inner, with outer stretched to twice its width and inner moved by
    // (10, 1). A local point goes through inner first and outer second: (3, 4) becomes (13, 5) and
    // then (26, 5).
    runClean([&] {
        ScriptObject* root = make(ApiClass::Stage);
        ScriptObject* outer = make(ApiClass::Sprite, "outer");
        ScriptObject* inner = make(ApiClass::Sprite, "inner");
        call(root, "addChild", { outer->toAtom() });
        call(outer, "addChild", { inner->toAtom() });
        set(outer, "scaleX", core->doubleToAtom(2));
        set(inner, "x", core->doubleToAtom(10));
        set(inner, "y", core->doubleToAtom(1));
        // After the receiver come the type, the bubbles and cancelable flags, the point id 7, the
        // primary flag and the local position. That makes seven arguments, the count passed to
        // construct.
        Atom argv[] = { pondrak::nullObjectAtom, textAtom("touchBegin"), pondrak::trueAtom, pondrak::falseAtom,
            pondrak::AvmCore::intToAtom(7), pondrak::trueAtom, core->doubleToAtom(3), core->doubleToAtom(4) };
        ScriptObject* touch = objectOfAtom(events().apiClass(ApiClass::TouchEvent)->construct(7, argv));
        // Without a target there is no stage position.
        EXPECT_EQ(core->atomToNumber(get(touch, "stageX")), 0);
        // No pressure was passed, and the missing value reads as NaN, which needs isnan because
        // NaN does not equal itself.
        EXPECT_TRUE(std::isnan(core->atomToNumber(get(touch, "pressure"))));
        EXPECT_EQ(core->atomToInt32(get(touch, "touchPointID")), 7);
        EXPECT_EQ(get(touch, "bubbles"), pondrak::trueAtom);
        listen(inner, "touchBegin", "traceStage");
        listen(inner, "gestureTwoFingerTap", "traceStage");
        // Takes and drops whatever has been traced so far, so the next comparison sees the touch
        // event's line alone.
        takeTrace();
        // Dispatching gives the event its target; the same object that read stageX as 0 above now
        // has a stage position.
        dispatch(inner, touch);
        EXPECT_EQ(takeTrace(), (std::vector<std::string> { "26 5" }));

        Atom gestureArgv[] = { pondrak::nullObjectAtom, textAtom("gestureTwoFingerTap"), pondrak::trueAtom,
            pondrak::falseAtom, textAtom("all"), core->doubleToAtom(1), core->doubleToAtom(2) };
        ScriptObject* gesture = objectOfAtom(events().apiClass(ApiClass::GestureEvent)->construct(6, gestureArgv));
        // The local point (1, 2) becomes (11, 3) in outer and (22, 3) on the stage, by the same
        // path as the touch event.
        dispatch(inner, gesture);
        EXPECT_EQ(string(get(gesture, "phase")), "all");
        EXPECT_EQ(takeTrace(), (std::vector<std::string> { "22 3" }));
    });
}

} // namespace
} // namespace api::display::testing
