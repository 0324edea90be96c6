#include "host_ios/app/ApplicationPaths.h"
#include "host_ios/app/tests/LaunchProcess.h"
#include "platform/window/FramePresenter.h"
#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("glimt-launcher-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A bundle of the demo movie with the given Info.plist text.
    std::string bundleWith(const std::string& name, const std::string& infoPlist, bool withMovie = true)
    {
        std::string bundle = folder + "/" + name + ".app";
        std::filesystem::create_directories(bundle);
        if (!infoPlist.empty())
            std::ofstream(bundle + "/Info.plist") << infoPlist;
        if (withMovie)
            std::filesystem::copy_file(GLIMT_DEMO_MOVIE, bundle + "/demo.zkt");
        return bundle;
    }

    static std::string plist(const std::string& entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.example.bad</string>"
            + entries + "</dict></plist>\n";
    }

    std::string folder;
};

} // namespace

TEST_F(Launcher, DemoBundleRunsHeadlessAndExitsWithTheStoredCode)
{
    LaunchResult run = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 5 --exit-code 7 --root " + folder + " -- alpha beta");
    EXPECT_EQ(run.status, 7) << run.output;
    EXPECT_TRUE(contains(run.output, "application id com.korva.demo\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "application version 1.2.0\n"));
    EXPECT_TRUE(contains(run.output, "window \"Glimt demo\" normal standard\n"));
    EXPECT_TRUE(contains(run.output, "movie app:/demo.zkt version 30, 60 frames at 24.00 a second\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "invoke reason=standard arguments=[\"alpha\", \"beta\"]\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "ran 5 frames\nexiting\n")) << run.output;

    LaunchResult opened = launch(std::string(GLIMT_DEMO_BUNDLE) + " --open-url demo://page --root " + folder);
    EXPECT_EQ(opened.status, 0);
    EXPECT_TRUE(contains(opened.output, "invoke reason=openUrl arguments=[\"demo://page\", null, null]\n")) << opened.output;
}

namespace {

std::vector<uint8_t> readFrame(const std::string& path, int32_t& width, int32_t& height)
{
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(glimt::render::readRgbaPng(path, rgba, width, height, &error)) << path << ": " << error;
    return rgba;
}

std::string frameName(const std::string& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
    return folder + name;
}

} // namespace

// The demo bundle's root movie played by the runtime's player: every frame it presents is
// drawn and written. The first frame written is the movie's first, as its load left it, and
// each later one is a tick's, so the launcher's frame N is the movie's frame N, which the
// display's own headless player (glimt_render_movie) draws with the same renderer.
TEST_F(Launcher, DemoBundlePlaysInThePlayerAndWritesItsFrames)
{
    std::string frames = folder + "/frames";
    LaunchResult run = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 4 --frames-to " + frames
        + " --exit-code 5 --root " + folder + " -- gamma");
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_TRUE(contains(run.output, "movie app:/demo.zkt version 30, 60 frames at 24.00 a second\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "invoke reason=standard arguments=[\"gamma\"]\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "ran 4 frames\nwrote 4 frames to " + frames + "\nexiting\n")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(frameName(frames, 5)));

    std::string reference = folder + "/reference";
    std::string command = std::string(GLIMT_RENDER_MOVIE) + " " + GLIMT_DEMO_MOVIE + " " + reference + " 4 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<uint8_t> previous;
    for (int frame = 1; frame <= 4; ++frame) {
        int32_t width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
        std::vector<uint8_t> drawn = readFrame(frameName(frames, frame), width, height);
        std::vector<uint8_t> expected = readFrame(frameName(reference, frame), referenceWidth, referenceHeight);
        ASSERT_EQ(width, 480);
        ASSERT_EQ(height, 320);
        ASSERT_EQ(drawn.size(), expected.size());
        // A scene, not a blank stage: the sky, the hills and the shapes are all there.
        std::set<uint32_t> colours;
        for (size_t i = 0; i < drawn.size(); i += 4)
            colours.insert(uint32_t(drawn[i]) << 16 | uint32_t(drawn[i + 1]) << 8 | drawn[i + 2]);
        EXPECT_GT(colours.size(), 100u) << frame;
        EXPECT_NE(drawn, previous) << "frame " << frame << " shows what the one before showed";
        previous = drawn;
        // Every pixel as the display's player draws it, the star turning in its sprite's own
        // timeline included.
        int differing = 0;
        for (size_t at = 0; at < drawn.size(); at += 4)
            differing += !std::equal(&drawn[at], &drawn[at + 4], &expected[at]);
        EXPECT_EQ(differing, 0) << "frame " << frame;
    }

    // A folder that cannot be made (a file stands there) stops the run with status 1.
    std::ofstream(folder + "/taken") << "x";
    LaunchResult blocked = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 2 --frames-to " + folder + "/taken --root " + folder);
    EXPECT_EQ(blocked.status, 1) << blocked.output;
    EXPECT_FALSE(contains(blocked.output, "ran ")) << blocked.output;
}

// A counted run of the launcher or of the movie renderer shows how far it has come when its
// error output is a terminal (run here under script(1), which gives it one), ending on the last
// frame; into a pipe it says nothing of it.
TEST_F(Launcher, ACountedRunOnATerminalShowsItsProgress)
{
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script is not installed (bsdutils)";
    struct Case {
        std::string program;
        std::string arguments;
        const char* name;
        const char* done;
    };
    const Case cases[] = {
        { GLIMT_APP_LAUNCHER, std::string(GLIMT_DEMO_BUNDLE) + " --headless --frames 12 --root " + folder, "glimt-app",
            "ran 12 frames" },
        { GLIMT_RENDER_MOVIE, std::string(GLIMT_DEMO_MOVIE) + " " + folder + "/rendered 12", "glimt_render_movie",
            "12 frames of 480 x 320 written" },
    };
    // What a shell command prints on both outputs; its status must be 0.
    auto outputOf = [](const std::string& command) {
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        EXPECT_TRUE(pipe && pclose(pipe) == 0) << command << ": " << output;
        return output;
    };
    for (const Case& c : cases) {
        std::string onTerminal = outputOf("script -qec '" + c.program + " " + c.arguments + "' /dev/null 2>&1");
        const std::string line = std::string("\r") + c.name + ": frame ";
        EXPECT_TRUE(contains(onTerminal, line + "1 of 12")) << onTerminal;
        EXPECT_TRUE(contains(onTerminal, line + "12 of 12\r\n")) << "the line ends with the run: " << onTerminal;
        EXPECT_TRUE(contains(onTerminal, c.done)) << onTerminal;

        std::string intoPipe = outputOf(c.program + " " + c.arguments + " 2>&1");
        EXPECT_TRUE(contains(intoPipe, c.done)) << intoPipe;
        EXPECT_FALSE(contains(intoPipe, line.substr(1))) << intoPipe;
    }
}

// A stage size chosen on the command line: the launcher and the display's own player draw the
// demo movie stretched over 1024 x 768 pixels, alike to the pixel; a size that is not WxH, or
// has a side outside 1..8192, is refused with the usage.
TEST_F(Launcher, FramesAreDrawnAtTheChosenSize)
{
    std::string frames = folder + "/sized";
    LaunchResult run = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 2 --size 1024x768 --frames-to " + frames
        + " --root " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    std::string reference = folder + "/sized-reference";
    std::string command = std::string(GLIMT_RENDER_MOVIE) + " " + GLIMT_DEMO_MOVIE + " " + reference
        + " 2 --size 1024x768 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int frame = 1; frame <= 2; ++frame) {
        int32_t width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
        std::vector<uint8_t> drawn = readFrame(frameName(frames, frame), width, height);
        std::vector<uint8_t> expected = readFrame(frameName(reference, frame), referenceWidth, referenceHeight);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        EXPECT_EQ(referenceWidth, 1024);
        EXPECT_EQ(referenceHeight, 768);
        EXPECT_TRUE(drawn == expected) << "frame " << frame;
    }

    for (const char* size : { "1024", "x768", "1024x", "0x768", "1024x8193", "12ax4", "-5x5" }) {
        LaunchResult refused = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 1 --size " + size + " --root " + folder);
        EXPECT_EQ(refused.status, 2) << size;
        std::string renderCommand = std::string(GLIMT_RENDER_MOVIE) + " " + GLIMT_DEMO_MOVIE + " " + folder
            + "/unused 1 --size " + size + " > /dev/null 2>&1";
        int status = std::system(renderCommand.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << size;
    }
}

// An on-screen keyboard's height is a whole number of pixels from 0 to 8192; anything else is
// refused with the usage, and a run with one plays as usual.
TEST_F(Launcher, TheSoftKeyboardHeightIsWholePixels)
{
    for (const char* height : { "x", "-1", "8193", "12px" }) {
        LaunchResult refused
            = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 1 --soft-keyboard " + height + " --root " + folder);
        EXPECT_EQ(refused.status, 2) << height;
        EXPECT_TRUE(contains(refused.output, "--soft-keyboard takes a height")) << refused.output;
    }
    LaunchResult ran = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 1 --headless --soft-keyboard 200 --root " + folder);
    EXPECT_EQ(ran.status, 0) << ran.output;
}

TEST_F(Launcher, BinaryPropertyListBundle)
{
    std::string bundle = folder + "/Binary.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_DEMO_MOVIE + " "
        + bundle + " --binary";
    ASSERT_EQ(std::system(command.c_str()), 0);
    LaunchResult run = launch(bundle + " --root " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "application id com.korva.demo\n")) << run.output;
}

TEST_F(Launcher, BadBundlesGiveAClearErrorAndStatus)
{
    struct Case {
        const char* name;
        std::string infoPlist;
        bool withMovie;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { "NoPlist", "", true, 2, "Info.plist" },
        { "Malformed", "<plist><dict><key>a</key>", true, 2, "malformed" },
        { "NotADictionary", "<plist version=\"1.0\"><array/></plist>", true, 2, "not a dictionary" },
        { "Escapes", plist("<key>CTInitialWindowContent</key><string>../../etc/passwd</string>"), true, 2,
            "CTInitialWindowContent" },
        { "WrongType", plist("<key>CTInitialWindowContent</key><integer>3</integer>"), true, 2,
            "CTInitialWindowContent" },
        { "NoMovie", plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>"), false, 2,
            "cannot read the root movie" },
        { "TooNew",
            plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>"
                  "<key>CTMaxZKTMajorVersion</key><integer>10</integer>"),
            true, 3, "Error #3311" },
    };
    for (const Case& c : cases) {
        std::string bundle = bundleWith(c.name, c.infoPlist, c.withMovie);
        LaunchResult run = launch(bundle + " --root " + folder);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.output;
        EXPECT_TRUE(contains(run.output, c.message)) << c.name << ": " << run.output;
        EXPECT_FALSE(contains(run.output, "ran ")) << c.name;
    }
    LaunchResult notAFolder = launch(folder + "/missing.app");
    EXPECT_EQ(notAFolder.status, 2);
    EXPECT_TRUE(contains(notAFolder.output, "not a bundle folder"));
    EXPECT_EQ(launch("").status, 2) << "no bundle given";
}

// The application's storage folder (settings, saved objects) under a root where it cannot be
// made: the run ends before the movie starts, naming the folder, rather than losing them.
TEST_F(Launcher, AStorageFolderThatCannotBeMadeEndsTheRun)
{
    const std::string bundle = bundleWith("Storage", plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>"));
    std::ofstream(folder + "/a-file") << "not a folder";
    struct Case {
        const char* name;
        std::string root;
        std::function<void(const std::string& root)> prepare;
    };
    const Case cases[] = {
        { "RootUnderAFile", folder + "/a-file/root", nullptr },
        { "StorageIsAFile", folder + "/filled",
            [](const std::string& root) {
                std::filesystem::create_directories(root + "/.local/share/com.example.bad");
                std::ofstream(root + "/.local/share/com.example.bad/Local Store") << "in the way";
            } },
    };
    for (const Case& c : cases) {
        if (c.prepare)
            c.prepare(c.root);
        LaunchResult run = launch(bundle + " --headless --frames 2 --root '" + c.root + "'", 120);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.output;
        EXPECT_TRUE(contains(run.output, "storage folder cannot be made or written")) << c.name << ": " << run.output;
        EXPECT_FALSE(contains(run.output, "ran ")) << c.name << ": " << run.output;
    }
}

// Bundles whose files are no files: FIFOs, links to /dev/zero and folders where the launcher
// reads its property list, its descriptor or its root movie; an identifier that would name a
// folder outside the user's; a mistyped number key. Each ends with a message (or runs), and none
// hangs: the launcher runs under a time limit that a hang would reach.
TEST_F(Launcher, HostileBundlesEndWithAMessage)
{
    const std::string content = plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>");
    auto withContent = [](const std::string& file, const std::string& id = "com.example.bad") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>"
            + id + "</string><key>CTInitialWindowContent</key><string>" + file + "</string></dict></plist>\n";
    };
    struct Case {
        const char* name;
        std::string infoPlist;
        std::function<void(const std::string& bundle)> prepare;
        int status;
        const char* message;
    };
    auto fifo = [](const char* file) {
        return [file](const std::string& bundle) { ASSERT_EQ(::mkfifo((bundle + "/" + file).c_str(), 0600), 0); };
    };
    auto zero = [](const char* file) {
        return [file](const std::string& bundle) { std::filesystem::create_symlink("/dev/zero", bundle + "/" + file); };
    };
    const Case cases[] = {
        { "FifoMovie", withContent("fifo.zkt"), fifo("fifo.zkt"), 2, "cannot read the root movie" },
        // A link out of the bundle names no application file, wherever it leads.
        { "ZeroMovie", withContent("zero.zkt"), zero("zero.zkt"), 2, "is not an application file" },
        { "DotMovie", withContent("."), nullptr, 2, "is a folder" },
        { "FolderMovie", withContent("META-INF"),
            [](const std::string& bundle) { std::filesystem::create_directories(bundle + "/META-INF"); }, 2,
            "is a folder" },
        { "FifoPlist", "", fifo("Info.plist"), 2, "Info.plist: not a regular file" },
        { "ZeroPlist", "", zero("Info.plist"), 2, "Info.plist: not a regular file" },
        { "FifoDescriptor", content,
            [](const std::string& bundle) {
                std::filesystem::create_directories(bundle + "/META-INF/QOR");
                ASSERT_EQ(::mkfifo((bundle + "/META-INF/QOR/application.xml").c_str(), 0600), 0);
            },
            0, "ran 1 frames" },
        { "EscapingIdentifier", withContent("demo.zkt", "../../../escaped"), nullptr, 2, "CFBundleIdentifier" },
        { "MistypedVersionKey",
            plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>"
                  "<key>CTMaxZKTMajorVersion</key><string>x</string>"),
            nullptr, 0, "ran 1 frames" },
    };
    for (const Case& c : cases) {
        std::string bundle = bundleWith(c.name, c.infoPlist);
        if (c.prepare)
            c.prepare(bundle);
        LaunchResult run = launch(bundle + " --headless --root " + folder, 120);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.output;
        EXPECT_TRUE(contains(run.output, c.message)) << c.name << ": " << run.output;
    }
    // The data home is <root>/.local/share: three steps up is the folder above the root.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "escaped"))
        << "no folder was made outside the user's";
}

// Without a display the window opens on SDL's offscreen driver: what it shows after the last
// frame is that frame, pixel for pixel.
TEST_F(Launcher, WindowShowsTheFrameTheRendererDrew)
{
    std::string frames = folder + "/frames";
    std::string shot = folder + "/shot.png";
    LaunchResult run = launch(std::string(GLIMT_DEMO_BUNDLE) + " --headless --frames 3 --frames-to " + frames
        + " --screenshot " + shot + " --root " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    int32_t width = 0, height = 0, shotWidth = 0, shotHeight = 0;
    std::vector<uint8_t> drawn = readFrame(frameName(frames, 3), width, height);
    std::vector<uint8_t> shown = readFrame(shot, shotWidth, shotHeight);
    EXPECT_EQ(shotWidth, width);
    EXPECT_EQ(shotHeight, height);
    EXPECT_TRUE(drawn == shown);

    LaunchResult both = launch(std::string(GLIMT_DEMO_BUNDLE) + " --headless --window");
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(contains(both.output, "usage:")) << both.output;
}

// One copy of an application a storage folder: while a copy holds the folder, a second one
// with the same folder does not start and says which process holds it; once the first lets
// go, the folder can be taken again.
TEST_F(Launcher, ASecondCopyOnTheSameStorageFolderDoesNotStart)
{
    LaunchResult first = launch(std::string(GLIMT_DEMO_BUNDLE) + " --headless --frames 1 --root " + folder);
    ASSERT_EQ(first.status, 0) << first.output;
    std::string storage;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == ".running")
            storage = entry.path().parent_path();
    }
    ASSERT_FALSE(storage.empty()) << "no lock file under " << folder;
    {
        hostios::StorageLock held;
        std::string error;
        long holder = 0;
        ASSERT_TRUE(held.take(storage, error, holder)) << error;
        hostios::StorageLock again;
        EXPECT_FALSE(again.take(storage, error, holder));
        EXPECT_EQ(holder, long(getpid()));

        LaunchResult second = launch(std::string(GLIMT_DEMO_BUNDLE) + " --headless --frames 1 --root " + folder);
        EXPECT_EQ(second.status, 2) << second.output;
        EXPECT_TRUE(contains(second.output, "the application's storage folder is in use (another copy is running with it, process "
                                                + std::to_string(getpid()) + ")"))
            << second.output;
        EXPECT_FALSE(contains(second.output, "ran ")) << second.output;
    }
    LaunchResult third = launch(std::string(GLIMT_DEMO_BUNDLE) + " --headless --frames 1 --root " + folder);
    EXPECT_EQ(third.status, 0) << third.output;
}

// A bundle whose root movie's program listens on the native application object: the invoke
// event of the start reaches the listener (after the movie's scripts started), the identity and
// the descriptor are the bundle's, and the script's exit ends the run with its code.
TEST_F(Launcher, InvokeEventsReachAScriptListener)
{
    std::string bundle = folder + "/Invoke.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_INVOKE_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string common = bundle + " --headless --block " + GLIMT_INVOKE_BLOCK + " --root " + folder;

    LaunchResult run = launch(common + " --frames 2 -- alpha beta");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output,
        "listening com.korva.demo <application xmlns=\"http://ns.korva.com/qor/application/33.1\">\n  <id>com.korva.demo</id>"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "</application>\ninvoke reason=standard arguments=[\"alpha\", \"beta\"]\n"
                                     "invoke standard alpha,beta\n"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "ran 2 frames\n")) << run.output;

    // A user's run prints neither the script's traces nor the host's report of its events.
    LaunchResult quiet = launch(common + " --frames 2 -- alpha beta", 0, nullptr, true);
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "ran 2 frames\n");

    LaunchResult exiting = launch(common + " --frames 5 -- exit");
    EXPECT_EQ(exiting.status, 7) << exiting.output;
    EXPECT_TRUE(contains(exiting.output, "invoke standard exit\nran 1 frames\n")) << exiting.output;

    // A stage web view made by the script answers its loads with error events: no page is shown.
    LaunchResult web = launch(common + " --frames 3 -- web");
    EXPECT_EQ(web.status, 0) << web.output;
    EXPECT_TRUE(contains(web.output, "web error 3229 The protocol is not supported.: tel:5551234\n"
                                     "web error 3228 The web view is not available: this application host has no browser engine.\n"))
        << web.output;

    LaunchResult missing = launch(common + " --block " + folder + "/none.abc");
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_TRUE(contains(missing.output, "none.abc: the block or its stub cannot be read")) << missing.output;
}

