/*
 * Checks how plist entries of a bundle turn into application settings, and how those settings
 * steer content planning, invoke events, resolution and the choice of rendering engine. Most tests
 * build a bundle in memory with bundleWith, wrap it in a CTAppDescriptor and query that, or hand
 * it to a free or static function. Absent or unusable keys fall back to a default descriptor, so
 * many cases are told apart by whether the default shows through. CTUtilities and UserDefaults
 * hold state shared by the whole process, so tests that use CTUtilities state reset it first.
 */
#include "host_ios/app/CTAppDescriptor.h"
#include "host_ios/app/CTPlayerConfiguration.h"
#include "host_ios/app/InitialContent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hostios;
using platform::plist::PlistKind;

namespace {

PlistValue stringValue(const std::string& s)
{
    PlistValue v;
    v.kind = PlistKind::String;
    v.string = s;
    return v;
}

PlistValue boolValue(bool b)
{
    PlistValue v;
    v.kind = PlistKind::Boolean;
    v.boolean = b;
    return v;
}

// The default model matters to tests that never name one: "Phone9,3" is what the device lists in
// the resolution test are matched against. Entries replace the whole dictionary, so an empty list
// means that each key is absent.
BundleInfo bundleWith(std::vector<platform::plist::PlistEntry> entries, std::string model = "Phone9,3")
{
    BundleInfo bundle;
    bundle.bundlePath = "/apps/Demo.app";
    bundle.executableName = "Demo";
    bundle.hardwareModel = std::move(model);
    bundle.info.kind = PlistKind::Dictionary;
    bundle.info.dictionary = std::move(entries);
    return bundle;
}

} // namespace

TEST(CTAppDescriptor, AbsentKeysAnswerTheDefaultDescriptor)
{
    CTAppDescriptor d(bundleWith({}));
    // Without a content key the path is made from the bundle's folder name and its executable, not
    // from a fixed default.
    EXPECT_EQ(d.initialWindowContent(), "Demo.app/Demo.zkt");
    EXPECT_EQ(d.initialWindowTitle(), "TestApp");
    EXPECT_EQ(d.version(), "1.0");
    EXPECT_EQ(d.namespaceURI(), std::string(kDescriptorNamespaceHost) + "/qor/application/2.7");
    EXPECT_TRUE(d.appID().ends_with(".TestApp"));
    EXPECT_EQ(d.renderMode(), "auto");
    EXPECT_EQ(d.softKeyboardBehavior(), "pan");
    EXPECT_EQ(d.displayMode(), "standard");
    EXPECT_FALSE(d.debugHost());
    EXPECT_EQ(d.incomingDebugPort(), -1);
    EXPECT_TRUE(d.wantsFullScreen());
    EXPECT_FALSE(d.autoOrients());
    EXPECT_EQ(d.maxZKTMajorVersion(), 44);
    EXPECT_FALSE(d.extensions());
    EXPECT_FALSE(d.forceRenderModeCPUDevices());
    EXPECT_EQ(levelForDescriptorNamespace(d.namespaceURI()), 13);
}

