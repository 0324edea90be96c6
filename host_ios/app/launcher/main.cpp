// The application host's launcher: starts an application from its bundle folder, plays its
// root movie in the runtime's player in a window and ends with the application's exit code.
//
//   glimt-app <bundle folder> [--frames N] [--frames-to FOLDER] [--real-time] [--root DIR]
//             [--exit-code N] [--open-url URL] [--window | --headless] [--screenshot FILE]
//             [--size WxH] [--block FILE.abc]... [-- arguments]
//
// Every frame is drawn by the software renderer and shown in a window: on the screen when a
// display is present (or --window asks for it and one is), otherwise (or with --headless) in a
// window of SDL's offscreen driver, in memory. The window opens when the root movie starts and
// shows the bundle's launch image until the first frame. The window's input reaches the stage through the
// player's view (reported one line each on the output while the runtime has no script core);
// --input FILE plays input from a file into the window's queue at given frames (see
// InputReplay.h); closing the window ends
// the run. On a screen without --frames the movie runs in real time until the window closes;
// otherwise it runs N frames (1 by default). --screenshot writes what the window shows after
// the last frame as a PNG. --block compiles a script block (FILE.abc with FILE.stub beside it)
// into the run, for a movie whose stub names it. A script that calls NativeApplication.exit
// ends the run with its code. --size draws the frames at WxH pixels (the stage stretched over
// them) instead of the stage's own size. --frames-to writes the frames into FOLDER as frame-00001.png onwards. Frames run back to back unless --real-time waits one frame interval
// between them. --root keeps the application's folders (storage, caches) under DIR instead of
// the user's XDG folders. The arguments after "--" reach the application's invoke event.
// --exit-code stores an exit code as the application would (the last code set wins).
// A bundle or root movie that cannot be read or loaded ends with status 2, a refused root
// movie with status 3, a frame that cannot be written with status 1; arguments it cannot use
// end with a message and status 2. --help tells the options.

#include "debug/telemetry/TelemetrySettings.h"
#include "host_ios/app/CTAppController.h"
#include "host_ios/app/FieldClipboard.h"
#include "host_ios/app/launcher/InputReplay.h"
#include "host_ios/app/launcher/PlayerInputSink.h"
#include "host_ios/app/launcher/PlayerRuntime.h"
#include "host_ios/app/PermissionManager.h"
#include "host_ios/app/PlatformWebViewIOS.h"
#include "host_ios/app/UnavailableWebView.h"
#include "host_ios/app/WindowHost.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/HostPlatform.h"
#include "host_ios/runtime/QORRuntime.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "platform/webview/WebPage.h"
#include "player/library/gameinput/GameInputHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

using namespace hostios;

