// The application host's launcher: starts an application from its bundle folder, runs it
// for a number of frames without a window and ends with the application's exit code.
//
//   glimt-app <bundle folder> [--frames N] [--root DIR] [--exit-code N] [--open-url URL] [-- arguments]
//
// --root keeps the application's folders (storage, caches) under DIR instead of the
// user's XDG folders. The arguments after "--" reach the application's invoke event.
// A bundle that cannot be read ends with status 2, a refused root movie with status 3.

#include "host_ios/app/CTAppController.h"
#include "host_ios/app/launcher/HeadlessRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

using namespace hostios;

namespace {

struct Options {
    std::string bundle;
    int frames { 1 };
    std::string root;
    int exitCode { 0 };
    std::optional<std::string> openURL;
};

int usage()
{
    std::fprintf(stderr, "usage: glimt-app <bundle folder> [--frames N] [--root DIR] [--exit-code N] "
                         "[--open-url URL] [-- arguments]\n");
    return 2;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--")
            break;
        bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue)
            options.frames = std::atoi(argv[++i]);
        else if (arg == "--root" && hasValue)
            options.root = argv[++i];
        else if (arg == "--exit-code" && hasValue)
            options.exitCode = std::atoi(argv[++i]);
        else if (arg == "--open-url" && hasValue)
            options.openURL = argv[++i];
        else if (options.bundle.empty() && !arg.starts_with("--"))
            options.bundle = arg;
        else
            return false;
    }
    return !options.bundle.empty() && options.frames >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return usage();

    BundleInfo bundle;
    std::string error;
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
    HeadlessRuntime runtime(paths, stdout);
    std::vector<std::function<void()>> mainThreadTasks;
    CTAppController controller(descriptor, runtime, [&](std::function<void()> task) { mainThreadTasks.push_back(std::move(task)); });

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

    for (int frame = 0; frame < options.frames; ++frame) {
        std::vector<std::function<void()>> tasks = std::move(mainThreadTasks);
        mainThreadTasks.clear();
        for (auto& task : tasks)
            task();
        controller.notifyASyncMessages();
    }
    std::printf("ran %d frames\n", options.frames);
    std::fflush(stdout);
    controller.setExitCode(options.exitCode);
    return controller.willTerminate();
}
