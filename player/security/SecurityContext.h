#pragma once

#include "net/url/security/PolicyFile.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"
#include "player/security/SecurityForward.h"

#include <cstdint>
#include <memory>
#include <string>

namespace player {

// The security identity of content is the URL layer's: contexts per URL, realms per origin and
// sandbox, and their checks (net/url/security).
using SandboxType = neturl::SandboxType;

// "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime", "application".
const char* sandboxTypeName(SandboxType type);

// The verdicts of the access and load checks: 1 allows; the others name the SecurityError a
// refusal raises (throwSecurityError maps them to their numbers).
enum AccessVerdict : int {
    kAccessAllowed = neturl::kVerdictAllowed,
    kAccessCrossDomain = neturl::kVerdictScriptingDenied,
    kAccessLocalFromRemote = neturl::kVerdictLocalResource,
    kAccessInternetFromLocal = neturl::kVerdictInternetFromLocal,
    kAccessForbiddenProtocol = neturl::kVerdictForbiddenProtocol,
};

// Where a URL's data comes from, as the loaders compare them: the scheme, the host and the
// server ("scheme://host" with a written port; "file:" for every local file, "app:" for the
// application's folders), and whether the URL names something on the device.
struct URLOrigin {
    std::string scheme;
    std::string host;
    std::string domainKey;
    bool local { false };
};
URLOrigin classifyURL(const std::string& url);
// The default policy file of the server a URL names: "crossdomain.xml" at the server's root
// (scheme, host and port kept); empty for URLs with no server.
std::string policyFileURLFor(const std::string& url);
// The policy file a loader read from the URL, parsed by the policy grammar (the default file
// of its server, served over http or https).
neturl::PolicyFile parsePolicyFile(const std::string& text, const std::string& url);

// What the player asks of the URL security layer: the context of a movie's URL and the checks
// between contexts. The layer owns its contexts and domains for as long as it lives.
class GlimtSecurity {
public:
    virtual ~GlimtSecurity() = default;

    // The context of a URL, one per URL, in the realm its URL gives.
    virtual SecurityContext& contextForURL(const std::string& url) = 0;
    // The context of a URL in a given sandbox (a worker limited to a lower sandbox than its
    // URL's), in a realm of its origin and that sandbox.
    virtual SecurityContext& contextForSandbox(const std::string& url, SandboxType type) = 0;
    // The context of a URL whose content joins a given realm (a load into the loading code's
    // security domain).
    virtual SecurityContext& contextInDomain(const std::string& url, SecurityDomain& domain) = 0;
    // The context of content of the older script language from a URL, of its content version
    // (the realm rules of old content depend on it); the URL's context when the layer keeps no
    // such contexts apart.
    virtual SecurityContext& contextForLegacyContent(const std::string& url, int version) { (void)version; return contextForURL(url); }
    // May code of one context script objects of another.
    virtual bool canAccess(const SecurityContext& from, const SecurityContext& to) const = 0;
    // The verdict of one context over another's content (kAccessAllowed or a refusal).
    virtual int checkContentAccess(const SecurityContext& from, const SecurityContext& to) const = 0;
    // May code of the context load the URL, for the kind of access.
    virtual int checkLoadURL(const SecurityContext& from, const std::string& url,
        neturl::AccessKind kind = neturl::AccessKind::Content) const = 0;
    // The layer's context table, which policy files and permission requests work over; null
    // for a layer that keeps none.
    virtual neturl::SecurityContextTable* contextTable() { return nullptr; }
};

// A worker's context: its movie URL's in the sandbox of the code that made it (the URL's own
// context for the application sandbox), lowered to the isolate's limit when that is below.
SecurityContext& contextForWorker(GlimtSecurity& security, const std::string& url, SandboxType type, SandboxType limit);

// The player's security layer over the URL layer's context table. Contexts made through it are
// of script content of the current version.
class PlayerSecurity final : public GlimtSecurity {
public:
    // The host answers the layer's questions about the player; without one, those of a player
    // that configured nothing.
    explicit PlayerSecurity(neturl::SecurityHost* host = nullptr);
    ~PlayerSecurity() override;

    SecurityContext& contextForURL(const std::string& url) override;
    SecurityContext& contextForSandbox(const std::string& url, SandboxType type) override;
    SecurityContext& contextInDomain(const std::string& url, SecurityDomain& domain) override;
    SecurityContext& contextForLegacyContent(const std::string& url, int version) override;
    bool canAccess(const SecurityContext& from, const SecurityContext& to) const override;
    int checkContentAccess(const SecurityContext& from, const SecurityContext& to) const override;
    int checkLoadURL(const SecurityContext& from, const std::string& url, neturl::AccessKind kind) const override;

    neturl::SecurityContextTable& table() { return *m_table; }
    neturl::SecurityContextTable* contextTable() override { return m_table.get(); }
    neturl::SecurityHost& host() { return *m_host; }
    size_t domainCount() const { return m_table->domainCount(); }

    // The content version of the contexts made for movies.
    static constexpr int32_t kScriptContentVersion = 10;

private:
    std::unique_ptr<neturl::SecurityHost> m_ownHost;
    neturl::SecurityHost* m_host;
    std::unique_ptr<neturl::SecurityContextTable> m_table;
};

} // namespace player
