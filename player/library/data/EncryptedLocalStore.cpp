// The encrypted local store over the user's protected item store (platform/keyring).

#include "player/library/data/EncryptedLocalStore.h"

#include "api/display/EventSystem.h"
#include "platform/keyring/ProtectedItemStore.h"
#include "player/library/app/AppSupport.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace player {

using pondrak::Atom;
using pondrak::BuiltinClassId;

namespace {

EncryptedLocalStoreClass::StoreFactory& storeFactory()
{
    static EncryptedLocalStoreClass::StoreFactory factory = [] { return platform::createSecretServiceItemStore(); };
    return factory;
}

// Counts the factories installed, so that class objects make their store again.
uint32_t s_factoryGeneration = 1;

std::string itemName(pondrak::String* text)
{
    pondrak::StackUTF8String bytes(text);
    return std::string(bytes.c_str(), bytes.length());
}

} // namespace

pondrak::ClassClosure* EncryptedLocalStoreClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(EncryptedLocalStoreClass)))
        EncryptedLocalStoreClass(cvtable);
    made->createVanillaPrototype();
    return made;
}

EncryptedLocalStoreClass::~EncryptedLocalStoreClass() = default;

void EncryptedLocalStoreClass::setStoreFactory(StoreFactory factory)
{
    storeFactory() = std::move(factory);
    ++s_factoryGeneration;
}

PlayerAvmCore* EncryptedLocalStoreClass::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

platform::ProtectedItemStore* EncryptedLocalStoreClass::store()
{
    if (m_storeGeneration != s_factoryGeneration) {
        m_storeGeneration = s_factoryGeneration;
        m_store = storeFactory() ? storeFactory()() : nullptr;
    }
    return m_store.get();
}

bool EncryptedLocalStoreClass::get_isSupported()
{
    return store() != nullptr;
}

std::string EncryptedLocalStoreClass::applicationID()
{
    playerCore()->checkSandboxPermission(playerCore()->internStringLatin1("fileAppstore"));
    SandboxPermissionChecker* checker = playerCore()->sandboxPermissionChecker();
    return checker ? checker->applicationID() : std::string();
}

void EncryptedLocalStoreClass::checkName(pondrak::String* name)
{
    if (!name)
        playerCore()->toplevel()->throwNullArgumentError("name");
    if (name->length() == 0)
        playerCore()->toplevel()->throwArgumentError(pondrak::kEmptyStringParameterError, "name");
}

// The errors of the codes, each with its own text and no number.
void EncryptedLocalStoreClass::raise(ProtectedItemResult result)
{
    struct Raised {
        ProtectedItemResult result;
        BuiltinClassId errorClass;
        const char* message;
    };
    static const Raised raised[] = {
        { ProtectedItemResult::DatabaseAccess, BuiltinClassId::IOError, "EncryptedLocalStore database access error" },
        { ProtectedItemResult::OutOfMemory, BuiltinClassId::MemoryError, "EncryptedLocalStore is out of memory" },
        { ProtectedItemResult::DigestMissing, BuiltinClassId::IllegalOperationError,
            "An error was encountered while computing the application's digest." },
        { ProtectedItemResult::DigestMismatch, BuiltinClassId::IllegalOperationError,
            "The EncryptedLocalStore item belongs to an app with a different digest." },
        { ProtectedItemResult::NotSupported, BuiltinClassId::IOError, "EncryptedLocalStore is not supported on the current platform" },
    };
    if (result == ProtectedItemResult::Done)
        return;
    BuiltinClassId errorClass = BuiltinClassId::Error;
    const char* message = "general internal error";
    for (const Raised& entry : raised) {
        if (entry.result == result) {
            errorClass = entry.errorClass;
            message = entry.message;
        }
    }
    PlayerAvmCore* core = playerCore();
    Atom argv[3] = { pondrak::nullObjectAtom, core->internStringLatin1(message)->toAtom(), core->intToAtom(0) };
    core->throwAtom(core->toplevel()->builtinClass(errorClass)->construct(2, argv));
}

