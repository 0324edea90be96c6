/*
 * Gives the program its own folder tree, file operations with Cocoa-style error codes, and text
 * handling for paths and file URLs, on top of POSIX calls, std::filesystem and ICU. The sandbox
 * part keeps one mutex-guarded state and derives the standard folders from its root, creating them
 * when asked for. The path part leans on the other two: a leading tilde expands to the sandbox
 * home, and building a file URL asks the file manager for the current directory and whether the
 * path is a folder.
 */
#include "platform/FileSystem.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <strings.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The same errno maps to a different code for reading and for writing: ENOENT gives NoSuchFile
// when writing and ReadNoSuchFile otherwise. Full disk, read-only volume and busy file have one
// code for both directions.
PlatformFileError platformCocoaFileError(int errnoValue, bool writing)
{
    using namespace CocoaFileError;
    int code;
    switch (errnoValue) {
    case ENOENT:
        code = writing ? NoSuchFile : ReadNoSuchFile;
        break;
    case EACCES:
    case EPERM:
        code = writing ? WriteNoPermission : ReadNoPermission;
        break;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        code = writing ? WriteInvalidFileName : ReadInvalidFileName;
        break;
    case EEXIST:
    case ENOTEMPTY:
        // An occupied target has a code of its own only when writing; a read that reports it falls
        // back to the unknown error.
        code = writing ? WriteFileExists : ReadUnknown;
        break;
    case ENOSPC:
    case EDQUOT:
        code = WriteOutOfSpace;
        break;
    case EROFS:
        code = WriteVolumeReadOnly;
        break;
    case EBUSY:
        code = Locking;
        break;
    default:
        code = writing ? WriteUnknown : ReadUnknown;
        break;
    }
    return { PlatformErrorDomain::Cocoa, code };
}

// --- Sandbox

namespace {

// The lock guards the other fields. An empty root or executableName means that none has been set.
struct SandboxState {
    std::mutex lock;
    std::string root;
    std::string executableName;
    std::map<std::string, std::string> info;
};

SandboxState& sandbox()
{
    // Built at the first call, which the language makes thread-safe, so it also works when used
    // during static initialization elsewhere.
    static SandboxState state;
    return state;
}

// Tries GLIMT_SANDBOX, then a folder below HOME, then the temporary folder. A variable that is set
// but empty counts as missing.
std::string defaultRoot()
{
    if (const char* configured = std::getenv("GLIMT_SANDBOX"); configured && *configured)
        return configured;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.glimt/sandbox";
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    if (error)
        temporary = "/tmp";
    return (temporary / "glimt-sandbox").string();
}

// A standard folder below the root, made when missing.
std::string sandboxFolder(const char* relative)
{
    // root() takes the state's lock itself. The mutex is not recursive, so this must not run while
    // the lock is held.
    std::string path = PlatformSandbox::root();
    if (*relative)
        path += std::string("/") + relative;
    // A folder that cannot be made is not reported here: the path is returned all the same, and a
    // later use of it fails.
    std::error_code ignored;
    fs::create_directories(path, ignored);
    return path;
}

} // namespace

void PlatformSandbox::setRoot(const std::string& root)
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    sandbox().root = root;
}

std::string PlatformSandbox::root()
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    // The default is worked out once and stored, so later changes to the environment have no
    // effect. Setting an empty root makes the next call work it out again.
    if (sandbox().root.empty())
        sandbox().root = defaultRoot();
    return sandbox().root;
}

std::string PlatformSandbox::homeDirectory()
{
    return sandboxFolder("");
}
std::string PlatformSandbox::bundleDirectory()
{
    return sandboxFolder("Glimt.app");
}
std::string PlatformSandbox::documentsDirectory()
{
    return sandboxFolder("Documents");
}
std::string PlatformSandbox::libraryDirectory()
{
    return sandboxFolder("Library");
}
std::string PlatformSandbox::cachesDirectory()
{
    return sandboxFolder("Library/Caches");
}
std::string PlatformSandbox::applicationSupportDirectory()
{
    return sandboxFolder("Library/Application Support");
}
std::string PlatformSandbox::desktopDirectory()
{
    return sandboxFolder("Desktop");
}
std::string PlatformSandbox::temporaryDirectory()
{
    return sandboxFolder("tmp");
}

std::string PlatformSandbox::executableName()
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    // The C library's name for the running program stands in, without being stored, until a name
    // is set.
    if (sandbox().executableName.empty())
        return program_invocation_short_name;
    return sandbox().executableName;
}

