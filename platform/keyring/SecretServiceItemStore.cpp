// The protected item store over the Secret Service (libsecret): one keyring item per name,
// its attributes the label, the application id, the name and, for a bound item, the digest of
// the application that stored it; its secret the bytes.

#include "platform/keyring/ProtectedItemStore.h"

#include <cstdlib>

#if GLIMT_HAS_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace platform {

#if GLIMT_HAS_LIBSECRET

namespace {

// One static schema serves every call, so the pointer stays valid for the life of the process. The
// entry with a null name ends the attribute list.
const SecretSchema* itemSchema()
{
    static const SecretSchema schema = {
        "org.glimt.ProtectedItem",
        SECRET_SCHEMA_NONE,
        {
            { "label", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "application", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "name", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "digest", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// The attributes that find one item, or every item of the application without a name.
GHashTable* itemAttributes(const std::string& applicationID, const std::string* name)
{
    // The table owns its keys and values and frees both with g_free, which is why even literals
    // are duplicated before they go in.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("label"), g_strdup(kProtectedItemLabel));
    g_hash_table_insert(attributes, g_strdup("application"), g_strdup(applicationID.c_str()));
    // A search matches items that carry at least the given attributes, so leaving the name out
    // widens it to the whole application. The digest is never put in here, so a lookup finds an
    // item whatever digest it is bound to.
    if (name)
        g_hash_table_insert(attributes, g_strdup("name"), g_strdup(name->c_str()));
    return attributes;
}

// Keyring attributes are text, while a digest may hold zero bytes or bytes that are not valid
// UTF-8, so it is stored as two lowercase digits per byte: 0x3f becomes "3f".
std::string hexText(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// The inverse of hexText, for its lowercase output only: "3f" gives 3 * 16 + 15 = 63. A last digit
// without a partner is dropped, and other characters are not rejected.
std::string bytesOfHex(const char* text)
{
    std::string bytes;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        bytes += char(value(text[i]) * 16 + value(text[i + 1]));
    return bytes;
}

// Reports a failure of the storage only as a failure; its message could name the item.
bool succeeded(GError* error)
{
    // Takes ownership of the error and frees it, so callers must not touch it after a false
    // answer. After a true answer their pointer is still null and can be passed to another call.
    if (!error)
        return true;
    g_error_free(error);
    return false;
}

class SecretServiceItemStore final : public ProtectedItemStore {
public:
    // The item is removed first: an item stored with another digest has other attributes, and
    // storing would add a second item beside it.
    bool storeItem(const std::string& applicationID, const std::string& name, const uint8_t* data, size_t length,
        const std::string& digest) override
    {
        if (!deleteItem(applicationID, name))
            return false;
        GHashTable* attributes = itemAttributes(applicationID, &name);
        // An unbound item gets no digest attribute at all, which fetchItem reports as an empty
        // digest.
        if (!digest.empty())
            g_hash_table_insert(attributes, g_strdup("digest"), g_strdup(hexText(digest).c_str()));
        // The value takes its own copy of the bytes, so the caller's buffer is needed only during
        // this call.
        SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data), gssize(length), "application/octet-stream");
        // This label is the text a keyring manager shows for the item; lookups go by the
        // attributes, not by it.
        std::string label = std::string(kProtectedItemLabel) + " " + applicationID + " " + name;
        GError* error = nullptr;
        // The schema, attributes and value are only borrowed by the call, so the references held
        // here are released afterwards, whether it worked or not.
        secret_password_storev_binary_sync(
            itemSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        return succeeded(error);
    }

    bool fetchItem(const std::string& applicationID, const std::string& name, std::vector<uint8_t>& data,
        std::string& digest, bool& found) override
    {
        // The outputs are reset before anything can fail, so a caller never sees leftovers from an
        // earlier fetch.
        data.clear();
        digest.clear();
        found = false;
        GHashTable* attributes = itemAttributes(applicationID, &name);
        GError* error = nullptr;
        // Unlocking lets an item in a locked keyring be read, which may prompt the user, and the
        // secrets are loaded along with the search. Without the flag for all matches, the search
        // yields at most one item, hence the look at the head of the list alone. An empty list is
        // a null pointer and leads to a true answer with found still false.
        GList* items = secret_password_searchv_sync(itemSchema(), attributes,
            SecretSearchFlags(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK), nullptr, &error);
        g_hash_table_unref(attributes);
        if (!succeeded(error))
            return false;
        bool worked = true;
        if (items) {
            auto* item = static_cast<SecretRetrievable*>(items->data);
            SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
            worked = succeeded(error);
            // A retrieval without an error can still yield no value; the item then counts as not
            // found rather than as a failure.
            if (worked && value) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                data.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
                found = true;
            }
            if (value)
                secret_value_unref(value);
            // The attribute table comes back as a new reference, released below. The lookup result
            // belongs to that table, so the digest is decoded before the release.
            GHashTable* stored = secret_retrievable_get_attributes(item);
            if (const auto* hex = static_cast<const char*>(g_hash_table_lookup(stored, "digest")))
                digest = bytesOfHex(hex);
            g_hash_table_unref(stored);
        }
        g_list_free_full(items, g_object_unref);
        return worked;
    }

    bool deleteItem(const std::string& applicationID, const std::string& name) override
    {
        GHashTable* attributes = itemAttributes(applicationID, &name);
        GError* error = nullptr;
        // The call's own result tells whether something was removed and is ignored; only the error
        // decides. That is how deleting a missing item succeeds, which storeItem relies on when it
        // stores a name for the first time.
        secret_password_clearv_sync(itemSchema(), attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        return succeeded(error);
    }

    bool deleteAllItems(const std::string& applicationID) override
    {
        // Passing no name makes the same clear call match all items with this label and
        // application id.
        GHashTable* attributes = itemAttributes(applicationID, nullptr);
        GError* error = nullptr;
        secret_password_clearv_sync(itemSchema(), attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        return succeeded(error);
    }
};

} // namespace

std::unique_ptr<ProtectedItemStore> createSecretServiceItemStore()
{
    // Without a session bus the library would try to start one.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return nullptr;
    GError* error = nullptr;
    // Connecting once here shows whether the service can be reached. The reference is dropped at
    // once because the store keeps no state; its methods let the library find the service
    // themselves.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!succeeded(error) || !service)
        return nullptr;
    g_object_unref(service);
    return std::make_unique<SecretServiceItemStore>();
}

#else

// Built without libsecret, the factory has the same signature and answers null, so callers handle
// this case just like a session without the service.
std::unique_ptr<ProtectedItemStore> createSecretServiceItemStore()
{
    return nullptr;
}

#endif

} // namespace platform