// The whole content of the byte array is stored, wherever its position stands. A strongly
// bound item is stored with the application's digest, and only an application with that
// digest reads it back; without a digest it cannot be stored.
void EncryptedLocalStoreClass::setItem(pondrak::String* name, Atom data, bool stronglyBound)
{
    checkName(name);
    if (pondrak::isNullOrUndefined(data))
        playerCore()->toplevel()->throwNullArgumentError("data");
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(data));
    if (!bytes)
        playerCore()->toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, playerCore()->atomToErrorString(data),
            playerCore()->internConstantStringLatin1("glimt.utils.ByteArray"));
    raise(storeBytes(name, data, stronglyBound));
}

ProtectedItemResult EncryptedLocalStoreClass::storeBytes(pondrak::String* name, Atom data, bool stronglyBound)
{
    std::string application = applicationID();
    if (!store())
        return ProtectedItemResult::NotSupported;
    std::string digest = stronglyBound ? applicationDigest() : std::string();
    if (stronglyBound && digest.empty())
        return ProtectedItemResult::DigestMissing;
    auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(data));
    bool stored = store()->storeItem(application, itemName(name), bytes->store().data(), bytes->store().length(), digest);
    return stored ? ProtectedItemResult::Done : ProtectedItemResult::DatabaseAccess;
}

// A new ByteArray holding the item at position 0, or null when there is none or it is empty.
Atom EncryptedLocalStoreClass::getItem(pondrak::String* name)
{
    checkName(name);
    Atom item = pondrak::nullObjectAtom;
    raise(fetchBytes(name, item));
    return item;
}

ProtectedItemResult EncryptedLocalStoreClass::fetchBytes(pondrak::String* name, Atom& item)
{
    std::string application = applicationID();
    if (!store())
        return ProtectedItemResult::Done;
    std::vector<uint8_t> data;
    std::string boundTo;
    bool found = false;
    if (!store()->fetchItem(application, itemName(name), data, boundTo, found))
        return ProtectedItemResult::DatabaseAccess;
    ProtectedItemResult result = ProtectedItemResult::Done;
    if (!boundTo.empty()) {
        std::string digest = applicationDigest();
        if (digest.empty())
            result = ProtectedItemResult::DigestMissing;
        else if (digest != boundTo)
            result = ProtectedItemResult::DigestMismatch;
    }
    if (result == ProtectedItemResult::Done && found && !data.empty()) {
        Atom none[1] = { pondrak::nullObjectAtom };
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(
            playerCore()->toplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, none)));
        bytes->set_length(uint32_t(data.size()));
        std::memcpy(bytes->store().data(), data.data(), data.size());
        bytes->set_position(0);
        item = bytes->toAtom();
    }
    // The item's bytes leave no copy behind in freed memory.
    if (!data.empty())
        explicit_bzero(data.data(), data.size());
    return result;
}

std::string EncryptedLocalStoreClass::applicationDigest()
{
    SandboxPermissionChecker* checker = playerCore()->sandboxPermissionChecker();
    return checker ? checker->applicationHash() : std::string();
}

void EncryptedLocalStoreClass::removeItem(pondrak::String* name)
{
    checkName(name);
    raise(removeBytes(name, false));
}

void EncryptedLocalStoreClass::reset()
{
    raise(removeBytes(nullptr, true));
}

ProtectedItemResult EncryptedLocalStoreClass::removeBytes(pondrak::String* name, bool all)
{
    std::string application = applicationID();
    if (!store())
        return ProtectedItemResult::Done;
    bool removed = all ? store()->deleteAllItems(application) : store()->deleteItem(application, itemName(name));
    return removed ? ProtectedItemResult::Done : ProtectedItemResult::DatabaseAccess;
}

} // namespace player
