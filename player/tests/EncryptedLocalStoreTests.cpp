// EncryptedLocalStore over a protected item store: items by name, their errors, the store a
// test installs in place of the keyring, and the desktop keyring itself when the session has
// one.

#include "platform/keyring/ProtectedItemStore.h"
#include "player/library/data/EncryptedLocalStore.h"
#include "player/tests/FileTestSupport.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace player::testing {
namespace {

using pondrak::Atom;

// Items in memory, shared by every store made from it, so that they outlive a class object
// as the keyring's outlive the process; a store can be made to fail.
struct FakeKeyring {
    std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> items;
    std::map<std::pair<std::string, std::string>, std::string> digests;
    bool failing { false };
};

class FakeItemStore final : public platform::ProtectedItemStore {
public:
    explicit FakeItemStore(FakeKeyring& keyring)
        : m_keyring(keyring)
    {
    }
    bool storeItem(const std::string& application, const std::string& name, const uint8_t* data, size_t length,
        const std::string& digest) override
    {
        if (m_keyring.failing)
            return false;
        m_keyring.items[{ application, name }].assign(data, data + length);
        m_keyring.digests[{ application, name }] = digest;
        return true;
    }
    bool fetchItem(const std::string& application, const std::string& name, std::vector<uint8_t>& data,
        std::string& digest, bool& found) override
    {
        if (m_keyring.failing)
            return false;
        auto item = m_keyring.items.find({ application, name });
        found = item != m_keyring.items.end();
        data = found ? item->second : std::vector<uint8_t>();
        digest = found ? m_keyring.digests[{ application, name }] : std::string();
        return true;
    }
    bool deleteItem(const std::string& application, const std::string& name) override
    {
        if (m_keyring.failing)
            return false;
        m_keyring.items.erase({ application, name });
        return true;
    }
    bool deleteAllItems(const std::string& application) override
    {
        for (auto item = m_keyring.items.begin(); item != m_keyring.items.end();)
            item = item->first.first == application ? m_keyring.items.erase(item) : std::next(item);
        return true;
    }

private:
    FakeKeyring& m_keyring;
};

class EncryptedStore : public ScriptFiles {
protected:
    void TearDown() override
    {
        EncryptedLocalStoreClass::setStoreFactory([] { return platform::createSecretServiceItemStore(); });
        ScriptFiles::TearDown();
    }
    void useFake()
    {
        EncryptedLocalStoreClass::setStoreFactory([this] { return std::make_unique<FakeItemStore>(keyring); });
    }
    // Within a script entry.
    EncryptedLocalStoreClass* store()
    {
        return static_cast<EncryptedLocalStoreClass*>(core->events().apiClass(ApiClass::EncryptedLocalStore));
    }
    // A C string: a temporary std::string would be leaked by an error thrown within the call.
    Atom bytes(const char* value, uint32_t position = 0)
    {
        Atom argv[1] = { pondrak::nullObjectAtom };
        auto* made = static_cast<pondrak::ByteArrayObject*>(
            api::display::objectOfAtom(core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, argv)));
        size_t length = std::strlen(value);
        made->set_length(uint32_t(length));
        if (length)
            std::memcpy(made->store().data(), value, length);
        made->set_position(position);
        return made->toAtom();
    }
    std::string read(const char* name)
    {
        Atom item = store()->getItem(text(name));
        if (pondrak::isNullOrUndefined(item))
            return "null";
        auto* array = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(item));
        return std::string(reinterpret_cast<const char*>(array->store().data()), array->get_length()) + "@"
            + std::to_string(array->get_position());
    }

    FakeKeyring keyring;
};

TEST_F(EncryptedStore, ItemsByName)
{
    useFake();
    std::string log;
    ASSERT_EQ(errorOf([&] {
        EXPECT_TRUE(store()->get_isSupported());
        log += read("never") + " ";
        // The whole array is stored whatever its position; a second store replaces the bytes.
        store()->setItem(text("token"), bytes("first", 5), false);
        store()->setItem(text("token"), bytes("second", 6), false);
        store()->setItem(text("empty"), bytes(""), false);
        store()->setItem(text("other"), bytes("kept"), false);
        log += read("token") + " " + read("empty") + " ";
        store()->removeItem(text("token"));
        store()->removeItem(text("never"));
        log += read("token") + " " + read("other") + " ";
        store()->reset();
        log += read("other");
    }),
        0)
        << lastMessage;
    EXPECT_EQ(log, "null second@0 null null kept@0 null");
    EXPECT_TRUE(keyring.items.empty());
}