// The system's network changes reach a script's "networkChange" listener: the launcher runs in
// a network namespace of its own (unshare, as root may), whose loopback interface the test
// brings up and down for a few seconds once the script listens; the burst comes as one event,
// after which the script exits with code 6.
TEST_F(Launcher, NetworkChangesReachAScriptListener)
{
    if (std::system("unshare --net true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private network namespace here (unshare --net refused)";
    if (std::system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ip is not installed (scripts/install-deps.sh installs iproute2)";
    std::string bundle = folder + "/Network.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_INVOKE_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string output = folder + "/network.txt";
    std::string script = folder + "/network.sh";
    // The script's listener is in place when it says so; the launcher's frames only bound the
    // wait for the event.
    std::ofstream(script) << GLIMT_APP_LAUNCHER << " " << bundle << " --trace --headless --real-time --frames 1800 --block "
                          << GLIMT_INVOKE_BLOCK << " --root " << folder << " -- network > " << output << " 2>&1 &\n"
                          << "launcher=$!\n"
                          << "tries=0\n"
                          << "until grep -q 'network listening' " << output << " || [ $tries -ge 600 ]; do\n"
                          << "    sleep 0.1; tries=$((tries + 1))\n"
                          << "done\n"
                          // The launcher starts its monitor on the turn after the listener
                          // came: the changes go on for a while.
                          << "for turn in 1 2 3 4 5 6 7 8; do\n"
                          << "    ip link set lo up; sleep 0.25; ip link set lo down; sleep 0.25\n"
                          << "done\n"
                          << "wait $launcher\n"
                          << "echo \"status $?\" >> " << output << "\n";
    ASSERT_EQ(std::system(("timeout -k 10 180 unshare --net sh " + script).c_str()), 0);
    std::ifstream file(output);
    std::string run((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(run, "invoke standard network\nnetwork listening\n")) << run;
    size_t changed = run.find("network changed networkChange\n");
    EXPECT_NE(changed, std::string::npos) << run;
    EXPECT_EQ(run.find("network changed", changed + 1), std::string::npos) << run;
    EXPECT_TRUE(contains(run, "status 6\n")) << run;
}

// A movie saves its state in a local shared object and exits; the next launch of the same
// application finds it. The file lies in the application's storage folder, under
// "#SharedObjects".
TEST_F(Launcher, AMovieSavesItsStateAndTheNextLaunchShowsIt)
{
    std::string bundle = folder + "/Saved.app";
    std::string command
        = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_SAVED_STATE_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string common = bundle + " --headless --block " + GLIMT_SAVED_STATE_BLOCK + " --root " + folder + " --frames 1";

    LaunchResult first = launch(common);
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(contains(first.output, "visits undefined\nsaved flushed\n")) << first.output;
    LaunchResult second = launch(common);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(contains(second.output, "visits 1\nsaved flushed\n")) << second.output;

    std::vector<std::string> stores;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".sol")
            stores.push_back(entry.path().string());
    }
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_TRUE(contains(stores[0], "/Local Store/#SharedObjects/")) << stores[0];
}

// Extensions the bundle names but cannot load are named on the error output; the application
// runs without them.
TEST_F(Launcher, ExtensionsThatCannotLoadAreNamed)
{
    std::string bundle = bundleWith("Extended",
        plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>"
              "<key>Extensions</key><array><string>com.example.absent</string></array>"));
    std::filesystem::create_directories(bundle + "/META-INF/QOR/extensions/com.example.absent");
    LaunchResult run = launch(bundle + " --headless --root " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "glimt-app: extension com.example.absent: no descriptor ")) << run.output;
    EXPECT_TRUE(contains(run.output, "ran 1 frames\n")) << run.output;
}

