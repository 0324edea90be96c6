#include "api/display/Capabilities.h"
#include "api/display/tests/ApiDisplayTestSupport.h"

#include "platform/Languages.h"

#include <cmath>
#include <cstdlib>

namespace api::display::testing {
namespace {

TEST(ApiDisplayCapabilityFacts, PreferredLanguagesMapToThePlayersCodes)
{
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
    for (const Case& c : cases)
        EXPECT_EQ(languageOfPreferred({ c.preferred, "en" }), c.language) << c.preferred;
    EXPECT_EQ(languageOfPreferred({}), "xu");
    EXPECT_EQ(osDescription("iOS", "17.2", "iPhone15,2"), "iPhone OS 17.2 iPhone15,2");
}

class ApiDisplayCapabilities : public ApiDisplayTest {
protected:
    Atom capability(const char* name)
    {
        return get(events().apiClass(ApiClass::Capabilities), name);
    }
};

TEST_F(ApiDisplayCapabilities, ScriptsReadThePlayersFacts)
{
    platformSetPreferredLanguages({ "de_AT", "en" });
    runClean([&] {
        EXPECT_EQ(string(capability("version")), "IOS 33,1,1,345");
        EXPECT_EQ(string(capability("playerType")), "Desktop");
        EXPECT_EQ(string(capability("manufacturer")), "Korva iOS");
        EXPECT_EQ(string(capability("language")), "de");
        EXPECT_EQ(string(capability("languages")), "de_AT,en");
        EXPECT_EQ(capability("cpuAddressSize"), core->doubleToAtom(64));
        EXPECT_EQ(capability("hasMP3"), pondrak::trueAtom);
        EXPECT_EQ(capability("supports64BitProcesses"), pondrak::falseAtom);
        EXPECT_EQ(call(events().apiClass(ApiClass::Capabilities), "hasMultiChannelAudio", { textAtom("ac3") }),
            pondrak::falseAtom);
    });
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
        double total = core->atomToNumber(get(system, "totalMemoryNumber"));
        double free = core->atomToNumber(get(system, "freeMemory"));
        EXPECT_GT(total, 0);
        EXPECT_LE(free, total);
        call(system, "gc");
        call(system, "pauseForGCIfCollectionImminent", { core->doubleToAtom(std::nan("")) });
    });
    unsetenv("GLIMT_ENABLE_EXIT");
    Report report = run([&] { call(events().apiClass(ApiClass::System), "exit", { core->uintToAtom(3) }); });
    EXPECT_EQ(report.errorNumber, 2018) << report.message;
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
        EXPECT_EQ(get(multitouch, "supportedGestures"), pondrak::nullObjectAtom);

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
        EXPECT_EQ(string(call(api::display::objectOfAtom(gestures), "join", { textAtom(",") })),
            "gestureZoom,gesturePan,gestureRotate,gestureTwoFingerTap,gestureSwipe");

        platform.devices.touchscreen = ::player::TouchscreenKind::Stylus;
        EXPECT_EQ(string(get(capabilities, "touchscreenType")), "stylus");
    });
}

} // namespace
} // namespace api::display::testing
