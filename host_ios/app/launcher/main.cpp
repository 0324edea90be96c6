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
// --trace prints the application's trace lines and the host's report of the events it hands the
// application on standard output; a user's run leaves them out.
// --audio-to writes the sound the application plays into a WAV file instead of the system's
// output, one frame interval of it for each frame played.
// A bundle or root movie that cannot be read or loaded, or an application storage folder that
// cannot be made or written, ends with status 2, a refused root
// movie with status 3, a frame that cannot be written with status 1; arguments it cannot use
// end with a message and status 2. --help tells the options. A counted run whose error output
// is a terminal shows its progress there.

#include "debug/telemetry/TelemetrySettings.h"
#include "player/core/PlayerDebuggerSession.h"
#include "host_ios/app/launcher/Launcher.h"
#include "movie/display/DisplayCanvasRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace hostios;

namespace {

using Options = LaunchOptions;

const char* const kUsage = "usage: glimt-app <bundle folder> [--frames N] [--frames-to FOLDER] [--real-time] "
                           "[--root DIR] [--exit-code N] [--open-url URL] [--window | --headless] "
                           "[--screenshot FILE] [--size WxH] [--block FILE.abc]... [--input FILE] [--soft-keyboard H] [--audio-to FILE.wav] [--telemetry HOST[:PORT]] "
                           "[--debugger HOST[:PORT] | --debugger-listen PORT] [--trace] [-- arguments]\n";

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
      "  --soft-keyboard H   an on-screen keyboard H pixels high, as on a touch screen: it comes up\n"
      "                      when an editable field is tapped and the stage slides up above it\n"
      "  --audio-to FILE.wav write the sound the application plays into FILE.wav, one frame's worth a frame\n"
      "  --telemetry HOST[:PORT]  stream telemetry to a profiler there (port 7934 by default)\n"
      "  --debugger HOST[:PORT]   connect the root movie to a script debugger there (port 7935 by default)\n"
      "  --debugger-listen PORT   wait up to 60 s for a script debugger to connect on PORT (0: 7936)\n"
      "  --trace             print the application's trace lines and the events it is handed\n"
      "  -- arguments        arguments for the application's invoke event\n"
      "  --help              this text\n"
      "\n"
      "Exit status: the application's exit code; 1 a frame, screenshot or sound file cannot be\n"
      "written (a screenshot or sound file whose place cannot take it is refused before the run); 2 bad\n"
      "arguments, a bundle or root movie that cannot be read or loaded, or a storage folder that\n"
      "cannot be made or written or that another running copy of the application holds; 3 a\n"
      "refused root movie.\n";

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
        = { "--frames", "--frames-to", "--block", "--screenshot", "--root", "--exit-code", "--open-url", "--input", "--size", "--telemetry", "--soft-keyboard", "--audio-to",
              "--debugger", "--debugger-listen" };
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
        } else if (arg == "--trace") {
            options.trace = true;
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
        } else if (arg == "--audio-to") {
            options.audioTo = argv[++i];
        } else if (arg == "--telemetry") {
            // The developer's flag: players made from now on stream to this profiler unless a
            // "telemetry.cfg" of the user's configuration folder says otherwise.
            telemetry::TelemetrySettings& settings = telemetry::companionTelemetrySettings();
            if (!telemetry::parseTelemetryAddress(argv[++i], settings.host, settings.port))
                return std::string("--telemetry takes HOST or HOST:PORT, not ") + argv[i];
        } else if (arg == "--debugger") {
            // The developer's flag: the main player connects to this debugger once its root
            // movie starts.
            player::DebuggerLaunchSettings& settings = player::launcherDebuggerSettings();
            if (!player::parseDebuggerAddress(argv[++i], settings.host, settings.port))
                return std::string("--debugger takes HOST or HOST:PORT, not ") + argv[i];
            settings.enabled = true;
        } else if (arg == "--debugger-listen") {
            player::DebuggerLaunchSettings& settings = player::launcherDebuggerSettings();
            std::string port = argv[++i];
            char* end = nullptr;
            long number = std::strtol(port.c_str(), &end, 10);
            if (port.empty() || *end || number < 0 || number > 65535)
                return "--debugger-listen takes a port from 0 to 65535, not " + port;
            settings.enabled = true;
            settings.listen = true;
            settings.listenPort = int32_t(number);
        } else if (arg == "--soft-keyboard") {
            std::optional<int> height = wholeNumber(argv[++i], 0, 8192);
            if (!height)
                return std::string("--soft-keyboard takes a height in pixels from 0 to 8192, not ") + argv[i];
            options.softKeyboardHeight = *height;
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

    return runApplication(options, std::vector<std::string>(argv, argv + argc));
}
