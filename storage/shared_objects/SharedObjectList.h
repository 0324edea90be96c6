#pragma once

// The live shared objects of a player and the native record of each (SharedObjectCore): its
// key and files, loading from its file, the image of its data, flushing and clearing. The
// records themselves (script values in AMF0 or AMF3) are the subclass's: the script side codes
// them, this side frames and stores them.
//
// A flush never loses data: the image goes to a temporary file beside the target, which is
// synced and renamed over the target, and the folder is synced; after a failed write or rename
// the old file stays, the temporary file is removed and the object stays dirty.

#include "storage/shared_objects/SharedObjectFile.h"
#include "storage/shared_objects/SharedObjectPaths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace storage {

class SharedObjectList;

class SharedObjectCore {
public:
    enum Flags : uint16_t {
        kPersistent = 1,
        kServerPersistent = 2,
        kLocal = 4,
        kSecure = 8,
    };

    // The name is kept without one leading "/". The list owns the core once added.
    SharedObjectCore(SharedObjectList& list, const SharedObjectPaths& paths, const std::string& name, bool secure);
    virtual ~SharedObjectCore();
    SharedObjectCore(const SharedObjectCore&) = delete;
    SharedObjectCore& operator=(const SharedObjectCore&) = delete;

    const std::string& key() const { return m_key; }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    const std::string& existingPath() const { return m_existingPath; }
    const std::string& directory() const { return m_directory; }
    uint16_t flags() const { return m_flags; }
    bool isSecure() const { return m_flags & kSecure; }
    bool isPersistent() const { return m_flags & kPersistent; }
    bool isDirty() const { return m_dirty; }
    void setDirty() { m_dirty = true; }
    uint32_t reserved() const { return m_reserved; }
    void setReserved(uint32_t reserved) { m_reserved = reserved; }

    // An object a server shares: its URI (extractRemoteURI's form) and flags (server and device
    // persistence, secure). A local object has no URI.
    void makeRemote(const std::string& remoteURI, uint16_t flags);
    bool isRemote() const { return !m_remoteURI.empty(); }
    const std::string& remoteURI() const { return m_remoteURI; }
    bool isServerPersistent() const { return m_flags & kServerPersistent; }
    // The server's number for the object's data, 0 until the server gives one.
    uint32_t version() const { return m_version; }
    void setVersion(uint32_t version) { m_version = version; }

    // Loads the data from the existing file, or from the oldest path (and then moves it to the
    // store); a foreign, corrupt or truncated file loads nothing and is left alone.
    void load();
    // Writes the image when the data changed since the last write; false when the object is not
    // persistent or the write failed.
    bool flush();
    // Empties the data and removes the object's files.
    bool clear();
    // The length of the file image; 0 without properties.
    size_t size();

    enum class Records { Written, None, Failed };
    // The object's records (names, values and synchronisation bytes, in the encoding the word
    // names). Failed (a value could not be coded) makes the flush fail without touching the file.
    virtual Records encodeRecords(std::vector<uint8_t>& records, uint32_t& encoding) = 0;
    // The records of a file whose header named this object.
    virtual void decodeRecords(const SharedObjectImage& image) = 0;
    // A new, empty data object.
    virtual void resetData() = 0;

private:
    friend class SharedObjectList;
    // The image of the data and whether it holds any record.
    std::vector<uint8_t> image(Records& records);
    // Compares the image with the one last kept: a difference makes the object dirty. False
    // when the image could not be made.
    bool refreshImage(bool markDirty);
    bool writeFile(const std::vector<uint8_t>& image, bool hasRecords);
    bool loadFrom(const std::string& source);

    SharedObjectList& m_list;
    std::string m_key;
    std::string m_name;
    std::string m_relativePath;
    std::string m_legacyPath;
    std::string m_path;
    std::string m_existingPath;
    std::string m_oldestPath;
    std::string m_directory;
    std::string m_legacyDirectory;
    uint32_t m_reserved { 0 };
    uint32_t m_version { 0 };
    std::string m_remoteURI;
    uint16_t m_flags;
    bool m_dirty { false };
    std::vector<uint8_t> m_keptImage;
    bool m_keptHasRecords { false };
};

class SharedObjectList {
public:
    // Renames a synced temporary file over its target; replaceable so that tests can make it
    // fail after the temporary file was written.
    using RenameFile = std::function<bool(const std::string& from, const std::string& to)>;

    explicit SharedObjectList(SharedObjectStoreRoots roots);
    ~SharedObjectList();

    SharedObjectStoreRoots& roots() { return m_roots; }
    SharedObjectCore* add(std::unique_ptr<SharedObjectCore> core);
    // The live local object of a key and secure flag, or null.
    SharedObjectCore* find(const std::string& key, bool secure) const;
    // The live remote object of a key, URI (ASCII case-insensitive), server persistence and
    // secure flag, or null.
    SharedObjectCore* findRemote(const std::string& key, const std::string& remoteURI, bool serverPersistent, bool secure) const;
    // The live objects, newest first.
    std::vector<SharedObjectCore*> objects() const;
    // Flushes every persistent object (the player's content is going).
    void flushAll();
    // Destroys every object; their files stay.
    void destroyAll();
    // Destroys one object of the list; its file stays.
    void remove(SharedObjectCore* core);
    void setRenameFile(RenameFile rename) { m_rename = std::move(rename); }
    bool renameFile(const std::string& from, const std::string& to) const;

private:
    SharedObjectStoreRoots m_roots;
    // Newest first, as lookups most often want the object just made.
    std::vector<std::unique_ptr<SharedObjectCore>> m_objects;
    RenameFile m_rename;
};

} // namespace storage