// A portrait application stands its window tall: the landscape demo movie is letterboxed in it,
// black above and below.
TEST_F(Launcher, PortraitApplicationTurnsTheWindow)
{
    std::string bundle = bundleWith("Portrait",
        plist("<key>CTInitialWindowContent</key><string>demo.zkt</string><key>CTAspectRatio</key><string>portrait</string>"));
    std::string shot = folder + "/portrait.png";
    LaunchResult run = launch(bundle + " --headless --frames 2 --screenshot " + shot + " --root " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> shown = readFrame(shot, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 480);
    // 480 x 320 scaled to 320 wide is 213 tall, from row 133: rows above it are black.
    ASSERT_EQ(shown.size(), size_t(width) * height * 4);
    EXPECT_EQ(shown[(10 * width + 160) * 4], 0);
    EXPECT_NE(shown[(240 * width + 160) * 4 + 2], 0); // the scene's sky or hills
}

// A movie whose main timeline listens on the stage, played with input replayed into its window
// through SDL's queue: the pointer, a finger playing the mouse, keys, a window turned tall and a
// two-finger tap reach the stage's listeners in movie pixels, through the player's view. (The player answers
// every question about keys held down with no, so a shifted key's event has no shift key.)
TEST_F(Launcher, WindowInputReachesTheStageListeners)
{
    std::string bundle = folder + "/Stage.app";
    std::string command
        = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_STAGE_INPUT_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string input = folder + "/input.txt";
    std::ofstream(input) << "# frame event arguments\n"
                            "2 down 40 20\n"
                            "2 up 40 20\n"
                            "3 touchdown 5 150 60\n"
                            "3 touchup 5 150 60\n"
                            "4 keydown a\n"
                            "4 keyup a\n"
                            "4 keydown b shift\n"
                            "4 keydown left\n"
                            "5 resize 100 200\n"
                            "6 touchdown 1 40 40\n"
                            "6 touchdown 2 80 60\n"
                            "6 touchup 1 40 40\n"
                            "6 touchup 2 80 60\n";
    LaunchResult run = launch(bundle + " --headless --frames 8 --block " + GLIMT_STAGE_INPUT_BLOCK + " --input " + input
        + " --root " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "stage listening\n")) << run.output;
    EXPECT_TRUE(contains(run.output,
        "mouseDown 40 20 true\nmouseUp 40 20 false\n"
        "mouseDown 150 60 true\nmouseUp 150 60 false\n"
        "keyDown 65 97 false\nkeyUp 65 97 false\nkeyDown 66 66 false\nkeyDown 37 0 false\n"
        "orientationChanging rotatedRight default\norientationChange rotatedRight default\n"
        "mouseDown 40 40 true\nmouseUp 40 40 false\ngestureTwoFingerTap\n"))
        << run.output;
    // Scripts get gestures, not touch points, unless they ask for them.
    EXPECT_FALSE(contains(run.output, "touchBegin")) << run.output;
    EXPECT_FALSE(contains(run.output, "input: ")) << run.output;

    // A malformed line is named with its number; nothing runs.
    std::ofstream(input) << "1 down 40\n";
    LaunchResult bad = launch(bundle + " --headless --input " + input + " --root " + folder);
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_TRUE(contains(bad.output, "input.txt:1: not an input event: 1 down 40")) << bad.output;
}

