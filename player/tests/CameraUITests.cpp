// CameraUI: the camera screen the player's component factory makes, launched from a script:
// the permission and media-type refusals, the desktop's "unavailable" answer, one screen at a
// time across objects, permission requests answered at once or later, and the sandbox rule;
// a screen that hands over a fixture picture (upright as Pillow reads it), a video file or a
// cancel.

#include "gc/GCRootedMember.h"
#include "player/core/ComponentFactory.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlatformCameraUI.h"
#include "player/library/media/CameraUIObjects.h"
#include "player/tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

// The host's answers for the camera screen, as a test sets them; a request is answered at
// once, or kept for the test to answer later when deferred.
class CameraPermissions final : public DevicePermissions {
public:
    std::string status(int kind) override { return kind == CameraUI ? answer : "unknown"; }
    void request(int kind, std::function<void(const std::string&)> done) override
    {
        ++requests;
        if (deferred)
            waiting.push_back(std::move(done));
        else
            done(kind == CameraUI ? answer : "denied");
    }
    std::string answer { "granted" };
    bool deferred { false };
    int requests { 0 };
    std::vector<std::function<void(const std::string&)>> waiting;
};

// A device with a camera screen that stays up once shown, until the test closes it or hands
// over what the screen took: a picture file, a video file, or the user's cancel.
class ShowingCameraUI final : public PlatformCameraUI {
public:
    using PlatformCameraUI::PlatformCameraUI;
    void close() { finished(); }
    void takePicture(const std::string& path)
    {
        PictureFile picture;
        readPictureFile(path, picture);
        pictureTaken(std::move(picture));
    }
    void recordVideo(const std::string& path) { videoRecorded(path); }
    void cancel() { cancelled(); }
    static inline std::vector<std::string> shown;
    static inline ShowingCameraUI* last { nullptr };

protected:
    bool hasCameraSource() const override { return true; }
    void present(const std::string& mediaType) override
    {
        shown.push_back(mediaType);
        last = this;
    }
};

class ShowingFactory final : public ComponentFactory {
public:
    std::unique_ptr<PlatformCameraUI> createCameraUI(CTGlobals& globals, CameraUIEvents& events) override
    {
        ++made;
        return std::make_unique<ShowingCameraUI>(globals, events);
    }
    static inline int made { 0 };
};

// A device whose factory makes no camera screen at all.
class NoScreenFactory final : public ComponentFactory {
public:
    std::unique_ptr<PlatformCameraUI> createCameraUI(CTGlobals&, CameraUIEvents&) override { return nullptr; }
};

