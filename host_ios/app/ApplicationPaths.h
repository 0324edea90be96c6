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

// One running copy of an application per storage folder: two copies writing the same settings
// and saved objects would each overwrite what the other kept. The lock is an advisory lock on
// a file in the folder, held while the object lives and released by the system when the process
// ends however it ends.
class StorageLock {
public:
    StorageLock() = default;
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;
    ~StorageLock();

    // Takes the folder's lock without waiting: false with the reason when another holder has it
    // (holder tells the process id it wrote there, 0 when unknown) or the lock file cannot be
    // made.
    bool take(const std::string& folder, std::string& error, long& holder);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd { -1 };
};

// The last component of a path, trailing slashes ignored; the folder above it ("/" at the
// top, "." for a bare name).
std::string lastPathComponent(const std::string& path);
std::string parentDirectory(const std::string& path);

// "a/./b/../c" becomes "a/c"; ".." never climbs above the start. Keeps no empty components.
std::string normalizeRelativePath(const std::string& path);

} // namespace hostios
