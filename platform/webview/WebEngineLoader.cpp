// The face of WebPage.h over the browser engine's module, opened when a page is first asked
// for: the toolkit's libraries (some two hundred) are linked then, not when the program starts.
// A module that cannot be opened is an engine that is not there: no page is made.

#include "platform/webview/WebEngine.h"
#include "platform/webview/WebPage.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace platform::webview {

namespace {

// The folder of the running program, with its slash; empty when it cannot be read.
std::string programFolder()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    std::string text(path, size_t(length));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

// The engine of the module at path, or null with why it cannot be used.
const WebEngine* openEngine(const std::string& path, std::string& why)
{
    // Kept open for the life of the process: its pages and the toolkit's state stay.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = dlerror();
        why = error ? error : path + " cannot be opened";
        return nullptr;
    }
    auto entry = reinterpret_cast<WebEngineEntry>(dlsym(module, kWebEngineSymbol));
    const WebEngine* engine = entry ? entry() : nullptr;
    if (!engine || engine->version != kWebEngineVersion) {
        why = path + " is not this program's browser engine module";
        return nullptr;
    }
    return engine;
}

// The engine, opened on the first call: beside the program, else where the build put it.
const WebEngine* engine()
{
    static const WebEngine* const opened = [] {
        const WebEngine* found = nullptr;
        std::string why = std::string(kWebEngineModuleName) + " is neither beside the program nor built";
        std::string beside = programFolder() + kWebEngineModuleName;
        if (access(beside.c_str(), F_OK) == 0)
            found = openEngine(beside, why);
#ifdef GLIMT_WEB_ENGINE_MODULE
        if (!found && access(GLIMT_WEB_ENGINE_MODULE, F_OK) == 0)
            found = openEngine(GLIMT_WEB_ENGINE_MODULE, why);
#endif
        if (!found)
            std::fprintf(stderr, "web view: no browser engine: %s\n", why.c_str());
        return found;
    }();
    return opened;
}

// Set once the engine has been asked for: until then there is nothing to pump.
const WebEngine* s_engine = nullptr;

} // namespace

bool isWebEngineAvailable()
{
    s_engine = engine();
    return s_engine && s_engine->available();
}

std::unique_ptr<WebPage> createWebPage(WebPageListener& listener)
{
    if (!isWebEngineAvailable())
        return nullptr;
    return std::unique_ptr<WebPage>(s_engine->createPage(listener));
}

void pumpWebPages()
{
    if (s_engine)
        s_engine->pump();
}

} // namespace platform::webview