class ScriptCameraUI : public ScriptMediaTest {
protected:
    explicit ScriptCameraUI(const char* url = "app:/camera.zkt")
        : ScriptMediaTest(url)
    {
    }
    void SetUp() override
    {
        ScriptMediaTest::SetUp();
        DevicePermissions::install(&permissions);
        ShowingCameraUI::shown.clear();
        ShowingCameraUI::last = nullptr;
        ShowingFactory::made = 0;
    }
    void TearDown() override
    {
        kept.clear();
        DevicePermissions::install(nullptr);
        ScriptMediaTest::TearDown();
    }
    // Script frames may end in a throw, which skips destructors: what they use is made here
    // or kept by the fixture.
    Atom call(const char* function, Atom first = pondrak::undefinedAtom, Atom second = pondrak::undefinedAtom)
    {
        Atom argv[] = { pondrak::nullObjectAtom, first, second };
        int32_t argc = first == pondrak::undefinedAtom ? 0 : (second == pondrak::undefinedAtom ? 1 : 2);
        return scripts.function(core, function)->call(argc, argv);
    }
    // A new CameraUI kept across script entries, its events traced.
    pondrak::ScriptObject* cameraUI()
    {
        kept.push_back(std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc()));
        grumel::GCRootedMember<pondrak::ScriptObject>& member = *kept.back();
        pondrak::ScriptObject* cls = api::display::objectOfAtom(call("cameraUIClass"));
        Atom argv[] = { cls->toAtom() };
        member = api::display::objectOfAtom(cls->construct(0, argv));
        pondrak::ScriptObject* made = member.get();
        core->events().addListener(made, text("error"), scripts.function(core, "onCameraError"), false, 0, false);
        core->events().addListener(made, text("cancel"), scripts.function(core, "onSoundEvent"), false, 0, false);
        core->events().addListener(
            made, text("permissionStatus"), scripts.function(core, "onPermissionStatus"), false, 0, false);
        return made;
    }
    // The trace lines of events, without the reports of thrown errors.
    std::vector<std::string> eventLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : platform.traceLines) {
            if (line.find("Error #") == std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
    void launch(pondrak::ScriptObject* ui, Atom type) { call("launchCamera", ui->toAtom(), type); }

    CameraPermissions permissions;
    std::vector<std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>>> kept;
};

// What a launch answers, by the host's permission and the media type asked for: refusals are
// script errors; a desktop without a camera screen reports "unavailable" 2014 before the
// call returns.
TEST_F(ScriptCameraUI, LaunchAnswersByPermissionAndMediaType)
{
    struct Case {
        const char* permission;
        const char* mediaType; // null: the null value
        int32_t error;
        const char* traced; // the one line, or null for none
    };
    const Case cases[] = {
        { "granted", "image", 0, "error unavailable 2014" },
        { "granted", "video", 0, "error unavailable 2014" },
        { "denied", "image", 3800, nullptr },
        { "unknown", "video", 3800, nullptr },
        { "granted", "photo", 2004, nullptr },
        { "granted", "IMAGE", 2004, nullptr },
        { "granted", "", 2004, nullptr },
        { "granted", nullptr, 2004, nullptr },
        // The media type is checked before the permission.
        { "denied", "audio", 2004, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.permission) + " " + (c.mediaType ? c.mediaType : "null"));
        permissions.answer = c.permission;
        platform.traceLines.clear();
        EXPECT_EQ(errorOf([&] {
            launch(cameraUI(), c.mediaType ? text(c.mediaType)->toAtom() : pondrak::nullObjectAtom);
        }),
            c.error)
            << lastMessage;
        if (c.error == 3800)
            EXPECT_NE(lastMessage.find("This call requires CameraUI permission."), std::string::npos) << lastMessage;
        std::vector<std::string> expected;
        if (c.traced)
            expected.push_back(c.traced);
        EXPECT_EQ(eventLines(), expected);
    }
    // Nothing more arrives later.
    platform.traceLines.clear();
    player->processASyncMessages(1000);
    EXPECT_TRUE(platform.traceLines.empty());
}

// The factory answers whether an object's camera screen was made. Without one, a launch
// reports nothing and asks no permission; with the desktop's screen, it reports
// "unavailable".
TEST_F(ScriptCameraUI, AnObjectWithoutAScreenLaunchesNothing)
{
    pondrak::ScriptObject* withScreen = cameraUI();
    EXPECT_TRUE(player->componentFactory().hasComponentHandle(*static_cast<CameraUIObject*>(withScreen)));
    player->setComponentFactory(std::make_unique<NoScreenFactory>());
    pondrak::ScriptObject* without = cameraUI();
    EXPECT_FALSE(player->componentFactory().hasComponentHandle(*static_cast<CameraUIObject*>(without)));

    permissions.answer = "denied";
    platform.traceLines.clear();
    EXPECT_EQ(errorOf([&] { launch(without, text("image")->toAtom()); }), 0) << lastMessage;
    EXPECT_EQ(errorOf([&] { static_cast<CameraUIObject*>(without)->requestPermission(); }), 0) << lastMessage;
    EXPECT_EQ(permissions.requests, 0);
    permissions.answer = "granted";
    EXPECT_EQ(errorOf([&] { launch(without, text("image")->toAtom()); }), 0) << lastMessage;
    EXPECT_TRUE(eventLines().empty());
    EXPECT_EQ(errorOf([&] { launch(withScreen, text("image")->toAtom()); }), 0) << lastMessage;
    EXPECT_EQ(eventLines(), std::vector<std::string> { "error unavailable 2014" });
    player->setComponentFactory(nullptr);
}

