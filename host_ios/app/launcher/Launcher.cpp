// The launcher's run of an application bundle: the descriptor and paths, the runtime, the
// device permissions, web views, clipboard, game input and window, then the frame loop with
// replayed input, and the screenshot and exit code at the end.

#include "host_ios/app/launcher/Launcher.h"
#include "host_ios/app/launcher/LauncherWindow.h"
#include "player/library/app/NativeApplicationHost.h"
#include "player/library/app/NativeWindowHost.h"

#include "host_ios/app/CTAppController.h"
#include "host_ios/app/FieldClipboard.h"
#include "host_ios/app/UIStringTable.h"
#include "host_ios/app/launcher/AudioRecording.h"
#include "host_ios/app/launcher/DialogDebuggerPrompt.h"
#include "host_ios/app/launcher/InputReplay.h"
#include "host_ios/app/launcher/PlayerInputSink.h"
#include "player/view/PlayerInput.h"
#include "host_ios/app/launcher/PlayerRuntime.h"
#include "host_ios/app/PermissionManager.h"
#include "host_ios/app/PlatformWebViewIOS.h"
#include "host_ios/app/UnavailableWebView.h"
#include "host_ios/app/WindowHost.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/HostPlatform.h"
#include "host_ios/runtime/PlayerStageView.h"
#include "player/view/View.h"
#include "host_ios/runtime/QORRuntime.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "platform/Clock.h"
#include "platform/NetworkChanges.h"
#include "platform/TerminalProgress.h"
#include "platform/dialogs/DesktopDialogs.h"
#include "platform/webview/WebPage.h"
#include "platform/window/InputEvents.h"
#include "platform/window/TextInput.h"
#include "player/core/PlayerDebuggerSession.h"
#include "player/core/CorePlayer.h"
#include "player/library/gameinput/GameInputHost.h"
#include "player/library/sensors/DesktopSensors.h"
#include "player/script/PlayerAvmCore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace hostios {

namespace {

// The system's network changes go to the native application object and the net connections
// once a script listens for "networkChange" or has a connection (the monitor starts then, and
// stays); the object makes a burst of them one event.
void relayNetworkChanges(platform::NetworkChangeMonitor& monitor, player::PlayerAvmCore& scripts)
{
    if (!monitor.isStarted()) {
        if (monitor.isRefused() || !player::app::watchesNetworkChanges(scripts))
            return;
        std::string error;
        if (!monitor.start(error))
            std::fprintf(stderr, "glimt-app: network changes are not reported (%s)\n", error.c_str());
        return;
    }
    if (monitor.takeChanges() > 0)
        player::app::notifyNetworkChange(scripts);
}

// Why the folder cannot take files, or nothing when it can.
std::string unwritableFolder(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (::access(path.c_str(), W_OK) != 0)
        return std::strerror(errno);
    return {};
}

// Why a file cannot be written at path (a folder stands there, or its folder cannot take
// files), or nothing when it can.
std::string unwritableFile(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "is a folder";
    std::string folder = parentDirectory(path);
    std::string wrong = unwritableFolder(folder);
    return wrong.empty() ? wrong : "the folder " + folder + ": " + wrong;
}

} // namespace