// A bundle with a launch picture ("Default.png", red on the left, blue on the right): the
// window opens at the start showing it stretched over the whole window; the movie's first
// frame replaces it, and the frames written are the movie's alone.
TEST_F(Launcher, TheLaunchImageShowsUntilTheFirstFrame)
{
    std::string bundle = bundleWith("Launch", plist("<key>CTInitialWindowContent</key><string>demo.zkt</string>"));
    const uint8_t picture[] = { 200, 20, 30, 255, 10, 40, 220, 255 };
    std::ofstream(bundle + "/Default.png", std::ios::binary) << platform::window::encodePNG({ 2, 1, picture, 8 });

    std::string launchShot = folder + "/launch.png";
    LaunchResult launching = launch(bundle + " --headless --frames 0 --screenshot " + launchShot + " --root " + folder);
    ASSERT_EQ(launching.status, 0) << launching.output;
    EXPECT_TRUE(contains(launching.output, "ran 0 frames\n")) << launching.output;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> shown = readFrame(launchShot, width, height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    ASSERT_EQ(shown.size(), size_t(width) * height * 4);
    for (int32_t y : { 0, height / 2, height - 1 }) {
        for (int32_t x : { 0, width / 2 - 1, width / 2, width - 1 }) {
            const uint8_t* expected = x < width / 2 ? picture : picture + 4;
            EXPECT_TRUE(std::equal(expected, expected + 4, &shown[(size_t(y) * width + x) * 4])) << x << "," << y;
        }
    }

    std::string frames = folder + "/frames";
    std::string frameShot = folder + "/frame.png";
    LaunchResult run = launch(bundle + " --headless --frames 1 --frames-to " + frames + " --screenshot " + frameShot
        + " --root " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "wrote 1 frames")) << run.output;
    int32_t frameWidth = 0, frameHeight = 0;
    std::vector<uint8_t> drawn = readFrame(frameName(frames, 1), frameWidth, frameHeight);
    std::vector<uint8_t> afterwards = readFrame(frameShot, width, height);
    EXPECT_EQ(frameWidth, width);
    EXPECT_TRUE(drawn == afterwards) << "the movie's frame replaced the launch image";
    EXPECT_FALSE(std::filesystem::exists(frameName(frames, 2)));
}

