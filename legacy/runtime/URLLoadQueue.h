#pragma once

#include "legacy/runtime/URLLoadRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class ScriptObject;
class ScriptThread;

// What the player's URL loading tells a load it started, always on the player's thread, in this
// order: refused (nothing else follows), or opened (the expected length, -1 when unknown), the
// response's status (0 for local files), data blocks, then completed or failed (an HTTP error
// status, an unreadable file, a broken connection; the status, 0 when no server answered).
class URLLoadEvents {
public:
    virtual ~URLLoadEvents() = default;
    virtual void loadRefused() = 0;
    virtual void loadOpened(int64_t expectedLength) = 0;
    virtual void loadStatus(int status) = 0;
    virtual void loadData(const uint8_t* bytes, size_t length) = 0;
    virtual void loadCompleted() = 0;
    virtual void loadFailed(int status) = 0;
};

// The security settings a movie's code may change (the Security natives): the domains whose code
// may reach this movie's (allowDomain), the same also from insecure origins (allowInsecureDomain),
// and a policy file the movie's later loads consult (loadPolicyFile).
enum class SecurityCommand : int32_t {
    AllowDomain = 0,
    AllowInsecureDomain = 1,
    LoadPolicyFile = 2,
};

// The player's URL loading and sandbox as the legacy request queue uses them.
class URLLoadTransport {
public:
    virtual ~URLLoadTransport() = default;
    // Starts a load: the sandbox's check of the URL, the permission of the target's server when
    // the request sends headers a script added, a body that may be a file upload or asks for the
    // policy file, then the stream. What happens goes to the events until the load ends or is
    // closed; false when no stream can be opened at all (nothing is heard then).
    virtual bool start(const URLLoadRequest& request, URLLoadEvents& events) = 0;
    // The events hear nothing more of their load.
    virtual void close(URLLoadEvents& events) = 0;
    // A request whose answer nobody reads: sent through a stream, or opened as a page in the
    // request's window. False when it cannot go.
    virtual bool send(const URLLoadRequest& request) = 0;
    // Whether the movie's code may read the URL's data (the sandbox, then the target server's
    // permission): decided hears it once, on the player's thread, at once or later, unless the
    // transport goes first.
    virtual void askPermission(const std::string& url, std::function<void(bool allowed)> decided) = 0;
    // Runs a security command in the movie's security context, with the arguments as text (a
    // policy file's URL is the first); true when the command took an argument.
    virtual bool securityCommand(SecurityCommand command, const std::vector<std::string>& arguments) = 0;
};

// The legacy engine's URL request queue: loads and sends of LoadVars and XML objects and the loads
// of MovieClipLoaders, started at the player's URL step, once a frame, in the order they came.
// What a load brings is delivered to its objects as it arrives: a data target's "_bytesTotal" and
// "_bytesLoaded", then (from content version 8) "onHTTPStatus" with the status and "onData" with
// the text, or undefined when the load failed or was refused; a clip loader's listeners hear
// "onLoadStart", "onLoadProgress", "onLoadComplete" or "onLoadError", and "onLoadInit" at the end
// of the frame after the loaded movie was placed. The queue holds a counted reference of each
// object while it keeps the request.
class URLLoadQueue {
public:
    // URLs this long or longer are refused, and so are requests whose header text is.
    static constexpr size_t kMaxURLLength = 8192;
    static constexpr size_t kMaxHeaderTextLength = 8192;
    // The most a load may bring (the largest movie the player takes): a load that brings more
    // fails there (onData with undefined, a clip load's error), and its stream is closed.
    static constexpr size_t kDefaultMaxLoadBytes = size_t(256) << 20;

    URLLoadQueue(CorePlayer& player, URLLoadTransport& transport);
    ~URLLoadQueue();
    URLLoadQueue(const URLLoadQueue&) = delete;
    URLLoadQueue& operator=(const URLLoadQueue&) = delete;

    // False for a URL or a header text of 8192 bytes or more; nothing is queued then. For
    // content of version 8 and later a request for an object, a clip or a window that a queued
    // one is for takes that one's place (which goes without a word).
    bool enqueue(const URLLoadRequest& request);
    // The length of the header text the request's headers make.
    static size_t headerTextLength(const URLLoadRequest& request);
    // The URL step: every request queued before it starts (loads finished since the last step are
    // let go of).
    void process();
    // The end of a frame, after its actions ran: "onLoadInit" for each clip whose load completed.
    void frameDone();
    // Every load is closed and every queued request dropped without a callback (player shutdown).
    void clear();
    // A URL permission query of an object: when the answer comes and the object still exists, its
    // "onResolveSuccess" or "onResolveFailure" is called with the URL's text.
    void askPermission(ScriptObject& object, const std::string& url);

    // Lowers the bound for the loads started from now on (tests).
    void setMaxLoadBytes(size_t bytes) { m_maxLoadBytes = bytes; }

    size_t queued() const { return m_queued.size(); }
    size_t running() const;

    struct Load;
    struct PermissionQuery;

private:
    void startLoad(std::unique_ptr<Load> load);
    bool replacesQueued(const Load& queued, const URLLoadRequest& request) const;

    CorePlayer& m_player;
    URLLoadTransport& m_transport;
    std::vector<std::unique_ptr<Load>> m_queued;
    std::vector<std::unique_ptr<Load>> m_running;
    std::vector<std::shared_ptr<PermissionQuery>> m_queries;
    size_t m_maxLoadBytes { kDefaultMaxLoadBytes };
};

} // namespace legacy
