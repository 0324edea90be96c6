/*
 * Owns the live shared objects and moves their data between memory and disk. Loading reads a file,
 * hands its records to the subclass and then encodes them again to keep an image as the baseline.
 * Flushing encodes the data once more, compares it with that baseline and writes only when
 * something changed or an earlier write is still due. The list holds the objects and also supplies
 * the rename step that puts a finished file in place.
 */
#include "storage/shared_objects/SharedObjectList.h"

#include "net/url/UrlResolution.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace fs = std::filesystem;

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

void removeFile(const std::string& path)
{
    if (!path.empty())
        ::unlink(path.c_str());
}

// The whole file, or false when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.clear();
    uint8_t buffer[16384];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof(buffer));
        // A signal may interrupt the read before any byte arrives; the read is then simply
        // repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(fd);
    return true;
}

// Writes and syncs a new file; a partial file is removed.
bool writeSyncedFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked, so each round goes on from what was written so
        // far.
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += size_t(count);
    }
    // A loop left early shows here as a short count, and fsync is then not tried.
    bool synced = written == bytes.size() && ::fsync(fd) == 0;
    // Closing can still report a write error, so its result counts as well.
    if (::close(fd) != 0)
        synced = false;
    if (!synced)
        removeFile(path);
    return synced;
}

void syncFolder(const std::string& folder)
{
    // Syncing the folder makes the rename itself last through a crash. A failure is not reported,
    // as the new file is already in place by then.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

SharedObjectCore::SharedObjectCore(
    SharedObjectList& list, const SharedObjectPaths& paths, const std::string& name, bool secure)
    : m_list(list)
    , m_key(paths.key)
    , m_name(!name.empty() && name[0] == '/' ? name.substr(1) : name)
    , m_relativePath(paths.relativePath)
    , m_legacyPath(paths.legacyPath)
    , m_path(paths.path)
    , m_existingPath(paths.existing)
    , m_oldestPath(paths.oldestPath)
    , m_directory(paths.directory)
    , m_legacyDirectory(paths.legacyDirectory)
    , m_flags(secure ? kPersistent | kLocal | kSecure : kPersistent | kLocal)
{
}

SharedObjectCore::~SharedObjectCore() = default;

void SharedObjectCore::makeRemote(const std::string& remoteURI, uint16_t flags)
{
    m_remoteURI = remoteURI;
    // The flags are replaced, not added to: kLocal goes, and without kPersistent in the new flags
    // flush() refuses the object.
    m_flags = flags & (kPersistent | kServerPersistent | kSecure);
}

// An empty result stands for both None and Failed, so callers must look at records to tell an
// object without data from one that could not be coded.
std::vector<uint8_t> SharedObjectCore::image(Records& records)
{
    SharedObjectImage image;
    image.reserved = m_reserved;
    image.name = m_name;
    records = encodeRecords(image.records, image.encoding);
    if (records != Records::Written)
        return {};
    image.relativePath = m_relativePath;
    return writeSharedObjectImage(image);
}

bool SharedObjectCore::refreshImage(bool markDirty)
{
    Records records = Records::None;
    std::vector<uint8_t> current = image(records);
    if (records == Records::Failed)
        return false;
    bool hasRecords = records == Records::Written;
    // Equal data leaves m_dirty as it is, since an earlier change may still be waiting to be
    // written. A new object without records equals the initial empty baseline and so does not
    // become dirty.
    if (current == m_keptImage && hasRecords == m_keptHasRecords)
        return true;
    m_keptImage = std::move(current);
    m_keptHasRecords = hasRecords;
    if (markDirty)
        m_dirty = true;
    return true;
}

size_t SharedObjectCore::size()
{
    Records records = Records::None;
    std::vector<uint8_t> current = image(records);
    if (records != Records::Written)
        return 0;
    // The long-path block is the store's bookkeeping, not the object's size.
    size_t pathBlock = m_relativePath.empty() ? 0 : 8 + m_relativePath.size();
    // The 8 is the block header (6) and the text length (2): a relative path of 300 bytes takes
    // 308 off.
    return current.size() - pathBlock;
}

bool SharedObjectCore::flush()
{
    if (!isPersistent())
        return false;
    // The comparison comes before the dirty test because data can change without a call to
    // setDirty().
    if (!refreshImage(true))
        return false;
    if (!m_dirty)
        return true;
    if (m_path.empty())
        return false;
    if (!writeFile(m_keptImage, m_keptHasRecords))
        return false;
    // Reset only after a successful write. The baseline already holds the new image by then, so
    // after a failure the next flush sees no difference and only m_dirty makes it try again.
    m_dirty = false;
    return true;
}

bool SharedObjectCore::clear()
{
    resetData();
    // Forces the write step even when the baseline is already empty, so that files still on disk
    // are removed.
    m_dirty = true;
    return flush();
}

bool SharedObjectCore::writeFile(const std::vector<uint8_t>& image, bool hasRecords)
{
    const std::string& target = m_path;
    // The last two characters are replaced: "score.sol" gives "score.sxx". The name gets no longer
    // than the target's, stays in the same folder so that the rename does not cross file systems,
    // and has an extension the long-path search passes over.
    std::string temporary = target.size() >= 2 ? target.substr(0, target.size() - 2) + "xx" : target + "xx";
    std::string folder = folderOf(temporary);
    if (!hasRecords) {
        // An object without properties has no file, here or in the legacy root.
        removeFile(target);
        removeFile(temporary);
        // The two paths are equal when both roots are the application's storage. A legacy file
        // left behind would be found as the existing file when the paths are next built, and the
        // cleared data would return.
        if (m_legacyPath != target)
            removeFile(m_legacyPath);
        m_existingPath.clear();
        return true;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder's presence decides, not the error of its creation.
    if (!fs::is_directory(folder, error))
        return false;
    if (!writeSyncedFile(temporary, image))
        return false;
    if (!m_list.renameFile(temporary, target)) {
        removeFile(temporary);
        return false;
    }
    syncFolder(folder);
    m_existingPath = target;
    return true;
}

bool SharedObjectCore::loadFrom(const std::string& source)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(source, bytes))
        return false;
    std::optional<SharedObjectImage> image = readSharedObjectImage(bytes);
    // Nine bytes or fewer count as an object without data and succeed. A longer file that does not
    // parse fails, and load() then stops without taking a baseline.
    if (!image)
        return bytes.size() <= 9;
    // Older versions carry no reserved word, so the value held so far stays.
    if (image->version == kSharedObjectFileVersion)
        m_reserved = image->reserved;
    if (neturl::equalsNoCase(image->name, m_name))
        decodeRecords(*image);
    return true;
}

