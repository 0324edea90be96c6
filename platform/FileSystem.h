#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file services the runtime expects from the device's frameworks (the default file
// manager, file handles, file URLs and the application's standard folders), written
// over POSIX and std::filesystem. Paths are UTF-8.
//
// Every folder the application may use lies inside one sandbox root, as an application
// container does on the device: the bundle, Documents, Library (with Caches and
// Application Support), Desktop and tmp. The root comes from setRoot, else from the
// environment variable "GLIMT_SANDBOX", else "~/.glimt/sandbox" (or "glimt-sandbox" in
// the temporary directory when there is no home).

// Where a file error comes from: the framework's own codes, or a POSIX errno value.
enum class PlatformErrorDomain {
    None,
    Cocoa,
    Posix,
    OSStatus,
};

struct PlatformFileError {
    PlatformErrorDomain domain { PlatformErrorDomain::None };
    int code { 0 };
};

// The framework's file error codes that the file manager distinguishes.
namespace CocoaFileError {
constexpr int NoSuchFile = 4;
constexpr int Locking = 255;
constexpr int ReadUnknown = 256;
constexpr int ReadNoPermission = 257;
constexpr int ReadInvalidFileName = 258;
constexpr int ReadNoSuchFile = 260;
constexpr int WriteUnknown = 512;
constexpr int WriteNoPermission = 513;
constexpr int WriteInvalidFileName = 514;
constexpr int WriteFileExists = 516;
constexpr int WriteOutOfSpace = 640;
constexpr int WriteVolumeReadOnly = 642;
} // namespace CocoaFileError

// The framework's error for a failed file operation, from the errno it failed with.
PlatformFileError platformCocoaFileError(int errnoValue, bool writing);

class PlatformSandbox {
public:
    // Moves every standard folder under root; an empty root goes back to the default.
    static void setRoot(const std::string& root);
    static std::string root();

    // The folders are made on first use, so a fresh root is usable at once.
    static std::string homeDirectory();
    static std::string bundleDirectory();
    static std::string documentsDirectory();
    static std::string libraryDirectory();
    static std::string cachesDirectory();
    static std::string applicationSupportDirectory();
    static std::string desktopDirectory();
    static std::string temporaryDirectory();

    // The executable's name (the bundle's main program) and the string values of the
    // bundle's information dictionary; the host fills them when it reads the bundle.
    static std::string executableName();
    static void setExecutableName(const std::string& name);
    static bool infoString(const std::string& key, std::string& value);
    static void setInfoString(const std::string& key, const std::string& value);
    static void clearInfoStrings();
};

enum class PlatformFileType {
    Missing,
    Regular,
    Directory,
    SymbolicLink,
    Other,
};

struct PlatformFileAttributes {
    PlatformFileType type { PlatformFileType::Missing };
    uint64_t size { 0 };
    double modificationMillis { 0 };
    // 0 when the file system does not keep a creation time.
    double creationMillis { 0 };
    uint32_t permissions { 0 };
    uint32_t ownerId { 0 };
    uint32_t groupId { 0 };
};

enum class LinkHandling {
    Follow,
    DoNotFollow,
};

class PlatformFileManager {
public:
    // Follows symbolic links: a dangling link does not exist.
    static bool fileExists(const std::string& path);
    static bool fileExists(const std::string& path, bool& isDirectory);
    static bool attributes(
        const std::string& path, LinkHandling, PlatformFileAttributes& out, int* errnoValue = nullptr);

    // One level, without intermediate folders; the new folder takes the permissions and,
    // where allowed, the owner and group of inheritFrom when given.
    static bool createDirectory(
        const std::string& path, const PlatformFileAttributes* inheritFrom, PlatformFileError& error);
    // Both refuse an existing destination, as the device's file manager does.
    static bool copyItem(const std::string& source, const std::string& destination, PlatformFileError& error);
    static bool moveItem(const std::string& source, const std::string& destination, PlatformFileError& error);
    // Removes a file, a link (not its target) or a folder with its contents.
    static bool removeItem(const std::string& path, PlatformFileError& error);
    // Names in the folder, without "." and "..", sorted by their bytes.
    static bool directoryContents(const std::string& path, std::vector<std::string>& names, int* errnoValue = nullptr);
    static bool volumeSpace(const std::string& path, double& freeBytes, double& totalBytes);
    static bool isReadable(const std::string& path);
    static bool isWritable(const std::string& path);
    static std::string currentDirectory();
    // The absolute path with links, "." and ".." resolved as far as the path exists.
    static std::string resolvedPath(const std::string& path);

    // The backup-exclusion flag of a file, kept as an extended attribute.
    static bool setExcludedFromBackup(const std::string& path, bool excluded);
    static bool isExcludedFromBackup(const std::string& path);
};

// An open file descriptor in the manner of the framework's file handles.
class PlatformFileHandle {
public:
    enum class Mode {
        Reading,
        Writing,
        Updating,
    };

    // Opens a regular file only, never waiting on a FIFO or a device: null on failure, with
    // errno left as the open failed (EISDIR for a folder, ENODEV for anything else that is not
    // a regular file).
    static PlatformFileHandle* open(const std::string& path, Mode);
    ~PlatformFileHandle();

    PlatformFileHandle(const PlatformFileHandle&) = delete;
    PlatformFileHandle& operator=(const PlatformFileHandle&) = delete;

    int fileDescriptor() const { return m_descriptor; }
    // The end offset, or -1 with errno set.
    int64_t seekToEnd();
    bool seek(uint64_t offset);
    bool truncate(uint64_t length);
    bool synchronize();
    // Writes every byte, retrying short writes; false with errno set on a failure.
    bool writeAll(const void* bytes, size_t length);

private:
    explicit PlatformFileHandle(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    int m_descriptor;
};

// Text services of the framework's strings and URLs that paths go through.
namespace PlatformPathText {

// Unicode composed form; text that is not valid UTF-8 is returned unchanged.
std::string normalizeNFC(const std::string& text);
// Compares by Unicode case folding.
bool equalsIgnoringCase(const std::string& a, const std::string& b);
// "~" and "~/..." become the home folder; other text is unchanged.
std::string expandTilde(const std::string& path);
// Expands "~", drops empty and "." components and, in absolute paths, resolves "..".
std::string standardize(const std::string& path);

// Percent-encodes every byte outside ASCII, every control byte and every ASCII byte the
// predicate refuses, with upper-case hexadecimal digits.
std::string percentEncode(const std::string& text, bool (*isAllowed)(unsigned char));
// False when an escape is malformed or the decoded bytes are not UTF-8.
bool percentDecode(const std::string& text, std::string& decoded);
// The unreserved and sub-delimiter characters with ":", "@" and "/" (the path's set),
// and the same with "?" (the query's set).
bool isURLPathCharacter(unsigned char);
bool isURLQueryCharacter(unsigned char);

// The absolute string of a file URL for an absolute or current-folder-relative path,
// with a trailing "/" when the path names a folder.
std::string fileURLString(const std::string& path);
// The decoded path of a URL string (its trailing "/" dropped); false when the string is
// not a valid URL or its path is not UTF-8.
bool urlPath(const std::string& urlText, std::string& path);
// The decoded path of a "file:" URL ("file://localhost/x" and "file:///x" alike, leading
// blanks skipped, query and fragment dropped); false for another scheme, a malformed escape or
// an escaped NUL, which would cut the path short where the system reads it.
bool fileURLPath(const std::string& url, std::string& path);
// True when the text is a valid URL string (no spaces, controls, non-ASCII bytes or
// malformed escapes).
bool isValidURLString(const std::string& urlText);

} // namespace PlatformPathText
