/*
 * Works out where the program keeps its files and creates such folders on request. A given root
 * puts all five folders below it and ignores the environment; without one, defaults below the home
 * folder are overridden one by one by the XDG variables. The pictures folder is looked up
 * separately and may run an external tool. Looking up a path creates nothing: only makeFolders
 * touches the disk.
 */
#include "platform/xdg/XdgFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::xdg {

namespace {

// The XDG rules ignore a variable that is empty or holds a relative path.
std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value starts with its terminator, so this one test refuses it along with relative
    // paths.
    if (!value || value[0] != '/')
        return {};
    return value;
}

std::string homeFolder()
{
    std::string home = absoluteVariable("HOME");
    return home.empty() ? "/tmp" : home;
}

// The first line the user-dirs tool prints, empty when it is missing or fails.
std::string userDirsAnswer(const char* name)
{
    std::string command = std::string("xdg-user-dir ") + name + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string answer;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        answer += buffer;
    // The exit status is known only after the output is read to its end; a failing tool's output
    // is dropped, whatever it printed.
    if (pclose(pipe) != 0)
        return {};
    answer = answer.substr(0, answer.find('\n'));
    // A lone "/" counts as no answer.
    return answer.size() > 1 && answer[0] == '/' ? answer : std::string();
}

} // namespace

// The first usable answer wins: the program's own variable, the tool, the XDG variable, then
// Pictures below home.
std::string picturesFolder()
{
    std::string chosen = absoluteVariable("GLIMT_PICTURES_DIR");
    if (!chosen.empty())
        return chosen;
    std::string home = homeFolder();
    // The tool answers home itself for a folder the user never set.
    chosen = userDirsAnswer("PICTURES");
    if (!chosen.empty() && chosen != home && chosen != home + "/")
        return chosen;
    chosen = absoluteVariable("XDG_PICTURES_DIR");
    return chosen.empty() ? home + "/Pictures" : chosen;
}

XdgFolders XdgFolders::underRoot(const std::string& root)
{
    std::string base = root;
    // "/data//" becomes "/data"; the size check keeps a root of "/" from being emptied.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    XdgFolders folders;
    folders.dataHome = base + "/.local/share";
    folders.configHome = base + "/.config";
    folders.cacheHome = base + "/.cache";
    folders.stateHome = base + "/.local/state";
    folders.runtimeDirectory = base + "/.run";
    return folders;
}

XdgFolders XdgFolders::fromEnvironment()
{
    XdgFolders folders = underRoot(homeFolder());
    struct Override {
        const char* variable;
        std::string XdgFolders::*field;
    };
    const Override overrides[] = {
        { "XDG_DATA_HOME", &XdgFolders::dataHome },
        { "XDG_CONFIG_HOME", &XdgFolders::configHome },
        { "XDG_CACHE_HOME", &XdgFolders::cacheHome },
        { "XDG_STATE_HOME", &XdgFolders::stateHome },
        { "XDG_RUNTIME_DIR", &XdgFolders::runtimeDirectory },
    };
    // An unset or relative variable leaves the default from underRoot in place.
    for (const Override& o : overrides) {
        std::string value = absoluteVariable(o.variable);
        if (!value.empty())
            folders.*o.field = value;
    }
    // Without a runtime folder from the session, one private to the user under /tmp.
    if (!absoluteVariable("XDG_RUNTIME_DIR").size())
        folders.runtimeDirectory = "/tmp/glimt-runtime-" + std::to_string(getuid());
    return folders;
}

XdgFolders XdgFolders::resolve(const std::string& root) { return root.empty() ? fromEnvironment() : underRoot(root); }

bool makeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    // Parents come before children, as mkdir makes one level at a time: "/a/b" gives "/a", then
    // "/a/b". The search starts at 1 to pass over the leading slash. New folders are open to their
    // owner only; existing ones keep their mode.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the end of the path must
    // prove to be a folder.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform::xdg