int runApplication(const LaunchOptions& options, const std::vector<std::string>& arguments, LaunchObserver* observer)
{
    // A recorded run's mixer plays into the recording: made before anything can sound.
    std::optional<AudioRecording> recording;
    if (!options.audioTo.empty())
        recording.emplace();
    InputReplay replay;
    std::string error;
    if (!options.input.empty() && !replay.load(options.input, error)) {
        std::fprintf(stderr, "glimt-app: %s\n", error.c_str());
        return 2;
    }
    // The sound and the screenshot are written once the run is over: a place they cannot go is
    // said before the run rather than after it.
    for (auto [path, what] : { std::pair(&options.audioTo, "no sound file"), std::pair(&options.screenshot, "no screenshot") }) {
        if (std::string wrong = path->empty() ? std::string() : unwritableFile(*path); !wrong.empty()) {
            std::fprintf(stderr, "glimt-app: %s: %s: %s\n", what, path->c_str(), wrong.c_str());
            return 1;
        }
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
    // The application keeps its settings and saved objects in its storage folder: one that
    // cannot be made or written would lose them without a word, so the run does not start.
    if (std::string storage = paths.storageDirectory(), wrong = unwritableFolder(storage); !wrong.empty()) {
        std::fprintf(stderr, "glimt-app: %s: the application's storage folder cannot be made or written (%s)\n",
            storage.c_str(), wrong.c_str());
        return 2;
    }
    // A second copy on the same storage would overwrite the first one's settings and saved
    // work as each writes its own: it does not start.
    StorageLock storageLock;
    if (long holder = 0; !storageLock.take(paths.storageDirectory(), error, holder)) {
        std::fprintf(stderr, "glimt-app: %s: the application's storage folder is in use (%s%s); close that copy, or give this "
                             "one a storage folder of its own with --root\n",
            paths.storageDirectory().c_str(), error.c_str(),
            holder > 0 ? (", process " + std::to_string(holder)).c_str() : "");
        return 2;
    }
    CTAppController* application = nullptr;
    // The players this run makes print their trace lines only when the developer asked.
    runtime::HostPlatform::setDefaultTrace(options.trace ? runtime::HostPlatform::Trace::Print : runtime::HostPlatform::Trace::Drop);
    struct TraceDefaultReset {
        ~TraceDefaultReset() { runtime::HostPlatform::setDefaultTrace(runtime::HostPlatform::Trace::Print); }
    } traceDefaultReset;
    PlayerRuntime runtime(paths, options.trace ? stdout : nullptr, [&](int code) {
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
    // The accelerometer and the location come from the system's services on the system bus,
    // joined when a script first asks about a sensor; the frame loop takes what they report.
    player::DesktopSensors desktopSensors(std::string(), descriptor.appID(), [] { return platform::mediaClockSeconds() * 1000.0; });
    player::DeviceSensors::install(&desktopSensors);
    struct SensorsInstalled {
        ~SensorsInstalled() { player::DeviceSensors::install(nullptr); }
    } sensorsInstalled;
    // The window is chosen before the first frame: stage web views need to know whether a
    // display shows them.
    bool onScreen = platform::window::chooseDisplayMode(options.headless, options.window, platform::window::isDisplayPresent())
        == platform::window::DisplayMode::Window;
    // A window on a display asks for the debugger in dialogs; otherwise the countdown goes to
    // standard error.
    DialogDebuggerPrompt debuggerDialogs;
    player::DebuggerLaunchSettings& debuggerSettings = player::launcherDebuggerSettings();
    if (debuggerSettings.enabled && onScreen && platform::DesktopDialogs::available())
        debuggerSettings.windowPrompt = &debuggerDialogs;
    struct DebuggerDialogsReset {
        ~DebuggerDialogsReset() { player::launcherDebuggerSettings().windowPrompt = nullptr; }
    } debuggerDialogsReset;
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
    // In "gpu" and "direct" render modes the stage view's display composites the frames in GL.
    presenter.setStageListSource([&]() -> player::SoftwareDisplayList* {
        runtime::PlayerStageView* stageView = runtime.stageView();
        return stageView ? stageView->displayList() : nullptr;
    });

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
    // The window's text input: an editable field with the focus starts it, so that input methods
    // compose in place, and the field's caret (in stage pixels) places their candidates.
    std::unique_ptr<platform::window::TextInput> systemTextInput = platform::window::createSDLTextInput();
    platform::window::MappedTextInput textInput(*systemTextInput, [&](const platform::window::TextInputRect& caret) {
        if (!window)
            return caret;
        platform::window::DisplayRect shown = window->presenter().windowRectOf(
            { caret.x, caret.x + caret.width, caret.y, caret.y + caret.height });
        return platform::window::TextInputRect { shown.x, shown.y, shown.width, shown.height };
    });
    // The player's view lets go of its client (over viewClient) and of the text input before
    // those go.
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
    // The captions of the fields' editing menu come from the runtime's string file.
    struct MenuStringsInstallation {
        textfields::EditMenuStrings* saved { std::exchange(textfields::editingGlobals().menuStrings, &UIStringTable::instance()) };
        ~MenuStringsInstallation() { textfields::editingGlobals().menuStrings = saved; }
    } menuStringsInstalled;
    std::string title = descriptor.initialWindowTitle();
    // The application's first window as the descriptor asks for it; the stage's native window
    // drives the launcher's window.
    LauncherWindows nativeWindows(
        readInitialWindowSettings(readApplicationDescriptorXML(bundle.bundlePath).value_or(std::string())),
        title.empty() ? descriptor.appID() : title);
    player::app::setNativeWindowHost(&nativeWindows);
    struct NativeWindowsParting {
        LauncherWindows& windows;
        ~NativeWindowsParting()
        {
            player::app::setNativeWindowHost(nullptr);
            windows.attach(nullptr);
        }
    } nativeWindowsParting { nativeWindows };
    auto openWindow = [&](int width, int height) {
        if (window || windowFailed)
            return;
        std::string windowError;
        const InitialWindowSettings& asked = nativeWindows.settings();
        platform::window::WindowOptions windowOptions = nativeWindows.windowOptions(!onScreen);
        // The "gpu" and "direct" render modes present through a GL ES context of the window's.
        const std::string renderMode = descriptor.renderMode();
        windowOptions.glesContext = renderMode == "gpu" || renderMode == "direct";
        window = WindowHost::open(nativeWindows.initialWindowTitle(), asked.width.value_or(width),
            asked.height.value_or(height), windowOptions, inputSink, windowError);
        if (window) {
            nativeWindows.attach(window.get());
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
                platformPlayer->platform().setLockKeys(platform::window::isLockKeyOn);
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
    StartResult started = controller.enterAVM(arguments);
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
    if (player::PlayerAvmCore* scripts = runtime.scriptWorld()) {
        player::gameinput::setGameInput(&gameInput, scripts);
        // The descriptor's render mode, before the stage view is made for it: "gpu" and
        // "direct" present through GL ES.
        static const char* const modes[] = { "auto", "cpu", "gpu", "direct" };
        std::string mode = descriptor.renderMode();
        for (uint32_t i = 0; i < 4; ++i) {
            if (mode == modes[i])
                scripts->corePlayer().setRenderMode(i);
        }
    }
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

    platform::NetworkChangeMonitor networkChanges;
    int ran = 0;
    // A counted run on a terminal shows how far it has come.
    platform::TerminalProgress progress("glimt-app", "frame", untilClosed ? 0 : frames);
    auto start = std::chrono::steady_clock::now();
    auto due = start;
    // Replayed input waits for the window, which opens with the first frame drawn.
    std::vector<platform::window::InputEvent> replayed;
    for (; untilClosed || ran < frames; ++ran) {
        // The player's view takes the stage view's input once the window and the scripts exist.
        if (viewClient && !runtime.stageView()) {
            if (runtime::PlayerStageView* stageView = runtime.attachStageView(std::make_unique<StageViewClient>(*viewClient)))
                stageView->view().setTextInput(&textInput);
        }
        // The stage view's display follows the window's size (and is made in the first place
        // here: the software frames are drawn by the presenter, not by the view's paints).
        if (runtime::PlayerStageView* stageView = runtime.stageView()) {
            stageView->view().updateDisplay(false);
            if (player::PlayerInput* input = stageView->view().input())
                input->setSoftKeyboardHeight(options.softKeyboardHeight);
        }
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
        // A script closed the window: "closing" and "close" go to it, and the run ends.
        if (nativeWindows.closeRequested()) {
            if (player::PlayerAvmCore* scripts = runtime.scriptWorld()) {
                player::app::dispatchWindowClosing(*scripts, false);
                player::app::dispatchWindowClose(*scripts);
            }
            nativeWindows.markClosed();
            break;
        }
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The user closed the window: a script may keep it open by preventing "closing".
        if (window && !window->pumpInput(controller, now)) {
            player::PlayerAvmCore* scripts = runtime.scriptWorld();
            if (!scripts || player::app::dispatchWindowClosing(*scripts, true)) {
                if (scripts)
                    player::app::dispatchWindowClose(*scripts);
                nativeWindows.markClosed();
                break;
            }
        }
        // The user took the window to full screen, or out of it, through the window manager:
        // the stage goes with it as if its content had asked (the keyboard still types, as in
        // any desktop window).
        if (window) {
            std::optional<bool> desktopFullScreen = window->presenter().takeDesktopFullScreenChange();
            if (runtime::PlayerStageView* stageView = runtime.stageView(); stageView && desktopFullScreen)
                stageView->view().setFullScreen(*desktopFullScreen, true);
        }
        // What the window system made of the window (the user or the window manager moved,
        // sized, minimised or focused it) reaches the stage's native window; the system's
        // network changes reach the application.
        if (player::PlayerAvmCore* scripts = runtime.scriptWorld()) {
            player::app::dispatchWindowChanges(*scripts);
            relayNetworkChanges(networkChanges, *scripts);
        }
        gameInput.process();
        desktopSensors.pump();
        if (realTime) {
            // Read each frame: hidden, a throttled player plays a frame a throttle period.
            auto interval = std::chrono::duration<double>(runtime.tickInterval());
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
            runtime.deliverMessagesUntil(due);
        }
        // The first frame written or shown is the one the load made; each later one is a tick's.
        if ((ran == 0 ? runtime.presentFirstFrame() : runtime.runFrame()) != runtime::PlayStatus::Completed) {
            progress.finish();
            std::fprintf(stderr, "glimt-app: the player stopped the root movie after %d frames\n", ran);
            break;
        }
        if (recording)
            recording->framePlayed(runtime.frameRate());
        if (observer)
            observer->frameDone(ran, runtime, presenter);
        progress.stepDone(ran + 1);
        if (runtime.exitRequested()) {
            ++ran;
            break;
        }
        if (!presenter.error().empty()) {
            progress.finish();
            std::fprintf(stderr, "glimt-app: %s\n", presenter.error().c_str());
            return 1;
        }
    }
    progress.finish();
    std::printf("ran %d frames\n", ran);
    if (!options.screenshot.empty()) {
        std::string shotError;
        if (!window || !window->screenshot(options.screenshot, shotError)) {
            std::fprintf(stderr, "glimt-app: no screenshot: %s\n", window ? shotError.c_str() : "no window");
            return 1;
        }
    }
    if (recording) {
        std::string soundError;
        if (!recording->write(options.audioTo, soundError)) {
            std::fprintf(stderr, "glimt-app: no sound file: %s\n", soundError.c_str());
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

} // namespace hostios