namespace {

struct Options {
    std::string bundle;
    std::optional<int> frames;
    bool headless { false };
    bool window { false };
    std::string screenshot;
    std::vector<std::string> blocks;
    std::string framesTo;
    bool realTime { false };
    std::string root;
    std::optional<int> exitCode;
    std::optional<std::string> openURL;
    std::string input;
    int32_t width { 0 };
    int32_t height { 0 };
};

const char* const kUsage = "usage: glimt-app <bundle folder> [--frames N] [--frames-to FOLDER] [--real-time] "
                           "[--root DIR] [--exit-code N] [--open-url URL] [--window | --headless] "
                           "[--screenshot FILE] [--size WxH] [--block FILE.abc]... [--input FILE] [--telemetry HOST[:PORT]] [-- arguments]\n";

const char* const kHelp
    = "Starts an application from its bundle folder (its Info.plist, descriptor and root movie) and\n"
      "plays the root movie in a window, or without one.\n"
      "\n"
      "  --frames N          run N frames (default 1; on a screen without it, until the window closes)\n"
      "  --frames-to FOLDER  write each frame as FOLDER/frame-00001.png onwards, the movie's first frame first\n"
      "  --real-time         wait one frame interval between frames\n"
      "  --root DIR          keep the application's folders under DIR instead of the user's folders\n"
      "  --exit-code N       store an exit code as the application would\n"
      "  --open-url URL      open the application with a URL, as the system would\n"
      "  --window            draw into a window on the screen (needs a display)\n"
      "  --headless          draw in memory only\n"
      "  --screenshot FILE   write what the window shows after the last frame as a PNG\n"
      "  --size WxH          draw at WxH pixels, the stage stretched over them\n"
      "  --block FILE.abc    compile a program (FILE.stub beside it) into the run; may repeat\n"
      "  --input FILE        play input events from FILE into the window\n"
      "  --telemetry HOST[:PORT]  stream telemetry to a profiler there (port 7934 by default)\n"
      "  -- arguments        arguments for the application's invoke event\n"
      "  --help              this text\n"
      "\n"
      "Exit status: the application's exit code; 1 a frame or screenshot cannot be written; 2 bad\n"
      "arguments or a bundle or root movie that cannot be read or loaded; 3 a refused root movie.\n";

int refuse(const std::string& message)
{
    std::fprintf(stderr, "glimt-app: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A whole number taking the whole text, or nothing.
std::optional<int> wholeNumber(const std::string& text, long low, long high)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        return std::nullopt;
    return static_cast<int>(value);
}

// Reads the options into options; an empty answer when they are usable, else what is wrong.
std::string parseOptions(int argc, char** argv, Options& options)
{
    static const char* const withValue[]
        = { "--frames", "--frames-to", "--block", "--screenshot", "--root", "--exit-code", "--open-url", "--input", "--size", "--telemetry" };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--")
            break;
        bool takesValue = std::any_of(std::begin(withValue), std::end(withValue), [&](const char* name) { return arg == name; });
        if (takesValue && i + 1 >= argc)
            return arg + " needs a value";
        if (arg == "--frames") {
            options.frames = wholeNumber(argv[++i], 0, 100000000);
            if (!options.frames)
                return std::string("--frames takes a whole number of 0 or more, not ") + argv[i];
        } else if (arg == "--frames-to") {
            options.framesTo = argv[++i];
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--block") {
            options.blocks.push_back(argv[++i]);
        } else if (arg == "--screenshot") {
            options.screenshot = argv[++i];
        } else if (arg == "--root") {
            options.root = argv[++i];
        } else if (arg == "--exit-code") {
            options.exitCode = wholeNumber(argv[++i], -2147483647L - 1, 2147483647L);
            if (!options.exitCode)
                return std::string("--exit-code takes a whole number, not ") + argv[i];
        } else if (arg == "--open-url") {
            options.openURL = argv[++i];
        } else if (arg == "--input") {
            options.input = argv[++i];
        } else if (arg == "--telemetry") {
            // The developer's flag: players made from now on stream to this profiler unless a
            // "telemetry.cfg" of the user's configuration folder says otherwise.
            telemetry::TelemetrySettings& settings = telemetry::companionTelemetrySettings();
            if (!telemetry::parseTelemetryAddress(argv[++i], settings.host, settings.port))
                return std::string("--telemetry takes HOST or HOST:PORT, not ") + argv[i];
        } else if (arg == "--size") {
            if (!movie::parseCanvasSize(argv[++i], options.width, options.height))
                return std::string("--size takes WxH in pixels, not ") + argv[i];
        } else if (arg.starts_with("-")) {
            return "unknown option " + arg;
        } else if (options.bundle.empty()) {
            options.bundle = arg;
        } else {
            return "one bundle at a time: " + arg;
        }
    }
    if (options.bundle.empty())
        return "no bundle folder given";
    if (options.window && options.headless)
        return "--window and --headless exclude each other";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--"); ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
    }
    Options options;
    if (std::string wrong = parseOptions(argc, argv, options); !wrong.empty())
        return refuse(wrong);

    InputReplay replay;
    std::string error;
    if (!options.input.empty() && !replay.load(options.input, error)) {
        std::fprintf(stderr, "glimt-app: %s\n", error.c_str());
        return 2;
    }
    BundleInfo bundle;
    if (!loadBundle(options.bundle, bundle, error)) {
        std::fprintf(stderr, "glimt-app: %s\n", error.c_str());
        return 2;
    }
    utsname machine;
    bundle.hardwareModel = uname(&machine) == 0 ? machine.machine : "";
    bundle.deviceModel = "Desktop";

