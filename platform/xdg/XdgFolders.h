#pragma once

#include <string>

// The user's folders as the XDG base-directory rules name them. With a root, every folder
// lies under it (root/.local/share, root/.config, ...) and the environment is not read, so
// tests and portable installs keep everything in one place; without one, the XDG_*
// variables answer, else the usual folders under $HOME.
namespace platform::xdg {

struct XdgFolders {
    std::string dataHome;
    std::string configHome;
    std::string cacheHome;
    std::string stateHome;
    std::string runtimeDirectory;

    static XdgFolders underRoot(const std::string& root);
    static XdgFolders fromEnvironment();
    // underRoot when root is not empty, else fromEnvironment.
    static XdgFolders resolve(const std::string& root);
};

// The user's pictures folder, where saved photographs go: $GLIMT_PICTURES_DIR when set (tests
// and portable installs), else what `xdg-user-dir PICTURES` answers when that is a folder other
// than home, else $XDG_PICTURES_DIR, else ~/Pictures. The folder may not exist yet.
std::string picturesFolder();

// Makes the folder and its missing parents (mode 0700 for new ones); false when a
// component exists and is not a folder or cannot be made.
bool makeFolders(const std::string& path);

} // namespace platform::xdg
