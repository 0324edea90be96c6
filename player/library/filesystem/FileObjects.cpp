// The native halves of FileReference and File: the path model (storage/files/FilePaths.h)
// applied to script values, the sandbox's checks, what a path tells, the special folders and
// the operations on the file system, synchronous here and asynchronous on the player's file
// worker (FileWorker.h).
//
// Natives throw by a long jump that skips destructors: every text is made and dropped inside
// helpers that return, and a native throws only with nothing of its own to destroy.

#include "player/library/filesystem/FileObjects.h"

#include "api/display/EventSystem.h"
#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "platform/FileSystem.h"
#include "player/library/filesystem/FileWorker.h"
#include "storage/files/FileLoad.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"
#include "player/security/SecurityContext.h"
#include "storage/files/FileOperations.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <sys/stat.h>

namespace player {

using foundation::CTFileManager;
using foundation::GlimtFileString;
using pondrak::BuiltinClassId;
using storage::FileInfo;

namespace {

GlimtFileString fileString(const std::string& path)
{
    return GlimtFileString::GlimtFileStringUTF8(path.c_str());
}

pondrak::String* scriptText(PlayerAvmCore* core, const std::string& text)
{
    return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

std::string textOf(pondrak::String* text)
{
    return PlayerAvmCore::utf8(text);
}

// The last "/" part of a path.
std::string lastPart(const std::string& path)
{
    // For "/a/b.txt" the last slash is at 2 and the answer is "b.txt". A path that ends in a slash
    // gives an empty text, and one without a slash comes back whole.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the calling code runs in the application's sandbox.
bool callerIsApplication(PlayerAvmCore* core)
{
    // With no calling context the answer is false, so such a call goes through the capability
    // checks like any other.
    SecurityContext* caller = core->callerSecurityContext();
    return caller && caller->sandboxType() == SandboxType::Application;
}

// The error of a failed operation on a file manager: its code, 2038 when it has none.
int32_t failureOf(CTFileManager& manager)
{
    // The fallback keeps a failure from being thrown with the number 0 when the manager recorded
    // no code.
    int code = manager.getLastError();
    return code ? code : foundation::kFileErrorIO;
}

// The parts of a path given to resolvePath.
std::vector<std::string> componentsOf(pondrak::String* path)
{
    return storage::splitPath(textOf(path));
}

} // namespace

CTFileManager& threadFileManager()
{
    // Each thread gets its own manager on its first call here, so the last error that failureOf
    // reads belongs to the same thread's calls. Do not hand the reference to another thread.
    thread_local CTFileManager manager;
    return manager;
}

// --- FileReference

pondrak::ClassClosure* FileReferenceClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<FileReferenceClass, FileReferenceObject>(cvtable);
}

FileReferenceObject::FileReferenceObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
    , m_keepAlive(grumel::collectorOf(this))
{
}

PlayerAvmCore* FileReferenceObject::playerCore() const
{
    // The cast is unchecked: objects of these classes must live in a core that is a PlayerAvmCore.
    return static_cast<PlayerAvmCore*>(core());
}

pondrak::Toplevel* FileReferenceObject::scriptToplevel() const
{
    // Arrays, dates and errors are made from the toplevel of the code that is running, so they
    // belong to the calling script. With no code running, the core's own toplevel serves.
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(core());
    return running ? running : playerCore()->toplevel();
}

void FileReferenceObject::throwFileError(BuiltinClassId errorClass, int32_t number)
{
    // Control does not come back from here. Callers rely on that and have no return after the
    // call, as in get_size, where the size would otherwise be answered for a missing file.
    playerCore()->throwFormattedError(errorClass, number, {});
}

void FileReferenceObject::requirePath()
{
    // m_info means nothing until setFileInfo has run, so the members that read it come through
    // here first, directly or by way of checkRead, checkWrite or checkPathAccess, or test
    // m_hasPath themselves.
    if (!m_hasPath)
        throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
}

void FileReferenceObject::askCapability(const char* name)
{
    // Nothing is returned for the caller to test: a refusal has to leave by a throw, and the code
    // after a call to this counts as permitted.
    playerCore()->checkSandboxPermission(playerCore()->internStringLatin1(name));
}

void FileReferenceObject::setFileInfo(const FileInfo& info)
{
    // The flags travel with the path, since they decide which capability checkRead and checkWrite
    // ask for later. Path and m_hasPath are set together here, so a new way of giving an object
    // its path should go through this method.
    m_info = storage::makeFileInfo(info.path, info.flags, info.redline);
    m_hasPath = true;
}

void FileReferenceObject::checkPathAccess()
{
    // Showing the full path has a capability of its own, apart from the one for reading the file.
    // get_name gives just the last part and does not ask for it.
    requirePath();
    askCapability("filePathAccess");
}

// The first flag that matches decides, so the order of the tests is part of the rule: a file
// flagged both as temporary and as local store asks for "fileTemp" and not for "fileAppstore". An
// upload flag needs no capability, and a path with none of these flags needs "fileRead".
void FileReferenceObject::checkRead()
{
    requirePath();
    uint32_t flags = m_info.flags;
    if (flags & storage::kFilePermissionUpload)
        return;
    if (flags & storage::kFilePermissionTemp)
        return askCapability("fileTemp");
    if (flags & storage::kFilePermissionLocalStore)
        return askCapability("fileAppstore");
    // This looks at the code calling now, not at the code that made the object. One and the same
    // File can thus be read freely by application code and need "fileRead" for another caller.
    if ((flags & storage::kFilePermissionAppResource) && callerIsApplication(playerCore()))
        return;
    askCapability("fileRead");
}

void FileReferenceObject::checkWrite()
{
    requirePath();
    uint32_t flags = m_info.flags;
    if (!(flags & (storage::kFilePermissionUpload | storage::kFilePermissionProgrammatic)))
        return;
    // The application folder is read-only to scripts: this capability is refused to all.
    if (flags & storage::kFilePermissionAppResource)
        askCapability("fileWriteResource");
    // As in checkRead, the first matching store names the capability, and "fileWrite" is left for
    // paths in neither store.
    if (flags & storage::kFilePermissionTemp)
        return askCapability("fileTemp");
    if (flags & storage::kFilePermissionLocalStore)
        return askCapability("fileAppstore");
    askCapability("fileWrite");
}

pondrak::String* FileReferenceObject::get_name()
{
    requirePath();
    return scriptText(playerCore(), lastPart(m_info.path));
}

pondrak::String* FileReferenceObject::get_extension()
{
    // Unlike get_name this does not throw without a path but answers null, the same as for a name
    // with no dot. "a.tar.gz" gives "gz", ".profile" gives "profile" and "notes." gives an empty
    // text, which is not null.
    if (!m_hasPath)
        return nullptr;
    std::string name = lastPart(m_info.path);
    size_t dot = name.rfind('.');
    if (name.empty() || dot == std::string::npos)
        return nullptr;
    return scriptText(playerCore(), name.substr(dot + 1));
}

// The type and creator codes of other systems' files: none here.
pondrak::String* FileReferenceObject::get_type()
{
    // The answer is null either way, but an object without a path has to throw as get_name does.
    requirePath();
    return nullptr;
}

pondrak::String* FileReferenceObject::get_creator()
{
    requirePath();
    return nullptr;
}

double FileReferenceObject::get_size()
{
    checkRead();
    int64_t size = 0;
    // The file string is a temporary of this statement and is gone before the throw below, which
    // would skip its destructor. Other natives here keep a plain bool or pointer across a throw
    // for the same reason.
    bool known = threadFileManager().getFileSize(fileString(m_info.path), size);
    if (!known)
        throwFileError(BuiltinClassId::IOError, kFileDoesNotExistError);
    // Scripts get a Number, which holds whole sizes exactly up to 2 to the power of 53.
    return double(size);
}

pondrak::DateObject* FileReferenceObject::dateOf(bool modification)
{
    checkRead();
    double creation = 0;
    double modified = 0;
    bool known = threadFileManager().getFileDates(fileString(m_info.path), creation, modified);
    if (!known)
        throwFileError(BuiltinClassId::IOError, kFileDoesNotExistError);
    auto* dates = static_cast<pondrak::DateClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Date));
    // The condition reads as (modification || creation == 0). A creation date of 0 counts as
    // unknown and the modification date stands in: with creation 0 and modified 5000, both getters
    // give 5000.
    return dates->newDate(modification || creation == 0 ? modified : creation);
}