    CTAppDescriptor descriptor(bundle);
    CTAppDescriptor::setActiveDescriptor(&descriptor);
    ApplicationPaths paths(bundle.bundlePath, descriptor.appID(), platform::xdg::XdgFolders::resolve(options.root));
    CTAppController* application = nullptr;
    PlayerRuntime runtime(paths, stdout, [&](int code) {
        if (application)
            application->setExitCode(code);
    });
    for (const std::string& block : options.blocks) {
        if (!runtime.addCompiledBlock(block)) {
            std::fprintf(stderr, "glimt-app: %s: the block or its stub cannot be read\n", block.c_str());
            return 2;
        }
    }
    std::vector<std::function<void()>> mainThreadTasks;
    auto postTask = [&](std::function<void()> task) { mainThreadTasks.push_back(std::move(task)); };
    // Device permissions (the photo library for the camera roll) answer from the settings file.
    SettingsPermissionAuthority permissionAuthority(UserDefaults::standard());
    PermissionManager permissionManager(permissionAuthority, postTask, [&] { return runtime.apiLevel(); });
    PlayerDevicePermissions playerPermissions(permissionManager);
    player::DevicePermissions::install(&playerPermissions);
    struct PermissionsInstalled {
        ~PermissionsInstalled() { player::DevicePermissions::install(nullptr); }
    } permissionsInstalled;
    // The window is chosen before the first frame: stage web views need to know whether a
    // display shows them.
    bool onScreen = platform::window::chooseDisplayMode(options.headless, options.window, platform::window::isDisplayPresent())
        == platform::window::DisplayMode::Window;
    std::unique_ptr<WindowHost> window;
    // Stage web views show pages of the browser engine over the window when the window is on
    // a display and the engine starts there; otherwise they are this host's view without an
    // engine. Their events come as the frame loop turns. The factory goes before the tasks
    // it posts into.
    // The engine starts with the first web view: a run without one never starts GTK.
    player::app::setWebViewFactory([&](player::app::CoreWebViewClient& client) -> std::unique_ptr<player::app::PlatformWebView> {
        if (!onScreen || !platform::webview::isWebEngineAvailable())
            return std::make_unique<UnavailableWebView>(client, postTask);
        return PlatformWebViewIOS::create(client, platform::webview::createWebPage, postTask,
            [&](const platform::window::LayoutRect& viewPort) -> platform::webview::ScreenRect {
                if (!window)
                    return {};
                platform::window::DisplayRect shown = window->presenter().desktopRectOf(viewPort);
                return { shown.x, shown.y, shown.width, shown.height };
            });
    });
    struct FactoryReset {
        ~FactoryReset() { player::app::setWebViewFactory(nullptr); }
    } factoryReset;
    CTAppController controller(descriptor, runtime, [&](std::function<void()> task) { mainThreadTasks.push_back(std::move(task)); });
    application = &controller;
    // Declared after the runtime: it lets go of the display list before the runtime goes.
    runtime::CanvasFramePresenter::Options presenterOptions;
    presenterOptions.folder = options.framesTo;
    presenterOptions.canvas.width = options.width;
    presenterOptions.canvas.height = options.height;
    runtime::CanvasFramePresenter presenter(presenterOptions);
    runtime.setPresenter(&presenter);

    // The window's input goes to the player's view once the runtime's script core and the
    // window exist; input without a script core is reported on the output.
    ReportingInputSink reportingSink(stdout);
    PlayerInputSink inputSink(reportingSink);
    inputSink.setStageView([&] { return runtime.stageView(); });
    CTGameInput gameInput;
    ReportingGameInputListener gameInputListener(stdout);
    gameInput.setListener(&gameInputListener);
    // The script classes let go of the devices before they go (the runtime is still there).
    struct GameInputParting {
        ~GameInputParting() { player::gameinput::setGameInput(nullptr, nullptr); }
    } gameInputParting;
    std::unique_ptr<CTViewClient> viewClient;
    // The player's view lets go of its client (over viewClient) before that goes.
    struct StageViewParting {
        PlayerRuntime& runtime;
        ~StageViewParting() { runtime.detachStageView(); }
    } stageViewParting { runtime };
    bool windowFailed = false;
    // Text fields cut, copy and paste through the desktop clipboard while the stage is shown on
    // a display; a run drawn in memory keeps the process's own pasteboard.
    DesktopFieldClipboard desktopClipboard;
    PasteboardFieldClipboard pasteboardClipboard;
    FieldClipboard fieldClipboard(desktopClipboard, pasteboardClipboard, [&] { return onScreen && window != nullptr; });
    FieldClipboardInstallation fieldClipboardInstalled(fieldClipboard);
    std::string title = descriptor.initialWindowTitle();
    auto openWindow = [&](int width, int height) {
        if (window || windowFailed)
            return;
        std::string windowError;
        window = WindowHost::open(title.empty() ? descriptor.appID() : title, width, height, !onScreen, inputSink, windowError);
        if (window) {
            // Scripts see the screen and touch input of the window's display from now on.
            if (runtime::ZKTPlayer* platformPlayer = runtime::QORRuntime::instance().platformPlayer()) {
                platform::window::DisplayFacts display = window->presenter().displayFacts();
                player::DeviceFacts facts
                    = runtime::deviceFactsForDisplay(display.dpi, display.width, display.height, display.touchDevices);
                facts.screen = { double(display.display.x), double(display.display.y),
                    double(display.display.width), double(display.display.height) };
                facts.usableScreen = { double(display.usable.x), double(display.usable.y),
                    double(display.usable.width), double(display.usable.height) };
                platformPlayer->platform().setDeviceFacts(facts);
            }
            window->setUserInputHook([&] { runtime.recordUserInput(); });
            window->setGameInput(&gameInput);
            // The descriptor's aspect ratio turns the window: a portrait application
            // stands tall whatever its movie's shape, the movie letterboxed inside.
            viewClient = std::make_unique<CTViewClient>(*window, descriptor, [&] { return runtime.apiLevel(); },
                [] { return int64_t(kOrientationPortrait); }, 1.0);
        }
        if (!window) {
            windowFailed = true;
            std::fprintf(stderr, "glimt-app: no window (%s); frames are drawn in memory only\n", windowError.c_str());
        }
    };
    presenter.setFrameSink([&](const uint8_t* rgba, int width, int height) {
        openWindow(width, height);
        if (window)
            window->present(rgba, width, height);
        // The stage's first frame is on the screen: the launch image goes.
        controller.stageLoaded();
    });
    bool untilClosed = onScreen && !options.frames;
    int frames = options.frames.value_or(1);
    bool realTime = options.realTime || untilClosed;