void PlatformSandbox::setExecutableName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    sandbox().executableName = name;
}

// Leaves value untouched when the key is missing, so a caller can put its default there
// beforehand.
bool PlatformSandbox::infoString(const std::string& key, std::string& value)
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    auto found = sandbox().info.find(key);
    if (found == sandbox().info.end())
        return false;
    value = found->second;
    return true;
}

void PlatformSandbox::setInfoString(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    sandbox().info[key] = value;
}

void PlatformSandbox::clearInfoStrings()
{
    std::lock_guard<std::mutex> guard(sandbox().lock);
    sandbox().info.clear();
}

// --- File manager

namespace {

double timespecMillis(const struct timespec& time)
{
    // The integer division drops the part below a millisecond: 1 s and 999999999 ns give 1999.0.
    return double(time.tv_sec) * 1000.0 + double(time.tv_nsec / 1000000);
}

PlatformFileType fileTypeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PlatformFileType::Regular;
    if (S_ISDIR(mode))
        return PlatformFileType::Directory;
    if (S_ISLNK(mode))
        return PlatformFileType::SymbolicLink;
    return PlatformFileType::Other;
}

PlatformFileError errorFrom(const std::error_code& code, bool writing)
{
    return platformCocoaFileError(code.value(), writing);
}

} // namespace

bool PlatformFileManager::fileExists(const std::string& path)
{
    struct stat status;
    // stat follows symbolic links, so a link whose target is gone counts as missing. Copy, move
    // and remove use lstat and do see such a link.
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

bool PlatformFileManager::fileExists(const std::string& path, bool& isDirectory)
{
    struct stat status;
    // Cleared before the check, so a missing path never leaves an old value behind.
    isDirectory = false;
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return false;
    isDirectory = S_ISDIR(status.st_mode);
    return true;
}

bool PlatformFileManager::attributes(
    const std::string& path, LinkHandling links, PlatformFileAttributes& out, int* errnoValue)
{
    // statx is used because plain stat has no creation time on Linux.
    struct statx status;
    int flags = links == LinkHandling::Follow ? 0 : AT_SYMLINK_NOFOLLOW;
    // Reset first, so a failed call leaves default attributes and not those of an earlier file.
    out = {};
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        if (errnoValue)
            *errnoValue = errno;
        return false;
    }
    // The mode holds both type and permissions: 0100644 gives a regular file here and 0644 below.
    out.type = fileTypeOf(status.stx_mode);
    out.size = status.stx_size;
    out.modificationMillis = timespecMillis({ status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec });
    // Not every file system records a creation time. The returned mask tells whether it was filled
    // in; otherwise the default stays.
    if (status.stx_mask & STATX_BTIME)
        out.creationMillis = timespecMillis({ status.stx_btime.tv_sec, status.stx_btime.tv_nsec });
    out.permissions = status.stx_mode & 07777;
    out.ownerId = status.stx_uid;
    out.groupId = status.stx_gid;
    return true;
}

bool PlatformFileManager::createDirectory(
    const std::string& path, const PlatformFileAttributes* inheritFrom, PlatformFileError& error)
{
    // Makes one level only, so the parent must exist, and a path already in use fails with EEXIST.
    // The process's umask reduces the 0777.
    if (::mkdir(path.c_str(), 0777) != 0) {
        error = platformCocoaFileError(errno, true);
        return false;
    }
    if (!inheritFrom)
        return true;
    // Taking the parent's owner succeeds only where the process may give files away;
    // elsewhere the folder keeps the process's own, as on the device.
    if (::chown(path.c_str(), inheritFrom->ownerId, inheritFrom->groupId) != 0)
        (void)::chown(path.c_str(), uid_t(-1), inheritFrom->groupId);
    (void)::chmod(path.c_str(), inheritFrom->permissions & 07777);
    // Owner and permissions are taken over as far as possible; failing at that does not fail the
    // call, since the folder exists by now. The mode is set after the owner because changing the
    // owner can clear the set-user and set-group bits.
    return true;
}

bool PlatformFileManager::copyItem(const std::string& source, const std::string& destination, PlatformFileError& error)
{
    struct stat status;
    // lstat makes even a dangling link count as an occupied destination.
    if (::lstat(destination.c_str(), &status) == 0) {
        error = platformCocoaFileError(EEXIST, true);
        return false;
    }
    std::error_code code;
    // Folders are copied with their contents and symbolic links as links, not as the files they
    // point to. An error midway leaves what was copied until then.
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    if (code) {
        error = errorFrom(code, true);
        return false;
    }
    return true;
}

