#pragma once

#include "gc/GCRootedMember.h"
#include "player/library/filesystem/FileMessages.h"
#include "player/security/SecurityForward.h"
#include "storage/files/FileOperations.h"
#include "storage/files/FilePaths.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
enum class BuiltinClassId : int32_t;
class ArrayObject;
class ByteArrayObject;
class Toplevel;
class DateObject;
class String;
}

namespace foundation {
class CTFileManager;
}

namespace storage {
class FileLoadReader;
struct FileLoadHandOver;
}

namespace player {

class FileOperation;
class FileUploadLoad;
class PlayerAvmCore;
class URLRequestObject;

// The file manager of the calling thread: its last error is that thread's.
foundation::CTFileManager& threadFileManager();

class FileReferenceClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // The use of files needs no asking here: always "granted".
    pondrak::String* get_permissionStatus();
};

// What a FileReference is doing; one operation at a time.
enum class FileTransferKind : int32_t { None = 0, Download = 1, UploadOrBrowse = 2, Load = 3, Save = 4 };

// The native half of FileReference: the path, flags and protected root a File is given, what
// the path tells (name, size, dates), and the transfers: browse and save through the host's file
// dialogs, download as the device answers it (an alert, nothing downloaded), upload, and load of
// the file's bytes on a thread of its own.
// A FileReference made by a script has no path until a browse chooses one.
class FileReferenceObject : public pondrak::PlainObject {
public:
    FileReferenceObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~FileReferenceObject() override;

    PlayerAvmCore* playerCore() const;

    pondrak::String* get_name();
    double get_size();
    pondrak::DateObject* get_modificationDate();
    pondrak::DateObject* get_creationDate();
    pondrak::String* get_type();
    pondrak::String* get_creator();
    pondrak::String* get_extension();
    pondrak::ByteArrayObject* get_data();
    void cancel();
    void download(URLRequestObject* request, pondrak::String* defaultFileName);
    void upload(URLRequestObject* request, pondrak::String* uploadDataFieldName, bool testUpload);
    void uploadUnencoded(URLRequestObject* request);
    bool browse(pondrak::ArrayObject* typeFilter);
    void requestPermission();
    void _load(pondrak::ByteArrayObject* data);
    void _save(pondrak::ByteArrayObject* data, pondrak::String* defaultFileName);

    bool hasPath() const { return m_hasPath; }
    const storage::FileInfo& info() const { return m_info; }
    const std::string& path() const { return m_info.path; }
    void setFileInfo(const storage::FileInfo& info);

    // The sandbox's checks; each throws IllegalOperationError 2037 without a path, and the
    // capability's SecurityError when the calling code may not use it.
    void checkPathAccess();
    void checkRead();
    void checkWrite();
    // IllegalOperationError 2037 without a path.
    void requirePath();

protected:
    // The toplevel of the running code, else the core's.
    pondrak::Toplevel* scriptToplevel() const;
    [[noreturn]] void throwFileError(pondrak::BuiltinClassId errorClass, int32_t number);
    void askCapability(const char* name);

    // The running code's security context; SecurityError 2000 without one.
    SecurityContext& callerContext();
    // Claims the operation slot for the kind (content before version 10 claims none);
    // IllegalOperationError 2174 while another operation runs.
    void claimOperation(SecurityContext& caller, FileTransferKind kind);
    void endOperation();

private:
    friend class FileUploadLoad;
    pondrak::DateObject* dateOf(bool modification);
    void uploadWith(URLRequestObject* request, pondrak::String* fieldName, bool unencoded);
    // Sends the file to the request's URL (http or https), its events to come.
    void startUpload(URLRequestObject* request, pondrak::String* fieldName, bool unencoded, bool wasGet);
    // The upload is over: it reports nothing more and lets the object go.
    void endUpload();
    // The end of a dialog this host never shows: the operation ends with "cancel".
    void dialogCancelled();
    void takeLoadHandOver(storage::FileLoadHandOver& handed);
    void endLoad();

    storage::FileInfo m_info;
    bool m_hasPath { false };
    FileTransferKind m_operation { FileTransferKind::None };
    // The URL of the last download or upload asked for, kept here: a native's own texts would
    // not be destroyed by a throw.
    std::string m_requestURL;
    // 0 idle, 1 loading, 2 loaded.
    int32_t m_loadState { 0 };
    bool m_loadOpened { false };
    uint64_t m_loadedBytes { 0 };
    grumel::GCMember<pondrak::ByteArrayObject> m_loaded;
    // Held while an operation still reports to this object, so a script may drop it.
    grumel::GCRootedMember<FileReferenceObject> m_keepAlive;
    // Declared before the reader, which posts through it until its thread has ended.
    FileMessages m_messages;
    std::unique_ptr<storage::FileLoadReader> m_reader;
    // The upload running, null when none.
    std::shared_ptr<FileUploadLoad> m_upload;
};

class FileReferenceListClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of FileReferenceList: the files of its last browse, none until one chose.
class FileReferenceListObject : public pondrak::PlainObject {
public:
    FileReferenceListObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    pondrak::ArrayObject* get_fileList();
    bool browse(pondrak::ArrayObject* typeFilter);

private:
    grumel::GCMember<pondrak::ArrayObject> m_fileList;
};

class FileFilterClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class FileFilterObject : public pondrak::PlainObject {
public:
    FileFilterObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    pondrak::String* get_description();
    void set_description(pondrak::String* value);
    pondrak::String* get_extension();
    void set_extension(pondrak::String* value);
    pondrak::String* get_macType();
    void set_macType(pondrak::String* value);

private:
    grumel::GCMember<pondrak::String> m_description;
    grumel::GCMember<pondrak::String> m_extension;
    grumel::GCMember<pondrak::String> m_macType;
};

// A browse's type filter: description, extensions and Macintosh types of each entry.
struct FileTypeFilter {
    std::string description;
    std::string extension;
    std::string macType;
};
// The entries of a type filter Array: from the first, while each is a FileFilter with a
// description and an extension, all with a Macintosh type or none. False (ArgumentError 2097
// for the caller) when the first entry is no such FileFilter or the Macintosh types disagree.
bool convertFileFilters(pondrak::ArrayObject* filters, std::vector<FileTypeFilter>& out);

class FileObject;

// The class side of File: the special folders (their paths computed once per class), the
// temporary items, the roots, and the File objects the natives make.
class FileClass : public FileReferenceClass {
public:
    using FileReferenceClass::FileReferenceClass;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    pondrak::String* get_systemCharset();
    pondrak::String* get_separator();
    pondrak::String* get_lineEnding();
    FileObject* get_userDirectory();
    FileObject* get_documentsDirectory();
    FileObject* get_desktopDirectory();
    FileObject* get_cacheDirectory();
    FileObject* get_applicationDirectory();
    FileObject* get_applicationStorageDirectory();
    FileObject* createTempFile();
    FileObject* createTempDirectory();
    pondrak::ArrayObject* getRootDirectories();

    // A new File with the information stored as given, or without a path.
    FileObject* newFile(const storage::FileInfo& info);
    FileObject* newFileWithoutPath();
    // A File built by the constructor from a path or URL.
    FileObject* constructFile(pondrak::String* path);

    const std::string& applicationDirectoryPath();
    const std::string& applicationStorageDirectoryPath();

private:
    enum class Folder { User, Documents, Desktop, Cache, ApplicationSupport };
    const std::string& folderPath(Folder folder);
    FileObject* plainFolder(Folder folder);
    FileObject* newTemporary(bool directory);

    std::string m_folderPaths[5];
    std::string m_applicationDirectoryPath;
    std::string m_applicationStorageDirectoryPath;
    bool m_ensureStorageDirectory { true };
};

// The native half of File.
class FileObject : public FileReferenceObject {
public:
    FileObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~FileObject() override;

    FileClass* fileClass() const;

    bool get_exists();
    bool get_isHidden();
    bool get_isDirectory();
    bool get_isPackage();
    bool get_isSymbolicLink();
    pondrak::String* get_nativePath();
    void set_nativePath(pondrak::String* path);
    pondrak::String* get_url();
    void set_url(pondrak::String* value);
    FileObject* get_parent();
    double get_spaceAvailable();
    bool get_preventBackup();
    void set_preventBackup(bool value);
    pondrak::Atom get_icon();
    bool get_downloaded();
    void set_downloaded(bool value);
    FileObject* resolvePath(pondrak::String* path);
    pondrak::String* getRelativePath(FileReferenceObject* ref, bool useDotDot);
    void canonicalize();
    FileObject* clone();
    void cancel();
    void openWithDefaultApplication();
    void browseForOpen(pondrak::String* title, pondrak::ArrayObject* typeFilter);
    void browseForOpenMultiple(pondrak::String* title, pondrak::ArrayObject* typeFilter);
    void browseForSave(pondrak::String* title);
    void browseForDirectory(pondrak::String* title);
    void requestPermission();
    void createDirectory();
    void deleteFile();
    void deleteFileAsync();
    void deleteDirectory(bool deleteDirectoryContents);
    void deleteDirectoryAsync(bool deleteDirectoryContents);
    void copyTo(FileReferenceObject* newLocation, bool overwrite);
    void copyToAsync(FileReferenceObject* newLocation, bool overwrite);
    void moveTo(FileReferenceObject* newLocation, bool overwrite);
    void moveToAsync(FileReferenceObject* newLocation, bool overwrite);
    void moveToTrash();
    void moveToTrashAsync();
    pondrak::ArrayObject* getDirectoryListing();
    void getDirectoryListingAsync();

    // Applies the path given to the constructor: a URL when it has a File scheme, else a
    // native path.
    void setPathOrURL(pondrak::String* path);
    // The entries of a listing as Files of this folder's area.
    pondrak::ArrayObject* filesOf(const std::vector<std::string>& names);

    // The pending asynchronous operation, at most one.
    FileOperation* pendingOperation() const { return m_pending; }
    void setPendingOperation(FileOperation* operation) { m_pending = operation; }
    // The backup-exclusion wish is put on the file once it exists.
    void applyBackupWish();

private:
    enum class Run { Here, OnWorker };
    // 0 or the error of an operation run here; on the worker it reports by events.
    int32_t perform(storage::FileOperationKind kind, Run run, FileReferenceObject* destination = nullptr, bool flag = false);
    void performOrThrow(storage::FileOperationKind kind, Run run, FileReferenceObject* destination = nullptr, bool flag = false);
    pondrak::ArrayObject* listing(int32_t& error);
    void browseUnsupported();
    void checkTransfer(FileReferenceObject* destination, bool moving);

    FileOperation* m_pending { nullptr };
    bool m_preventBackupWish { false };
};

// "ioError" with the error's number and message, dispatched inside a guarded entry.
void dispatchFileErrorEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, int32_t error);

} // namespace player
