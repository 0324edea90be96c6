// Application bundles built from fuzzed property lists: each input becomes the Info.plist of a
// bundle on disk that also holds hostile neighbours of its root movie (a FIFO, a link to
// /dev/zero, a folder, a link that leads out of the bundle). The bundle is loaded and started
// as the launcher does it without a player: read and checked, its application folders made,
// its content planned, admitted and its root movie read. Nothing may crash or hang, and no
// folder or file it reaches may lie outside its place.

#include "host_ios/app/ApplicationPaths.h"
#include "host_ios/app/CTAppController.h"
#include "host_ios/app/InitialContent.h"
#include "host_ios/app/launcher/HeadlessRuntime.h"
#include "platform/RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace hostios;

namespace {

struct Workspace {
    std::string root;
    std::string bundle;
    std::string folders;
    std::FILE* sink { nullptr };
};

// The bundle and the user's folders, made once: the root movie and its hostile neighbours
// stay, the Info.plist is written for each input.
const Workspace& workspace()
{
    static const Workspace made = [] {
        Workspace w;
        char pattern[] = "/tmp/glimt-bundle-fuzz-XXXXXX";
        w.root = mkdtemp(pattern) ? pattern : "/tmp/glimt-bundle-fuzz";
        w.bundle = w.root + "/Fuzz.app";
        w.folders = w.root + "/home";
        std::filesystem::create_directories(w.bundle + "/content/folder.zkt");
        std::filesystem::create_directories(w.folders);
        // A plain movie of the smallest kind: signature, version, length, an empty frame
        // rectangle, rate and count.
        const char movie[] = { 'F', 'T', 'K', 10, 17, 0, 0, 0, 0, 0, 24, 1, 0, 0, 0, 0, 0 };
        std::ofstream(w.bundle + "/main.zkt", std::ios::binary).write(movie, sizeof movie);
        std::ofstream(w.root + "/outside.zkt", std::ios::binary).write(movie, sizeof movie);
        ::mkfifo((w.bundle + "/fifo.zkt").c_str(), 0600);
        std::error_code ignored;
        std::filesystem::create_symlink("/dev/zero", w.bundle + "/zero.zkt", ignored);
        std::filesystem::create_symlink(w.root + "/outside.zkt", w.bundle + "/outside.zkt", ignored);
        std::filesystem::create_directories(w.bundle + "/META-INF/QOR");
        w.sink = std::fopen("/dev/null", "w");
        return w;
    }();
    return made;
}

void mustStayInside(const std::string& folder, const std::string& path)
{
    if (!platform::realPathStaysInside(folder, path)) {
        std::fprintf(stderr, "%s lies outside %s\n", path.c_str(), folder.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Workspace& w = workspace();
    std::ofstream(w.bundle + "/Info.plist", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    BundleInfo bundle;
    std::string error;
    if (!loadBundle(w.bundle, bundle, error))
        return 0;
    bundle.hardwareModel = "Fuzz1,2";
    bundle.deviceModel = "Desktop";
    CTAppDescriptor descriptor(bundle);
    ApplicationPaths paths(bundle.bundlePath, descriptor.appID(), platform::xdg::XdgFolders::underRoot(w.folders));
    // The application's folders are named by its identifier: each lies inside the user's.
    mustStayInside(w.folders, paths.storageDirectory());
    mustStayInside(w.folders, paths.cacheDirectory());
    mustStayInside(w.folders, paths.documentsDirectory());
    InitialContentPlan plan = planInitialContent(descriptor);
    if (std::optional<std::string> file = paths.filePathForApplicationURL(plan.mainMovieURL))
        mustStayInside(w.bundle, *file);
    HeadlessRuntime runtime(paths, w.sink);
    StartResult started = startInitialContent(descriptor, runtime);
    if (started.errorNumber == 0)
        runtime.dispatchInvoke(makeInvokeEvent(descriptor, runtime.apiLevel(), bundle.bundlePath));
    std::error_code ignored;
    std::filesystem::remove_all(w.folders, ignored);
    return 0;
}
