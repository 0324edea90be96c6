#pragma once

// The legacy SharedObject class's side of the player's shared-object store. The player keeps the
// files, the paths built from the running content's security context and the list of live
// objects (SharedObjectHost); the engine gives each store the records of its object's data
// (SharedObjectData): AMF0 members in the data's order, each followed by its synchronisation
// byte. A player without a host reports the class as not built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class ScriptObject;

// What a store asks of the object it keeps.
class SharedObjectData {
public:
    virtual ~SharedObjectData() = default;
    // The records of the data (empty without properties); false when the data cannot be
    // written, which fails the flush and leaves the file as it was.
    virtual bool encodeRecords(std::vector<uint8_t>& records) = 0;
    // The records of a file that named this object, added to the data.
    virtual void decodeRecords(const uint8_t* bytes, size_t length) = 0;
    // A new, empty data object.
    virtual void resetData() = 0;
};

// One live local shared object's files.
class SharedObjectStore {
public:
    virtual ~SharedObjectStore() = default;
    virtual bool isPersistent() const = 0;
    // Loads the file into the data (nothing for a missing or foreign file).
    virtual void load() = 0;
    // Writes the file when the data changed since the last write; false when it could not.
    virtual bool flush() = 0;
    // The file image's length, 0 without properties.
    virtual size_t size() = 0;
    // Empties the data and removes the object's files.
    virtual bool clear() = 0;
};

class SharedObjectHost {
public:
    virtual ~SharedObjectHost() = default;
    // The live local object of the running content's store with that name, path and secure
    // flag, or null.
    virtual SharedObjectData* findLocal(const std::string& name, const std::optional<std::string>& localPath, bool secure) = 0;
    // A new store of the running content for the object, or null when it is refused: storage
    // not allowed, a secure store for content that did not come over https, or a name or path
    // the store's rules refuse. The store lives until the object goes.
    // Whether the running content may share objects with servers (its networking is not
    // disabled), and whether it came over https (secure objects are its alone).
    virtual bool mayShareRemotely() const = 0;
    virtual bool isSecureContent() const = 0;
    virtual std::unique_ptr<SharedObjectStore> openLocal(
        SharedObjectData& data, const std::string& name, const std::optional<std::string>& localPath, bool secure)
        = 0;
};

// A SharedObject's "data" object (kind kKindSharedObjectData), or null; a new empty one in its
// place.
ScriptObject* sharedObjectDataOf(ScriptObject& peer);
void resetSharedObjectData(CorePlayer& player, ScriptObject& peer);

// The native data of a SharedObject object (kind kKindSharedObject): the object, whose "data"
// property holds the shared data, and its store.
class SharedObjectNativeData final : public SharedObjectData {
public:
    SharedObjectNativeData(CorePlayer& player, ScriptObject& peer)
        : m_player(player)
        , m_peer(peer)
    {
    }

    ScriptObject& peer() const { return m_peer; }
    SharedObjectStore* store() const { return m_store.get(); }
    void setStore(std::unique_ptr<SharedObjectStore> store) { m_store = std::move(store); }

    bool encodeRecords(std::vector<uint8_t>& records) override;
    void decodeRecords(const uint8_t* bytes, size_t length) override;
    void resetData() override;

private:
    ScriptObject* dataObject() const;

    CorePlayer& m_player;
    ScriptObject& m_peer;
    std::unique_ptr<SharedObjectStore> m_store;
};

} // namespace legacy