    controller.didFinishLaunching(std::nullopt);
    if (options.openURL)
        controller.openURL(*options.openURL, std::nullopt, std::nullopt);
    StartResult started = controller.enterAVM(std::vector<std::string>(argv, argv + argc));
    for (const std::string& id : started.refusedExtensions)
        std::fprintf(stderr, "glimt-app: the extension id \"%s\" is not valid and was not loaded\n", id.c_str());
    if (started.errorNumber) {
        std::fprintf(stderr, "glimt-app: Error #%d: %s\n", started.errorNumber, started.message.c_str());
        return 3;
    }
    if (!runtime.loadError().empty()) {
        std::fprintf(stderr, "glimt-app: %s\n", runtime.loadError().c_str());
        return 2;
    }
    runtime.dispatchInvoke(makeInvokeEvent(descriptor, runtime.apiLevel(), bundle.bundlePath));
    // With a script core, its GameInput objects take the devices' events in place of the report.
    if (player::PlayerAvmCore* scripts = runtime.scriptWorld())
        player::gameinput::setGameInput(&gameInput, scripts);
    // The window opens at the content start, at the stage's size, showing the launch image
    // (stretched over the whole window) until the stage's first frame replaces it.
    int stageWidth = 0, stageHeight = 0;
    if (runtime.stageSize(stageWidth, stageHeight))
        openWindow(stageWidth, stageHeight);
    if (const LaunchPixels* image = controller.launchImage(); image && window) {
        int width = 0, height = 0;
        window->presenter().outputSize(width, height);
        LaunchPixels filled = scaledToFill(*image, width, height);
        if (!filled.pixels.empty())
            window->present(reinterpret_cast<const uint8_t*>(filled.pixels.data()), width, height);
    }

    int ran = 0;
    auto interval = std::chrono::duration<double>(1.0 / std::max(runtime.frameRate(), 1.0));
    auto start = std::chrono::steady_clock::now();
    auto due = start;
    // Replayed input waits for the window, which opens with the first frame drawn.
    std::vector<platform::window::InputEvent> replayed;
    for (; untilClosed || ran < frames; ++ran) {
        // The player's view takes the stage view's input once the window and the scripts exist.
        if (viewClient && !runtime.stageView())
            runtime.attachStageView(std::make_unique<StageViewClient>(*viewClient));
        const std::vector<platform::window::InputEvent>& dueInput = replay.eventsAt(ran);
        replayed.insert(replayed.end(), dueInput.begin(), dueInput.end());
        if (window) {
            for (const platform::window::InputEvent& event : replayed)
                window->postInput(event);
            replayed.clear();
        }
        // The browser engine's loop runs here, on the frame loop's thread: its page events
        // reach the scripts between frames.
        platform::webview::pumpWebPages();
        std::vector<std::function<void()>> tasks = std::move(mainThreadTasks);
        mainThreadTasks.clear();
        for (auto& task : tasks)
            task();
        controller.notifyASyncMessages();
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (window && !window->pumpInput(controller, now))
            break;
        gameInput.process();
        if (realTime) {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
            std::this_thread::sleep_until(due);
        }
        // The first frame written or shown is the one the load made; each later one is a tick's.
        if ((ran == 0 ? runtime.presentFirstFrame() : runtime.runFrame()) != runtime::PlayStatus::Completed) {
            std::fprintf(stderr, "glimt-app: the player stopped the root movie after %d frames\n", ran);
            break;
        }
        if (runtime.exitRequested()) {
            ++ran;
            break;
        }
        if (!presenter.error().empty()) {
            std::fprintf(stderr, "glimt-app: %s\n", presenter.error().c_str());
            return 1;
        }
    }
    std::printf("ran %d frames\n", ran);
    if (!options.screenshot.empty()) {
        std::string shotError;
        if (!window || !window->screenshot(options.screenshot, shotError)) {
            std::fprintf(stderr, "glimt-app: no screenshot: %s\n", window ? shotError.c_str() : "no window");
            return 1;
        }
    }
    if (!options.framesTo.empty())
        std::printf("wrote %d frames to %s\n", presenter.framesPresented(), options.framesTo.c_str());
    std::fflush(stdout);
    if (options.exitCode)
        controller.setExitCode(*options.exitCode);
    return controller.willTerminate();
}
