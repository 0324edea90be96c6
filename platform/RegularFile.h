#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reading files that a user or a bundle names. A folder, a device, a FIFO or a socket is
// refused before a byte is read: a folder cannot be read as a file, and a FIFO or a device such
// as /dev/zero may block or never end. Symbolic links are followed; what they lead to must be a
// regular file as well.

namespace platform {

// The largest file read whole unless the caller gives its own limit.
constexpr uint64_t kRegularFileLimit = uint64_t(1) << 30;

// Opens path for reading when it is a regular file: the descriptor (close-on-exec, blocking
// reads), or -1 with error saying why ("not a regular file", "is a folder", or the system's
// message). The open itself never waits on a FIFO without a writer.
int openRegularFile(const std::string& path, std::string& error);
// The same with the access mode of open(2) (O_RDONLY, O_WRONLY or O_RDWR); a refusal leaves
// errno set: the system's, EISDIR for a folder or ENODEV for anything else that is not a
// regular file.
int openRegularFile(const std::string& path, int accessMode, std::string& error);

// Reads a regular file of at most limit bytes whole. On failure bytes is empty and error says
// why, without the path (callers name the file in their own words).
bool readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
    uint64_t limit = kRegularFileLimit);
bool readRegularFile(const std::string& path, std::string& bytes, std::string& error,
    uint64_t limit = kRegularFileLimit);

// True when path, with every symbolic link along it followed as far as it exists, still lies
// inside folder (itself resolved the same way). A link that leads nowhere is refused too: a
// write through it would make its target wherever it points.
bool realPathStaysInside(const std::string& folder, const std::string& path);

} // namespace platform
