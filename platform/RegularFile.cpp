/*
 * Opens files by path but accepts only regular ones, and builds whole-file reading on that. Both
 * readRegularFile overloads go through readWhole, which sizes its buffer with fstat and reads
 * until it is full or the file ends. realPathStaysInside stands apart: it compares resolved paths
 * and opens nothing.
 */
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const std::string& path, int accessMode, std::string& error)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer (or, to write, for a
    // reader); the flag is dropped again once the file is known to be regular.
    int descriptor;
    do
        descriptor = ::open(path.c_str(), accessMode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // strerror may itself change errno, so the value is kept and put back for callers that
        // test it.
        int failure = errno;
        error = std::strerror(failure);
        errno = failure;
        return -1;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        int failure = errno;
        error = std::strerror(failure);
        ::close(descriptor);
        errno = failure;
        return -1;
    }
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // will be read even if the path is replaced meanwhile.
    if (!S_ISREG(status.st_mode)) {
        bool folder = S_ISDIR(status.st_mode);
        error = folder ? "is a folder" : "not a regular file";
        ::close(descriptor);
        errno = folder ? EISDIR : ENODEV;
        return -1;
    }
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

int openRegularFile(const std::string& path, std::string& error)
{
    return openRegularFile(path, O_RDONLY, error);
}

namespace {

template <typename Bytes> bool readWhole(const std::string& path, Bytes& bytes, std::string& error, uint64_t limit)
{
    bytes.clear();
    int descriptor = openRegularFile(path, error);
    if (descriptor < 0)
        return false;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || uint64_t(status.st_size) > limit) {
        error = "larger than " + std::to_string(limit) + " bytes";
        ::close(descriptor);
        return false;
    }
    bytes.resize(size_t(status.st_size));
    size_t total = 0;
    while (total < bytes.size()) {
        // read may deliver less than asked, so each pass continues at offset total: 10 bytes
        // arriving as 6 and 4 take two passes. Bytes appended after the fstat are not read.
        ssize_t got = ::read(descriptor, reinterpret_cast<char*>(bytes.data()) + total, bytes.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(descriptor);
            bytes.clear();
            return false;
        }
        // A file that shrank while it was read ends where it now ends.
        if (got == 0)
            break;
        total += size_t(got);
    }
    bytes.resize(total);
    ::close(descriptor);
    return true;
}

} // namespace

bool readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t limit)
{
    return readWhole(path, bytes, error, limit);
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& error, uint64_t limit)
{
    return readWhole(path, bytes, error, limit);
}

bool realPathStaysInside(const std::string& folder, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path base = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    // weakly_canonical resolves only the part that exists, so a dangling link would keep its own
    // name and seem to lie inside the folder.
    if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error))
        return false;
    fs::path real = fs::weakly_canonical(path, error);
    if (error)
        return false;
    auto baseEnd = base.end();
    // A folder given with a trailing slash has an empty last element.
    if (!base.empty() && base.filename().empty())
        --baseEnd;
    // Compared element by element, not as text: for folder /data/app, the path /data/app2/x fails
    // at app2 although the strings share a prefix. The folder itself counts as inside.
    auto [inBase, inReal] = std::mismatch(base.begin(), baseEnd, real.begin(), real.end());
    return inBase == baseEnd;
}

} // namespace platform