pondrak::DateObject* FileReferenceObject::get_modificationDate()
{
    return dateOf(true);
}

pondrak::DateObject* FileReferenceObject::get_creationDate()
{
    return dateOf(false);
}

// --- File, class side

pondrak::ClassClosure* FileClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<FileClass, FileObject>(cvtable);
}

FileObject* FileClass::newFileWithoutPath()
{
    // Slot 0 is the receiver's and is not part of the count given to construct, so 0 means that
    // the constructor gets no path. The File constructor still runs, and with it the demand for
    // the "file" capability.
    pondrak::Atom argv[2] = { pondrak::nullObjectAtom, pondrak::nullObjectAtom };
    return static_cast<FileObject*>(api::display::objectOfAtom(construct(0, argv)));
}

FileObject* FileClass::newFile(const FileInfo& info)
{
    // The information is set after construction and not passed as a path, because the constructor
    // would send a path through set_nativePath, which asks for "fileRead" and stores the
    // programmatic flag in place of the flags given here.
    FileObject* made = newFileWithoutPath();
    made->setFileInfo(info);
    return made;
}

FileObject* FileClass::constructFile(pondrak::String* path)
{
    // The path must not be null, as toAtom is called on it. It takes the route of a script's own
    // argument: setPathOrURL decides between URL and path, and the setter asks for "fileRead".
    pondrak::Atom argv[2] = { pondrak::nullObjectAtom, path->toAtom() };
    return static_cast<FileObject*>(api::display::objectOfAtom(construct(1, argv)));
}