bool PlatformFileManager::moveItem(const std::string& source, const std::string& destination, PlatformFileError& error)
{
    struct stat status;
    // rename would silently replace an existing file, so an occupied destination is turned away
    // first.
    if (::lstat(destination.c_str(), &status) == 0) {
        error = platformCocoaFileError(EEXIST, true);
        return false;
    }
    if (::rename(source.c_str(), destination.c_str()) == 0)
        return true;
    // EXDEV alone leads on to the copy; other errors end the move with the source still in place.
    if (errno != EXDEV) {
        error = platformCocoaFileError(errno, true);
        return false;
    }
    // Across volumes the move is a copy followed by removing the source.
    if (!copyItem(source, destination, error))
        return false;
    // When the removal fails the result is false although the destination is already complete.
    return removeItem(source, error);
}

bool PlatformFileManager::removeItem(const std::string& path, PlatformFileError& error)
{
    struct stat status;
    // remove_all treats a missing path as success with nothing removed; this check turns that into
    // an error. Being lstat, it accepts a dangling link, which is then removed itself.
    if (::lstat(path.c_str(), &status) != 0) {
        error = platformCocoaFileError(errno, true);
        return false;
    }
    std::error_code code;
    if (fs::remove_all(path, code) == static_cast<std::uintmax_t>(-1) || code) {
        error = errorFrom(code, true);
        return false;
    }
    return true;
}

bool PlatformFileManager::directoryContents(const std::string& path, std::vector<std::string>& names, int* errnoValue)
{
    names.clear();
    DIR* directory = ::opendir(path.c_str());
    if (!directory) {
        if (errnoValue)
            *errnoValue = errno;
        return false;
    }
    while (struct dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(directory);
    // readdir gives no particular order. Sorting by byte value makes the result repeatable, with
    // "B" before "a".
    std::sort(names.begin(), names.end());
    return true;
}

bool PlatformFileManager::volumeSpace(const std::string& path, double& freeBytes, double& totalBytes)
{
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0)
        return false;
    // f_bavail counts the blocks open to ordinary users, without those reserved for root. Both
    // counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes.
    freeBytes = double(volume.f_bavail) * double(volume.f_frsize);
    totalBytes = double(volume.f_blocks) * double(volume.f_frsize);
    return true;
}

