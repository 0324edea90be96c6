#include "host_ios/app/PermissionManager.h"
#include "host_ios/app/PlatformEClipboard.h"
#include "host_ios/app/SensorEventSource.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hostios;

namespace {

struct Listener : PermissionListener {
    std::vector<std::string> results;
    void permissionResult(int, const std::string& status) override { results.push_back(status); }
};

// Members are built in the order they are declared: the authority is given the defaults and the
// manager is given the authority, so reordering them would hand over objects not yet built. The
// lambdas capture this, so a harness must stay where it was made.
struct PermissionHarness {
    UserDefaults defaults;
    SettingsPermissionAuthority authority { defaults };
    std::vector<std::function<void()>> posted;
    int apiLevel { 30 };
    PermissionManager manager { authority, [this](std::function<void()> f) { posted.push_back(std::move(f)); },
        [this] { return apiLevel; } };
    void runPosted()
    {
        auto tasks = std::move(posted);
        // The queue is emptied before the tasks run, so a task that posts again adds to the next
        // turn and does not grow the vector being looped over.
        posted.clear();
        for (auto& t : tasks)
            t();
    }
};

} // namespace

TEST(PermissionManager, StatusesFromTheSettings)
{
    PermissionHarness h;
    h.defaults.loadText("permission.location = whenInUse\npermission.camera = restricted\npermission.microphone = granted\n");
    EXPECT_EQ(h.manager.status(kPermissionLocation), "onlyWhenInUse");
    EXPECT_EQ(h.manager.status(kPermissionCamera), "denied");
    // The camera UI has no line of its own in the settings; it takes the camera's "restricted" and
    // so reads "denied" too.
    EXPECT_EQ(h.manager.status(kPermissionCameraUI), "denied");
    EXPECT_EQ(h.manager.status(kPermissionMicrophone), "granted");
    // Without a line in the settings the camera roll is "unknown", while files, also without one,
    // are "granted".
    EXPECT_EQ(h.manager.status(kPermissionCameraRoll), "unknown");
    EXPECT_EQ(h.manager.status(kPermissionFiles), "granted");
    EXPECT_EQ(h.manager.status(99), "unknown");
    // The manager asks for the level through the lambda on use, so changing the field works on a
    // manager already built.
    h.apiLevel = 20;
    EXPECT_EQ(h.manager.status(kPermissionCamera), "granted") << "below API level 21 everything is granted";
}

TEST(PermissionManager, RequestsShareOnePrompt)
{
    PermissionHarness h;
    h.defaults.loadText("request.camera = YES\n");
    Listener first, second, removed, files, location;
    h.manager.request(kPermissionCamera, &first);
    h.manager.request(kPermissionCamera, &second);
    h.manager.request(kPermissionCamera, &removed);
    // This listener leaves after its request joined the prompt but before the queue runs, so the
    // pending answer has to skip it.
    h.manager.removeListener(&removed);
    EXPECT_EQ(h.authority.prompts(), 1);
    EXPECT_TRUE(first.results.empty()) << "answers arrive on the main thread's next turn";
    h.runPosted();
    EXPECT_EQ(first.results, std::vector<std::string> { "granted" });
    EXPECT_EQ(second.results, std::vector<std::string> { "granted" });
    EXPECT_TRUE(removed.results.empty());
    EXPECT_EQ(h.manager.lastStatus(kPermissionCamera), "granted");

    h.manager.request(kPermissionFiles, &files);
    // Files need no prompt: the answer is there when request returns, without running the queue.
    EXPECT_EQ(files.results, std::vector<std::string> { "granted" });
    h.manager.request(kPermissionLocation, &location);
    EXPECT_EQ(h.authority.prompts(), 1) << "location prompts belong to the location source";
    EXPECT_TRUE(location.results.empty());
    // A status passed to notify reaches the waiting listener at once, again without the queue.
    h.manager.notify(kPermissionLocation, "denied");
    EXPECT_EQ(location.results, std::vector<std::string> { "denied" });
}

namespace {

struct FakeMotion : MotionSource {
    std::function<void(const MotionSample&)> handler;
    std::vector<unsigned> intervals;
    bool running { false };
    void start(unsigned interval, std::function<void(const MotionSample&)> h) override
    {
        handler = std::move(h);
        // Intervals given at the start and later changes go into one list, so its last entry is
        // the latest interval asked for either way.
        intervals.push_back(interval);
        running = true;
    }
    void setInterval(unsigned interval) override { intervals.push_back(interval); }
    void stop() override { running = false; }
};

} // namespace

