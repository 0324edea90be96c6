/*
 * Keeps one movie's legacy shared objects in a live list and ties each to its stored file. Opening
 * an object builds its paths, adds a Core record to the list and returns a Store, through which
 * the engine loads, flushes, measures and clears it. The Core calls back into the engine's object
 * to encode, decode or reset the records. Stores and Cores hold plain references and pointers, so
 * a Store has to be destroyed before the host.
 */
#include "player/script/LegacySharedObjectHost.h"

#include "foundation/numeric/RandomBytes.h"
#include "net/url/UrlResolution.h"
#include "platform/FileSystem.h"

namespace player {

// A legacy object's record in the live list: its records are the engine's, coded in AMF0.
class LegacySharedObjectHost::Core final : public storage::SharedObjectCore {
public:
    Core(storage::SharedObjectList& list, const storage::SharedObjectPaths& paths, const std::string& name, bool secure,
        legacy::SharedObjectData& data)
        : SharedObjectCore(list, paths, name, secure)
        , m_data(&data)
    {
    }

    legacy::SharedObjectData* data() const { return m_data; }
    // The object is going: the record stays in the list only until its store removes it.
    void forgetData() { m_data = nullptr; }

    Records encodeRecords(std::vector<uint8_t>& records, uint32_t& encoding) override
    {
        // Set before any return, so a failed call names its encoding too.
        encoding = storage::kEncodingAmf0;
        if (!m_data)
            return Records::Failed;
        if (!m_data->encodeRecords(records))
            return Records::Failed;
        // A successful encode that leaves the buffer empty means there is nothing to store, which
        // is kept apart from a failure.
        return records.empty() ? Records::None : Records::Written;
    }
    void decodeRecords(const storage::SharedObjectImage& image) override
    {
        if (m_data)
            m_data->decodeRecords(image.records.data(), image.records.size());
    }
    void resetData() override
    {
        if (m_data)
            m_data->resetData();
    }

private:
    legacy::SharedObjectData* m_data;
};

class LegacySharedObjectHost::Store final : public legacy::SharedObjectStore {
public:
    Store(storage::SharedObjectList& list, Core& core)
        : m_list(list)
        , m_core(core)
    {
    }
    ~Store() override
    {
        // The data pointer is cleared first: should the removal call back into the record,
        // encoding reports Failed and decoding or resetting does nothing, instead of reaching an
        // object that is going.
        m_core.forgetData();
        m_list.remove(&m_core);
    }

    bool isPersistent() const override { return m_core.isPersistent(); }
    void load() override { m_core.load(); }
    bool flush() override { return m_core.flush(); }
    size_t size() override { return m_core.size(); }
    bool clear() override { return m_core.clear(); }

private:
    storage::SharedObjectList& m_list;
    Core& m_core;
};

// The context, vendor domain and networking flag are fixed here for the host's life; only
// mayStoreLocally is asked again later.
LegacySharedObjectHost::LegacySharedObjectHost(storage::SharedObjectContext context, std::string vendorDomain,
    bool networkingDisabled, std::function<bool()> mayStoreLocally)
    : m_context(std::move(context))
    , m_vendorDomain(std::move(vendorDomain))
    , m_networkingDisabled(networkingDisabled)
    , m_mayStoreLocally(std::move(mayStoreLocally))
    , m_list(storage::SharedObjectStoreRoots(PlatformSandbox::documentsDirectory(),
          [](uint8_t* bytes, size_t count) { foundation::generateRandomBytes(bytes, int(count)); }))
{
}

LegacySharedObjectHost::~LegacySharedObjectHost()
{
    m_list.destroyAll();
}

bool LegacySharedObjectHost::isSecureContent() const
{
    return neturl::startsWithAfterSpace(m_context.url, "https:");
}

bool LegacySharedObjectHost::mayOpen() const
{
    // With no function given, the networking flag alone decides. findLocal asks this too, so even
    // a live object is no longer found while storing is refused.
    return !m_networkingDisabled && (!m_mayStoreLocally || m_mayStoreLocally());
}

bool LegacySharedObjectHost::requestFor(const std::string& name, const std::optional<std::string>& localPath, bool secure,
    storage::SharedObjectRequest* request) const
{
    // A secure store is for content that came over https.
    if (secure && !isSecureContent())
        return false;
    // The request points at the host's own context, so it must not be used after the host is gone.
    request->context = &m_context;
    request->name = name;
    request->localPath = localPath;
    request->secure = secure;
    request->vendorDomain = m_vendorDomain;
    return true;
}

legacy::SharedObjectData* LegacySharedObjectHost::findLocal(
    const std::string& name, const std::optional<std::string>& localPath, bool secure)
{
    storage::SharedObjectRequest request;
    storage::SharedObjectPaths paths;
    if (!mayOpen() || !requestFor(name, localPath, secure, &request))
        return nullptr;
    if (!buildSharedObjectPaths(request, &m_list.roots(), paths))
        return nullptr;
    // The downcast holds because openLocal adds nothing but Core records to this list. A record
    // found may still yield null, once its object has been forgotten.
    auto* live = static_cast<Core*>(m_list.find(paths.key, secure));
    return live ? live->data() : nullptr;
}

std::unique_ptr<legacy::SharedObjectStore> LegacySharedObjectHost::openLocal(
    legacy::SharedObjectData& data, const std::string& name, const std::optional<std::string>& localPath, bool secure)
{
    storage::SharedObjectRequest request;
    storage::SharedObjectPaths paths;
    if (!mayOpen() || !requestFor(name, localPath, secure, &request))
        return nullptr;
    // findLocal needs only the key and leaves these three at their defaults; opening turns them on
    // before building the paths handed to the record.
    request.resolve = request.wantRelativePath = request.wantOldestPath = true;
    if (!buildSharedObjectPaths(request, &m_list.roots(), paths))
        return nullptr;
    // The list owns the record, while the Store only refers to it and takes it out again in its
    // destructor.
    auto* core = static_cast<Core*>(m_list.add(std::make_unique<Core>(m_list, paths, name, secure, data)));
    return std::make_unique<Store>(m_list, *core);
}

} // namespace player