bool PlatformFileManager::isReadable(const std::string& path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

bool PlatformFileManager::isWritable(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

std::string PlatformFileManager::currentDirectory()
{
    std::error_code error;
    fs::path current = fs::current_path(error);
    // Empty when the folder cannot be told, for example because it was deleted.
    return error ? std::string() : current.string();
}

std::string PlatformFileManager::resolvedPath(const std::string& path)
{
    std::error_code error;
    // Resolves links in the leading part that exists and tidies the rest as text, so the path need
    // not exist in full. On an error the path comes back as given.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path : resolved.string();
}

// Linux lets ordinary processes set attributes in the "user." namespace on files they may write.
static const char kBackupExclusionAttribute[] = "user.glimt.excludedFromBackup";

bool PlatformFileManager::setExcludedFromBackup(const std::string& path, bool excluded)
{
    if (!excluded) {
        int result = ::removexattr(path.c_str(), kBackupExclusionAttribute);
        // ENODATA means the mark was not there, which is the state asked for.
        return result == 0 || errno == ENODATA;
    }
    // Flags of 0 create the attribute or replace it, so marking a file twice succeeds.
    return ::setxattr(path.c_str(), kBackupExclusionAttribute, "1", 1, 0) == 0;
}

bool PlatformFileManager::isExcludedFromBackup(const std::string& path)
{
    char value = 0;
    // A value longer than the one-byte buffer makes getxattr fail, so anything but a single "1"
    // reads as not excluded.
    return ::getxattr(path.c_str(), kBackupExclusionAttribute, &value, 1) == 1 && value == '1';
}

// --- File handles

PlatformFileHandle* PlatformFileHandle::open(const std::string& path, Mode mode)
{
    // No flag to create or truncate is passed in any mode.
    int flags = mode == Mode::Reading ? O_RDONLY : mode == Mode::Writing ? O_WRONLY : O_RDWR;
    std::string error;
    int descriptor = platform::openRegularFile(path, flags, error);
    if (descriptor < 0)
        return nullptr;
    // The caller owns the handle; deleting it closes the descriptor. The error text is dropped, so
    // a null result is the only sign of failure.
    return new PlatformFileHandle(descriptor);
}

PlatformFileHandle::~PlatformFileHandle()
{
    ::close(m_descriptor);
}

int64_t PlatformFileHandle::seekToEnd()
{
    // The new position equals the file's length; -1 means failure.
    return ::lseek(m_descriptor, 0, SEEK_END);
}

bool PlatformFileHandle::seek(uint64_t offset)
{
    // A position past the end is allowed; a write there leaves a gap that reads as zeros.
    return ::lseek(m_descriptor, off_t(offset), SEEK_SET) >= 0;
}

bool PlatformFileHandle::truncate(uint64_t length)
{
    // A length above the current one extends the file with zeros. The read and write position does
    // not move.
    return ::ftruncate(m_descriptor, off_t(length)) == 0;
}

bool PlatformFileHandle::synchronize()
{
    return ::fsync(m_descriptor) == 0;
}

// write may take fewer bytes than offered, so the loop goes on with the rest: of 10 bytes with 4
// taken, next moves by 4 and length becomes 6. After a failure part of the data may already be in
// the file.
bool PlatformFileHandle::writeAll(const void* bytes, size_t length)
{
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t written = ::write(m_descriptor, next, length);
        if (written < 0) {
            // A signal interrupted the call before any byte was written, so the same range is
            // tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        length -= size_t(written);
    }
    return true;
}

// --- Path text

namespace PlatformPathText {

// Composes characters, so "e" followed by U+0301 becomes the single U+00E9. When ICU reports an
// error the text is returned unchanged.
std::string normalizeNFC(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // Invalid UTF-8 decodes to replacement characters; such text is left as it was.
    if (unicode.indexOf(char16_t(0xFFFD)) >= 0 && text.find("\xEF\xBF\xBD") == std::string::npos)
        return text;
    if (nfc->isNormalized(unicode, status) && U_SUCCESS(status))
        return text;
    // An ICU call does nothing when handed a failed status, so an error from the check above must
    // be cleared first.
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(unicode, status);
    if (U_FAILURE(status))
        return text;
    std::string result;
    composed.toUTF8String(result);
    return result;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    icu::UnicodeString first = icu::UnicodeString::fromUTF8(a);
    icu::UnicodeString second = icu::UnicodeString::fromUTF8(b);
    // Uses full Unicode case folding, so "STRASSE" equals "straße". It does not compose
    // characters: the two spellings of "é" differ unless both texts were normalized before.
    return first.caseCompare(second, U_FOLD_CASE_DEFAULT) == 0;
}

std::string expandTilde(const std::string& path)
{
    if (path.empty() || path[0] != '~')
        return path;
    // Only the plain tilde is expanded: "~/a" becomes the sandbox home plus "/a", while "~name/a"
    // stays as it is. substr(1) keeps the slash.
    if (path.size() == 1 || path[1] == '/')
        return PlatformSandbox::homeDirectory() + path.substr(1);
    return path;
}

// Works on the text alone, without looking at links on disk. "/a/./b//../c/" collects a and b,
// drops b at "..", adds c and gives "/a/c".
std::string standardize(const std::string& path)
{
    std::string expanded = expandTilde(path);
    bool absolute = !expanded.empty() && expanded[0] == '/';
    std::vector<std::string> components;
    size_t start = 0;
    // At start == size the last component is empty and gets skipped; start then passes the size,
    // which ends the loop.
    while (start <= expanded.size()) {
        size_t slash = expanded.find('/', start);
        if (slash == std::string::npos)
            slash = expanded.size();
        std::string component = expanded.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".")
            continue;
        // Above the root there is nothing, so "/../a" becomes "/a". A relative path keeps its
        // "..": "a/../b" is unchanged.
        if (component == ".." && absolute) {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i) {
        if (i)
            result += '/';
        result += components[i];
    }
    // A relative path such as "./" that loses all its components becomes "."; an empty one stays
    // empty.
    if (result.empty() && !absolute)
        return expanded.empty() ? std::string() : std::string(".");
    return result;
}

static const char kHexDigits[] = "0123456789ABCDEF";

// Encodes byte by byte, so a character of several bytes becomes several escapes: "é" gives
// "%C3%A9". Spaces, control bytes and bytes from 0x7F up are escaped whatever isAllowed says.
std::string percentEncode(const std::string& text, bool (*isAllowed)(unsigned char))
{
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7F && isAllowed(c)) {
            result += char(c);
            continue;
        }
        result += '%';
        // c must be unsigned: the shift then gives an index from 0 to 15.
        result += kHexDigits[c >> 4];
        result += kHexDigits[c & 15];
    }
    return result;
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool isValidUTF8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        size_t extra;
        uint32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra, which must lie inside the text. E2 82 alone
        // has size 2 and extra 2, so it fails.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        // The smallest value for each number of continuation bytes; anything below it is an
        // overlong form. C0 AF gives 0x2F, less than 0x80, and is refused, as are surrogates.
        static const uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Writes decoded only on success, through a string of its own, so both arguments may be the same
// string. A "+" stays a plus sign.
bool percentDecode(const std::string& text, std::string& decoded)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Two characters must follow the percent sign: in "a%4" i is 1, and 3 >= 3 fails.
        if (i + 2 >= text.size())
            return false;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // "%2F" gives 2 * 16 + 15 = 47, a slash.
        result += char(high * 16 + low);
        i += 2;
    }
    // Checked after decoding because the bytes of one character arrive as separate escapes.
    if (!isValidUTF8(result))
        return false;
    decoded = std::move(result);
    return true;
}

