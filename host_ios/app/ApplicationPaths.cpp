/*
 * Maps an application's id and its URLs to places on disk, and keeps two running copies off one
 * storage folder. The directory getters build on the folders given at construction and create what
 * they return, so even a query touches the disk. A URL passes through stages: scheme to folder,
 * decoding, normalising, then a check of the real path, and an empty optional means it was
 * refused. StorageLock holds a file lock from a successful take until it is destroyed.
 */
#include "host_ios/app/ApplicationPaths.h"

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace hostios {

namespace {

bool hasPrefixIgnoringCase(const std::string& text, const char* prefix)
{
    size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

} // namespace

std::string lastPathComponent(const std::string& path)
{
    // Trailing slashes go first, so "a/b//" gives "b". The root keeps its single slash and yields
    // an empty string.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string parentDirectory(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // "/a/b/" gives "/a", "/a" gives "/", and a bare name gives ".".
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string normalizeRelativePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // start may equal the size, where the last part is empty and skipped; the step after that
    // passes the end and stops the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." with nothing left to remove is dropped, so the result cannot climb above its
            // start: "a/../../b" becomes "b".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return joined;
}

ApplicationPaths::ApplicationPaths(std::string bundleDirectory, const std::string& appID, platform::xdg::XdgFolders folders)
    : m_bundleDirectory(std::move(bundleDirectory))
    , m_appID(appID)
    , m_folders(std::move(folders))
{
}

std::string ApplicationPaths::storageDirectory() const
{
    std::string path = m_folders.dataHome + "/" + m_appID + "/Local Store";
    platform::xdg::makeFolders(path);
    return path;
}

std::string ApplicationPaths::cacheDirectory() const
{
    std::string path = m_folders.cacheHome + "/" + m_appID;
    platform::xdg::makeFolders(path);
    return path;
}

std::string ApplicationPaths::documentsDirectory() const
{
    std::string path = m_folders.dataHome + "/" + m_appID + "/Documents";
    platform::xdg::makeFolders(path);
    return path;
}

// Returns the data folder itself, without the application id, so applications with the same data
// home share it.
std::string ApplicationPaths::applicationSupportDirectory() const
{
    platform::xdg::makeFolders(m_folders.dataHome);
    return m_folders.dataHome;
}

std::string ApplicationPaths::runtimeSharedDirectory() const
{
    std::string path = m_folders.dataHome + "/Korva/QOR";
    platform::xdg::makeFolders(path);
    return path;
}

std::optional<std::string> ApplicationPaths::filePathForApplicationURL(const std::string& url) const
{
    std::string folder;
    size_t schemeLength;
    if (hasPrefixIgnoringCase(url, "app:/")) {
        folder = m_bundleDirectory;
        // One less than the prefix, so the rest keeps its leading slash; normalising removes it.
        schemeLength = 4;
    } else if (hasPrefixIgnoringCase(url, "app-storage:/")) {
        folder = storageDirectory();
        schemeLength = 12;
    } else {
        return std::nullopt;
    }
    std::string rest = url.substr(schemeLength);
    // The query and the fragment name no part of the file.
    size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.resize(end);
    std::string decoded;
    // An escaped NUL would cut the path short where the system reads it.
    if (!PlatformPathText::percentDecode(rest, decoded) || decoded.find('\0') != std::string::npos)
        return std::nullopt;
    // Normalising must follow decoding, so that an escaped "%2e%2e" is treated as ".." too.
    std::string relative = normalizeRelativePath(decoded);
    std::string path = relative.empty() ? folder : folder + "/" + relative;
    // A symbolic link inside the folder may lead out of it: what the path really names must
    // lie inside as well.
    if (!platform::realPathStaysInside(folder, path))
        return std::nullopt;
    return path;
}

// Closing the descriptor releases the lock. The .running file stays behind, so its presence alone
// does not mean that a copy is running.
StorageLock::~StorageLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Tries once, without waiting. On failure error holds the reason, and holder the other copy's
// process id, or 0 if none could be read. The folder must exist already, since open creates only
// the file.
bool StorageLock::take(const std::string& folder, std::string& error, long& holder)
{
    holder = 0;
    std::string path = folder + "/.running";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because pread and close may change errno.
        int why = errno;
        char text[32] = {};
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        if (n > 0)
            holder = std::strtol(text, nullptr, 10);
        ::close(fd);
        error = why == EWOULDBLOCK ? "another copy is running with it" : std::strerror(why);
        return false;
    }
    // The holder's process id, for the message a second copy gives.
    std::string pid = std::to_string(::getpid()) + "\n";
    // Only the copy with the lock gets here, so a refused one cannot overwrite the id. A failed
    // write is ignored: the lock is already held, and the id only serves the message.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    m_fd = fd;
    return true;
}

} // namespace hostios