// Items are the keyring's, not the class object's: a later player finds them.
TEST_F(EncryptedStore, ItemsOutliveTheClassObject)
{
    useFake();
    ASSERT_EQ(errorOf([&] { store()->setItem(text("saved"), bytes("lab 7"), false); }), 0) << lastMessage;
    ASSERT_EQ(keyring.items.size(), 1u);
    EXPECT_EQ(keyring.items.begin()->first.first, "com.example.lab");
    FakeItemStore later(keyring);
    std::vector<uint8_t> data;
    std::string digest;
    bool found = false;
    ASSERT_TRUE(later.fetchItem("com.example.lab", "saved", data, digest, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(data.begin(), data.end()), "lab 7");
    EXPECT_EQ(digest, "");
}

// A strongly bound item keeps the digest of the application that stored it: the same
// application reads it, one with another digest or none is refused, and a plain item stored
// over it is read by any.
TEST_F(EncryptedStore, StronglyBoundItemsAnswerOnlyToTheirApplication)
{
    useFake();
    struct Case {
        const char* what;
        const char* storedBy;
        bool stronglyBound;
        const char* readBy;
        int32_t error;
        const char* read;
    };
    const Case cases[] = {
        { "the same application", "digest-a", true, "digest-a", 0, "kept@0" },
        { "another application", "digest-a", true, "digest-b", -1, "belongs to an app with a different digest" },
        { "an application without a digest", "digest-a", true, "", -1, "computing the application's digest" },
        { "a plain item", "digest-a", false, "digest-b", 0, "kept@0" },
        { "a plain item without digests", "", false, "", 0, "kept@0" },
    };
    for (const Case& c : cases) {
        checker->digest = c.storedBy;
        ASSERT_EQ(errorOf([&] { store()->setItem(text("bound"), bytes("kept"), c.stronglyBound); }), 0) << c.what << ": " << lastMessage;
        checker->digest = c.readBy;
        std::string value;
        EXPECT_EQ(errorOf([&] { value = read("bound"); }), c.error) << c.what << ": " << lastMessage;
        if (c.error == 0)
            EXPECT_EQ(value, c.read) << c.what;
        else
            EXPECT_NE(lastMessage.find(c.read), std::string::npos) << c.what << ": " << lastMessage;
    }
}

TEST_F(EncryptedStore, Refusals)
{
    struct Case {
        const char* what;
        bool supported;
        bool failing;
        std::function<void(EncryptedLocalStoreClass*)> work;
        int32_t error;
        const char* message;
    };
    const Case cases[] = {
        { "a null name", true, false, [&](EncryptedLocalStoreClass* s) { s->setItem(nullptr, bytes("x"), false); }, 2007, "" },
        { "an empty name", true, false, [&](EncryptedLocalStoreClass* s) { s->getItem(text("")); }, 2085, "" },
        { "null data", true, false, [&](EncryptedLocalStoreClass* s) { s->setItem(text("a"), pondrak::nullObjectAtom, false); }, 2007, "" },
        { "a strongly bound item without a digest", true, false, [&](EncryptedLocalStoreClass* s) { s->setItem(text("a"), bytes("x"), true); }, -1,
            "An error was encountered while computing the application's digest." },
        { "a keyring that fails", true, true, [&](EncryptedLocalStoreClass* s) { s->setItem(text("a"), bytes("x"), false); }, -1,
            "EncryptedLocalStore database access error" },
        { "no keyring: store", false, false, [&](EncryptedLocalStoreClass* s) { s->setItem(text("a"), bytes("x"), false); }, -1,
            "EncryptedLocalStore is not supported on the current platform" },
        { "no keyring: read", false, false, [&](EncryptedLocalStoreClass* s) { EXPECT_TRUE(pondrak::isNullOrUndefined(s->getItem(text("a")))); }, 0, "" },
        { "no keyring: remove and reset", false, false, [&](EncryptedLocalStoreClass* s) {
              s->removeItem(text("a"));
              s->reset();
              EXPECT_FALSE(s->get_isSupported());
          }, 0, "" },
    };
    for (const Case& c : cases) {
        keyring.failing = c.failing;
        if (c.supported)
            useFake();
        else
            EncryptedLocalStoreClass::setStoreFactory([] { return nullptr; });
        EXPECT_EQ(errorOf([&] { c.work(store()); }), c.error) << c.what << ": " << lastMessage;
        EXPECT_NE(lastMessage.find(c.message), std::string::npos) << c.what << ": " << lastMessage;
    }
    EXPECT_TRUE(keyring.items.empty());
}

// Over the desktop keyring, in a session of its own (keyring_session.sh): one process stores an
// item, the next finds it and resets the store; items survive a restart.
TEST_F(EncryptedStore, KeyringItemsSurviveARestart)
{
    const char* phase = std::getenv("GLIMT_KEYRING_PHASE");
    if (!phase || !platform::createSecretServiceItemStore())
        GTEST_SKIP() << "run by keyring_session.sh";
    bool storing = std::string(phase) == "store";
    std::string log;
    ASSERT_EQ(errorOf([&] {
        if (storing) {
            store()->setItem(text("restart"), bytes("lab 7"), false);
            log = read("restart");
            return;
        }
        log = read("restart");
        store()->reset();
        log += " " + read("restart");
    }),
        0)
        << lastMessage;
    EXPECT_EQ(log, storing ? "lab 7@0" : "lab 7@0 null");
}

// The desktop keyring itself, when the session has one (a Secret Service on the session bus):
// an item stored by one store object is read back by another.
TEST(SecretServiceItemStore, StoresAndReadsBackWhenTheSessionHasAKeyring)
{
    std::unique_ptr<platform::ProtectedItemStore> store = platform::createSecretServiceItemStore();
    if (!store)
        GTEST_SKIP() << "no Secret Service in this session";
    const std::string application = "org.glimt.tests";
    const uint8_t secret[] = { 0, 1, 2, 250, 'k' };
    ASSERT_TRUE(store->storeItem(application, "probe", secret, sizeof secret, ""));
    std::vector<uint8_t> data;
    std::string digest;
    bool found = false;
    ASSERT_TRUE(platform::createSecretServiceItemStore()->fetchItem(application, "probe", data, digest, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(data, std::vector<uint8_t>(secret, secret + sizeof secret));
    EXPECT_EQ(digest, "");
    // Bound to a digest, the item is replaced, not doubled, and gives its digest back.
    const std::string bound("\x01\xfe digest", 9);
    ASSERT_TRUE(store->storeItem(application, "probe", secret, 3, bound));
    ASSERT_TRUE(store->fetchItem(application, "probe", data, digest, found));
    EXPECT_EQ(data, std::vector<uint8_t>(secret, secret + 3));
    EXPECT_EQ(digest, bound);
    EXPECT_TRUE(store->deleteAllItems(application));
    ASSERT_TRUE(store->fetchItem(application, "probe", data, digest, found));
    EXPECT_FALSE(found);
}

} // namespace
} // namespace player::testing
