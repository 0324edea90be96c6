#pragma once

#include "player/security/SandboxType.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pondrak {
class DomainEnv;
class LibraryToplevel;
}

namespace player {

// The verdicts of the access and load checks: 1 allows; the others name the SecurityError a
// refusal raises (throwSecurityError maps them to their numbers).
enum AccessVerdict : int {
    kAccessAllowed = 1,
    kAccessCrossDomain = 2,
    kAccessLocalFromRemote = 5,
    kAccessInternetFromLocal = 6,
    kAccessForbiddenProtocol = 7,
};

// What a URL's origin is: the sandbox it gives, the key of its security domain (scheme and
// host for network content; one key for every local file and one for the application) and
// the host that Security.allowDomain names.
struct URLOrigin {
    SandboxType sandboxType { SandboxType::LocalTrusted };
    std::string domainKey;
    std::string scheme;
    std::string host;
};
URLOrigin classifyURL(const std::string& url);
// The host of a domain given to allowDomain: a URL's host, else the text itself; lower case.
std::string allowedHostOf(const std::string& domain);

// The movies of one origin and sandbox: they share one toplevel and may script each other.
// Others may script them only when a movie of this domain allowed their host.
class SecurityDomainObject;

class SecurityDomain {
public:
    SecurityDomain(std::string key, SandboxType type)
        : m_key(std::move(key))
        , m_sandboxType(type)
    {
    }
    // The script object that stands for the domain no longer names it.
    ~SecurityDomain();
    SecurityDomain(const SecurityDomain&) = delete;
    SecurityDomain& operator=(const SecurityDomain&) = delete;

    const std::string& key() const { return m_key; }
    SandboxType sandboxType() const { return m_sandboxType; }
    bool hasRuntimePrivileges() const { return m_sandboxType == SandboxType::Runtime; }
    bool isApplicationSandbox() const { return m_sandboxType == SandboxType::Application; }

    // The toplevel the domain's scripts run in and the definitions its movies share (a domain
    // under that toplevel's system domain); the core sets both on first use, and they last as
    // long as the core.
    pondrak::LibraryToplevel* toplevel() const { return m_toplevel; }
    void setToplevel(pondrak::LibraryToplevel* toplevel) { m_toplevel = toplevel; }
    pondrak::DomainEnv* domainEnv() const { return m_domainEnv; }
    void setDomainEnv(pondrak::DomainEnv* env) { m_domainEnv = env; }

    // The one script object that stands for the domain (SecurityDomain.currentDomain), held
    // weakly: the object unbinds itself when the collector frees it. Only the class's own
    // getter may construct it: it allows exactly one construction first.
    SecurityDomainObject* scriptDomainObject() const { return m_scriptDomainObject; }
    void bindScriptDomainObject(SecurityDomainObject* object) { m_scriptDomainObject = object; }
    void allowConstruction() { m_constructionAllowed = true; }
    // True once after allowConstruction.
    bool takeConstruction() { return std::exchange(m_constructionAllowed, false); }

    // Security.allowDomain and allowInsecureDomain: code from that host ("*" for any) may
    // script this domain; from plain HTTP into a secure domain only when allowed insecurely.
    void allowDomain(const std::string& host, bool insecure);
    bool allowsHost(const std::string& host, bool fromInsecure) const;

private:
    std::string m_key;
    SandboxType m_sandboxType;
    pondrak::LibraryToplevel* m_toplevel { nullptr };
    pondrak::DomainEnv* m_domainEnv { nullptr };
    SecurityDomainObject* m_scriptDomainObject { nullptr };
    bool m_constructionAllowed { false };
    std::set<std::string> m_allowedHosts;
    std::set<std::string> m_allowedInsecureHosts;
};

// The security identity of the movies of one URL: the URL, its origin and its domain.
class SecurityContext {
public:
    SecurityContext(std::string url, URLOrigin origin, SecurityDomain& domain)
        : m_url(std::move(url))
        , m_origin(std::move(origin))
        , m_domain(domain)
    {
    }

    const std::string& url() const { return m_url; }
    const URLOrigin& origin() const { return m_origin; }
    SandboxType sandboxType() const { return m_domain.sandboxType(); }
    SecurityDomain& securityDomain() const { return m_domain; }

private:
    std::string m_url;
    URLOrigin m_origin;
    SecurityDomain& m_domain;
};

// What the player asks of the URL security layer: the context of a movie's URL and the checks
// between contexts. The layer owns its contexts and domains for as long as it lives.
class GlimtSecurity {
public:
    virtual ~GlimtSecurity() = default;

    // The context of a URL, one per URL, in the security domain of the URL's origin.
    virtual SecurityContext& contextForURL(const std::string& url) = 0;
    // The context of a URL in a given sandbox (a worker limited to a lower sandbox than its
    // URL's), in a domain of its origin and that sandbox.
    virtual SecurityContext& contextForSandbox(const std::string& url, SandboxType type) = 0;
    // The context of a URL whose content joins a given domain (a load into the loading
    // code's security domain).
    virtual SecurityContext& contextInDomain(const std::string& url, SecurityDomain& domain) = 0;
    // May code of one context script objects of another.
    virtual bool canAccess(const SecurityContext& from, const SecurityContext& to) const = 0;
    // The verdict of one context over another's content (kAccessAllowed or a refusal).
    virtual int checkContentAccess(const SecurityContext& from, const SecurityContext& to) const = 0;
    // May code of the context load the URL.
    virtual int checkLoadURL(const SecurityContext& from, const std::string& url) const = 0;
};

// A worker's context: its movie URL's in the sandbox of the code that made it (the URL's own
// context for the application sandbox), lowered to the isolate's limit when that is below.
SecurityContext& contextForWorker(GlimtSecurity& security, const std::string& url, SandboxType type, SandboxType limit);

// The player's own security layer: domains by scheme and host, access within a domain or
// where the target domain allowed the caller's host, loads refused across the local and
// network sandboxes and for schemes no load may use.
class OriginSecurity final : public GlimtSecurity {
public:
    SecurityContext& contextForURL(const std::string& url) override;
    SecurityContext& contextForSandbox(const std::string& url, SandboxType type) override;
    SecurityContext& contextInDomain(const std::string& url, SecurityDomain& domain) override;
    bool canAccess(const SecurityContext& from, const SecurityContext& to) const override;
    int checkContentAccess(const SecurityContext& from, const SecurityContext& to) const override;
    int checkLoadURL(const SecurityContext& from, const std::string& url) const override;

    size_t domainCount() const { return m_domains.size(); }

private:
    SecurityDomain& domainFor(const std::string& key, SandboxType type);
    SecurityContext& contextIn(const std::string& url, const URLOrigin& origin, SecurityDomain& domain);

    std::vector<std::unique_ptr<SecurityDomain>> m_domains;
    std::vector<std::unique_ptr<SecurityContext>> m_contexts;
};

} // namespace player
