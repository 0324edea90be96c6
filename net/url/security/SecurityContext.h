#pragma once

#include "net/url/UrlResolution.h"
#include "net/url/security/IPAddress.h"
#include "net/url/security/PolicyMessages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pondrak {
class DomainEnv;
class LibraryToplevel;
}

namespace neturl {

class PermissionSettings;
class SecurityContext;
class SecurityContextTable;
class SecurityHost;

// The sandbox a piece of content runs in. The numbers are the ones scripts and the checks see.
enum class SandboxType : int32_t {
    Remote = 0,
    LocalWithFile = 1,
    LocalWithNetwork = 2,
    LocalTrusted = 3,
    Runtime = 4,
    Application = 5,
};

// "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime", "application"; null
// outside 0 to 5.
const char* sandboxTypeName(int32_t type);

// One grant of Security.allowDomain or allowInsecureDomain.
struct AllowedDomainEntry {
    bool allowAll { false };
    UrlResolution domain;
    // The grant also admits callers not served over https into https content.
    bool insecure { false };
};

// A security realm: the sandbox that owns content, the origin that first needed it, how it
// matches URLs (exactly by host, or by superdomain for old content), its grants for old
// content, its hosts' meta-policies and what its sandbox permits (PermissionSettings).
class SecurityDomain {
public:
    SecurityDomain(SecurityContextTable* table, const UrlResolution& origin, SandboxType type, bool exact);
    ~SecurityDomain();
    SecurityDomain(const SecurityDomain&) = delete;
    SecurityDomain& operator=(const SecurityDomain&) = delete;

    SandboxType sandboxType() const { return m_sandboxType; }
    const char* getSandboxTypeName() const { return sandboxTypeName(int32_t(m_sandboxType)); }
    const UrlResolution& origin() const { return m_origin; }
    bool exact() const { return m_exact; }
    bool isPrivileged() const { return m_privileged; }
    void makePrivileged() { m_privileged = true; }
    bool isApplicationSandbox() const { return m_sandboxType == SandboxType::Application; }
    bool hasRuntimePrivileges() const { return m_runtimePrivileges; }
    // Turns the realm into the runtime's own: type runtime, its privileges and permissions.
    void makeRuntimeDomain();
    PermissionSettings* permissionSettings() const { return m_permissionSettings.get(); }
    SecurityContextTable* table() const { return m_table; }
    void detach() { m_table = nullptr; }

    // Whether the realm owns content of the URL.
    bool matchesURL(const std::string& url, bool exact) const;

    void addAllowedDomain(const UrlResolution& domain, bool insecure);
    void addAllowAll(bool insecure);
    const std::vector<AllowedDomainEntry>& allowedDomains() const { return m_allowedDomains; }

    // Old content keeps its exact-settings flag in its realm.
    bool exactSettings() const { return m_exactSettings; }
    void setExactSettings(bool value)
    {
        if (!m_exactSettingsLocked)
            m_exactSettings = value;
    }
    bool isExactSettingsLocked() const { return m_exactSettingsLocked; }
    void lockExactSettings() { m_exactSettingsLocked = true; }

    // The meta-policies of the realm's host for policy files fetched by URL and for socket
    // policy files, and the host's address once a socket connection resolved it.
    MetaPolicySlot& metaPolicy() { return m_metaPolicy; }
    MetaPolicySlot& socketMetaPolicy() { return m_socketMetaPolicy; }
    const IPAddress& address() const { return m_address; }
    void setAddress(const IPAddress& address) { m_address = address; }
    // 0 never asked, 1 asked, 2 refused, 3 allowed: the settings manager's domain prompt.
    int32_t promptState() const { return m_promptState; }
    void setPromptState(int32_t state) { m_promptState = state; }

    // What the player keeps with the realm: the toplevel and definitions its content runs in,
    // the loading toplevel of realms made per toplevel, and the one script object that stands
    // for it (held weakly: the object unbinds itself when it is freed). Only the class's own
    // getter constructs that object: it allows exactly one construction first.
    pondrak::LibraryToplevel* toplevel() const { return m_toplevel; }
    void setToplevel(pondrak::LibraryToplevel* toplevel) { m_toplevel = toplevel; }
    pondrak::DomainEnv* domainEnv() const { return m_domainEnv; }
    void setDomainEnv(pondrak::DomainEnv* env) { m_domainEnv = env; }
    pondrak::LibraryToplevel* ownerToplevel() const { return m_ownerToplevel; }
    void setOwnerToplevel(pondrak::LibraryToplevel* toplevel) { m_ownerToplevel = toplevel; }
    void* scriptDomainObject() const { return m_scriptDomainObject; }
    void bindScriptDomainObject(void* object) { m_scriptDomainObject = object; }
    void allowConstruction() { m_constructionAllowed = true; }
    bool takeConstruction() { return std::exchange(m_constructionAllowed, false); }
    // Called when the domain goes, so that the script object no longer names it.
    void setScriptObjectUnbinder(void (*unbind)(void* object)) { m_unbindScriptObject = unbind; }

private:
    SecurityContextTable* m_table;
    UrlResolution m_origin;
    SandboxType m_sandboxType;
    bool m_exact;
    bool m_privileged { false };
    bool m_runtimePrivileges { false };
    std::unique_ptr<PermissionSettings> m_permissionSettings;
    std::vector<AllowedDomainEntry> m_allowedDomains;
    bool m_exactSettings;
    bool m_exactSettingsLocked { false };
    MetaPolicySlot m_metaPolicy;
    MetaPolicySlot m_socketMetaPolicy;
    IPAddress m_address;
    int32_t m_promptState { 0 };
    pondrak::LibraryToplevel* m_toplevel { nullptr };
    pondrak::DomainEnv* m_domainEnv { nullptr };
    pondrak::LibraryToplevel* m_ownerToplevel { nullptr };
    void* m_scriptDomainObject { nullptr };
    bool m_constructionAllowed { false };
    void (*m_unbindScriptObject)(void*) { nullptr };

