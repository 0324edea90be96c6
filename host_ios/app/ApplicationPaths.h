#pragma once

#include "platform/xdg/XdgFolders.h"

#include <optional>
#include <string>

// Where an application's files live on Linux: the bundle folder (read-only, "app:/"), its
// storage folder ("app-storage:/") and caches under the user's XDG folders, and the
// runtime's shared folder. Folders are made on first use.
namespace hostios {

class ApplicationPaths {
public:
    ApplicationPaths(std::string bundleDirectory, const std::string& appID, platform::xdg::XdgFolders folders);

    const std::string& bundleDirectory() const { return m_bundleDirectory; }
    // <data>/<application id>/Local Store
    std::string storageDirectory() const;
    // <cache>/<application id>
    std::string cacheDirectory() const;
    // <data>/<application id>/Documents
    std::string documentsDirectory() const;
    // The user's application support folder (the XDG data folder).
    std::string applicationSupportDirectory() const;
    // <data>/Korva/QOR, shared by every application of the runtime.
    std::string runtimeSharedDirectory() const;

    // The file behind an "app:/" or "app-storage:/" URL (scheme without regard to case),
    // percent escapes decoded. A path that would climb out of its folder through ".."
    // stops at the folder, as the application's file objects do; null for other URLs,
    // undecodable escapes, and paths that a symbolic link leads out of the folder.
    std::optional<std::string> filePathForApplicationURL(const std::string& url) const;

private:
    std::string m_bundleDirectory;
    std::string m_appID;
    platform::xdg::XdgFolders m_folders;
};

// The last component of a path, trailing slashes ignored; the folder above it ("/" at the
// top, "." for a bare name).
std::string lastPathComponent(const std::string& path);
std::string parentDirectory(const std::string& path);

// "a/./b/../c" becomes "a/c"; ".." never climbs above the start. Keeps no empty components.
std::string normalizeRelativePath(const std::string& path);

} // namespace hostios