const std::string& FileClass::folderPath(Folder folder)
{
    // An empty entry means not known yet, so a lookup that failed is tried again on the next call,
    // while a found path is kept for the life of the class. Callers test the result for empty.
    std::string& cached = m_folderPaths[int(folder)];
    if (!cached.empty())
        return cached;
    CTFileManager& manager = threadFileManager();
    GlimtFileString path;
    bool known = false;
    switch (folder) {
    case Folder::User:
        known = manager.getHomeDirectory(path);
        break;
    case Folder::Documents:
        known = manager.getDocumentsDirectory(path);
        break;
    case Folder::Desktop:
        known = manager.getDesktopDirectory(path);
        break;
    case Folder::Cache:
        known = manager.getCachesDirectory(path);
        break;
    case Folder::ApplicationSupport:
        known = manager.getApplicationSupportDirectory(path);
        break;
    }
    // A manager that reports success with a null or empty path is treated as a failure, so that
    // normalizePath gets a real path and the cache stays empty.
    if (known && path.getUTF8() && *path.getUTF8())
        cached = storage::normalizePath(path.getUTF8());
    return cached;
}

const std::string& FileClass::applicationDirectoryPath()
{
    if (m_applicationDirectoryPath.empty()) {
        SandboxPermissionChecker* checker = static_cast<PlayerAvmCore*>(core())->sandboxPermissionChecker();
        // No checker, no folder and an empty folder all leave the cached path empty.
        // get_applicationDirectory turns that into an error, and openWithDefaultApplication takes
        // it as no folder to compare with.
        std::optional<std::string> folder = checker ? checker->applicationResourceDirectory() : std::nullopt;
        if (folder && !folder->empty())
            m_applicationDirectoryPath = storage::normalizePath(*folder);
    }
    return m_applicationDirectoryPath;
}

// The host's storage folder for the application; without one, the application-support folder,
// the application's id and "Local Store".
const std::string& FileClass::applicationStorageDirectoryPath()
{
    if (!m_applicationStorageDirectoryPath.empty())
        return m_applicationStorageDirectoryPath;
    SandboxPermissionChecker* checker = static_cast<PlayerAvmCore*>(core())->sandboxPermissionChecker();
    std::optional<std::string> folder = checker ? checker->applicationStorageDirectory() : std::nullopt;
    if (folder && !folder->empty()) {
        m_applicationStorageDirectoryPath = storage::normalizePath(*folder);
        return m_applicationStorageDirectoryPath;
    }
    const std::string& support = folderPath(Folder::ApplicationSupport);
    std::string id = checker ? checker->applicationID() : std::string();
    // Both parts are required: without an id the path would not be the application's own, and
    // without the support folder it would have no absolute start. If either is missing the path
    // stays empty and the getter throws.
    if (!support.empty() && !id.empty())
        m_applicationStorageDirectoryPath = storage::normalizePath(support, { id, "Local Store" });
    return m_applicationStorageDirectoryPath;
}

FileObject* FileClass::plainFolder(Folder folder)
{
    bool known = !folderPath(folder).empty();
    if (!known)
        static_cast<PlayerAvmCore*>(core())->throwFormattedError(
            BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError, {});
    // Flags of 0 put the folder in none of the special stores, so reading it asks for "fileRead".
    return newFile(storage::makeFileInfo(folderPath(folder), 0));
}

FileObject* FileClass::get_userDirectory()
{
    return plainFolder(Folder::User);
}

FileObject* FileClass::get_documentsDirectory()
{
    return plainFolder(Folder::Documents);
}

FileObject* FileClass::get_desktopDirectory()
{
    return plainFolder(Folder::Desktop);
}

FileObject* FileClass::get_cacheDirectory()
{
    return plainFolder(Folder::Cache);
}

FileObject* FileClass::get_applicationDirectory()
{
    PlayerAvmCore* player = static_cast<PlayerAvmCore*>(core());
    // The capability comes before the lookup, so a refused caller gets the sandbox's error whether
    // or not the folder is known.
    player->checkSandboxPermission(player->internStringLatin1("file"));
    if (applicationDirectoryPath().empty())
        player->throwFormattedError(BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError, {});
    // The resource flag is what lets application code read below this folder without a capability,
    // and what makes get_url answer with the "app:" scheme.
    return newFile(storage::makeFileInfo(applicationDirectoryPath(), storage::kFilePermissionAppResource));
}

