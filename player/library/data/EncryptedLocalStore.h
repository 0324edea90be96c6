#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pondrak {
class String;
}

namespace platform {
class ProtectedItemStore;
}

namespace player {

class PlayerAvmCore;

// The result codes of the store's operations, as scripts see them through their errors.
enum class ProtectedItemResult : uint32_t {
    Done = 0,
    DatabaseAccess = 1,
    OutOfMemory = 3,
    DigestMissing = 6,
    DigestMismatch = 7,
    NotSupported = 8,
};

// The class object of EncryptedLocalStore: its operations over the user's protected item
// store, made at the first operation (the desktop keyring, or what a test installs). Items
// are found by the application's id and their name; nothing is written when there is no store.
class EncryptedLocalStoreClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    ~EncryptedLocalStoreClass() override;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // What makes the store of the class objects: the Secret Service by default.
    using StoreFactory = std::function<std::unique_ptr<platform::ProtectedItemStore>()>;
    static void setStoreFactory(StoreFactory factory);

    bool get_isSupported();
    void setItem(pondrak::String* name, pondrak::Atom data, bool stronglyBound);
    pondrak::Atom getItem(pondrak::String* name);
    void removeItem(pondrak::String* name);
    void reset();

private:
    PlayerAvmCore* playerCore() const;
    platform::ProtectedItemStore* store();
    // The application's id, after the capability check ("fileAppstore").
    std::string applicationID();
    // TypeError 2007 for a null name, ArgumentError 2085 for an empty one.
    void checkName(pondrak::String* name);
    // Raises the error of a result code; returns for Done.
    void raise(ProtectedItemResult result);
    ProtectedItemResult storeBytes(pondrak::String* name, pondrak::Atom data, bool stronglyBound);
    // The digest of the running application, empty when it has none.
    std::string applicationDigest();
    ProtectedItemResult fetchBytes(pondrak::String* name, pondrak::Atom& item);
    ProtectedItemResult removeBytes(pondrak::String* name, bool all);

    std::unique_ptr<platform::ProtectedItemStore> m_store;
    uint32_t m_storeGeneration { 0 };
};

} // namespace player
