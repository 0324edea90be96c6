#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Named byte items kept in the user's protected storage, apart from other applications: each
// item is found by the store's label, an application id and its name. An item may be bound to
// the digest of the application that stored it (empty for none). Every operation answers
// whether it worked; what the storage reported beyond that is not passed on.
class ProtectedItemStore {
public:
    virtual ~ProtectedItemStore() = default;

    // Adds the item or replaces it, bytes and digest.
    virtual bool storeItem(const std::string& applicationID, const std::string& name, const uint8_t* data, size_t length,
        const std::string& digest) = 0;
    // The item's bytes into `data` and the digest it was bound to into `digest`; `found` false
    // (and a true answer) when there is none.
    virtual bool fetchItem(const std::string& applicationID, const std::string& name, std::vector<uint8_t>& data,
        std::string& digest, bool& found) = 0;
    // Removing an item that is not there works.
    virtual bool deleteItem(const std::string& applicationID, const std::string& name) = 0;
    // Every item of the application, whatever its name.
    virtual bool deleteAllItems(const std::string& applicationID) = 0;
};

// The label every item of the store carries.
inline constexpr const char* kProtectedItemLabel = "Korva.TMV";

// The store in the desktop's keyring through the Secret Service; null when the session has no
// Secret Service (no session bus, no service on it) or the system was built without one.
// Nothing is ever written in the clear in its place.
std::unique_ptr<ProtectedItemStore> createSecretServiceItemStore();

} // namespace platform