    friend class SecurityContextTable;
};

// The security identity of one piece of content (a movie, an import, a dynamic movie, media):
// its URL, content version and language, and the realm that owns it. Old content (version 6
// and lower) is owned by a superdomain realm as well as its exact one and uses the former.
class SecurityContext {
public:
    SecurityContext(SecurityContextTable* table, const UrlResolution& url, int32_t contentVersion, bool isGS3,
        SecurityDomain* exactDomain, SecurityDomain* preV7Domain);

    const UrlResolution& getURL() const { return m_url; }
    const std::string& url() const { return m_url.url; }
    // The URL the content really came from (an import's or a dynamic context's source).
    const UrlResolution& getActualUrlResolution() const;
    const std::string& getActualURL() const { return getActualUrlResolution().url; }

    int32_t contentVersion() const { return m_contentVersion; }
    bool isGS3() const { return m_isGS3; }
    void setIsGS3(bool value) { m_isGS3 = value; }

    // kind 0 the effective realm, 1 the superdomain realm, 2 the exact realm.
    SecurityDomain* getSecurityDomain(int kind = 0) const;
    SecurityDomain& securityDomain() const { return *getSecurityDomain(0); }
    SandboxType sandboxType() const;
    int32_t getSandboxType() const { return int32_t(sandboxType()); }
    const char* getSandboxTypeName() const { return sandboxTypeName(getSandboxType()); }
    bool usesExactDomain() const;
    bool isSystemContext() const { return m_exactDomain && m_exactDomain->isPrivileged(); }
    PermissionSettings* getPermissionSettings() const;

    bool isMedia() const { return m_media; }
    bool isClone() const { return m_clone; }
    bool isHostPage() const { return m_hostPage; }
    bool isImported() const { return m_imported; }
    bool isDynamic() const { return m_dynamic; }
    SecurityContext* parent() const { return m_parent; }
    // The content may script application content from the local-trusted sandbox (preload
    // movies, extension libraries).
    bool mayAccessApplication() const { return m_mayAccessApplication; }
    void setMayAccessApplication(bool value) { m_mayAccessApplication = value; }
    bool loadedByLoader() const { return m_loadedByLoader; }
    void setLoadedByLoader(bool value) { m_loadedByLoader = value; }
    // 0 none; 1 always allowed; any other value is the verdict of every content check.
    uint32_t forcedVerdict() const { return m_forcedVerdict; }
    void setForcedVerdict(uint32_t verdict) { m_forcedVerdict = verdict; }

    // The player's movie and root object of the content, held for it.
    void* movie() const { return m_movie; }
    void setMovie(void* movie) { m_movie = movie; }
    void* rootObject() const { return m_rootObject; }
    void setRootObject(void* object) { m_rootObject = object; }
    pondrak::LibraryToplevel* toplevel() const { return m_toplevel; }
    void setToplevel(pondrak::LibraryToplevel* toplevel) { m_toplevel = toplevel; }

    bool getExactSettings() const;
    void setExactSettings(bool value);
    bool isExactSettingsLocked() const;
    void lockExactSettings();

    // Grants of content of version 8 and later stay with the context.
    void addAllowedDomain(const UrlResolution& domain, bool insecure);
    void addAllowAll(bool insecure);
    const std::vector<AllowedDomainEntry>& allowedDomains() const { return m_allowedDomains; }

    SecurityContextTable* table() const { return m_table; }
    void detach() { m_table = nullptr; }

private:
    void storeVersion(int32_t version);

    SecurityContextTable* m_table;
    UrlResolution m_url;
    UrlResolution m_realUrl;
    int32_t m_contentVersion { 0 };
    bool m_isGS3;
    bool m_media { false };
    bool m_clone { false };
    bool m_hostPage { false };
    bool m_imported { false };
    bool m_dynamic { false };
    bool m_mayAccessApplication { false };
    bool m_loadedByLoader { false };
    uint32_t m_forcedVerdict { 0 };
    SecurityContext* m_parent { nullptr };
    SecurityContext* m_cloneSource { nullptr };
    SecurityDomain* m_exactDomain;
    SecurityDomain* m_preV7Domain;
    void* m_movie { nullptr };
    void* m_rootObject { nullptr };
    pondrak::LibraryToplevel* m_toplevel { nullptr };
    std::vector<AllowedDomainEntry> m_allowedDomains;
    bool m_exactSettings;
    bool m_exactSettingsLocked { false };