// Versions are matched as exact text, not compared as numbers: "2.7" gives 13 but "2.7.0" gives 1,
// and "33.0" gives 1 although "33.1" gives 77. Whatever is not in the table falls to level 1, the
// same answer as for "1.0".
TEST(CTAppDescriptor, NamespaceLevels)
{
    struct Case {
        const char* version;
        int level;
    };
    const Case cases[] = { { "1.0", 1 }, { "1.1", 1 }, { "1.5.3", 6 }, { "2.7", 13 }, { "3.3", 21 }, { "3.5", 25 },
        { "4.0", 35 }, { "13.0", 37 }, { "22.0", 55 }, { "33.1", 77 }, { "33.0", 1 }, { "2.7.0", 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(levelForDescriptorNamespace(descriptorNamespaceURI(c.version)), c.level) << c.version;
    // Path and version would give 25 under the expected host; the foreign host alone brings it
    // down to 1.
    EXPECT_EQ(levelForDescriptorNamespace("http://example.com/qor/application/3.5"), 1);
}

TEST(CTAppDescriptor, RenderModeForcedToCpuByDeviceList)
{
    struct Case {
        const char* list;
        const char* model;
        const char* expected;
    };
    // The plist asks for "gpu" in each case, so "cpu" can only come from the device list. The
    // comma decides how an entry matches: "Phone9,3" has to equal the whole model, or it would
    // also catch "Phone9,31".
    const Case cases[] = {
        { "Phone9", "Phone9,3", "cpu" },        // a bare prefix covers every identifier it begins
        { "Phone9,3", "Phone9,3", "cpu" },      // an entry with a comma names exactly one model
        { "Phone9,3", "Phone9,31", "gpu" },
        { "Pad4  Phone9", "Phone9,1", "cpu" },  // doubled spaces
        { "Pad4 Phone10", "Phone9,1", "gpu" },
        { "", "Phone9,1", "gpu" },
    };
    for (const Case& c : cases) {
        CTAppDescriptor d(bundleWith({ { "renderMode", stringValue("gpu") },
                                          { "CTForceRenderModeCPUDevices", stringValue(c.list) } },
            c.model));
        EXPECT_EQ(d.renderMode(), c.expected) << c.list << " on " << c.model;
    }
}

TEST(CTAppDescriptor, AspectRatioAndBooleans)
{
    CTAppDescriptor landscape(bundleWith({ { "CTAspectRatio", stringValue("landscape") } }));
    EXPECT_TRUE(landscape.wantsLandscape());
    EXPECT_FALSE(landscape.wantsPortrait());
    // The value is compared with its case, so the capital letter makes the entry count as no wish
    // at all.
    CTAppDescriptor capital(bundleWith({ { "CTAspectRatio", stringValue("Landscape") } }));
    EXPECT_FALSE(capital.wantsLandscape());
    // An explicit false overrides the full-screen default of true. hasDefaultOrientation asks only
    // whether the key is there, so even "x" satisfies it, and the text "YES" reads as a true
    // boolean.
    CTAppDescriptor flags(bundleWith({ { "UIStatusBarHidden", boolValue(false) }, { "CTAutoOrients", boolValue(true) },
        { "UIInterfaceOrientation", stringValue("x") }, { "DebugMode", stringValue("YES") } }));
    EXPECT_FALSE(flags.wantsFullScreen());
    EXPECT_TRUE(flags.autoOrients());
    EXPECT_TRUE(flags.hasDefaultOrientation());
    EXPECT_TRUE(flags.debugMode());
}

TEST(InitialContent, PlanAndStart)
{
    CTAppDescriptor app(bundleWith({ { "CTInitialWindowContent", stringValue("movies/main.zkt") } }));
    InitialContentPlan plan = planInitialContent(app);
    EXPECT_FALSE(plan.webContent);
    EXPECT_EQ(plan.mainMovieURL, "app:/movies/main.zkt");
    EXPECT_EQ(plan.applicationDirectory, "/apps/Demo.app");

    // The file name is cut off and the rest joined to the base; a slash at the end of the base is
    // not doubled. A URL has no folder of its own and gets a fixed one below the base.
    EXPECT_EQ(contentDirectory("/home/user", "movies/main.zkt"), "/home/user/movies");
    EXPECT_EQ(contentDirectory("/home/user/", "main.zkt"), "/home/user");
    EXPECT_EQ(contentDirectory("/home/user", "http://example.com/a"), "/home/user/QOR.app/TestApps/URL");

    CTAppDescriptor web(bundleWith({ { "CTInitialWindowContent", stringValue("http://example.com/a") } }));
    plan = planInitialContent(web);
    EXPECT_TRUE(plan.webContent);
    EXPECT_EQ(plan.mainMovieURL, "http://example.com/a");
    // For web content the base is the folder that holds the bundle, "/apps", not the bundle
    // itself, and this result ends in a slash, unlike that of contentDirectory.
    EXPECT_EQ(plan.applicationDirectory, "/apps/QOR.app/TestApps/URL/");
}

TEST(InitialContent, InvokeReasons)
{
    CTAppDescriptor d(bundleWith({}));
    // The program name and the separator are dropped, leaving "third" and "fourth". Without a "--"
    // nothing is passed on, as the next call shows with "a" and "b".
    d.setArgs({ "prog", "--", "third", "fourth" });
    InvokeEvent e = makeInvokeEvent(d, 30, "/cwd");
    EXPECT_EQ(e.reason, std::optional<std::string>("standard"));
    ASSERT_EQ(e.arguments.size(), 2u);
    EXPECT_EQ(e.arguments[0].text, "third");
    EXPECT_EQ(e.arguments[1].text, "fourth");

    d.setArgs({ "prog", "a", "b" });
    EXPECT_TRUE(makeInvokeEvent(d, 30, "/cwd").arguments.empty());

    // The same descriptor is read at two levels: below 25 the payload does not change the reason,
    // and from 25 it becomes one object argument with the reason "notification".
    d.setNotificationPayload(CTAppDescriptor::Payload { { "badge", "3" } });
    EXPECT_EQ(makeInvokeEvent(d, 24, "/").reason, std::optional<std::string>("standard"));
    e = makeInvokeEvent(d, 25, "/");
    EXPECT_EQ(e.reason, std::optional<std::string>("notification"));
    ASSERT_EQ(e.arguments.size(), 1u);
    EXPECT_EQ(e.arguments[0].kind, InvokeArgument::Kind::Object);
    EXPECT_EQ(e.arguments[0].properties[0].second, "3");

    // The payload is still set, so this also shows precedence: a URL wins over a notification.
    d.setUrlToOpen("myapp://open");
    d.setSourceApp("com.example.other");
    e = makeInvokeEvent(d, 24, "/");
    EXPECT_EQ(e.reason, std::optional<std::string>("standard"));
    EXPECT_EQ(e.arguments.size(), 1u);
    e = makeInvokeEvent(d, 25, "/");
    EXPECT_EQ(e.reason, std::optional<std::string>("openUrl"));
    ASSERT_EQ(e.arguments.size(), 3u);
    EXPECT_EQ(e.arguments[1].text, "com.example.other");
    // No annotation was set, yet its place is kept as a null argument, so a receiver at level 25
    // can count on three positions.
    EXPECT_EQ(e.arguments[2].kind, InvokeArgument::Kind::Null);
}

TEST(CTUtilities, HighResolutionAndExcludedDevices)
{
    struct Case {
        double screenScale;
        const char* excluded;
        bool highRes;
        double scale;
    };
    const Case cases[] = {
        { 2.0, "Phone9", false, 1.0 },   // listed device on a 2x screen inverts "high"
        { 1.0, "Phone9", true, 1.0 },    // on a 1x screen the list is ignored
        { 2.0, "Pad4", true, 2.0 },
    };
    for (const Case& c : cases) {
        // The functions are static and their state outlives a case, so each round starts from a
        // reset.
        CTUtilities::resetForTesting();
        CTAppDescriptor d(bundleWith({ { "CTRequestedDisplayResolution", stringValue("high") },
            { "CTDisplayResolutionExcludedDevices", stringValue(c.excluded) } }));
        EXPECT_EQ(CTUtilities::isHighResSupported(&d, c.screenScale), c.highRes) << c.excluded << c.screenScale;
        // A high-resolution answer yields the screen's own scale, which is why the second case has
        // 1.0 despite being high; a refused one yields 1.0 even on a 2x screen.
        EXPECT_EQ(CTUtilities::scale(&d, c.screenScale), c.scale);
    }
    CTUtilities::resetForTesting();
    EXPECT_FALSE(CTUtilities::isHighResSupported(nullptr, 2.0));
}

TEST(CTUtilities, NamesAndRotation)
{
    // Valid ids run from 1 to 101; the neighbours on both sides give a placeholder text instead of
    // reading outside the table.
    EXPECT_STREQ(CTUtilities::stringForLocalizedId(0), "IDS_<?>");
    EXPECT_STREQ(CTUtilities::stringForLocalizedId(102), "IDS_<?>");
    EXPECT_STREQ(CTUtilities::stringForLocalizedId(1), "IDS_CONSOLE_CASE");
    EXPECT_STREQ(CTUtilities::stringForLocalizedId(101), "IDS_CONSOLE_USER_ACTION_REQUIRED");
    EXPECT_STREQ(CTUtilities::stringForDeviceOrientation(5), "UIDeviceOrientationFaceUp");
    EXPECT_STREQ(CTUtilities::stringForDeviceOrientation(7), "UIDeviceOrientation<?>");
    EXPECT_STREQ(CTUtilities::stringForInterfaceOrientation(3), "UIInterfaceOrientationLandscapeRight");
    EXPECT_STREQ(CTUtilities::stringForInterfaceOrientation(0), "UIInterfaceOrientation<?>");

    CTUtilities::resetForTesting();
    std::vector<std::string> posted;
    std::vector<std::function<void()>> later;
    auto notify = [&](const char* name) { posted.push_back(name); };
    auto post = [&](std::function<void()> f) { later.push_back(std::move(f)); };
    // The orientation is 1 after the reset, so a turn to 1 is no change: nothing is announced and
    // nothing is put into `later`. That is why later.at(0) below belongs to the turn to 3.
    CTUtilities::interfaceWillRotateToOrientation(1, notify, post);
    EXPECT_TRUE(posted.empty());
    CTUtilities::interfaceWillRotateToOrientation(3, notify, post);
    EXPECT_EQ(posted, std::vector<std::string> { "CTUtilitiesInterfaceWillRotateNotification" });
    // A turn has two steps. The "will" notice goes out at once while the old orientation still
    // answers; the new one, and the "did" notice, come only when the posted function runs.
    EXPECT_EQ(CTUtilities::orientation(), 1);
    later.at(0)();
    EXPECT_EQ(CTUtilities::orientation(), 3);
    EXPECT_TRUE(CTUtilities::orientationIsLandscape());
    EXPECT_EQ(posted.back(), "CTUtilitiesInterfaceDidRotateNotification");
    EXPECT_EQ(linesInString("one\n\ntwo\n"), (std::vector<std::string> { "one", "two" }));
}

TEST(CTPlayerConfiguration, EngineAndDefaults)
{
    CTAppDescriptor direct(bundleWith({ { "renderMode", stringValue("direct") } }));
    CTAppDescriptor gpu(bundleWith({ { "renderMode", stringValue("gpu") } }));
    // No render mode is set here, so the descriptor answers "auto", and that is what maps to
    // engine 1.
    CTAppDescriptor cpu(bundleWith({}));
    EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(direct), 4);
    EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(gpu), 3);
    EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(cpu), 1);
    UserDefaults& defaults = UserDefaults::standard();
    // The text is read line by line: the "#" line is skipped, blanks around "=" do not matter, and
    // both "YES" and "0" are understood as booleans. The instance is shared, so these values stay
    // set for tests that run later in the process.
    defaults.loadText("# sensors\nKXIsDeviceRotationMuted = YES\nKXIsAccelerometerMuted=0\n");
    EXPECT_TRUE(CTPlayerConfiguration::isDeviceRotationMuted());
    EXPECT_FALSE(CTPlayerConfiguration::isAccelerometerMuted());
    EXPECT_FALSE(CTPlayerConfiguration::isCoreSurfaceEnabled());
}

