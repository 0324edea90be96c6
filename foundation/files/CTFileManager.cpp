/*
 * Opens files as CTFile objects, answers questions about paths, changes the file system, makes
 * temporary names and converts between paths and file URLs. Path text enters through pathText and
 * leaves mostly through setComposed or setUnchanged, and the work itself goes to the platform
 * layer or straight to POSIX calls. Many failures are translated to a kFileError code in
 * m_lastError by setErrno and setError, but some return false or null without touching it. Files
 * and enumerators returned as pointers belong to the caller.
 */
#include "foundation/files/CTFileManager.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/internal/FilePathText.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foundation {

using PlatformPathText::normalizeNFC;

namespace {

// mkstemp and mkdtemp replace the six trailing X characters in place, so both templates must end
// in them and be copied to a writable buffer before use.
const char kTemporaryTemplate[] = "GlimtTmp.XXXXXX";
const char kTemporaryNameTemplate[] = "temp.XXXXXX";
// The largest temporary name the platform's path buffers take, with its NUL.
constexpr size_t kTemporaryNameBufferSize = 1025;
// Symbolic-link targets longer than this are refused rather than cut.
constexpr size_t kLargestLinkTarget = 1 << 20;

bool isFileURLCharacter(unsigned char c)
{
    // Everything but the characters that end or confuse a URL's path: " %<>\^`" with the
    // double quote, and "{|}[];?:@&=+$,#".
    return !std::strchr(" %<>\\^`\"{|}[];?:@&=+$,#", c);
}

bool isPlainASCII(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. from must not be empty, since an empty string is found at every
    // position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool lexists(const std::string& path, struct stat& status)
{
    // lstat looks at the entry itself, so a symbolic link counts as present even when its target
    // is gone.
    return !path.empty() && ::lstat(path.c_str(), &status) == 0;
}

bool lexists(const std::string& path)
{
    struct stat status;
    return lexists(path, status);
}

bool hasDotComponent(const std::string& path, char separator)
{
    size_t start = 0;
    // The bound includes path.size() so that an empty last component is visited too; the final
    // step sets start to one past the size and ends the loop. "/inner/.." yields an empty
    // component, "inner" and "..", and the last one answers true. A name such as "..." does not
    // match.
    while (start <= path.size()) {
        size_t end = path.find(separator, start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        if (component == "." || component == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// The path of the entry itself: trailing "/" and "/." make the file system follow a link
// to its folder, so that removing or replacing "link/" would act on the folder's contents,
// which the caller never named.
std::string entryPath(const std::string& path)
{
    std::string trimmed = path;
    for (;;) {
        // The loop repeats because one trim can expose the other ending: "link/./" becomes
        // "link/.", then "link". The size checks keep "/" from being trimmed to nothing.
        if (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        else if (trimmed.size() > 2 && trimmed.compare(trimmed.size() - 2, 2, "/.") == 0)
            trimmed.resize(trimmed.size() - 2);
        else
            return trimmed.empty() ? path : trimmed;
    }
}

bool isInside(const std::string& path, const std::string& folder)
{
    // The character after the prefix must be a separator: "/a/bc" is not inside "/a/b", though it
    // starts with the same text. A folder such as "/" brings its own separator. A path is not
    // inside itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
        && (folder.back() == '/' || path[folder.size()] == '/');
}

// A copy or move onto itself, onto a folder that holds the source, or of a folder into
// itself would delete or endlessly repeat what it is meant to keep.
bool overlaps(const std::string& source, const std::string& destination)
{
    // Both sides are resolved first, so that two spellings of one place compare equal.
    std::string from = PlatformFileManager::resolvedPath(source);
    std::string to = PlatformFileManager::resolvedPath(destination);
    if (from == to || isInside(from, to))
        return true;
    bool isFolder = false;
    // A destination below the source matters only when the source is a folder, which would then be
    // copied into itself.
    return isInside(to, from) && PlatformFileManager::fileExists(from, isFolder) && isFolder;
}

bool isEmptyDirectory(const std::string& path)
{
    std::vector<std::string> names;
    // A folder that cannot be listed counts as not empty, so removeDirectory refuses it.
    return PlatformFileManager::directoryContents(path, names) && names.empty();
}

// A path the platform produced, in composed form.
bool setComposed(GlimtFileString& out, const std::string& text)
{
    // Returns true so that callers can end with it in a single statement, as they do with
    // setUnchanged. Use setUnchanged where the spelling must stay byte for byte as it was
    // produced.
    setPathText(out, normalizeNFC(text));
    return true;
}

bool setUnchanged(GlimtFileString& out, const std::string& text)
{
    setPathText(out, text);
    return true;
}

// The path of an encoded file URL. A NUL ("%00") is refused: the file system would read
// the path only up to it, another file than the one the URL names.
bool setURLPath(const std::string& encodedURL, GlimtFileString& out)
{
    std::string result;
    if (!PlatformPathText::urlPath(encodedURL, result) || result.find('\0') != std::string::npos)
        return false;
    return setUnchanged(out, result);
}

} // namespace

CTFileManager::CTFileManager() = default;
CTFileManager::~CTFileManager() = default;

bool CTFileManager::isValidOpenFlags(uint32_t flags)
{
    // A file must be opened for reading, writing or both. The bits in 0xF0 change the file or its
    // position for writing, so they need kOpenWrite; a bit outside 0xF3, such as 0x04, refuses the
    // whole set.
    if (!(flags & (kOpenRead | kOpenWrite)))
        return false;
    if ((flags & 0xF0) && !(flags & kOpenWrite))
        return false;
    return !(flags & ~0xF3u);
}

int CTFileManager::errorCodeFromErrno(int errnoValue)
{
    // Values without a case become kFileErrorIO, and so does 0, so this must be called only after
    // a failure. Several causes share one code: a link loop and an overlong name both come out as
    // an invalid parameter.
    switch (errnoValue) {
    case EPERM:
        return kFileErrorNotPermitted;
    case ENOENT:
        return kFileErrorNotFound;
    case EACCES:
        return kFileErrorAccessDenied;
    case EBUSY:
        return kFileErrorBusy;
    case EEXIST:
        return kFileErrorAlreadyExists;
    case ENOTDIR:
        return kFileErrorNotADirectory;
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
        return kFileErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return kFileErrorNoSpace;
    case EROFS:
        return kFileErrorReadOnlyVolume;
    case ENOTEMPTY:
        return kFileErrorDirectoryNotEmpty;
    default:
        return kFileErrorIO;
    }
}

int CTFileManager::errorCodeFromCocoa(int cocoaCode)
{
    switch (cocoaCode) {
    case CocoaFileError::NoSuchFile:
    case CocoaFileError::ReadNoSuchFile:
        return kFileErrorNotFound;
    case CocoaFileError::Locking:
        return kFileErrorBusy;
    case CocoaFileError::ReadNoPermission:
    case CocoaFileError::WriteNoPermission:
        return kFileErrorAccessDenied;
    case CocoaFileError::ReadInvalidFileName:
    case CocoaFileError::WriteInvalidFileName:
        return kFileErrorInvalidParameter;
    case CocoaFileError::WriteOutOfSpace:
        return kFileErrorNoSpace;
    default:
        return kFileErrorIO;
    }
}

int CTFileManager::errorCodeFromError(const PlatformFileError* error)
{
    // No error object and a code of 0 both mean success here, which errorCodeFromErrno would
    // report as kFileErrorIO. The domain must be read before the code, because the same number
    // means different things in each.
    if (!error || error->code == 0)
        return kFileErrorNone;
    switch (error->domain) {
    case PlatformErrorDomain::Cocoa:
        return errorCodeFromCocoa(error->code);
    case PlatformErrorDomain::Posix:
        return errorCodeFromErrno(error->code);
    default:
        return kFileErrorIO;
    }
}

bool CTFileManager::setErrno(int errnoValue)
{
    // Returns false so that a failing call can record its code and report failure in one
    // statement.
    m_lastError = errorCodeFromErrno(errnoValue);
    return false;
}

bool CTFileManager::setError(const PlatformFileError& error)
{
    m_lastError = errorCodeFromError(&error);
    return false;
}

// --- Opening

CTFile* CTFileManager::openFile(const GlimtFileString& path, uint32_t flags)
{
    if (!isValidOpenFlags(flags))
        return nullptr;
    std::string target = pathText(path);
    // The path passed in is ignored for a temporary name. makeTemporaryName creates the file as
    // well, so it is normally already present when the create step below looks for it.
    if (flags & kOpenTemporaryName) {
        GlimtFileString temporary;
        if (!makeTemporaryName(temporary))
            return nullptr;
        target = pathText(temporary);
    }

    bool reading = flags & kOpenRead;
    bool writing = flags & kOpenWrite;
    bool present = PlatformFileManager::fileExists(target);
    // Names written with ":" between their components come from older content; try
    // them once as a path from the root. Components "." and ".." are not taken that way,
    // nor hidden inside a component ("inner/.."): they would climb out of a folder that a
    // check for "/.." had let the name into.
    if (!present && reading && !writing && target.find(':') != std::string::npos) {
        // "media:clip.bin" is tried as "/media/clip.bin". The check for dot components runs after
        // the colons are replaced, so that "inner:.." is seen as "/inner/.." and left alone.
        std::string fromRoot = "/" + target;
        std::replace(fromRoot.begin(), fromRoot.end(), ':', '/');
        if (!hasDotComponent(fromRoot, '/')) {
            target = fromRoot;
            present = PlatformFileManager::fileExists(target);
        }
    }

    bool created = false;
    if ((flags & kOpenCreate) && !present) {
        // Without truncation: a file that appeared meanwhile is emptied below, under the guard.
        int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
        if (descriptor < 0) {
            m_lastError = kFileErrorIO;
            return nullptr;
        }
        ::close(descriptor);
        present = true;
        created = true;
    }

    PlatformFileHandle* handle = nullptr;
    // ENOENT stands when no open was attempted. After an attempt errno is copied at once, because
    // the checks that follow make system calls that may change it.
    int openErrno = ENOENT;
    if (present) {
        auto mode = reading && writing ? PlatformFileHandle::Mode::Updating
            : reading                  ? PlatformFileHandle::Mode::Reading
                                       : PlatformFileHandle::Mode::Writing;
        handle = PlatformFileHandle::open(target, mode);
        openErrno = errno;
    }
    if (!handle) {
        // The cause is worked out in order: a missing file, then missing rights for the requested
        // access, and last the errno of the open itself.
        if (!PlatformFileManager::fileExists(target))
            m_lastError = kFileErrorNotFound;
        else if ((reading && !PlatformFileManager::isReadable(target))
            || (writing && !PlatformFileManager::isWritable(target)))
            m_lastError = kFileErrorAccessDenied;
        else
            m_lastError = errorCodeFromErrno(openErrno);
        return nullptr;
    }
    GlimtFileString opened;
    setPathText(opened, target);
    // A file is emptied only once it is open, and only where its writes could then be made:
    // on a volume the write guard refuses, emptying it would lose its contents to a write
    // that is then refused.
    if ((flags & kOpenTruncate) && !created && handle->seekToEnd() != 0) {
        if (!hasWriteGuardSpace(opened)) {
            delete handle;
            m_lastError = kFileErrorNoSpace;
            return nullptr;
        }
        if (!handle->truncate(0)) {
            // errno is kept before the handle is deleted, since closing it may set another value.
            int failure = errno;
            delete handle;
            m_lastError = errorCodeFromErrno(failure);
            return nullptr;
        }
    }
    if (flags & kOpenAtEnd)
        handle->seekToEnd();
    // The new file reports the path that was really opened, which may be the temporary name or the
    // path from the root instead of the caller's text.
    return new CTFile(this, handle, opened, false);
}

CTFile* CTFileManager::openTemporaryFile()
{
    GlimtFileString unused;
    // The name argument can stay empty because kOpenTemporaryName replaces it. Deletion is
    // switched on once the file is open, so destroying the returned object removes the file from
    // the volume.
    CTFile* file = openFile(unused, kOpenRead | kOpenWrite | kOpenCreate | kOpenTemporaryName);
    if (file)
        file->setDeleteOnClose(true);
    return file;
}

IGlimtFileAppendOnly* CTFileManager::openForAppend(const GlimtFileString& path, int mode)
{
    // Mode 1 discards the previous contents; other modes keep them and add to the end. The
    // returned view offers appendGuarded alone, which finds the end itself on each call.
    uint32_t flags = kOpenWrite | kOpenCreate | kOpenAtEnd;
    if (mode == 1)
        flags |= kOpenTruncate;
    return openFile(path, flags);
}

CTFile* CTFileManager::openForRead(const GlimtFileString& path)
{
    return openFile(path, kOpenRead);
}

CTFile* CTFileManager::openFileChecked(const GlimtFileString& path, uint32_t flags)
{
    // A folder can be opened for reading on POSIX systems, so it is turned away here before
    // openFile sees it.
    if (isDirectory(path)) {
        m_lastError = kFileErrorNotPermitted;
        return nullptr;
    }
    return openFile(path, flags);
}

// --- Questions about paths

bool CTFileManager::exists(const GlimtFileString& path)
{
    return PlatformFileManager::fileExists(pathText(path));
}

bool CTFileManager::getFileSize(const GlimtFileString& path, int64_t& size)
{
    PlatformFileAttributes attributes;
    if (!PlatformFileManager::attributes(pathText(path), LinkHandling::Follow, attributes))
        return false;
    size = int64_t(attributes.size);
    return true;
}

bool CTFileManager::getFileDates(const GlimtFileString& path, double& creationMillis, double& modificationMillis)
{
    PlatformFileAttributes attributes;
    if (!PlatformFileManager::attributes(pathText(path), LinkHandling::Follow, attributes)) {
        m_lastError = kFileErrorNotFound;
        return false;
    }
    modificationMillis = attributes.modificationMillis;
    // A creation time of 0 is taken as unknown, and the modification time stands in for it.
    creationMillis = attributes.creationMillis ? attributes.creationMillis : attributes.modificationMillis;
    return true;
}

// Returns 0 for a missing file, 1 for one that cannot be read, 2 for one that can be read but not
// written and 3 for both. The write right counts only together with the read right.
int CTFileManager::getAccess(const GlimtFileString& path)
{
    std::string text = pathText(path);
    if (!PlatformFileManager::fileExists(text))
        return 0;
    bool readable = PlatformFileManager::isReadable(text);
    bool writable = PlatformFileManager::isWritable(text);
    if (readable)
        return writable ? 3 : 2;
    return 1;
}

bool CTFileManager::isDirectory(const GlimtFileString& path)
{
    bool directory = false;
    return PlatformFileManager::fileExists(pathText(path), directory) && directory;
}

bool CTFileManager::isHidden(const GlimtFileString& path)
{
    std::string text = pathText(path);
    if (!PlatformFileManager::fileExists(text)) {
        m_lastError = kFileErrorNotFound;
        return false;
    }
    size_t slash = text.rfind('/');
    // "/docs/.cfg" is hidden; ".cfg" without a slash is not, and neither is a path that ends in a
    // slash, because the text after its last slash is empty.
    return slash != std::string::npos && text.compare(slash + 1, 1, ".") == 0;
}

bool CTFileManager::isSymbolicLink(const GlimtFileString& path)
{
    struct stat status;
    return lexists(pathText(path), status) && S_ISLNK(status.st_mode);
}

bool CTFileManager::getVolumeSpace(const GlimtFileString& path, double& freeBytes, double& totalBytes)
{
    return PlatformFileManager::volumeSpace(pathText(path), freeBytes, totalBytes);
}

bool CTFileManager::hasWriteGuardSpace(const GlimtFileString& path)
{
    double freeBytes = 0;
    double totalBytes = 0;
    // A volume whose space cannot be measured counts as full. The comparison is strict, so exactly
    // 104857600 free bytes are refused at the default setting. openFile asks this before emptying
    // a file, and CTFile before each guarded write.
    return getVolumeSpace(path, freeBytes, totalBytes) && freeBytes > guardedWriteFreeSpace();
}

bool CTFileManager::getFreeSpace(const GlimtFileString& path, double& freeBytes)
{
    double totalBytes = 0;
    return getVolumeSpace(path, freeBytes, totalBytes);
}

bool CTFileManager::getSizeOrZero(const GlimtFileString& path, int64_t& size)
{
    if (isDirectory(path)) {
        size = 0;
        return true;
    }
    // The size comes from opening the file, so an unreadable file gives false where getFileSize
    // may still answer from its attributes. Folders never reach this point and report 0.
    CTFile* file = openForRead(path);
    if (!file)
        return false;
    bool known = file->getSize(size);
    delete file;
    return known;
}

unsigned CTFileManager::getCreatorCode(const GlimtFileString& path)
{
    // The platform keeps no creator codes; a present file has none.
    if (!PlatformFileManager::fileExists(pathText(path)))
        m_lastError = kFileErrorNotFound;
    return 0;
}

// --- Listing

CTDirectoryEnumerator* CTFileManager::findFirst(const GlimtFileString& directory, CTDirectoryEntry& entry)
{
    std::string base = pathText(directory);
    std::vector<std::string> names;
    if (!PlatformFileManager::fileExists(base) || !PlatformFileManager::directoryContents(base, names))
        return nullptr;
    auto* enumerator = new CTDirectoryEnumerator(base.c_str(), std::move(names));
    // The first entry is taken from the enumerator at once and handed back with it, so callers use
    // entry before calling findNext. An empty folder returns null, just as a missing one does.
    if (!enumerator->next(entry)) {
        delete enumerator;
        return nullptr;
    }
    return enumerator;
}

bool CTFileManager::findNext(CTDirectoryEnumerator* enumerator, CTDirectoryEntry& entry)
{
    // Both this call and findClose accept a null enumerator, so the result of findFirst can be
    // passed on without a check.
    return enumerator && enumerator->next(entry);
}

bool CTFileManager::findClose(CTDirectoryEnumerator* enumerator)
{
    delete enumerator;
    return true;
}

CTDirectoryEnumerator* CTFileManager::listRoots(CTDirectoryEntry& entry)
{
    entry.isDirectory = 1;
    setPathText(entry.name, "/");
    // The root itself is already in entry. The enumerator exists so that the caller's loop over
    // findNext and findClose works as it does for a folder, and it ends at once.
    return new CTRootEnumerator;
}

// --- Changing the file system

bool CTFileManager::deleteFile(const GlimtFileString& path)
{
    if (::unlink(pathText(path).c_str()) == 0)
        return true;
    // The device's kernel refuses to unlink a folder with EPERM; this one says EISDIR.
    return setErrno(errno == EISDIR ? EPERM : errno);
}

// The new name comes first and the existing item second, the reverse of copy and move.
bool CTFileManager::rename(const GlimtFileString& target, const GlimtFileString& source)
{
    std::string from = pathText(source);
    std::string to = pathText(target);
    if (from.empty() || to.empty())
        return false;
    if (to.find('/') == std::string::npos) {
        // A bare name stays in the source's folder: "." and ".." would leave it.
        if (to == "." || to == "..") {
            m_lastError = kFileErrorInvalidParameter;
            return false;
        }
        // Renaming "/a/b.txt" to "c.txt" gives "/a/c.txt". For an item directly under the root the
        // folder is already "/", and no second slash is added. Without a folder the new name stays
        // relative.
        std::string folder = directoryPart(from);
        to = folder.empty() ? to : (folder == "/" ? "/" : folder + "/") + to;
    }
    PlatformFileError error;
    if (!PlatformFileManager::moveItem(from, to, error))
        return setError(error);
    return true;
}

bool CTFileManager::createDirectory(const GlimtFileString& path)
{
    std::string text = pathText(path);
    if (text.empty())
        return false;
    bool isFolder = false;
    // Something already at the path settles the answer: true for a folder, false for anything
    // else.
    if (PlatformFileManager::fileExists(text, isFolder))
        return isFolder;

    // For "/x/y" the prefix grows from "/" to "/x" and "/x/y"; for "x/y" it starts empty and the
    // first parent is ".". Repeated slashes give empty components, which are skipped. Folders made
    // before a failure are left in place.
    std::string prefix = text[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos)
            slash = text.size();
        std::string component = text.substr(start, slash - start);
        start = slash + 1;
        if (component.empty())
            continue;
        std::string parent = prefix.empty() ? std::string(".") : prefix;
        prefix += (prefix.empty() || prefix.back() == '/') ? component : "/" + component;
        if (PlatformFileManager::fileExists(prefix, isFolder)) {
            if (!isFolder) {
                m_lastError = kFileErrorNotADirectory;
                return false;
            }
            continue;
        }
        PlatformFileAttributes inherited;
        // Each new folder is created with the attributes of its parent when these can be read, and
        // without given attributes otherwise.
        bool inherit = PlatformFileManager::attributes(parent, LinkHandling::Follow, inherited);
        PlatformFileError error;
        if (!PlatformFileManager::createDirectory(prefix, inherit ? &inherited : nullptr, error))
            return setError(error);
    }
    return true;
}

bool CTFileManager::removeDirectory(const GlimtFileString& path)
{
    std::string text = pathText(path);
    struct stat status;
    // A link is removed itself; rmdir would fail on it because it is not a folder.
    if (lexists(text, status) && S_ISLNK(status.st_mode))
        return ::unlink(text.c_str()) == 0 || setErrno(errno);
    // rmdir refuses a folder that still has entries, so this branch needs no check of its own.
    if (isPlainASCII(text))
        return ::rmdir(text.c_str()) == 0 || setErrno(errno);
    bool isFolder = false;
    // The platform call below would take a folder's contents along with it, so a folder with
    // entries has to be refused here first.
    if (PlatformFileManager::fileExists(text, isFolder) && isFolder && !isEmptyDirectory(text)) {
        m_lastError = kFileErrorDirectoryNotEmpty;
        return false;
    }
    PlatformFileError error;
    return PlatformFileManager::removeItem(text, error) || setError(error);
}

bool CTFileManager::removeItem(const GlimtFileString& path)
{
    // Trailing slashes are trimmed first, so that "link/" names the link and not the folder behind
    // it.
    std::string text = entryPath(pathText(path));
    if (!PlatformFileManager::fileExists(text)) {
        m_lastError = kFileErrorNotFound;
        return false;
    }
    PlatformFileError error;
    return PlatformFileManager::removeItem(text, error) || setError(error);
}

bool CTFileManager::deleteAny(const GlimtFileString& path)
{
    std::string text = entryPath(pathText(path));
    struct stat status;
    if (!lexists(text, status)) {
        m_lastError = kFileErrorNotFound;
        return false;
    }
    GlimtFileString entry;
    setPathText(entry, text);
    // The status comes from lstat, so a link to a folder is not a folder here and goes to
    // deleteFile, which unlinks the link and leaves the folder's contents alone.
    if (S_ISDIR(status.st_mode))
        removeItem(entry);
    else
        deleteFile(entry);
    // The outcome is read from the file system and not from the calls above, so an item that
    // something else removed in the meantime also counts as deleted.
    return !lexists(text);
}

bool CTFileManager::copy(const GlimtFileString& source, const GlimtFileString& destination, bool overwrite)
{
    return copyOrMove(source, destination, overwrite, false);
}

bool CTFileManager::move(const GlimtFileString& source, const GlimtFileString& destination, bool overwrite)
{
    return copyOrMove(source, destination, overwrite, true);
}

bool CTFileManager::copyOrMove(
    const GlimtFileString& source, const GlimtFileString& destination, bool overwrite, bool moving)
{
    std::string from = entryPath(pathText(source));
    std::string to = entryPath(pathText(destination));
    if (from.empty() || to.empty())
        return false;
    // The source is looked up without following links, so a link whose target is gone can still be
    // copied or moved.
    if (!lexists(from)) {
        m_lastError = kFileErrorNotFound;
        return false;
    }
    // This must come before any change: replaceItem moves the destination aside and later deletes
    // it, which would take the source along if the source lay inside it.
    if (overlaps(from, to)) {
        m_lastError = kFileErrorInvalidParameter;
        return false;
    }
    PlatformFileError error;
    // Without overwrite an existing destination is not touched here; the platform call below
    // decides what happens.
    if (overwrite && lexists(to))
        return replaceItem(from, to, moving);
    GlimtFileString target;
    setPathText(target, to);
    // The result is ignored: a bare name has no parent to create and gives false, and a folder
    // that could not be made shows up as a failure of the copy or move itself.
    createParentDirectory(*this, target);
    bool done
        = moving ? PlatformFileManager::moveItem(from, to, error) : PlatformFileManager::copyItem(from, to, error);
    return done || setError(error);
}

bool CTFileManager::replaceItem(const std::string& from, const std::string& to, bool moving)
{
    // The copy lands under a temporary name beside the destination first: a copy that
    // fails (a FIFO, a full volume) leaves the destination as it was. Only then does the
    // destination step aside, by a rename in its own folder, and the copy take its name.
    // A link in the way is moved aside itself, never the folder it points to.
    std::string folder = directoryPart(to);
    // For "/d/x" this is "/d/.GlimtTmp." with a random ending. Staging in the destination's own
    // folder keeps the later renames on one volume, where rename works without copying.
    std::string stagingTemplate = (folder.empty() ? std::string(".") : folder) + "/.GlimtTmp.XXXXXX";
    std::vector<char> buffer(stagingTemplate.begin(), stagingTemplate.end());
    buffer.push_back('\0');
    // A folder that takes no new name cannot let the destination step aside either.
    if (!::mkdtemp(buffer.data())) {
        m_lastError = kFileErrorDestinationInTheWay;
        return false;
    }
    std::string staging = buffer.data();
    // The staging folder holds two fixed names: "item" for the new contents and "replaced" for the
    // old. Since the folder is freshly made, neither name can be taken.
    std::string staged = staging + "/item";
    std::string aside = staging + "/replaced";
    PlatformFileError error;
    bool done = moving ? PlatformFileManager::moveItem(from, staged, error)
                       : PlatformFileManager::copyItem(from, staged, error);
    int code = done ? kFileErrorNone : errorCodeFromError(&error);
    // The second rename runs only after the first has moved the old item away. If the second
    // fails, the old item is renamed back to its place.
    if (done && ::rename(to.c_str(), aside.c_str()) != 0) {
        code = kFileErrorDestinationInTheWay;
    } else if (done && ::rename(staged.c_str(), to.c_str()) != 0) {
        code = errorCodeFromErrno(errno);
        ::rename(aside.c_str(), to.c_str());
    }
    // A move has already taken the source away by this point. If it is still there the move never
    // happened, and nothing needs to go back.
    if (code != kFileErrorNone && moving && !lexists(from))
        ::rename(staged.c_str(), from.c_str()); // The source goes back where it was.
    PlatformFileError ignored;
    // After a success this deletes the replaced item together with the staging folder. The result
    // is ignored, because the destination is already in place and the outcome is decided.
    PlatformFileManager::removeItem(staging, ignored);
    if (code == kFileErrorNone)
        return true;
    m_lastError = code;
    return false;
}

bool CTFileManager::createSymbolicLink(const GlimtFileString& target, const GlimtFileString& link)
{
    // The first argument is the text the link will hold. It is stored as given and need not name
    // anything that exists.
    if (::symlink(pathText(target).c_str(), pathText(link).c_str()) == 0)
        return true;
    return setErrno(errno);
}

bool CTFileManager::readSymbolicLink(const GlimtFileString& path, GlimtFileString& target)
{
    std::string text = pathText(path);
    // The buffer grows until the whole target fits, so a long target is never cut.
    for (size_t capacity = 1024; capacity <= kLargestLinkTarget; capacity *= 2) {
        std::vector<char> buffer(capacity);
        ssize_t length = ::readlink(text.c_str(), buffer.data(), capacity);
        if (length < 0)
            return setErrno(errno);
        // readlink cuts silently and adds no NUL, so a result that fills the buffer may be
        // incomplete and is read again at twice the size. A target of exactly 1024 bytes is
        // therefore read with 2048. The length, not a terminator, bounds the string.
        if (size_t(length) < capacity) {
            setPathText(target, std::string(buffer.data(), size_t(length)));
            return true;
        }
    }
    // Reached when the target still filled the buffer of kLargestLinkTarget bytes, so the longest
    // accepted target is one byte shorter than that.
    return setErrno(ENAMETOOLONG);
}

// A path that is itself a link is answered with its target, one link deep. Others are walked from
// the left, and each component is kept or corrected to the spelling on disk. The path is
// overwritten on success and left as it was on failure.
bool CTFileManager::canonicalizePath(GlimtFileString& path)
{
    std::string text = pathText(path);
    struct stat status;
    if (lexists(text, status) && S_ISLNK(status.st_mode)) {
        GlimtFileString destination;
        if (!readSymbolicLink(path, destination))
            return false;
        std::string resolved = pathText(destination);
        if (resolved.empty() || resolved[0] != '/')
            resolved = directoryPart(text) + "/" + resolved;
        return setComposed(path, resolved);
    }

    // The text is brought to standard form before it is split, so that the walk compares plain
    // names.
    std::string standardized = PlatformPathText::standardize(text);
    bool absolute = !standardized.empty() && standardized[0] == '/';
    std::string result = absolute ? "/" : "";
    size_t start = absolute ? 1 : 0;
    while (start < standardized.size()) {
        size_t slash = standardized.find('/', start);
        if (slash == std::string::npos)
            slash = standardized.size();
        std::string component = standardized.substr(start, slash - start);
        start = slash + 1;
        std::string parent = result.empty() ? std::string(".") : result;
        std::string candidate = result + ((result.empty() || result.back() == '/') ? "" : "/") + component;
        if (!lexists(candidate)) {
            // The file system may spell the name in another case; take its spelling.
            std::vector<std::string> names;
            PlatformFileManager::directoryContents(parent, names);
            // For "/Docs/readme" with "README" on disk, the look-up of "/Docs/readme" fails, the
            // listing of "/Docs" gives "README", and the walk goes on from "/Docs/README". A
            // component without a match in any case ends the call with false.
            auto match = std::find_if(names.begin(), names.end(),
                [&](const std::string& name) { return PlatformPathText::equalsIgnoringCase(name, component); });
            if (match == names.end())
                return false;
            candidate = result + ((result.empty() || result.back() == '/') ? "" : "/") + *match;
        }
        result = candidate;
    }
    return setComposed(path, result);
}

bool CTFileManager::redirectStandardError(const GlimtFileString& path, bool truncate)
{
    // The file is opened before standard error is touched, so that a path that cannot be
    // opened leaves standard error where it was instead of closing it.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int descriptor = ::open(pathText(path).c_str(), flags, 0666);
    if (descriptor < 0)
        return false;
    // Buffered text is written out while standard error still leads to its old destination; later
    // it would land in the new file.
    std::fflush(stderr);
    bool redirected = ::dup2(descriptor, STDERR_FILENO) >= 0;
    ::close(descriptor);
    return redirected;
}

// --- Temporary files

bool CTFileManager::makeTemporaryIn(const char* directory, bool makeDirectory, GlimtFileString& path)
{
    // The directory must exist, since neither mkdtemp nor mkstemp creates missing parents.
    std::string name = std::string(directory) + "/" + kTemporaryTemplate;
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (makeDirectory) {
        if (!::mkdtemp(buffer.data())) {
            m_lastError = kFileErrorIO;
            return false;
        }
        ::chmod(buffer.data(), 0755);
    } else {
        // mkstemp creates the file and opens it in one step, so the name cannot be taken in
        // between. Only the name is wanted, so the descriptor is closed. The file starts with mode
        // 0600 and is then opened up to 0644; the folder above goes from 0700 to 0755.
        int descriptor = ::mkstemp(buffer.data());
        if (descriptor < 0) {
            m_lastError = kFileErrorIO;
            return false;
        }
        ::close(descriptor);
        ::chmod(buffer.data(), 0644);
    }
    return setUnchanged(path, buffer.data());
}

bool CTFileManager::createTemporaryFile(GlimtFileString& path)
{
    // The string that c_str() points into lives until the end of this statement, which covers the
    // whole call.
    return makeTemporaryIn(PlatformSandbox::temporaryDirectory().c_str(), false, path);
}

bool CTFileManager::createTemporaryDirectory(GlimtFileString& path)
{
    return makeTemporaryIn(PlatformSandbox::temporaryDirectory().c_str(), true, path);
}

bool CTFileManager::createTemporaryFileIn(const GlimtFileString& directory, GlimtFileString& path)
{
    // The folder is made first, with any missing parents, because mkstemp would fail without it.
    if (!createDirectory(directory))
        return false;
    return makeTemporaryIn(pathText(directory).c_str(), false, path);
}

bool CTFileManager::createTemporaryDirectoryIn(const GlimtFileString& directory, GlimtFileString& path)
{
    // The directory has to exist already; it is not created here as createTemporaryFileIn does.
    return makeTemporaryIn(pathText(directory).c_str(), true, path);
}

bool CTFileManager::makeTemporaryName(GlimtFileString& path)
{
    // Made in the application's temporary folder: the sandbox lets nothing write to the
    // system's "/tmp".
    std::string name = PlatformSandbox::temporaryDirectory() + "/" + kTemporaryNameTemplate;
    // The buffer must also hold the NUL, so 1024 characters fit and 1025 are refused.
    if (name.size() >= kTemporaryNameBufferSize)
        return false;
    char buffer[kTemporaryNameBufferSize];
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    // The file is created as well as named and stays behind empty, with the mode 0600 that mkstemp
    // gives it, so the name remains taken until the caller uses it.
    int descriptor = ::mkstemp(buffer);
    if (descriptor == -1)
        return false;
    ::close(descriptor);
    return setUnchanged(path, buffer);
}

// --- Paths and file URLs

bool CTFileManager::pathToFileURL(const GlimtFileString& path, GlimtFileString& url)
{
    std::string expanded = PlatformPathText::expandTilde(pathText(path));
    return setUnchanged(url, "file://" + PlatformPathText::percentEncode(expanded, isFileURLCharacter));
}

bool CTFileManager::pathToFileURLString(const GlimtFileString& path, GlimtFileString& url)
{
    std::string text = PlatformPathText::fileURLString(PlatformPathText::expandTilde(pathText(path)));
    bool special = text == "file://localhost/" || text == "file:///" || text == "file://";
    if (text.rfind("file://", 0) == 0 && !special && text.back() == '/')
        text.pop_back();
    return setUnchanged(url, text);
}

bool CTFileManager::urlToFilePath(const GlimtFileString& url, GlimtFileString& path)
{
    std::string text = pathText(url);
    // Decoding first and encoding again lets the input come either way, with "a b" or "a%20b",
    // without encoding a percent sign twice. A percent sign that does not decode makes the call
    // fail.
    if (text.find('%') != std::string::npos && !PlatformPathText::percentDecode(text, text))
        return false;
    std::string encoded = PlatformPathText::percentEncode(text, isFileURLCharacter);
    replaceAll(encoded, "%3A//", "://");
    return setURLPath(encoded, path);
}

bool CTFileManager::urlToPathAllowingQuery(const GlimtFileString& url, GlimtFileString& path)
{
    std::string text = pathText(url);
    if (text.find('%') != std::string::npos && !PlatformPathText::percentDecode(text, text))
        return false;
    std::string encoded = PlatformPathText::percentEncode(text, PlatformPathText::isURLQueryCharacter);
    replaceAll(encoded, "?", "%3F");
    return setURLPath(encoded, path);
}

// --- Standard folders

bool CTFileManager::getLogDirectory(GlimtFileString& path)
{
    GlimtFileString documents;
    getDocumentsDirectory(documents);
    setPathText(path, pathText(documents) + "/Logs");
    // The path is filled in before the folder is created, so it is set even when the result is
    // false.
    return createDirectory(path);
}

bool CTFileManager::getDocumentsDirectory(GlimtFileString& path)
{
    return setComposed(path, PlatformSandbox::documentsDirectory());
}

bool CTFileManager::getCacheDirectory(GlimtFileString& path)
{
    std::string temporary = PlatformSandbox::temporaryDirectory();
    if (temporary.empty())
        return false;
    // This names the folder without creating it.
    return setUnchanged(path, temporary + "/.korva/Glimt_Player");
}

bool CTFileManager::getCurrentDirectory(GlimtFileString& path)
{
    std::string current = PlatformFileManager::currentDirectory();
    // A working directory of "/", or none at all, is replaced by the home folder.
    if (current == "/" || current.empty())
        current = PlatformSandbox::homeDirectory();
    return setComposed(path, current);
}

bool CTFileManager::getHomeDirectory(GlimtFileString& path)
{
    return setComposed(path, PlatformSandbox::homeDirectory());
}

bool CTFileManager::getDesktopDirectory(GlimtFileString& path)
{
    return setComposed(path, PlatformSandbox::desktopDirectory());
}

bool CTFileManager::getApplicationSupportDirectory(GlimtFileString& path)
{
    return setComposed(path, PlatformSandbox::applicationSupportDirectory());
}

bool CTFileManager::getCachesDirectory(GlimtFileString& path)
{
    return setComposed(path, PlatformSandbox::cachesDirectory());
}

bool CTFileManager::getTemporaryDirectory(GlimtFileString& path)
{
    return setUnchanged(path, PlatformSandbox::temporaryDirectory());
}

bool CTFileManager::getApplicationDirectory(GlimtFileString& path)
{
    return setUnchanged(path, PlatformSandbox::bundleDirectory());
}

// --- Further services

bool CTFileManager::setExcludedFromBackup(const GlimtFileString& path, bool excluded)
{
    // The tilde is expanded here because the platform file calls take "~" as an ordinary name.
    return PlatformFileManager::setExcludedFromBackup(PlatformPathText::expandTilde(pathText(path)), excluded);
}

bool CTFileManager::isExcludedFromBackup(const GlimtFileString& path)
{
    return PlatformFileManager::isExcludedFromBackup(PlatformPathText::expandTilde(pathText(path)));
}

bool CTFileManager::linkInitialContentAlias(const GlimtFileString& path)
{
    std::string folder = directoryPart(pathText(path));
    // The link takes the folder's own name, so anything already there ends the attempt.
    if (folder.empty() || PlatformFileManager::fileExists(folder))
        return false;
    std::string content;
    if (!PlatformSandbox::infoString("CTInitialWindowContent", content))
        return false;
    if (lastComponent(folder) != lastComponent(content))
        return false;
    // Given the path "/b/Start/x.dat", the configured content "Start" and an executable called
    // "Run", the folder is "/b/Start" and the movie "/b/Run.zkt". The link "/b/Start" is then made
    // to point to that movie.
    std::string movie = directoryPart(folder) + "/" + PlatformSandbox::executableName() + ".zkt";
    if (!PlatformFileManager::fileExists(movie))
        return false;
    return ::symlink(movie.c_str(), folder.c_str()) == 0;
}

bool CTFileManager::moveItem(const GlimtFileString& source, const GlimtFileString& destination, int& code)
{
    PlatformFileError error;
    // The paths go to the platform as given, without the trimming and the overlap check of
    // copyOrMove. The result is reported through code, and m_lastError keeps its earlier value.
    bool moved = PlatformFileManager::moveItem(pathText(source), pathText(destination), error);
    code = moved ? 0 : errorCodeFromError(&error);
    return moved;
}

bool CTFileManager::removeItemPath(const GlimtFileString& path, int& code)
{
    PlatformFileError error;
    bool removed = PlatformFileManager::removeItem(pathText(path), error);
    code = removed ? 0 : errorCodeFromError(&error);
    return removed;
}

// --- Small file operations

bool readFileExact(CTFileManager& manager, const GlimtFileString& path, void* buffer, size_t n)
{
    CTFile* file = manager.openForRead(path);
    if (!file)
        return false;
    size_t total = 0;
    // One read may return fewer bytes than asked for, so the loop continues until n are in or the
    // file ends. Extra bytes in a longer file are left unread. After a failure the buffer may be
    // partly filled.
    while (total < n) {
        size_t count = 0;
        if (!file->read(static_cast<char*>(buffer) + total, n - total, count) || count == 0)
            break;
        total += count;
    }
    delete file;
    return total == n;
}

bool writeFileExact(CTFileManager& manager, const GlimtFileString& path, const void* bytes, size_t n, int mode)
{
    IGlimtFileAppendOnly* file = manager.openForAppend(path, mode);
    if (!file)
        return false;
    // The guard is asked here once more, so the write can be refused although the file was opened
    // or created. Mode 1 replaces the earlier contents, as in openForAppend.
    bool written = file->appendGuarded(bytes, n);
    delete file;
    return written;
}

bool createParentDirectory(CTFileManager& manager, const GlimtFileString& path)
{
    std::string folder = directoryPart(pathText(path));
    // A bare name has no folder part, and the answer is false though nothing went wrong;
    // copyOrMove relies on being able to ignore it.
    if (folder.empty())
        return false;
    GlimtFileString parent;
    setPathText(parent, folder);
    return manager.createDirectory(parent);
}

} // namespace foundation
