#pragma once

#include "foundation/files/GlimtFileString.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct PlatformFileError;

namespace foundation {

class CTFile;
class CTDirectoryEnumerator;
class IGlimtFileAppendOnly;
struct CTDirectoryEntry;

// Flags of CTFileManager::openFile.
enum CTOpenFlags : uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x10,
    kOpenTruncate = 0x20,
    kOpenAtEnd = 0x40,
    kOpenTemporaryName = 0x80,
};

// The codes kept in CTFileManager::getLastError, which the script file classes turn into
// their errors.
enum CTFileErrorCode : int {
    kFileErrorNone = 0,
    kFileErrorInvalidParameter = 3000,
    kFileErrorAccessDenied = 3001,
    kFileErrorNotFound = 3003,
    kFileErrorNoSpace = 3004,
    kFileErrorNotPermitted = 3006,
    kFileErrorNotADirectory = 3007,
    kFileErrorReadOnlyVolume = 3008,
    kFileErrorDirectoryNotEmpty = 3010,
    kFileErrorAlreadyExists = 3011,
    kFileErrorDestinationInTheWay = 3012,
    kFileErrorBusy = 3013,
    kFileErrorIO = 2038,
};

// The player's file system service: opens files, answers questions about paths, lists,
// creates, copies, moves and deletes files and folders, makes temporary files, converts
// paths and file URLs and knows the application's standard folders. Failures are
// reported by result and, for most operations, by the code of getLastError; successful
// operations leave that code as it was.
class CTFileManager {
public:
    CTFileManager();
    virtual ~CTFileManager();

    CTFileManager(const CTFileManager&) = delete;
    CTFileManager& operator=(const CTFileManager&) = delete;

    static bool isValidOpenFlags(uint32_t flags);
    static int errorCodeFromErrno(int errnoValue);
    static int errorCodeFromCocoa(int cocoaCode);
    // Null means no error object: 0.
    static int errorCodeFromError(const PlatformFileError* error);

    // Opening. The results are owned by the caller and closed by deleting them.
    CTFile* openFile(const GlimtFileString& path, uint32_t flags);
    virtual CTFile* openTemporaryFile();
    // Mode 1 empties the file first.
    virtual IGlimtFileAppendOnly* openForAppend(const GlimtFileString& path, int mode);
    virtual CTFile* openForRead(const GlimtFileString& path);
    // Refuses a folder with 3006.
    virtual CTFile* openFileChecked(const GlimtFileString& path, uint32_t flags);

    // Questions about paths.
    virtual bool exists(const GlimtFileString& path);
    virtual bool getFileSize(const GlimtFileString& path, int64_t& size);
    virtual bool getFileDates(const GlimtFileString& path, double& creationMillis, double& modificationMillis);
    // 0 missing, 3 readable and writable, 2 readable only, 1 otherwise.
    virtual int getAccess(const GlimtFileString& path);
    virtual bool isDirectory(const GlimtFileString& path);
    virtual bool isHidden(const GlimtFileString& path);
    virtual bool isSymbolicLink(const GlimtFileString& path);
    virtual bool getVolumeSpace(const GlimtFileString& path, double& freeBytes, double& totalBytes);
    // Whether the guarded writes may write to the path's volume: it has more than
    // guardedWriteFreeSpace() bytes free. A truncating open of a file with contents asks it too.
    bool hasWriteGuardSpace(const GlimtFileString& path);
    virtual bool getFreeSpace(const GlimtFileString& path, double& freeBytes);
    virtual bool getSizeOrZero(const GlimtFileString& path, int64_t& size);
    virtual unsigned getCreatorCode(const GlimtFileString& path);

    // Listing, one level deep.
    virtual CTDirectoryEnumerator* findFirst(const GlimtFileString& directory, CTDirectoryEntry& entry);
    virtual bool findNext(CTDirectoryEnumerator* enumerator, CTDirectoryEntry& entry);
    virtual bool findClose(CTDirectoryEnumerator* enumerator);
    virtual CTDirectoryEnumerator* listRoots(CTDirectoryEntry& entry);