// A whole-number key read from text takes only a whole number; anything else it holds keeps the
// default, as an absent key does (a mistyped "x" must not become 0 and refuse every movie).
TEST(CTAppDescriptor, MistypedNumberKeysKeepTheirDefault)
{
    auto number = [](PlistKind kind, int64_t integer, double real) {
        PlistValue v;
        v.kind = kind;
        v.integer = integer;
        v.real = real;
        return v;
    };
    struct Case {
        const char* name;
        PlistValue value;
        int expected;
    };
    // Expecting 44 means that the value was rejected. "99999999999" is a whole number but exceeds
    // the int limit of 2147483647. A real is cut, not rounded, so 13.9 gives 13, while NaN has no
    // integer value and is rejected. The data case holds integer 0, which would show as 0 if the
    // kind were not checked.
    const Case cases[] = {
        { "integer", number(PlistKind::Integer, 12, 0), 12 },
        { "text of a number", stringValue("12"), 12 },
        { "text of a signed number", stringValue(" -3"), -3 },
        { "text", stringValue("x"), 44 },
        { "text after a number", stringValue("12x"), 44 },
        { "empty text", stringValue(""), 44 },
        { "text past int", stringValue("99999999999"), 44 },
        { "real", number(PlistKind::Real, 0, 13.9), 13 },
        { "not a number", number(PlistKind::Real, 0, std::nan("")), 44 },
        { "data", number(PlistKind::Data, 0, 0), 44 },
        { "boolean", boolValue(true), 1 },
    };
    for (const Case& c : cases) {
        CTAppDescriptor d(bundleWith({ { "CTMaxZKTMajorVersion", c.value } }));
        EXPECT_EQ(d.maxZKTMajorVersion(), c.expected) << c.name;
    }
}