// Through a factory whose device has a camera screen: the screen is made for each object and
// shown for the media type; while it is up, a launch of any other object is "busy" 2041;
// once it is down, the next launch shows again.
TEST_F(ScriptCameraUI, OneScreenAtATimeAcrossObjects)
{
    player->setComponentFactory(std::make_unique<ShowingFactory>());
    pondrak::ScriptObject* first = nullptr;
    pondrak::ScriptObject* second = nullptr;
    ASSERT_EQ(errorOf([&] {
        first = cameraUI();
        second = cameraUI();
        launch(first, text("video")->toAtom());
        EXPECT_TRUE(PlatformCameraUI::isBusy());
        launch(second, text("image")->toAtom());
        launch(first, text("image")->toAtom());
    }),
        0)
        << lastMessage;
    EXPECT_EQ(ShowingFactory::made, 2);
    EXPECT_EQ(ShowingCameraUI::shown, std::vector<std::string>({ "video" }));
    EXPECT_EQ(platform.traceLines, std::vector<std::string>({ "error busy 2041", "error busy 2041" }));

    ShowingCameraUI::last->close();
    EXPECT_FALSE(PlatformCameraUI::isBusy());
    ASSERT_EQ(errorOf([&] { launch(second, text("image")->toAtom()); }), 0) << lastMessage;
    EXPECT_EQ(ShowingCameraUI::shown, std::vector<std::string>({ "video", "image" }));
    EXPECT_TRUE(PlatformCameraUI::isBusy());
    ShowingCameraUI::last->close();
    player->setComponentFactory(nullptr);
}

