#pragma once

#include "legacy/runtime/LegacySharedObject.h"
#include "storage/shared_objects/SharedObjectList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace player {

// The player's shared-object store for the legacy engine over one movie: paths named from the
// movie's security context (the same rules and roots as the script SharedObject's), a live list
// of the engine's local objects, their files loaded, flushed and cleared by the store. A store
// is refused while the movie's networking is disabled, and while the player's rules keep the
// movie's content from storing on the device (asked at each open: the user may change them).
class LegacySharedObjectHost final : public legacy::SharedObjectHost {
public:
    LegacySharedObjectHost(storage::SharedObjectContext context, std::string vendorDomain, bool networkingDisabled,
        std::function<bool()> mayStoreLocally);
    ~LegacySharedObjectHost() override;

    legacy::SharedObjectData* findLocal(const std::string& name, const std::optional<std::string>& localPath, bool secure) override;
    std::unique_ptr<legacy::SharedObjectStore> openLocal(legacy::SharedObjectData& data, const std::string& name,
        const std::optional<std::string>& localPath, bool secure) override;

    bool mayShareRemotely() const override { return !m_networkingDisabled; }
    bool isSecureContent() const override;

    // Every persistent object writes what changed: the engine is about to end, and its objects
    // are emptied before they go.
    void flushAll() { m_list.flushAll(); }

private:
    class Core;
    class Store;
    bool mayOpen() const;
    // The request for a name of the movie's store; false when a secure store is asked for by
    // content that did not come over https.
    bool requestFor(const std::string& name, const std::optional<std::string>& localPath, bool secure,
        storage::SharedObjectRequest* request) const;

    storage::SharedObjectContext m_context;
    std::string m_vendorDomain;
    bool m_networkingDisabled;
    std::function<bool()> m_mayStoreLocally;
    storage::SharedObjectList m_list;
};

} // namespace player
