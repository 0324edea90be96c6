/*
 * Drives an application controller through launch, entry, URL opening, backgrounding and
 * termination against a fake runtime, then checks what that runtime was told. A Harness owns the
 * descriptor, the runtime and the controller; the runtime records its calls as text in `calls` and
 * the invoke events in `invokes`. Work the controller puts off is kept in `posted` instead of
 * being run, so a test decides when it happens. The tests of orientation masks, content paths and
 * descriptor bytes need no controller and call free functions directly.
 */
#include "host_ios/app/CTAppController.h"
#include "host_ios/app/tests/FakeRuntime.h"
#include "platform/window/FramePresenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace hostios;
using platform::plist::PlistKind;

namespace {

// Only the content path is set here, so title, version and movie limit come from the descriptor's
// defaults and show up later as "window TestApp", "version 1.0" and "max 44". Extra entries go in
// after that key; the vector is taken by value so that they can be moved out of it.
BundleInfo demoBundle(std::vector<platform::plist::PlistEntry> extra = {})
{
    BundleInfo bundle;
    bundle.bundlePath = "/apps/Demo.app";
    bundle.executableName = "Demo";
    bundle.info.kind = PlistKind::Dictionary;
    PlistValue content;
    content.string = "main.zkt";
    bundle.info.dictionary.push_back({ "CTInitialWindowContent", content });
    for (auto& e : extra)
        bundle.info.dictionary.push_back(std::move(e));
    return bundle;
}

// Member order matters: members are built as declared and destroyed in reverse, so the controller,
// which is handed the other three, comes last and goes first. The callback captures `this`, so a
// copied Harness would still post into the one it was copied from.
struct Harness {
    explicit Harness(BundleInfo bundle = demoBundle())
        : descriptor(std::move(bundle))
        , controller(descriptor, runtime, [this](std::function<void()> f) { posted.push_back(std::move(f)); })
    {
    }
    CTAppDescriptor descriptor;
    FakeRuntime runtime;
    std::vector<std::function<void()>> posted;
    CTAppController controller;
};

} // namespace

TEST(CTAppController, StartUpLoadsTheRootMovieInOrder)
{
    Harness h;
    StartResult result = h.controller.enterAVM({ "demo", "-RegisterForSystemEvents", "--", "x" });
    EXPECT_EQ(result.errorNumber, 0);
    // The full sequence is compared because order is the point: the movie is admitted before the
    // window is made, and loaded only after both. The 13 is the level that the default
    // descriptor's 2.7 namespace maps to.
    std::vector<std::string> expected = { "identity com.korva.TestApp", "version 1.0", "directory /apps/Demo.app",
        "max 44", "admit app:/main.zkt 13", "window TestApp", "load app:/main.zkt", "active" };
    EXPECT_EQ(h.runtime.calls, expected);
    // The registration switch is taken out of the stored arguments, while "--" stays, since
    // makeInvokeEvent passes on only what follows it.
    EXPECT_EQ(*h.descriptor.args(), (std::vector<std::string> { "demo", "--", "x" }));
}

TEST(CTAppController, RefusedMovieRaises3311AndLoadsNothing)
{
    PlistValue ids;
    ids.kind = PlistKind::Array;
    ids.array.resize(1);
    ids.array[0].string = "com.example.ext";
    // The bundle names a well-formed extension, so the missing "extensions" call below is due to
    // the refusal and not to an empty list.
    Harness h(demoBundle({ { "Extensions", ids } }));
    h.runtime.admit = false;
    StartResult result = h.controller.enterAVM({ "demo" });
    EXPECT_EQ(result.errorNumber, 3311);
    for (const std::string& call : h.runtime.calls) {
        EXPECT_FALSE(call.starts_with("load")) << call;
        EXPECT_FALSE(call.starts_with("extensions")) << call;
    }
}

TEST(CTAppController, ExtensionIdsAreValidated)
{
    PlistValue ids;
    ids.kind = PlistKind::Array;
    ids.array.resize(3);
    ids.array[0].string = "com.example.ext";
    ids.array[1].string = "../../evil";
    ids.array[2].string = "has space";
    Harness h(demoBundle({ { "Extensions", ids } }));
    StartResult result = h.controller.enterAVM({ "demo" });
    // Refused ids are reported in the order of the plist and do not stop the start; the one id
    // that passes still reaches the runtime, hence the count in "extensions 1".
    EXPECT_EQ(result.refusedExtensions, (std::vector<std::string> { "../../evil", "has space" }));
    EXPECT_NE(std::find(h.runtime.calls.begin(), h.runtime.calls.end(), "extensions 1"), h.runtime.calls.end());
}