void SharedObjectCore::load()
{
    bool migrate = false;
    std::string source = m_existingPath;
    if (source.empty()) {
        source = m_oldestPath;
        migrate = true;
    }
    if (source.empty() || !fileExists(source))
        return;
    if (!loadFrom(source))
        return;
    if (migrate && source != m_path) {
        // Set before the move is tried, so that a failed move is made up for by the next flush.
        m_dirty = true;
        if (refreshImage(false) && writeFile(m_keptImage, m_keptHasRecords)) {
            m_dirty = false;
            // The old file goes only once the new one is in place.
            removeFile(source);
        }
        return;
    }
    // Takes the loaded data as the baseline; a flush without changes then writes nothing.
    refreshImage(false);
}

SharedObjectList::SharedObjectList(SharedObjectStoreRoots roots)
    : m_roots(std::move(roots))
{
}

SharedObjectList::~SharedObjectList()
{
    destroyAll();
}

SharedObjectCore* SharedObjectList::add(std::unique_ptr<SharedObjectCore> core)
{
    // Inserting moves only the owning pointers, so core pointers handed out earlier stay valid.
    m_objects.insert(m_objects.begin(), std::move(core));
    return m_objects.front().get();
}

bool SharedObjectList::renameFile(const std::string& from, const std::string& to) const
{
    if (m_rename)
        return m_rename(from, to);
    // The rename replaces an existing target in one step: a reader finds the old file or the new
    // one, never a mixture.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

SharedObjectCore* SharedObjectList::find(const std::string& key, bool secure) const
{
    for (const std::unique_ptr<SharedObjectCore>& core : m_objects) {
        // Remote objects are passed over even when the key matches, as their key does not tell
        // servers apart; findRemote() compares the URI too.
        if (!core->isRemote() && core->key() == key && core->isSecure() == secure)
            return core.get();
    }
    return nullptr;
}

SharedObjectCore* SharedObjectList::findRemote(
    const std::string& key, const std::string& remoteURI, bool serverPersistent, bool secure) const
{
    for (const std::unique_ptr<SharedObjectCore>& core : m_objects) {
        if (core->isRemote() && core->key() == key && neturl::equalsNoCase(core->remoteURI(), remoteURI)
            && core->isServerPersistent() == serverPersistent && core->isSecure() == secure)
            return core.get();
    }
    return nullptr;
}

std::vector<SharedObjectCore*> SharedObjectList::objects() const
{
    std::vector<SharedObjectCore*> objects;
    for (const std::unique_ptr<SharedObjectCore>& core : m_objects)
        objects.push_back(core.get());
    return objects;
}

void SharedObjectList::flushAll()
{
    // encodeRecords() must not add or remove objects during this loop, which walks m_objects
    // itself. A failed flush does not stop the others, and its object stays dirty.
    for (const std::unique_ptr<SharedObjectCore>& core : m_objects) {
        if (core->isPersistent())
            core->flush();
    }
}

void SharedObjectList::remove(SharedObjectCore* core)
{
    std::erase_if(m_objects, [core](const std::unique_ptr<SharedObjectCore>& object) { return object.get() == core; });
}

void SharedObjectList::destroyAll()
{
    // A destructor may look the list up: the objects leave it before they go.
    std::vector<std::unique_ptr<SharedObjectCore>> objects = std::move(m_objects);
    m_objects.clear();
    objects.clear();
}

} // namespace storage