// The storage folder is made on the first access in the life of the class; when making it
// fails, the next access tries again.
FileObject* FileClass::get_applicationStorageDirectory()
{
    if (applicationStorageDirectoryPath().empty())
        static_cast<PlayerAvmCore*>(core())->throwFormattedError(
            BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError, {});
    FileObject* folder = newFile(storage::makeFileInfo(applicationStorageDirectoryPath(), storage::kFilePermissionLocalStore));
    if (m_ensureStorageDirectory) {
        // createDirectory leaves by a throw when it fails, so the next line is reached only once
        // the folder is there. Clearing the flag before this call would end the retries.
        folder->createDirectory();
        m_ensureStorageDirectory = false;
    }
    return folder;
}

FileObject* FileClass::newTemporary(bool directory)
{
    PlayerAvmCore* player = static_cast<PlayerAvmCore*>(core());
    player->checkSandboxPermission(player->internStringLatin1("fileWrite"));
    // Only this collected string outlives the block. The path's own text is destroyed at the
    // closing brace, before the error below can be thrown.
    pondrak::String* made = nullptr;
    {
        GlimtFileString path;
        CTFileManager& manager = threadFileManager();
        bool done = directory ? manager.createTemporaryDirectory(path) : manager.createTemporaryFile(path);
        if (done)
            made = scriptText(player, path.getUTF8());
    }
    if (!made)
        player->throwFormattedError(BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError, {});
    // The new path is stored as if a script had given it, so "fileRead" is asked for in addition
    // to "fileWrite", and the File gets the programmatic flag.
    return constructFile(made);
}

FileObject* FileClass::createTempFile()
{
    return newTemporary(false);
}

FileObject* FileClass::createTempDirectory()
{
    return newTemporary(true);
}

pondrak::ArrayObject* FileClass::getRootDirectories()
{
    PlayerAvmCore* player = static_cast<PlayerAvmCore*>(core());
    player->checkSandboxPermission(player->internStringLatin1("fileRead"));
    auto* arrays = static_cast<pondrak::ArrayClass*>(player->toplevel()->builtinClass(BuiltinClassId::Array));
    pondrak::ArrayObject* roots = arrays->newArray(1);
    // There is a single root on this system, so the list has one entry. It is made like a script's
    // own File, with the checks of the constructor and of set_nativePath.
    roots->setUintProperty(0, constructFile(core()->internStringLatin1("/"))->toAtom());
    return roots;
}

pondrak::String* FileClass::get_systemCharset()
{
    PlayerAvmCore* player = static_cast<PlayerAvmCore*>(core());
    // The answer is a constant, yet the capability is still asked for, so a script without it gets
    // an error and not the name.
    player->checkSandboxPermission(player->internStringLatin1("fileRead"));
    return player->internStringLatin1("utf-8");
}

pondrak::String* FileClass::get_separator()
{
    return core()->internStringLatin1("/");
}

pondrak::String* FileClass::get_lineEnding()
{
    return core()->internStringLatin1("\n");
}

// --- File, instance side

FileObject::FileObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : FileReferenceObject(traits, prototype)
{
}

FileObject::~FileObject()
{
    // An operation started by this object may still be pending. It has to let go of the object
    // before the memory is given back.
    if (m_pending)
        m_pending->detach();
}

FileClass* FileObject::fileClass() const
{
    // makeFileClasses registers the class under ApiClass::File, which is what makes the cast below
    // right. The const_cast is there because the lookup takes a non-const object.
    pondrak::ClassClosure* cls = playerCore()->events().apiClassFor(api::display::ApiClass::File, const_cast<FileObject*>(this));
    return static_cast<FileClass*>(cls);
}

void FileObject::setPathOrURL(pondrak::String* path)
{
    // A File made without an argument ends here and stays without a path, so requirePath throws
    // until a setter gives it one.
    if (!path)
        return;
    // The answer is taken in a statement of its own, so the converted text is gone before either
    // setter can throw.
    bool isURL = storage::pathIsURL(textOf(path));
    if (isURL)
        set_url(path);
    else
        set_nativePath(path);
}

bool FileObject::get_exists()
{
    // A File without a path throws here and does not answer false. The same holds for the other
    // questions about the file that start with checkRead.
    checkRead();
    return threadFileManager().exists(fileString(path()));
}

bool FileObject::get_isDirectory()
{
    checkRead();
    return threadFileManager().isDirectory(fileString(path()));
}

bool FileObject::get_isHidden()
{
    checkRead();
    return threadFileManager().isHidden(fileString(path()));
}

// Package folders are a desktop notion; no folder is one here.
bool FileObject::get_isPackage()
{
    checkRead();
    return false;
}