TEST(CTAppController, OpenedURLsBeforeAndAfterEntry)
{
    Harness h;
    // Before entry there is nobody to receive an event, so the URL is parked in the descriptor.
    h.controller.openURL("demo://early", std::string("com.other"), std::nullopt);
    EXPECT_TRUE(h.runtime.invokes.empty());
    EXPECT_EQ(h.descriptor.urlToOpen(), std::optional<std::string>("demo://early"));
    h.controller.enterAVM({ "demo" });

    // The level decides the event's shape. At 24 it holds the URL alone, with no reason, even
    // though a source application and an annotation were given; from 25 it holds URL, source and
    // annotation, with the reason "openUrl".
    h.runtime.level = 24;
    h.controller.openURL("demo://late", std::string("com.other"), std::string("note"));
    ASSERT_EQ(h.runtime.invokes.size(), 1u);
    EXPECT_EQ(h.runtime.invokes[0].arguments.size(), 1u);
    EXPECT_FALSE(h.runtime.invokes[0].reason);

    h.runtime.level = 25;
    h.controller.openURL("demo://late", std::string("com.other"), std::nullopt);
    ASSERT_EQ(h.runtime.invokes.size(), 2u);
    EXPECT_EQ(h.runtime.invokes[1].arguments.size(), 3u);
    EXPECT_EQ(h.runtime.invokes[1].reason, std::optional<std::string>("openUrl"));

    // An activity of another type is still answered with true, so the return value does not tell
    // whether an event was sent; the count of invokes does.
    EXPECT_TRUE(h.controller.continueUserActivity("SomeOtherActivity", "http://x"));
    EXPECT_EQ(h.runtime.invokes.size(), 2u);
    EXPECT_TRUE(h.controller.continueUserActivity("NSUserActivityTypeBrowsingWeb", "http://x"));
    EXPECT_EQ(h.runtime.invokes.size(), 3u);
}

TEST(CTAppController, BackgroundAndActivation)
{
    Harness h;
    h.controller.enterAVM({ "demo" });
    h.runtime.calls.clear();
    h.controller.didEnterBackground({}, false);
    // With no background mode and no sound the player is suspended and paused, and playerWasPaused
    // remembers it so that the next activation knows to resume.
    EXPECT_EQ(h.runtime.calls, (std::vector<std::string> { "inactive", "suspend", "pause" }));
    EXPECT_TRUE(h.controller.playerWasPaused());
    h.runtime.calls.clear();
    h.controller.didBecomeActive();
    EXPECT_EQ(h.runtime.calls, (std::vector<std::string> { "resume", "active" }));
    EXPECT_EQ(h.runtime.invokes.size(), 1u) << "activation sends an invoke event";

    // Playing audio with the audio background mode keeps the application running.
    h.runtime.sounds = 1;
    h.runtime.calls.clear();
    h.controller.didEnterBackground({ "audio" }, false);
    EXPECT_EQ(h.runtime.calls, (std::vector<std::string> { "inactive" }));

    // Proximity "near" acts as the background; activation meanwhile changes nothing.
    Harness p;
    p.controller.enterAVM({ "demo" });
    p.controller.proximityChanged(true);
    EXPECT_TRUE(p.controller.inResignation());
    p.controller.didBecomeActive();
    EXPECT_TRUE(p.controller.inResignation());
    // Leaving the "near" state is what ends the resignation; didBecomeActive alone did not.
    p.controller.checkProximityState(false);
    EXPECT_FALSE(p.controller.inResignation());
}

TEST(CTAppController, TerminationRunsOnceWithTheLastExitCode)
{
    Harness h;
    h.controller.enterAVM({ "demo" });
    h.controller.setExitCode(3);
    h.controller.setExitCode(7);
    EXPECT_EQ(h.controller.willTerminate(), 7);
    // The count is taken after the first termination, so an equal count afterwards proves that the
    // second call returned the stored code without touching the runtime.
    size_t calls = h.runtime.calls.size();
    EXPECT_EQ(h.controller.willTerminate(), 7);
    EXPECT_EQ(h.runtime.calls.size(), calls);
    EXPECT_EQ(std::count(h.runtime.calls.begin(), h.runtime.calls.end(), "exiting"), 1);
}

TEST(CTAppController, AsyncMessageDrainIsScheduledOnce)
{
    Harness h;
    h.controller.notifyASyncMessages();
    h.controller.notifyASyncMessages();
    // Two notifications before the drain share one posted function. Running it clears the pending
    // state, which is why the third notification posts again.
    ASSERT_EQ(h.posted.size(), 1u);
    h.posted[0]();
    EXPECT_EQ(h.runtime.drains, 1);
    // The fraction has to survive the first division: 33.33 / 0.33 is 101.01, cut to 101, whereas
    // a whole-number 33 would give about 100.
    EXPECT_EQ(h.runtime.lastBudget, 101); // 1000 / 30 / 0.33
    h.controller.notifyASyncMessages();
    EXPECT_EQ(h.posted.size(), 2u);
    EXPECT_EQ(CTAppController::asyncMessageBudget(0), 3);
}