static bool isUnreservedOrSubDelimiter(unsigned char c)
{
    // Written as ranges so that the result does not depend on the locale, as isalnum would.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

bool isURLPathCharacter(unsigned char c)
{
    // "?", "#" and "%" are left out, so in a file name they get escaped and cannot be taken for
    // URL syntax.
    return isUnreservedOrSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}

bool isURLQueryCharacter(unsigned char c)
{
    return isURLPathCharacter(c) || c == '?';
}

std::string fileURLString(const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/')
        absolute = PlatformFileManager::currentDirectory() + "/" + absolute;
    bool isDirectory = false;
    if (absolute.back() != '/' && PlatformFileManager::fileExists(absolute, isDirectory) && isDirectory)
        absolute += '/';
    return "file://" + percentEncode(absolute, isURLPathCharacter);
}

// Accepts text that is already escaped: a space or a non-ASCII byte fails. An empty string passes.
bool isValidURLString(const std::string& urlText)
{
    for (size_t i = 0; i < urlText.size(); ++i) {
        unsigned char c = urlText[i];
        if (c <= 0x20 || c >= 0x7F)
            return false;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        case '%':
            if (i + 2 >= urlText.size() || hexValue(urlText[i + 1]) < 0 || hexValue(urlText[i + 2]) < 0)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

bool urlPath(const std::string& urlText, std::string& path)
{
    if (!isValidURLString(urlText))
        return false;
    size_t start = 0;
    // A scheme is letters, digits, "+", "-" and "." after a first letter, ending in ":".
    size_t colon = urlText.find(':');
    // A colon further on need not end a scheme: in "dir/a:b" the slash rules it out, and the path
    // starts at 0.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(urlText[0]))) {
        bool isScheme = true;
        for (size_t i = 1; i < colon; ++i) {
            char c = urlText[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                isScheme = false;
        }
        if (isScheme)
            start = colon + 1;
    }
    if (urlText.compare(start, 2, "//") == 0) {
        size_t authorityEnd = urlText.find_first_of("/?#", start + 2);
        start = authorityEnd == std::string::npos ? urlText.size() : authorityEnd;
    }
    // Searched before decoding, so an escaped "?" or "#" stays part of the path.
    size_t end = urlText.find_first_of("?#", start);
    std::string encoded = urlText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string decoded;
    if (!percentDecode(encoded, decoded))
        return false;
    // The size check keeps a lone "/" as the root.
    if (decoded.size() > 1 && decoded.back() == '/')
        decoded.pop_back();
    path = std::move(decoded);
    return true;
}

bool fileURLPath(const std::string& url, std::string& path)
{
    size_t start = url.find_first_not_of(" \t");
    std::string text = start == std::string::npos ? std::string() : url.substr(start);
    auto startsWith = [&text](const char* prefix) {
        size_t length = std::char_traits<char>::length(prefix);
        return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
    };
    std::string rest;
    if (startsWith("file://localhost"))
        rest = text.substr(16);
    else if (startsWith("file://"))
        rest = text.substr(7);
    else
        return false;
    // With nothing after the host the path becomes "/".
    if (!rest.starts_with('/'))
        rest = "/" + rest;
    // Cut off before decoding: "/a%3Fb?x" loses "?x" and decodes to "/a?b".
    size_t query = rest.find_first_of("?#");
    if (query != std::string::npos)
        rest.resize(query);
    std::string decoded;
    // "%00" would end the path early in calls that take C strings, so it is refused.
    if (!percentDecode(rest, decoded) || decoded.find('\0') != std::string::npos)
        return false;
    path = std::move(decoded);
    return true;
}

} // namespace PlatformPathText