TEST(DeviceRotation, ListenersIntervalsAndRecord)
{
    auto owned = std::make_unique<FakeMotion>();
    // Ownership moves into the source below, so this plain pointer is valid only as long as the
    // source lives.
    FakeMotion* motion = owned.get();
    std::vector<std::function<void()>> posted;
    int unregistered = 0;
    int orientation = 1;
    CTDeviceRotationEventSource source(
        std::move(owned), [&](std::function<void()> f) { posted.push_back(std::move(f)); },
        [&] { return orientation; }, [] { return true; }, [&] { ++unregistered; });
    // Until a first sample has been handled each value of the record is NaN, which scripts can
    // tell from a real zero.
    for (double v : source.eventRecord().values)
        EXPECT_TRUE(std::isnan(v));

    SensorObject permissionOnly;
    source.addListener(&permissionOnly, "permissionStatus");
    EXPECT_FALSE(motion->running) << "a permission-status listener starts nothing";
    source.removeListener(&permissionOnly);
    EXPECT_EQ(unregistered, 1);

    SensorObject fast { 50 }, slow { 200 };
    source.addListener(&fast, "change");
    source.addListener(&slow, "change");
    EXPECT_TRUE(motion->running);
    // The shortest interval asked for wins: 50 out of 50 and 200. When the fast listener leaves,
    // the interval rises to 200 and the running motion source is told.
    EXPECT_EQ(source.updateInterval(), 50);
    source.removeListener(&fast);
    EXPECT_EQ(source.updateInterval(), 200);
    EXPECT_EQ(motion->intervals.back(), 200u);

    // A quarter turn about the vertical axis: yaw 90 degrees.
    double half = std::sqrt(0.5);
    // The square root of one half is both the sine and the cosine of 45 degrees, half the angle
    // turned, which makes 90 degrees. The leading 2.5 comes out as 2500 in the record.
    motion->handler({ 2.5, 0, 0, half, half });
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    const auto& r = source.eventRecord().values;
    EXPECT_DOUBLE_EQ(r[0], 2500);
    EXPECT_NEAR(r[2], 90, 1e-9);
    EXPECT_NEAR(r[1], 0, 1e-9);

    source.removeListener(&slow);
    EXPECT_FALSE(motion->running);
    // The callback runs each time the last listener leaves: once for the permission listener and
    // once here, but not when the fast one left the slow one behind.
    EXPECT_EQ(unregistered, 2);
    EXPECT_EQ(source.updateInterval(), SensorEventSource::kNoListenerInterval);
}

TEST(DeviceRotation, OrientationFramesAndListGrowth)
{
    // The last component makes the length one: 0.01 and 0.04 add up to 0.05, and the root of 0.95
    // supplies the rest.
    MotionSample tilt { 0, 0.1, 0.2, 0.0, std::sqrt(1 - 0.05) };
    DeviceRotationRecord portrait = deviceRotationFromSample(tilt, 1);
    DeviceRotationRecord faceUp = deviceRotationFromSample(tilt, 5);
    EXPECT_EQ(portrait.values, faceUp.values) << "face up reads as portrait";
    DeviceRotationRecord left = deviceRotationFromSample(tilt, 3);
    // Orientation 3 turns the frame by a quarter, so the pair 0.1, 0.2 comes out as -0.2, 0.1.
    EXPECT_DOUBLE_EQ(left.values[5], -0.2);
    EXPECT_DOUBLE_EQ(left.values[6], 0.1);
    DeviceRotationRecord upsideDown = deviceRotationFromSample(tilt, 2);
    EXPECT_NEAR(upsideDown.values[3], -portrait.values[3], 1e-12);

    SensorEventSource generic(nullptr, nullptr);
    // Sized once and never grown, because the source is handed pointers to the elements. The 129th
    // listener is one more than the list's 128 places and makes it grow by 64 to 192.
    std::vector<SensorObject> sensors(129);
    for (size_t i = 0; i < 128; ++i)
        generic.addListener(&sensors[i], "change");
    EXPECT_EQ(generic.listenerCapacity(), 128u);
    generic.addListener(&sensors[128], "change");
    EXPECT_EQ(generic.listenerCapacity(), 192u);
    SensorEventSource unavailable([] { return false; }, nullptr);
    EXPECT_TRUE(unavailable.isMuted());
}

TEST(PlatformEClipboard, TextFormatOnly)
{
    PlatformEClipboard general(false);
    PlatformEClipboard mine(true);
    EXPECT_TRUE(mine.formats().empty());
    mine.putString("private text");
    general.putString("shared text");
    EXPECT_EQ(mine.formats(), std::vector<std::string> { "qor:text" });
    // A new object reads the text put through another one, so the general text does not belong to
    // a single object.
    EXPECT_EQ(PlatformEClipboard(false).getString().value_or(""), "shared text");

    mine.clearData("qor:tex");
    EXPECT_EQ(mine.getString().value_or(""), "private text") << "seven characters are not the text format";
    // A longer name that begins with the whole text format does clear the text, unlike the
    // shortened one above. A cleared clipboard then answers an empty string, not a missing one,
    // which the "?" fallback would reveal.
    mine.clearData("qor:text-utf8");
    EXPECT_EQ(mine.getString().value_or("?"), "");

    mine.putString("again");
    mine.clear();
    EXPECT_EQ(mine.getString().value_or("?"), "");
    EXPECT_EQ(general.getString().value_or(""), "shared text") << "a private clear leaves the general clipboard";

    mine.setHandler("qor:text", [&] { mine.putString("from the handler"); });
    // Set after the text handler, so if it took that one's place the read below would run it and
    // fail the test.
    mine.setHandler("qor:html", [] { FAIL() << "other formats take no handler"; });
    EXPECT_EQ(mine.getString().value_or(""), "from the handler");
}