// The scripted demo (a wheel its program draws and moves) in "gpu" and "direct" render modes:
// the stage view's display presents through GL ES, the display list drawn there through GL, and
// each frame written equals the "cpu" run's within two levels (GL's blending and smoothed
// sampling round otherwise) but where GL's samples of an edge decide a sub-pixel cell otherwise
// than the raster's crossings (a sample or two of sixteen, in 30 of 153,600 pixels of the third
// frame when written): at most one pixel in a thousand.
TEST_F(Launcher, GpuRenderModesPresentTheSameFramesThroughGL)
{
    auto framesOf = [&](const std::string& mode, std::string& output) {
        std::string bundle = folder + "/" + mode + ".app";
        std::string make = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_DEMO_SCRIPTED_MOVIE + " "
            + bundle + " --render-mode " + mode;
        EXPECT_EQ(std::system(make.c_str()), 0) << mode;
        std::string frames = folder + "/frames-" + mode;
        LaunchResult run = launch(bundle + " --headless --block " + GLIMT_DEMO_ANIMATION_BLOCK + " --frames 3 --frames-to "
            + frames + " --root " + folder);
        EXPECT_EQ(run.status, 0) << run.output;
        output = run.output;
        std::vector<std::vector<uint8_t>> drawn;
        for (int frame = 1; frame <= 3; ++frame) {
            int32_t width = 0, height = 0;
            drawn.push_back(readFrame(frameName(frames, frame), width, height));
        }
        return drawn;
    };
    std::string cpuOutput;
    std::vector<std::vector<uint8_t>> cpu = framesOf("cpu", cpuOutput);
    EXPECT_FALSE(contains(cpuOutput, "GL ES")) << cpuOutput;
    for (const char* mode : { "gpu", "direct" }) {
        std::string output;
        std::vector<std::vector<uint8_t>> gpu = framesOf(mode, output);
        if (contains(output, "no GL ES display"))
            GTEST_SKIP() << output;
        EXPECT_TRUE(contains(output, "the stage is presented through GL ES")) << output;
        for (size_t frame = 0; frame < cpu.size(); ++frame) {
            ASSERT_FALSE(cpu[frame].empty());
            ASSERT_EQ(gpu[frame].size(), cpu[frame].size()) << mode << " frame " << frame + 1;
            size_t beyondRounding = 0, pixels = cpu[frame].size() / 4;
            int largest = 0;
            for (size_t p = 0; p < pixels; ++p) {
                int pixelLargest = 0;
                for (size_t i = p * 4; i < p * 4 + 4; ++i)
                    pixelLargest = std::max(pixelLargest, std::abs(int(cpu[frame][i]) - int(gpu[frame][i])));
                beyondRounding += pixelLargest > 2;
                largest = std::max(largest, pixelLargest);
            }
            EXPECT_LE(beyondRounding, pixels / 1000) << mode << " frame " << frame + 1;
            // Two samples of sixteen at the most.
            EXPECT_LE(largest, 2 * 255 / 16 + 1) << mode << " frame " << frame + 1;
        }
    }
}