bool FileObject::get_isSymbolicLink()
{
    checkRead();
    return threadFileManager().isSymbolicLink(fileString(path()));
}

pondrak::String* FileObject::get_nativePath()
{
    checkPathAccess();
    return scriptText(playerCore(), path());
}

void FileObject::set_nativePath(pondrak::String* value)
{
    // The capability is asked for before the value is looked at, so without it even null gives the
    // sandbox's error. set_url tests for null first.
    askCapability("fileRead");
    if (!value)
        scriptToplevel()->throwNullArgumentError("path");
    bool relative = storage::pathIsRelative(textOf(value));
    if (relative)
        scriptToplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    // Only an absolute path gets this far. After any of the errors above the object still has the
    // path it had before.
    setFileInfo(storage::makeFileInfo(storage::normalizePath(textOf(value)), storage::kFilePermissionProgrammatic));
}

namespace {

// What a URL given to File names: the path of a "file:" URL, or the components below the
// application's folders. False when the URL is not one File accepts.
enum class URLRoot { File, Storage, Application };
struct URLTarget {
    URLRoot root { URLRoot::File };
    std::string path;
    std::vector<std::string> components;
};

// The target is meaningful only when the answer is true. A "file:" URL fills path, and the two
// application schemes fill components, which the caller resolves against the folder that root
// names.
bool targetOfURL(const std::string& url, URLTarget& target)
{
    std::optional<storage::FileURLParts> parts = storage::splitFileURL(url);
    if (!parts || (parts->hasAuthority && !parts->authority.empty() && parts->authority != "localhost"))
        return false;
    if (parts->path.empty() || parts->path[0] != '/')
        return false;
    if (parts->scheme == "file") {
        GlimtFileString decoded;
        if (!threadFileManager().urlToFilePath(fileString("file://" + parts->path), decoded))
            return false;
        target.path = decoded.getUTF8();
        return !target.path.empty();
    }
    if (parts->scheme != "app-storage" && parts->scheme != "app")
        return false;
    // Decoding comes before splitting, so "/a%2Fb" becomes "/a/b" and gives two components. With
    // the steps swapped, an encoded slash would end up inside a single name.
    std::optional<std::string> decoded = storage::decodeURIComponent(parts->path);
    if (!decoded)
        return false;
    target.root = parts->scheme == "app" ? URLRoot::Application : URLRoot::Storage;
    target.components = storage::splitPath(*decoded);
    return true;
}

} // namespace

void FileObject::set_url(pondrak::String* value)
{
    if (!value)
        scriptToplevel()->throwNullArgumentError("url");
    bool accepted = false;
    URLRoot root = URLRoot::File;
    askCapability("fileRead");
    {
        // The target owns texts, so it lives in a block that ends before anything throws; only
        // accepted and root are carried out of it. A "file:" URL is finished inside the block.
        URLTarget target;
        accepted = targetOfURL(textOf(value), target);
        root = target.root;
        if (accepted && root == URLRoot::File) {
            setFileInfo(storage::makeFileInfo(storage::normalizePath(target.path), storage::kFilePermissionProgrammatic));
        }
    }
    if (!accepted)
        scriptToplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    if (root == URLRoot::File)
        return;
    // These getters may throw, and the storage one may also create its folder, so they run while
    // no text is alive here. That is why the URL is taken apart a second time below.
    FileObject* folder = root == URLRoot::Application ? fileClass()->get_applicationDirectory()
                                                      : fileClass()->get_applicationStorageDirectory();
    {
        URLTarget target;
        targetOfURL(textOf(value), target);
        // Resolving starts from the folder's whole information and not from its path alone, since
        // the information also holds the flag that marks the store.
        setFileInfo(storage::resolveComponents(folder->info(), target.components, true));
    }
}

pondrak::String* FileObject::get_url()
{
    checkRead();
    uint32_t flags = info().flags;
    bool storageFile = flags & storage::kFilePermissionLocalStore;
    // The local store wins when both flags are set, so a file gets one scheme and is measured
    // against one folder.
    bool applicationFile = !storageFile && (flags & storage::kFilePermissionAppResource);
    if (!storageFile && !applicationFile) {
        pondrak::String* url = nullptr;
        {
            GlimtFileString converted;
            if (threadFileManager().pathToFileURLString(fileString(path()), converted)) {
                std::string text = converted.getUTF8();
                // The bare scheme is completed to the URL of the root folder.
                if (text == "file:")
                    text = "file:///";
                const std::string localhost = "file://localhost/";
                if (text.size() >= localhost.size() && strncasecmp(text.c_str(), localhost.c_str(), localhost.size()) == 0)
                    text = "file:///" + text.substr(localhost.size());
                url = scriptText(playerCore(), text);
            }
        }
        if (!url)
            throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
        return url;
    }
    FileClass* cls = fileClass();
    // Asking for a URL can therefore fail as the folder getters do, and for a storage file it may
    // create the storage folder. The call stays outside the block below because it may throw.
    FileObject* folder = storageFile ? cls->get_applicationStorageDirectory() : cls->get_applicationDirectory();
    pondrak::String* url = nullptr;
    {
        // Steps up with ".." are turned off, so a file that is not below the folder has no
        // relative path and ends in the error below.
        std::optional<std::string> relative = storage::relativePath(folder->info(), info(), false);
        if (relative)
            url = scriptText(playerCore(), storage::protectedURL(storageFile ? "app-storage:" : "app:", *relative));
    }
    if (!url)
        throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
    return url;
}