// A known answer arrives before requestPermission returns; an answer the user gives later
// arrives through the player's messages, "granted" or "denied".
TEST_F(ScriptCameraUI, PermissionAnswersAtOnceWhenKnownElseLater)
{
    struct Case {
        const char* answer;
        bool deferred;
        const char* traced;
    };
    const Case cases[] = {
        { "granted", false, "permissionStatus granted" },
        { "denied", false, "permissionStatus denied" },
        { "granted", true, "permissionStatus granted" },
        { "restricted", true, "permissionStatus denied" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        platform.traceLines.clear();
        permissions.answer = c.answer;
        permissions.deferred = c.deferred;
        permissions.waiting.clear();
        ASSERT_EQ(errorOf([&] { static_cast<CameraUIObject*>(cameraUI())->requestPermission(); }), 0) << lastMessage;
        if (!c.deferred) {
            EXPECT_EQ(platform.traceLines, std::vector<std::string>({ c.traced }));
            continue;
        }
        EXPECT_TRUE(platform.traceLines.empty());
        ASSERT_EQ(permissions.waiting.size(), 1u);
        permissions.waiting[0](c.answer);
        EXPECT_TRUE(platform.traceLines.empty()) << "not inside the host's call";
        ASSERT_TRUE(pumpUntil(c.traced));
    }
}

// An answer for a screen that is gone (its object collected) is dropped.
TEST_F(ScriptCameraUI, AnAnswerForAGoneScreenIsDropped)
{
    struct Recorder final : CameraUIEvents {
        std::vector<std::string> heard;
        void cameraUIError(const char* text, int32_t) override { heard.push_back(text); }
        void cameraUICancelled() override { heard.push_back("cancel"); }
        void cameraUIPermissionStatus(const std::string& status) override { heard.push_back(status); }
        bool cameraUIPictureTaken(PictureFile) override { return false; }
        void cameraUIFileTaken(const std::string&, const std::string&, const std::string&) override {}
    } recorder;
    permissions.deferred = true;
    auto screen = std::make_unique<PlatformCameraUI>(player->globals(), recorder);
    screen->requestPermission();
    screen->requestPermission();
    ASSERT_EQ(permissions.waiting.size(), 2u);
    permissions.waiting[0]("granted");
    EXPECT_EQ(recorder.heard, std::vector<std::string>({ "granted" }));
    screen.reset();
    permissions.waiting[1]("granted");
    EXPECT_EQ(recorder.heard, std::vector<std::string>({ "granted" }));
}

TEST_F(ScriptCameraUI, ClassAnswersAndMediaTypes)
{
    struct Case {
        const char* answer;
        bool installed;
        const char* traced;
    };
    const Case cases[] = {
        { "granted", true, "false granted image video" },
        { "denied", true, "false denied image video" },
        { "granted", false, "false unknown image video" },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        permissions.answer = c.answer;
        DevicePermissions::install(c.installed ? &permissions : nullptr);
        ASSERT_EQ(errorOf([&] { call("describeCameraUI"); }), 0) << lastMessage;
        EXPECT_EQ(platform.traceLines, std::vector<std::string>({ c.traced }));
    }
}

class RemoteCameraUI : public ScriptCameraUI {
protected:
    RemoteCameraUI()
        : ScriptCameraUI("http://example.com/camera.zkt")
    {
    }
};

TEST_F(RemoteCameraUI, ConstructionIsRefusedOutsideApplicationContent)
{
    EXPECT_EQ(errorOf([&] { cameraUI(); }), 3205) << lastMessage;
}

// What the screen hands over ends it at once (the next launch shows again) and arrives as one
// event before the screen's call returns: a picture as "complete" whose promise streams the
// upright picture's JPEG bytes, a video as "complete" whose promise names the file, a cancel
// as "cancel", and a picture that cannot be read as "error" ioError 2038.
TEST_F(ScriptCameraUI, TheScreenHandsOverWhatItTook)
{
    ASSERT_FALSE(pictureFixtures().empty());
    player->setComponentFactory(std::make_unique<ShowingFactory>());
    pondrak::ScriptObject* ui = nullptr;
    ASSERT_EQ(errorOf([&] {
        ui = cameraUI();
        logEvents(ui, "complete");
    }),
        0)
        << lastMessage;
    auto show = [&](const char* mediaType) {
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { launch(ui, text(mediaType)->toAtom()); }), 0) << lastMessage;
        ASSERT_TRUE(PlatformCameraUI::isBusy());
        ASSERT_NE(ShowingCameraUI::last, nullptr);
    };

    // A picture taken turned a quarter (stored as EXIF orientation 6) arrives upright.
    show("image");
    ShowingCameraUI::last->takePicture(orientationFixture(6));
    EXPECT_FALSE(PlatformCameraUI::isBusy());
    EXPECT_EQ(eventLines(), std::vector<std::string>({ "complete" }));
    std::string mediaType;
    std::vector<uint8_t> bytes = promisedBytes(&mediaType);
    EXPECT_EQ(mediaType, "image");
    std::string read = pillowReading(bytes);
    EXPECT_TRUE(sameSceneWithin(read, uprightReading(6), 8)) << read.substr(0, 120);

    show("video");
    ShowingCameraUI::last->recordVideo("/tmp/camera roll/clip 1.mp4");
    EXPECT_FALSE(PlatformCameraUI::isBusy());
    EXPECT_EQ(eventLines(), std::vector<std::string>({ "complete" }));
    ASSERT_EQ(errorOf([&] {
        MediaPromiseObject* promise = newestPromise();
        ASSERT_NE(promise, nullptr);
        EXPECT_EQ(PlayerAvmCore::utf8(promise->get_mediaType()), "video");
        EXPECT_EQ(PlayerAvmCore::utf8(promise->getURI()), "file:///tmp/camera%20roll/clip%201.mp4");
        EXPECT_EQ(PlayerAvmCore::utf8(promise->get_relativePath()), "clip%201.mp4");
        EXPECT_EQ(promise->getMediaStreamObject(), nullptr);
    }),
        0)
        << lastMessage;

    struct Case {
        const char* name;
        std::function<void(ShowingCameraUI&)> end;
        const char* traced;
    };
    const Case cases[] = {
        { "cancel", [](ShowingCameraUI& screen) { screen.cancel(); }, "cancel" },
        { "unreadable picture", [](ShowingCameraUI& screen) { screen.takePicture("/nonexistent.jpg"); },
            "error ioError 2038" },
        { "video without a path", [](ShowingCameraUI& screen) { screen.recordVideo(""); }, "error ioError 2038" },
    };
    for (const Case& c : cases) {
        show("image");
        c.end(*ShowingCameraUI::last);
        EXPECT_FALSE(PlatformCameraUI::isBusy()) << c.name;
        EXPECT_EQ(eventLines(), std::vector<std::string>({ c.traced })) << c.name;
    }
    platform.traceLines.clear();
    player->processASyncMessages(1000);
    EXPECT_TRUE(platform.traceLines.empty());
    player->setComponentFactory(nullptr);
}

} // namespace
} // namespace player::testing