TEST(CTAppController, OrientationsAndContentPaths)
{
    std::string landscape = "landscape";
    int portrait = 1;
    int faceUp = 5;
    // The result is a UIKit orientation mask with one bit per interface orientation: 24 is bits 3
    // and 4, the two landscapes, and 30 is bits 1 to 4, all of them. The landscape restriction
    // holds only while the second argument is null; a pointer to 1 or to 5 widens the answer to
    // 30.
    EXPECT_EQ(supportedInterfaceOrientations(&landscape, nullptr, 0), 24);
    EXPECT_EQ(supportedInterfaceOrientations(&landscape, &portrait, 0), 30);
    EXPECT_EQ(supportedInterfaceOrientations(&landscape, &faceUp, 0), 30);
    EXPECT_EQ(supportedInterfaceOrientations(nullptr, nullptr, 3), 30);
    EXPECT_TRUE(isValidContentPath("movies/main.zkt"));
    EXPECT_TRUE(isValidContentPath("http://example.com/x"));
    EXPECT_FALSE(isValidContentPath("../outside.zkt"));
    // Starting inside the folder is not enough: "a/.." is back at the root and the next ".."
    // climbs above it.
    EXPECT_FALSE(isValidContentPath("a/../../b.zkt"));
    EXPECT_FALSE(isValidContentPath("/etc/passwd"));
    EXPECT_FALSE(isValidContentPath("javascript:x"));
    EXPECT_FALSE(isValidContentPath(""));
}

TEST(ApplicationDescriptorText, ByteOrderMarksAndBrokenUnits)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Cases with zero bytes pass their length, because a plain literal would end at the first
    // zero. The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in
    // UTF-8. An unpaired surrogate becomes U+FFFD without swallowing the unit after it, and an odd
    // last byte is dropped.
    const Case cases[] = {
        { "<a/>", "<a/>" },
        { "\xEF\xBB\xBF<a/>", "<a/>" },
        { std::string("\xFF\xFE<\0\xE9\0", 6), "<\xC3\xA9" },
        { std::string("\xFE\xFF\0<\xD8\x3D\xDE\x00", 8), "<\xF0\x9F\x98\x80" }, // a surrogate pair
        { std::string("\xFF\xFE\x00\xD8<\0", 6), "\xEF\xBF\xBD<" },           // an unpaired high surrogate
        { std::string("\xFF\xFE<\0>", 5), "<" },                              // an odd last byte
        { "\xFF\xFE", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptorText(c.bytes), c.text);
    EXPECT_FALSE(readApplicationDescriptorXML("/nonexistent/App.app"));
}

// The launch-image controller lives from start-up until the stage has loaded: the launch shows
// the bundle's picture and stores the descriptor's orientation; the stage's loading lets both
// the picture and the controller go.
TEST(CTAppController, TheLaunchImageLastsUntilTheStageLoads)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    std::string folder = fs::temp_directory_path() / ("glimt-launch-app-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const uint8_t pixel[] = { 1, 2, 3, 255 };
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the controller looks for the picture.
    std::ofstream(folder + "/Default.png", std::ios::binary) << platform::window::encodePNG({ 1, 1, pixel, 4 });
    PlistValue landscape, orientation;
    landscape.string = "landscape";
    orientation.string = "UIInterfaceOrientationLandscapeLeft";
    BundleInfo bundle = demoBundle({ { "CTAspectRatio", landscape }, { "UIInterfaceOrientation", orientation } });
    bundle.bundlePath = folder;
    Harness h(bundle);
    EXPECT_EQ(h.controller.launchImage(), nullptr) << "nothing shows before the launch";
    EXPECT_EQ(h.controller.orientationAtLaunchEnd(), 1);
    h.controller.didFinishLaunching(std::nullopt);
    ASSERT_NE(h.controller.launchImage(), nullptr);
    EXPECT_EQ(h.controller.launchImage()->width, 1);
    EXPECT_EQ(h.controller.orientationAtLaunchEnd(), 3);
    ASSERT_NE(h.controller.defaultImageViewController(), nullptr);
    EXPECT_TRUE(h.controller.defaultImageViewController()->isListeningForRotation());
    // Ending the rotation listening is separate from letting the controller go: it is still there
    // afterwards, and only stageLoaded drops it.
    h.controller.stopListeningForLaunchRotation();
    EXPECT_FALSE(h.controller.defaultImageViewController()->isListeningForRotation());
    h.controller.enterAVM({ "demo" });
    EXPECT_NE(h.controller.launchImage(), nullptr) << "the picture stays until the stage loads";
    h.controller.stageLoaded();
    EXPECT_EQ(h.controller.launchImage(), nullptr);
    EXPECT_EQ(h.controller.defaultImageViewController(), nullptr);
    h.controller.stageLoaded(); // once only
    fs::remove_all(folder);
}