FileObject* FileObject::get_parent()
{
    requirePath();
    FileObject* made = nullptr;
    {
        // A path with no parent gives null to the script and not an error.
        std::optional<FileInfo> parent = storage::parentOf(info());
        if (parent)
            made = fileClass()->newFile(*parent);
    }
    return made;
}

FileObject* FileObject::resolvePath(pondrak::String* relative)
{
    if (!relative)
        scriptToplevel()->throwNullArgumentError("path");
    requirePath();
    // With an absolute path this object's own path plays no part, and the new File is made as from
    // a script, "fileRead" included. A relative one builds on this object's information.
    if (!storage::pathIsRelative(textOf(relative)))
        return fileClass()->constructFile(relative);
    // The object is made before the components are split, so a constructor that throws leaves no
    // texts behind.
    FileObject* made = fileClass()->newFileWithoutPath();
    made->setFileInfo(storage::resolveComponents(info(), componentsOf(relative)));
    return made;
}

pondrak::String* FileObject::getRelativePath(FileReferenceObject* ref, bool useDotDot)
{
    if (!ref)
        scriptToplevel()->throwNullArgumentError("ref");
    // The result tells something about both paths, so both files must be readable, each judged by
    // its own flags.
    checkRead();
    ref->checkRead();
    pondrak::String* result = nullptr;
    {
        std::optional<std::string> relative = storage::relativePath(info(), ref->info(), useDotDot);
        if (relative)
            result = scriptText(playerCore(), *relative);
    }
    return result;
}

void FileObject::canonicalize()
{
    checkPathAccess();
    GlimtFileString canonical = fileString(path());
    CTFileManager& manager = threadFileManager();
    // A step at a time until the path settles; one that does not settle keeps the path.
    for (int step = 0; step < 30; ++step) {
        // Each round works on a copy, so the result can be compared with the path before it. A
        // round that changes nothing ends the loop, and the limit of 30 stops a path that keeps
        // changing, as links might make it do.
        GlimtFileString next = canonical;
        if (!manager.canonicalizePath(next)) {
            // A failed round also throws away what earlier rounds reached: the object goes back to
            // the path it came with and not to a half-resolved one.
            canonical = fileString(path());
            break;
        }
        if (next.equals(canonical))
            break;
        canonical = next;
    }
    setFileInfo(storage::canonicalizedInfo(info(), canonical.getUTF8()));
}

FileObject* FileObject::clone()
{
    if (!hasPath())
        return fileClass()->newFileWithoutPath();
    // The copy gets the path and its flags. The backup wish and a pending operation stay with this
    // object.
    return fileClass()->newFile(info());
}

void FileObject::cancel()
{
    // The file worker's operation is dealt with here, and the base class then cancels what it
    // started itself.
    if (m_pending)
        m_pending->detach();
    FileReferenceObject::cancel();
}

void FileObject::openWithDefaultApplication()
{
    requirePath();
    const std::string& application = fileClass()->applicationDirectoryPath();
    // Files of the application's own folder are refused before any capability is asked for. The
    // test for empty matters: an empty prefix could match every path.
    if (!application.empty() && storage::pathHasPrefix(path(), application))
        throwFileError(BuiltinClassId::IllegalOperationError, kFileBadPathNameError);
    checkRead();
    if (!get_exists())
        throwFileError(BuiltinClassId::IOError, kFileDoesNotExistError);
    // No other application opens files here.
    throwFileError(BuiltinClassId::IOError, failureOf(threadFileManager()));
}

void FileObject::browseUnsupported()
{
    // In a worker the call ends without an event or an error. In the main player the script learns
    // of it through an "ioError" event, so code that wraps a browse call in a try block sees
    // nothing there.
    if (playerCore()->isWorkerCore())
        return;
    dispatchFileErrorEvent(*playerCore(), this, kBrowseUnsupportedError);
}

void FileObject::browseForOpen(pondrak::String*, pondrak::ArrayObject*)
{
    browseUnsupported();
}