    friend class SecurityContextTable;
};

// How a local file declared its use of the network: 0 a lookup only, 1 content without the
// network flag, 2 local content with it.
enum class LocalKind : int32_t {
    LookupOnly = 0,
    WithoutNetwork = 1,
    WithNetwork = 2,
};

// Whether local files are sandboxed; fixed once any sandbox type was derived.
struct LocalSecurityEnforcement {
    bool enforced { true };
    bool set { false };
    bool locked { false };

    void setEnforced(bool value)
    {
        set = true;
        if (!locked)
            enforced = value;
    }
};

// Every realm and context of one player, oldest first: contexts found by URL or made for new
// content with the sandbox type its URL gives, imports and dynamic movies, clones, and the
// privileged context of the settings manager. The table owns them all.
class SecurityContextTable {
public:
    explicit SecurityContextTable(SecurityHost& host);
    ~SecurityContextTable();
    SecurityContextTable(const SecurityContextTable&) = delete;
    SecurityContextTable& operator=(const SecurityContextTable&) = delete;

    SecurityHost& host() const { return m_host; }

    // The context of content of the URL: found, or made when version and localKind are both
    // given; null for a lookup that finds nothing and for a language conflict.
    SecurityContext* getContextForURL(const std::string& url, int32_t version, bool isGS3, LocalKind localKind,
        void* movie = nullptr, bool perToplevel = false, pondrak::LibraryToplevel* toplevel = nullptr,
        bool forceNew = false);
    SecurityContext* getDefaultContext(const std::string& url);
    SecurityContext* getHostPageContext(const std::string& url);
    SecurityContext* getMediaContext(const std::string& url, int32_t version);
    SecurityContext* getImportContext(SecurityContext& importer, const UrlResolution& realUrl, bool media, void* movie);
    SecurityContext* getDynamicContext(SecurityContext& parent, bool media, bool isGS3, void* movie);
    SecurityContext* cloneContext(SecurityContext& source);
    SecurityContext* settingsManagerContext();
    // The context of content of the URL in a realm of the given sandbox (a worker lowered to
    // its limit), found or made.
    SecurityContext* getContextInSandbox(const std::string& url, SandboxType type, int32_t version);
    // The context of content of the URL that joins a given realm (a load into the loading
    // code's security domain), found or made.
    SecurityContext* getContextInDomain(const std::string& url, SecurityDomain& domain, int32_t version);

    SecurityDomain* findOrCreateDomain(const UrlResolution& origin, SandboxType type, bool exact, bool perToplevel = false,
        pondrak::LibraryToplevel* toplevel = nullptr, bool unlisted = false);
    // The remote realm of a host, a numeric address or a URL; null for other schemes.
    SecurityDomain* getRemoteDomainForHost(const std::string& hostOrUrl);
    SandboxType sandboxTypeForURL(const UrlResolution& url, int32_t version, LocalKind localKind);
    bool isTrustedLocalURL(const UrlResolution& url) const;
    pondrak::LibraryToplevel* getDomainToplevel(const SecurityDomain& domain) const;

    // Player teardown: the entries forget the table; the domains' prompt queues are dropped.
    void detachAll();
    void forgetRootObject(void* object);

    // 0 not shown, 1 being shown, 2 done: the local-security notice is shown once.
    int32_t localNoticeState() const { return m_localNoticeState; }
    void setLocalNoticeState(int32_t state) { m_localNoticeState = state; }

    size_t domainCount() const { return m_domains.size(); }
    size_t contextCount() const { return m_contexts.size(); }
    const std::vector<std::unique_ptr<SecurityDomain>>& domains() const { return m_domains; }

private:
    SecurityContext* findOrCreateContext(const std::string& url, int32_t version, bool isGS3, bool hostPage,
        LocalKind localKind, void* movie, bool perToplevel, pondrak::LibraryToplevel* toplevel, bool forceNew);
    SecurityContext* createContext(const UrlResolution& url, SandboxType type, void* movie, int32_t version, bool isGS3,
        bool hostPage, bool perToplevel, pondrak::LibraryToplevel* toplevel);
    SecurityContext* append(std::unique_ptr<SecurityContext> context);
    void switchRealm(SecurityContext& context, SandboxType type, bool withPreV7);
    bool isSettingsManagerURL(const std::string& url) const;

    SecurityHost& m_host;
    std::vector<std::unique_ptr<SecurityDomain>> m_domains;
    // Realms made apart from the list (load flag 8) are owned here.
    std::vector<std::unique_ptr<SecurityDomain>> m_unlistedDomains;
    std::vector<std::unique_ptr<SecurityContext>> m_contexts;
    SecurityContext* m_settingsManagerContext { nullptr };
    int32_t m_localNoticeState { 0 };
    int32_t m_dynamicCounter { 1 };
};

} // namespace neturl