    // Changing the file system.
    virtual bool deleteFile(const GlimtFileString& path);
    virtual bool rename(const GlimtFileString& target, const GlimtFileString& source);
    virtual bool createDirectory(const GlimtFileString& path);
    virtual bool removeDirectory(const GlimtFileString& path);
    virtual bool removeItem(const GlimtFileString& path);
    virtual bool deleteAny(const GlimtFileString& path);
    virtual bool copy(const GlimtFileString& source, const GlimtFileString& destination, bool overwrite);
    virtual bool move(const GlimtFileString& source, const GlimtFileString& destination, bool overwrite);
    virtual bool createSymbolicLink(const GlimtFileString& target, const GlimtFileString& link);
    virtual bool readSymbolicLink(const GlimtFileString& path, GlimtFileString& target);
    virtual bool canonicalizePath(GlimtFileString& path);
    virtual bool redirectStandardError(const GlimtFileString& path, bool truncate);

    // Temporary files: "GlimtTmp.XXXXXX" in a folder, and bare temporary names.
    virtual bool createTemporaryFile(GlimtFileString& path);
    virtual bool createTemporaryDirectory(GlimtFileString& path);
    virtual bool createTemporaryFileIn(const GlimtFileString& directory, GlimtFileString& path);
    virtual bool createTemporaryDirectoryIn(const GlimtFileString& directory, GlimtFileString& path);
    virtual bool makeTemporaryName(GlimtFileString& path);

    // Paths and file URLs.
    virtual bool pathToFileURL(const GlimtFileString& path, GlimtFileString& url);
    virtual bool pathToFileURLString(const GlimtFileString& path, GlimtFileString& url);
    virtual bool urlToFilePath(const GlimtFileString& url, GlimtFileString& path);
    virtual bool urlToPathAllowingQuery(const GlimtFileString& url, GlimtFileString& path);

    // Standard folders.
    virtual bool getLogDirectory(GlimtFileString& path);
    virtual bool getDocumentsDirectory(GlimtFileString& path);
    virtual bool getCacheDirectory(GlimtFileString& path);
    virtual bool getCurrentDirectory(GlimtFileString& path);
    virtual bool getHomeDirectory(GlimtFileString& path);
    virtual bool getDesktopDirectory(GlimtFileString& path);
    virtual bool getApplicationSupportDirectory(GlimtFileString& path);
    virtual bool getCachesDirectory(GlimtFileString& path);
    virtual bool getTemporaryDirectory(GlimtFileString& path);
    bool getApplicationDirectory(GlimtFileString& path);

    virtual int getLastError() const { return m_lastError; }
    virtual void setLastError(int code) { m_lastError = code; }

    bool setExcludedFromBackup(const GlimtFileString& path, bool excluded);
    bool isExcludedFromBackup(const GlimtFileString& path);
    bool linkInitialContentAlias(const GlimtFileString& path);
    bool moveItem(const GlimtFileString& source, const GlimtFileString& destination, int& code);
    bool removeItemPath(const GlimtFileString& path, int& code);

private:
    bool setErrno(int errnoValue);
    bool setError(const PlatformFileError& error);
    bool copyOrMove(const GlimtFileString& source, const GlimtFileString& destination, bool overwrite, bool moving);
    // Copies or moves over an existing destination, which stays as it was when that fails.
    bool replaceItem(const std::string& from, const std::string& to, bool moving);
    bool makeTemporaryIn(const char* directory, bool makeDirectory, GlimtFileString& path);

    int m_lastError { 0 };
};

// Small file operations over a file manager that the player's caches and logs share.
// Reads exactly n bytes; the buffer keeps what was read either way.
bool readFileExact(CTFileManager& manager, const GlimtFileString& path, void* buffer, size_t n);
// Writes n bytes through openForAppend with the mode (1 empties the file first).
bool writeFileExact(CTFileManager& manager, const GlimtFileString& path, const void* bytes, size_t n, int mode);
// Creates the folder part of the path; false when the path has no "/".
bool createParentDirectory(CTFileManager& manager, const GlimtFileString& path);

} // namespace foundation