void FileObject::browseForOpenMultiple(pondrak::String*, pondrak::ArrayObject*)
{
    browseUnsupported();
}

void FileObject::browseForSave(pondrak::String*)
{
    browseUnsupported();
}

void FileObject::browseForDirectory(pondrak::String*)
{
    browseUnsupported();
}

void FileObject::requestPermission()
{
    FileReferenceObject::requestPermission();
}

double FileObject::get_spaceAvailable()
{
    checkRead();
    double freeBytes = 0;
    // A failed query gives 0 and does not throw, so 0 can mean a full disk as well as an unknown
    // amount.
    if (!threadFileManager().getFreeSpace(fileString(path()), freeBytes))
        return 0;
    return freeBytes;
}

bool FileObject::get_preventBackup()
{
    // The mark lives on the file itself. While there is no file to ask, the answer is the last
    // value set; once there is one, its real state counts, even when that differs from the wish.
    if (!hasPath() || !threadFileManager().exists(fileString(path())))
        return m_preventBackupWish;
    return threadFileManager().isExcludedFromBackup(fileString(path()));
}

void FileObject::set_preventBackup(bool value)
{
    m_preventBackupWish = value;
    applyBackupWish();
}

void FileObject::applyBackupWish()
{
    if (!hasPath())
        return;
    CTFileManager& manager = threadFileManager();
    GlimtFileString file = fileString(path());
    // The mark is written only when a file exists and its state differs from the wish. Without a
    // file nothing is lost, because the wish is kept and createDirectory applies it after making
    // the folder.
    if (manager.exists(file) && manager.isExcludedFromBackup(file) != m_preventBackupWish)
        manager.setExcludedFromBackup(file, m_preventBackupWish);
}

pondrak::Atom FileObject::get_icon()
{
    checkRead();
    return pondrak::nullObjectAtom;
}

// Files are never marked as downloaded here: the mark is accepted and kept nowhere.
bool FileObject::get_downloaded()
{
    checkRead();
    return false;
}

void FileObject::set_downloaded(bool)
{
    checkRead();
}

// --- Operations

namespace {

// Builds the request of an operation: its texts live only inside the helpers that use them.
storage::FileOperationRequest requestFor(
    storage::FileOperationKind kind, const FileInfo& file, FileReferenceObject* destination, bool flag)
{
    storage::FileOperationRequest request;
    request.kind = kind;
    request.path = file.path;
    if (destination)
        request.destination = destination->path();
    // One flag serves two meanings, and the kind of operation tells which one counts: copy and
    // move pass their overwrite here, and deleting a directory passes whether its contents go too.
    request.overwrite = flag;
    request.withContents = flag;
    return request;
}

} // namespace

int32_t FileObject::perform(storage::FileOperationKind kind, Run run, FileReferenceObject* destination, bool flag)
{
    // The request holds texts, so this method returns an error number and does not throw.
    // performOrThrow throws after the request has been destroyed.
    storage::FileOperationRequest request = requestFor(kind, info(), destination, flag);
    if (run == Run::OnWorker) {
        // On the worker, listing a path that turns out to be a file is set to give an empty list.
        // The direct call in listing leaves the request's default as it is.
        if (kind == storage::FileOperationKind::List)
            request.listingOfAFile = storage::ListingOfAFile::Empty;
        FileWorker::enqueue(*this, std::move(request));
        // On this route 0 means that the work was queued, not that it succeeded. Its outcome is
        // not known to the caller here.
        return 0;
    }
    return storage::runFileOperation(threadFileManager(), request).error;
}

void FileObject::performOrThrow(storage::FileOperationKind kind, Run run, FileReferenceObject* destination, bool flag)
{
    // One object has at most one operation on the worker, so a second asynchronous call throws
    // while the first is pending. Synchronous calls are not held back by it.
    if (run == Run::OnWorker && m_pending)
        throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
    int32_t error = perform(kind, run, destination, flag);
    if (error)
        throwFileError(BuiltinClassId::IOError, error);
}

void FileObject::createDirectory()
{
    checkWrite();
    // This does not go through perform, as creating a directory has no asynchronous form here.
    int32_t error = storage::createDirectoryTree(threadFileManager(), path());
    if (error)
        throwFileError(BuiltinClassId::IOError, error);
    // Only now is there a folder to carry the mark, so a preventBackup set before the folder
    // existed takes effect at this point.
    applyBackupWish();
}

void FileObject::deleteFile()
{
    checkWrite();
    performOrThrow(storage::FileOperationKind::DeleteFile, Run::Here);
}

void FileObject::deleteFileAsync()
{
    // The check runs now and on this thread, because it depends on the code that is calling. The
    // request handed to the worker carries paths and flags but no caller.
    checkWrite();
    performOrThrow(storage::FileOperationKind::DeleteFile, Run::OnWorker);
}

