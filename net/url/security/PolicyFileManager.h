#pragma once

#include "net/url/HttpHeaders.h"
#include "net/url/security/IPAddress.h"
#include "net/url/security/PolicyFile.h"
#include "net/url/security/SocketPolicy.h"
#include "net/url/security/URLPermission.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace neturl {

class SecurityContextTable;
class SecurityDomain;

// One policy file the player asked for, with its load state and the requests waiting on it.
struct PolicyFileRecord : PolicyFile {
    enum class State : int {
        New = 0, // its load starts on the next frame
        Loading = 1, // also while parsed and waiting for the master file
        Failed = 2, // forgotten 10000 ms after failTime
        Rejected = 3,
        Duplicate = 4,
        ParsedSocket = 5, // its waiting requests run on the next frame
        Valid = 6,
    };

    SecurityDomain* realm { nullptr };
    std::string directory;
    std::string tlsDirectory;
    std::string requestedURL;
    std::string finalURL;
    std::string contentType;
    bool isExplicit { false };
    bool loadViaStream { false };
    State state { State::New };
    uint64_t failTime { 0 };
    uint64_t startTime { 0 };
    bool timeoutApplies { false };
    bool timedOut { false };
    std::vector<std::shared_ptr<URLPermissionRequest>> waiting;
    std::vector<PolicyFileRecord*> dependents;
    // Socket files: the host's address once known (family None until then), and why a load
    // stopped early.
    IPAddress address;
    SocketPolicyFailure failReason { SocketPolicyFailure::None };

    bool isPending() const { return state == State::New || state == State::Loading || state == State::ParsedSocket; }
    // Whether the file covers a URL: HTTP files by their directory; socket files cover every
    // port of exactly their host, on both transports.
    bool covers(const std::string& url) const;
    // The URL the file came from: its master flag and directory follow it.
    void setURL(const std::string& url);
    // Socket files read over TLS ("tlssocket://").
    bool isTls() const;
};

// How policy files are fetched: HTTP files through the player's request queue (whose answer
// comes back through PolicyFileManager::policyLoaded), socket files over connections of their
// own (PolicyFileManager::socketConnected, then socketPolicyLoaded).
class PolicyLoader {
public:
    virtual ~PolicyLoader() = default;
    // False when the load cannot start (the file then fails).
    virtual bool loadHttpPolicy(const PolicyFileRecord& file) = 0;
    // Connects to the file's address when it is known, else to its host and port, sends
    // SocketPolicyReader::kRequest and reads the reply. False when no connection can start.
    virtual bool loadSocketPolicy(const PolicyFileRecord&) { return false; }
    // The file's time is up: its connection closes, and what came so far is judged as at a
    // close by the server.
    virtual void closeSocketPolicy(const PolicyFileRecord&) { }
};

// Decides the permission requests the direct sandbox rules leave open, by the policy files of
// the target's host: it asks for the files it needs (the host's master file by default), keeps
// them, applies the host's meta-policy (from the master file, from response headers or by
// default) and answers each request once the files it depends on are in. Old content that
// shares only a superdomain is refused unless the configuration permits it: an unanswered
// prompt never leaves a request waiting.
class PolicyFileManager final : public PolicyDecider {
public:
    using Clock = std::function<uint64_t()>;

    PolicyFileManager(SecurityContextTable& table, PolicyLoader& loader, Clock clock, PolicyLog* log = nullptr);
    ~PolicyFileManager() override;

    void checkURLPermission(std::shared_ptr<URLPermissionRequest> request) override;
    // An HTTP policy file arrived (success, its final URL, text and response header block) or
    // failed.
    void policyLoaded(const std::string& requestedURL, const std::string& finalURL, bool success, const std::string& text,
        const HttpHeaders* responseHeaders);
    // A socket policy connection reached its server at the address (the peer's).
    void socketConnected(const PolicyFileRecord& file, const IPAddress& peer);
    // A socket policy file arrived (success and its text up to the NUL byte) or failed.
    void socketPolicyLoaded(const PolicyFileRecord& file, bool success, const std::string& text,
        SocketPolicyFailure reason = SocketPolicyFailure::None);
    // Security.loadPolicyFile: a file the content names, fetched for the content's loads; a
    // socket URL registers the port of its host, read when a socket to the host asks.
    void loadPolicyFile(const std::string& url, const SecurityContext& context);
    // Once per frame: starts new loads (at most two socket loads at a time), times out silent
    // socket servers, and answers the requests of socket files that came in.
    void onFrame();

    static constexpr uint64_t kSocketPolicyTimeout = 3000;
    static constexpr int32_t kMasterSocketPort = 843;
    static constexpr int kMaxActiveSocketLoads = 2;

    const std::vector<std::unique_ptr<PolicyFileRecord>>& files() const { return m_files; }
    // Stops answering: the player is going away.
    void shutDown() { m_shuttingDown = true; }

private:
    // A socket policy file content registered with Security.loadPolicyFile.
    struct SocketPolicySource {
        std::string url;
        std::string host;
        int32_t port { 0 };
    };

    PolicyFileRecord* findByURL(const std::string& url) const;
    PolicyFileRecord* listed(const PolicyFileRecord& file) const;
    PolicyFileRecord* addSocketFile(const std::string& url, const std::string& host, int32_t port, const IPAddress& address,
        SecurityDomain* realm, bool isExplicit);
    PolicyFileRecord* getMasterSocketPolicy(const std::string& host, const IPAddress& address, bool tls);
    void createRegisteredSocketPolicies(const std::string& host, const IPAddress& address, SecurityDomain* realm);
    // Decision steps of a socket target before the walk of the files: false when the request
    // was answered or now waits.
    bool prepareSocketRequest(
        std::shared_ptr<URLPermissionRequest>& request, const std::string& host, SecurityDomain* realm, bool firstPass);
    void forgetOldFailures();
    // Failed socket files of the host that never reached an address: a request that knows the
    // address, or looks the host up again, tries afresh instead of waiting out their lifetime.
    void forgetUnaddressedFailures(const std::string& host);
    PolicyFileRecord* addHttpFile(const std::string& url, SecurityDomain* realm, bool isExplicit, bool loadViaStream);
    // A new record of the file at url, of the realm and whether a script asked for it; the
    // caller fills in the rest and lists it.
    std::unique_ptr<PolicyFileRecord> newFile(const std::string& url, SecurityDomain* realm, bool isExplicit) const;
    void finishPolicy(PolicyFileRecord& file);
    void processWaiting(PolicyFileRecord& file);
    void refuse(URLPermissionRequest& request, int message);
    void message(PolicyLevel level, int id, std::vector<std::string> arguments);
    void checkLegacyDomainMatch(URLPermissionRequest& request);

    SecurityContextTable& m_table;
    PolicyLoader& m_loader;
    Clock m_clock;
    PolicyLog* m_log;
    std::vector<std::unique_ptr<PolicyFileRecord>> m_files;
    std::vector<SocketPolicySource> m_socketSources;
    int m_activeSocketLoads { 0 };
    // While the frame walks the files, none is forgotten.
    int m_walkDepth { 0 };
    bool m_warnedNoHeaders { false };
    bool m_shuttingDown { false };
};

} // namespace neturl
