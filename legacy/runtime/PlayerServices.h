#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace legacy {

// The bug-compatibility level of a content version: 0 below 10, then version - 9 up to 35.
int compatibilityLevelForVersion(int32_t version);

// Whether the system code page mixes one- and two-byte characters (Japanese, Chinese, Korean), and
// whether a byte starts a two-byte character in it.
bool systemCodePageIsMultiByte();
bool isLeadByte(uint8_t byte);

// A piece of work that a background operation hands to the main thread (CorePlayer's message list).
class ASyncMessage {
public:
    virtual ~ASyncMessage() = default;
    virtual void run() = 0;
    // The background operation the message belongs to.
    virtual int32_t operationId() const = 0;
    ASyncMessage* next { nullptr };
};

// Deletes every message of a list through its virtual destructor.
void destroyMessageList(ASyncMessage* list);

// A display list as the player's services walk it: its view and the view's platform window.
class ServiceDisplayList {
public:
    virtual ~ServiceDisplayList() = default;
    virtual bool hasView() const = 0;
    // Whether the view's platform window exists and reports itself closed.
    virtual bool windowClosed() const = 0;
    virtual void renderFrame() = 0;
    // Marks the whole stage area for repaint.
    virtual void invalidateAll() = 0;
    // The colour redraw regions are outlined in (0xAARRGGBB).
    virtual void setRedrawRegionColor(uint32_t argb) { (void)argb; }
};

// The bug-compatibility record of a movie: the level its content version gives.
struct CompatibilityRecord {
    int level;
};

// A movie's cached record: made on the first request, the same record afterwards. storedVersion is
// the version the movie read from its header (0 while unknown gives level 0).
class MovieCompatibility {
public:
    const CompatibilityRecord* compatibilityRecord(int32_t storedVersion);

private:
    CompatibilityRecord m_record { 0 };
    bool m_made { false };
};

// The outcome of a synchronous URL permission check.
enum class URLPermission : int { Allowed = 1, Pending = 3, Denied = 4 };

// A permission request in flight: the decision calls complete (possibly later, from another turn).
class URLPermissionRequest {
public:
    URLPermissionRequest(std::string url, std::string headers)
        : url(std::move(url))
        , headers(std::move(headers))
    {
    }
    void complete(bool allowed) { result = allowed ? URLPermission::Allowed : URLPermission::Denied; }
    void cancel() { cancelled = true; }

    std::string url;
    std::string headers;
    URLPermission result { URLPermission::Pending };
    bool cancelled { false };
};

// The receiver of a cross-domain policy file the player's policy manager asked for.
class PolicyFileManager {
public:
    virtual ~PolicyFileManager() = default;
    // bytes ends with a NUL byte that size does not count.
    virtual void policyFileReceived(const char* bytes, size_t size, const std::string& requestURL,
        const std::string& finalURL, bool succeeded) = 0;
};

// Collects the bytes of a policy file stream and hands them, NUL-terminated, to the manager when the
// stream completes. One sink serves one request.
class PolicyFileSink {
public:
    PolicyFileSink(PolicyFileManager* manager, std::string requestURL)
        : m_manager(manager)
        , m_requestURL(std::move(requestURL))
    {
    }
    void dataArrived(const uint8_t* data, size_t size);
    void completed(const std::string& finalURL, bool succeeded);
    size_t received() const { return m_bytes.size(); }

private:
    PolicyFileManager* m_manager;
    std::string m_requestURL;
    std::vector<char> m_bytes;
    bool m_done { false };
};

} // namespace legacy