void FileObject::deleteDirectory(bool deleteDirectoryContents)
{
    checkWrite();
    // The argument reaches the operation as withContents. Null for the destination leaves that
    // field of the request unset.
    performOrThrow(storage::FileOperationKind::DeleteDirectory, Run::Here, nullptr, deleteDirectoryContents);
}

void FileObject::deleteDirectoryAsync(bool deleteDirectoryContents)
{
    checkWrite();
    performOrThrow(storage::FileOperationKind::DeleteDirectory, Run::OnWorker, nullptr, deleteDirectoryContents);
}

void FileObject::checkTransfer(FileReferenceObject* destination, bool moving)
{
    if (!destination)
        scriptToplevel()->throwNullArgumentError("destination");
    // checkWrite would find the missing path too, but only after the source had been checked.
    // Testing here puts errors about the arguments ahead of those about capabilities.
    if (!destination->hasPath())
        throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
    // A move takes the file away from its place, so the source must be writable; a copy only reads
    // it. The destination is written in both cases.
    if (moving)
        checkWrite();
    else
        checkRead();
    destination->checkWrite();
}

void FileObject::copyTo(FileReferenceObject* newLocation, bool overwrite)
{
    checkTransfer(newLocation, false);
    performOrThrow(storage::FileOperationKind::Copy, Run::Here, newLocation, overwrite);
}

void FileObject::copyToAsync(FileReferenceObject* newLocation, bool overwrite)
{
    checkTransfer(newLocation, false);
    performOrThrow(storage::FileOperationKind::Copy, Run::OnWorker, newLocation, overwrite);
}

void FileObject::moveTo(FileReferenceObject* newLocation, bool overwrite)
{
    checkTransfer(newLocation, true);
    performOrThrow(storage::FileOperationKind::Move, Run::Here, newLocation, overwrite);
}

void FileObject::moveToAsync(FileReferenceObject* newLocation, bool overwrite)
{
    checkTransfer(newLocation, true);
    performOrThrow(storage::FileOperationKind::Move, Run::OnWorker, newLocation, overwrite);
}

void FileObject::moveToTrash()
{
    // Going to the trash removes the file from its folder, so it needs the same permission as
    // deleting it.
    checkWrite();
    performOrThrow(storage::FileOperationKind::Trash, Run::Here);
}

void FileObject::moveToTrashAsync()
{
    checkWrite();
    performOrThrow(storage::FileOperationKind::Trash, Run::OnWorker);
}

pondrak::ArrayObject* FileObject::filesOf(const std::vector<std::string>& names)
{
    auto* arrays = static_cast<pondrak::ArrayClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Array));
    pondrak::ArrayObject* files = arrays->newArray(uint32_t(names.size()));
    FileClass* cls = fileClass();
    std::string folder = path();
    // A folder "/a" becomes "/a/", so the name "b" gives "/a/b". The root already ends in a slash
    // and gives "/b", not "//b".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    for (uint32_t i = 0; i < names.size(); ++i) {
        FileObject* entry = cls->newFileWithoutPath();
        // Entries take over the flags and redline of the folder, so a file listed from the storage
        // folder asks for the same capability as the folder itself.
        entry->setFileInfo(FileInfo { folder + names[i], info().flags, info().redline });
        files->setUintProperty(i, entry->toAtom());
    }
    return files;
}

pondrak::ArrayObject* FileObject::listing(int32_t& error)
{
    storage::FileOperationResult listed = storage::runFileOperation(
        threadFileManager(), requestFor(storage::FileOperationKind::List, info(), nullptr, false));
    // The error goes out by reference, so the result and its names are destroyed on return and the
    // caller can throw with nothing left to clean up.
    error = listed.error;
    return error ? nullptr : filesOf(listed.names);
}

pondrak::ArrayObject* FileObject::getDirectoryListing()
{
    checkRead();
    int32_t error = 0;
    pondrak::ArrayObject* files = listing(error);
    // The error decides and not the array: an empty folder is a success and gives an array of
    // length 0.
    if (error)
        throwFileError(BuiltinClassId::IOError, error);
    return files;
}

void FileObject::getDirectoryListingAsync()
{
    checkRead();
    performOrThrow(storage::FileOperationKind::List, Run::OnWorker);
}

void dispatchFileErrorEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, int32_t error)
{
    // The callback fills the arguments that are special to this event and returns how many there
    // are: the message at 0 and the error number at 1. The count has to match the slots filled.
    dispatchNewLoadEvent(core, target, api::display::ApiClass::IOErrorEvent, "ioError", [&](pondrak::Atom* arguments) {
        arguments[0] = core.formatErrorMessage(error, {})->toAtom();
        arguments[1] = pondrak::AvmCore::intToAtom(error);
        return 2;
    });
}

} // namespace player
