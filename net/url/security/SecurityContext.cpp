/*
 * Creates and finds the security contexts of loaded content and the realms that contexts share. A
 * SecurityContextTable owns both through unique pointers and hands out raw ones, so those stay
 * valid while its lists grow. A request looks for a context by URL text; when none fits,
 * sandboxTypeForURL picks the sandbox, findOrCreateDomain supplies the realms and append stores
 * the new context. A context may have two realms, one for the exact host and one for the
 * superdomain, and its content version decides which is in effect. Grants and the exact-settings
 * choice live in the realm or the context, again by version.
 */
#include "net/url/security/SecurityContext.h"

#include "net/url/Patterns.h"
#include "net/url/security/PermissionSettings.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityHost.h"

namespace neturl {

namespace {

// Whether a URL is https once its wrappers are read over ("blob:" allowing "https%3a").
bool isHttpsURL(const std::string& url)
{
    static const char* const wrappers[] = { "pcast:", "feed:", "jar:", "mhtml:" };
    size_t position = 0;
    bool sawBlob = false;
    // Wrappers may be nested in any order, so the loop runs until a pass removes nothing.
    // "feed:blob:https%3a//h" moves the position to 5, then to 10, where the escaped form is
    // accepted because a "blob:" was seen.
    for (bool removed = true; removed;) {
        removed = false;
        for (const char* wrapper : wrappers) {
            if (startsWithNoCase(url, position, wrapper)) {
                position += std::char_traits<char>::length(wrapper);
                removed = true;
            }
        }
        if (!removed && startsWithNoCase(url, position, "blob:")) {
            position += 5;
            sawBlob = removed = true;
        }
    }
    return startsWithNoCase(url, position, "https:") || (sawBlob && startsWithNoCase(url, position, "https%3a"));
}

bool isLocalFileURL(const UrlResolution& url)
{
    return url.kind == UrlKind::File;
}

std::unique_ptr<PermissionSettings> settingsForType(SandboxType type, SecurityHost& host)
{
    switch (type) {
    case SandboxType::LocalWithFile:
    case SandboxType::LocalWithNetwork:
    case SandboxType::LocalTrusted:
        return std::make_unique<LocalPermissionSettings>();
    case SandboxType::Runtime:
        return std::make_unique<RuntimePermissionSettings>(host);
    case SandboxType::Application:
        return std::make_unique<ApplicationPermissionSettings>(host);
    // Remote realms have no settings object, so users of permissionSettings() must expect null.
    default:
        return nullptr;
    }
}

} // namespace

const char* sandboxTypeName(int32_t type)
{
    // Indexed by the numeric value of the sandbox type, so the names must keep the enumerators'
    // order. Values outside 0 to 5 give null.
    static const char* const names[] = { "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime",
        "application" };
    return type >= 0 && type <= 5 ? names[type] : nullptr;
}

SecurityDomain::SecurityDomain(SecurityContextTable* table, const UrlResolution& origin, SandboxType type, bool exact)
    : m_table(table)
    , m_origin(origin)
    , m_sandboxType(type)
    , m_exact(exact)
    , m_exactSettings(exact)
{
    m_runtimePrivileges = type == SandboxType::Runtime;
    // The settings need the table's host, so a realm built without a table has none, whatever its
    // type.
    if (table)
        m_permissionSettings = settingsForType(type, table->host());
}

SecurityDomain::~SecurityDomain()
{
    // Runs while the realm's members still exist, and needs both the object and the callback to
    // have been set.
    if (m_scriptDomainObject && m_unbindScriptObject)
        m_unbindScriptObject(m_scriptDomainObject);
}

void SecurityDomain::makeRuntimeDomain()
{
    m_sandboxType = SandboxType::Runtime;
    m_runtimePrivileges = true;
    // Replaces the settings that the constructor chose for the former type; type, privileges and
    // settings have to change together.
    if (m_table)
        m_permissionSettings = std::make_unique<RuntimePermissionSettings>(m_table->host());
}

bool SecurityDomain::matchesURL(const std::string& url, bool exact) const
{
    if (m_table) {
        std::string manager = m_table->host().settingsManagerURL();
        // Keeps the settings manager apart in both directions: a privileged realm matches only
        // that exact URL, and no other realm matches it, whatever its origin.
        if (m_privileged || url == manager)
            return m_privileged && url == manager;
    }
    if (m_permissionSettings) {
        int decided = m_permissionSettings->urlMatch(*this, url, exact);
        // Only 0 and 1 are decisions; any other value leaves the match to the origin.
        if (decided == 0 || decided == 1)
            return decided == 1;
    }
    // A realm with a file origin matches every file URL, because files have no host to compare.
    if (isLocalFileURL(m_origin))
        return isLocalFileURL(UrlResolution(url));
    return urlMatchesDomain(url, m_origin.url, exact);
}

void SecurityDomain::addAllowedDomain(const UrlResolution& domain, bool insecure)
{
    m_allowedDomains.push_back({ false, domain, insecure });
}

void SecurityDomain::addAllowAll(bool insecure)
{
    m_allowedDomains.push_back({ true, UrlResolution(), insecure });
}

SecurityContext::SecurityContext(SecurityContextTable* table, const UrlResolution& url, int32_t contentVersion,
    bool isGS3, SecurityDomain* exactDomain, SecurityDomain* preV7Domain)
    : m_table(table)
    , m_url(url)
    , m_isGS3(isGS3)
    , m_exactDomain(exactDomain)
    , m_preV7Domain(preV7Domain)
    , m_exactSettings(contentVersion > 7)
{
    // Called from the body because it reads m_exactDomain, which has to be initialised by then.
    storeVersion(contentVersion);
}

void SecurityContext::storeVersion(int32_t version)
{
    // Privileged content written for the oldest players keeps no version.
    if (version <= 6 && m_exactDomain && m_exactDomain->isPrivileged())
        return;
    m_contentVersion = version;
}

const UrlResolution& SecurityContext::getActualUrlResolution() const
{
    const SecurityContext* context = this;
    // A dynamic context has a made-up URL, so the walk goes up to the nearest ancestor that isn't
    // dynamic. If that one was imported, its real URL is given instead of its "[[IMPORT]]" text.
    while (context->m_dynamic && context->m_parent)
        context = context->m_parent;
    return context->m_imported ? context->m_realUrl : context->m_url;
}

// Kind 1 is the superdomain realm and can be null, 2 is the exact realm, and any other value, such
// as the 0 used here, asks for the realm in effect. Old content without a superdomain realm falls
// back to its exact one.
SecurityDomain* SecurityContext::getSecurityDomain(int kind) const
{
    if (kind == 1)
        return m_preV7Domain;
    if (kind == 2)
        return m_exactDomain;
    if (usesExactDomain() || !m_preV7Domain)
        return m_exactDomain;
    return m_preV7Domain;
}

SandboxType SecurityContext::sandboxType() const
{
    SecurityDomain* domain = getSecurityDomain(0);
    return domain ? domain->sandboxType() : SandboxType::Remote;
}

bool SecurityContext::usesExactDomain() const
{
    return (m_exactDomain && m_exactDomain->isPrivileged()) || m_contentVersion > 6;
}

PermissionSettings* SecurityContext::getPermissionSettings() const
{
    SecurityDomain* domain = getSecurityDomain(0);
    return domain ? domain->permissionSettings() : nullptr;
}

bool SecurityContext::getExactSettings() const
{
    if (m_contentVersion >= 8)
        return m_exactSettings;
    // From version 8 on the choice belongs to the context. Version 7 and privileged content use
    // the exact realm's, older content the superdomain realm's, so there a change reaches all
    // contexts of that realm. The setter and the two lock methods pick the same holder and must be
    // kept in step with this.
    SecurityDomain* domain = (m_exactDomain && (m_exactDomain->isPrivileged() || m_contentVersion == 7)) || !m_preV7Domain
        ? m_exactDomain
        : m_preV7Domain;
    return domain ? domain->exactSettings() : false;
}

void SecurityContext::setExactSettings(bool value)
{
    if (m_contentVersion >= 8) {
        // Once locked, a new value is dropped silently; callers can ask isExactSettingsLocked
        // first.
        if (!m_exactSettingsLocked)
            m_exactSettings = value;
        return;
    }
    SecurityDomain* domain = (m_exactDomain && (m_exactDomain->isPrivileged() || m_contentVersion == 7)) || !m_preV7Domain
        ? m_exactDomain
        : m_preV7Domain;
    if (domain)
        domain->setExactSettings(value);
}

bool SecurityContext::isExactSettingsLocked() const
{
    if (m_contentVersion >= 8)
        return m_exactSettingsLocked;
    SecurityDomain* domain = (m_exactDomain && (m_exactDomain->isPrivileged() || m_contentVersion == 7)) || !m_preV7Domain
        ? m_exactDomain
        : m_preV7Domain;
    // Without a realm there is nothing that setExactSettings could change, so the setting counts
    // as locked.
    return domain ? domain->isExactSettingsLocked() : true;
}

void SecurityContext::lockExactSettings()
{
    if (m_contentVersion >= 8) {
        m_exactSettingsLocked = true;
        return;
    }
    SecurityDomain* domain = (m_exactDomain && (m_exactDomain->isPrivileged() || m_contentVersion == 7)) || !m_preV7Domain
        ? m_exactDomain
        : m_preV7Domain;
    if (domain)
        domain->lockExactSettings();
}

void SecurityContext::addAllowedDomain(const UrlResolution& domain, bool insecure)
{
    m_allowedDomains.push_back({ false, domain, insecure });
}

void SecurityContext::addAllowAll(bool insecure)
{
    // The empty URL is never matched, since allowsAccessFrom looks at the allow-all flag first.
    m_allowedDomains.push_back({ true, UrlResolution(), insecure });
}

SecurityContextTable::SecurityContextTable(SecurityHost& host)
    : m_host(host)
{
}

SecurityContextTable::~SecurityContextTable() = default;

bool SecurityContextTable::isSettingsManagerURL(const std::string& url) const
{
    std::string manager = m_host.settingsManagerURL();
    // The comparison is by prefix, so longer texts that begin with the manager's URL count too. An
    // empty manager URL would be a prefix of everything, hence the test before it.
    return !manager.empty() && url.compare(0, manager.size(), manager) == 0;
}

// Built at the first request and then reused, so a table has one such context. The realm is made
// privileged before the context is created from it.
SecurityContext* SecurityContextTable::settingsManagerContext()
{
    if (m_settingsManagerContext)
        return m_settingsManagerContext;
    UrlResolution url(m_host.settingsManagerURL());
    auto domain = std::make_unique<SecurityDomain>(this, url, SandboxType::Remote, true);
    domain->makePrivileged();
    // The raw pointer has to be taken before the move on the next line empties the unique pointer.
    SecurityDomain* exact = domain.get();
    m_domains.push_back(std::move(domain));
    m_settingsManagerContext = append(std::make_unique<SecurityContext>(this, url, 7, false, exact, nullptr));
    return m_settingsManagerContext;
}

SecurityContext* SecurityContextTable::append(std::unique_ptr<SecurityContext> context)
{
    m_contexts.push_back(std::move(context));
    return m_contexts.back().get();
}

SandboxType SecurityContextTable::sandboxTypeForURL(const UrlResolution& url, int32_t version, LocalKind localKind)
{
    LocalSecurityEnforcement& enforcement = m_host.localSecurityEnforcement();
    // Asking for a sandbox type also marks the enforcement setting as set and locked, even for a
    // remote URL, so this is more than a query.
    enforcement.set = true;
    enforcement.locked = true;
    if (url.kind == UrlKind::File) {
        if (!enforcement.enforced || isTrustedLocalURL(url))
            return SandboxType::LocalTrusted;
    } else if (url.kind == UrlKind::AppStorage) {
        // Application storage has no trusted-path test: once enforcement is on, it goes through
        // the same local rules as an untrusted file.
        if (!enforcement.enforced)
            return SandboxType::LocalTrusted;
    } else {
        return url.kind == UrlKind::App ? SandboxType::Application : SandboxType::Remote;
    }
    if (localKind == LocalKind::WithNetwork)
        return SandboxType::LocalWithNetwork;
    if (version > 7)
        return SandboxType::LocalWithFile;
    // Only versions up to 7 get here, and the host's legacy setting decides between trust and the
    // file-only sandbox.
    return m_host.localFileLegacyActionTrusts() ? SandboxType::LocalTrusted : SandboxType::LocalWithFile;
}

bool SecurityContextTable::isTrustedLocalURL(const UrlResolution& url) const
{
    return m_host.isTrustedLocalPath(url) || m_host.loadingPreloadMovies();
}

pondrak::LibraryToplevel* SecurityContextTable::getDomainToplevel(const SecurityDomain& domain) const
{
    if (domain.ownerToplevel())
        return domain.ownerToplevel();
    // Without an owner, the answer is the toplevel of the first context for which this realm is in
    // effect, leaving out clones and GS3 contexts. It depends on the order of creation and may be
    // null.
    for (const auto& context : m_contexts) {
        if (context->getSecurityDomain(0) == &domain && !context->isClone() && !context->isGS3())
            return context->toplevel();
    }
    return nullptr;
}

SecurityDomain* SecurityContextTable::findOrCreateDomain(const UrlResolution& origin, SandboxType type, bool exact,
    bool perToplevel, pondrak::LibraryToplevel* toplevel, bool unlisted)
{
    // Unlisted realms go into a list of their own that the search below doesn't read, so each call
    // makes a realm that later lookups can't find.
    if (unlisted) {
        m_unlistedDomains.push_back(std::make_unique<SecurityDomain>(this, origin, type, exact));
        return m_unlistedDomains.back().get();
    }
    // A realm wanted per toplevel but without a toplevel can't be told from others, so the search
    // is skipped and a new one is made.
    if (!(perToplevel && !toplevel)) {
        bool https = isHttpsURL(origin.url);
        for (const auto& domain : m_domains) {
            if (domain->sandboxType() != type || domain->exact() != exact || !domain->matchesURL(origin.url, exact))
                continue;
            // Exact realms of http and https are kept apart even for the same host; superdomain
            // realms cover both.
            if (exact && isHttpsURL(domain->origin().url) != https)
                continue;
            if (perToplevel && getDomainToplevel(*domain) != toplevel)
                continue;
            return domain.get();
        }
    }
    auto domain = std::make_unique<SecurityDomain>(this, origin, type, exact);
    if (perToplevel && toplevel)
        domain->setOwnerToplevel(toplevel);
    m_domains.push_back(std::move(domain));
    return m_domains.back().get();
}

SecurityDomain* SecurityContextTable::getRemoteDomainForHost(const std::string& hostOrUrl)
{
    std::string text = hostOrUrl;
    toNetworkURL(text);
    UrlResolution url(text);
    // A plain host has been turned into a network URL by now. Other kinds of URL give null, so the
    // caller must test the result.
    if (url.kind != UrlKind::Http && url.kind != UrlKind::Ftp)
        return nullptr;
    return findOrCreateDomain(url, SandboxType::Remote, true);
}

SecurityContext* SecurityContextTable::createContext(const UrlResolution& url, SandboxType type, void* movie,
    int32_t version, bool isGS3, bool hostPage, bool perToplevel, pondrak::LibraryToplevel* toplevel)
{
    SecurityDomain* exact = findOrCreateDomain(url, type, true, perToplevel, toplevel);
    // Only content below version 7 gets a superdomain realm; for the rest the pointer stays null
    // and the exact realm is used.
    SecurityDomain* preV7 = version < 7 ? findOrCreateDomain(url, type, false, perToplevel, toplevel) : nullptr;
    auto context = std::make_unique<SecurityContext>(this, url, version, isGS3, exact, preV7);
    context->m_hostPage = hostPage;
    context->m_movie = movie;
    context->m_toplevel = perToplevel ? toplevel : nullptr;
    return append(std::move(context));
}

// Swaps the realm pointers but moves no grants: those stored in the old realms stay there, while
// the context keeps its own list.
void SecurityContextTable::switchRealm(SecurityContext& context, SandboxType type, bool withPreV7)
{
    context.m_exactDomain = findOrCreateDomain(context.m_url, type, true);
    context.m_preV7Domain = withPreV7 ? findOrCreateDomain(context.m_url, type, false) : nullptr;
}

// Looks through the contexts with exactly this URL text, leaving out clones, and creates one only
// when none answers the request. Null can mean that nothing was found and creation wasn't wanted,
// or that an existing context of the same URL conflicts with the request.
SecurityContext* SecurityContextTable::findOrCreateContext(const std::string& text, int32_t version, bool isGS3,
    bool hostPage, LocalKind localKind, void* movie, bool perToplevel, pondrak::LibraryToplevel* toplevel, bool forceNew)
{
    if (isSettingsManagerURL(text))
        return settingsManagerContext();
    // Version 0 or LookupOnly marks a pure lookup: it can return an existing context but never
    // creates one or takes over a host page's.
    bool full = version != 0 && localKind != LocalKind::LookupOnly;
    UrlResolution url(text);
    if (!forceNew) {
        for (const auto& entry : m_contexts) {
            SecurityContext& context = *entry;
            if (context.m_clone || context.m_url.url != text)
                continue;
            if (hostPage) {
                if (!context.m_hostPage)
                    return &context;
                continue;
            }
            // A context made earlier for the host page is taken over by the content that now loads
            // from the same URL. It stays the same object, so pointers already handed out see the
            // new version, movie and realms.
            if (full && context.m_hostPage) {
                context.storeVersion(version);
                context.m_exactSettings = version > 7;
                context.m_hostPage = false;
                context.m_isGS3 = isGS3;
                context.m_movie = movie;
                if (localKind == LocalKind::WithNetwork && context.sandboxType() == SandboxType::LocalWithFile)
                    switchRealm(context, SandboxType::LocalWithNetwork, version <= 6);
                // getHostPageContext uses version 5, so the host's legacy setting may have made
                // the file trusted. That setting doesn't count for version 9, so the type is
                // worked out again and the realm is changed if trust no longer holds.
                if (version >= 9 && context.sandboxType() == SandboxType::LocalTrusted) {
                    SandboxType type = sandboxTypeForURL(context.m_url, version, localKind);
                    if (type != SandboxType::LocalTrusted)
                        switchRealm(context, type, false);
                }
                return &context;
            }
            if (version != 0 && context.m_contentVersion != version) {
                // The version is only ever raised: a context of version 6 asked for with 9 moves
                // towards 9, while one of version 9 asked for with 6 is returned as it is. The
                // realms aren't replaced, but from version 7 on the exact one takes effect.
                if (context.m_contentVersion < version) {
                    context.storeVersion(version);
                    context.m_exactSettings = version > 7;
                }
                return &context;
            }
            // The same URL can't serve both kinds of code, and the search stops with null instead
            // of making a second context.
            if (full && context.m_isGS3 != isGS3)
                return nullptr;
            if ((url.kind == UrlKind::File || url.kind == UrlKind::AppStorage) && localKind != LocalKind::LookupOnly) {
                SandboxType type = context.sandboxType();
                // A local file that already has one of the two local sandboxes can't be reopened
                // under the other, which would combine file and network access for one URL.
                if (type == SandboxType::LocalWithNetwork && localKind == LocalKind::WithoutNetwork)
                    return nullptr;
                if (type == SandboxType::LocalWithFile && localKind == LocalKind::WithNetwork)
                    return nullptr;
            }
            // Another toplevel is no conflict, so the search goes on and may end in a new context.
            if (perToplevel && context.m_toplevel != toplevel)
                continue;
            return &context;
        }
    }
    if (!full)
        return nullptr;
    return createContext(url, sandboxTypeForURL(url, version, localKind), movie, version, isGS3, hostPage, perToplevel,
        toplevel);
}

SecurityContext* SecurityContextTable::getContextForURL(const std::string& url, int32_t version, bool isGS3,
    LocalKind localKind, void* movie, bool perToplevel, pondrak::LibraryToplevel* toplevel, bool forceNew)
{
    return findOrCreateContext(url, version, isGS3, false, localKind, movie, perToplevel, toplevel, forceNew);
}

SecurityContext* SecurityContextTable::getDefaultContext(const std::string& url)
{
    return getContextForURL(url, 5, false, LocalKind::WithoutNetwork);
}

SecurityContext* SecurityContextTable::getHostPageContext(const std::string& url)
{
    return findOrCreateContext(url, 5, false, true, LocalKind::WithoutNetwork, nullptr, false, nullptr, false);
}

SecurityContext* SecurityContextTable::getMediaContext(const std::string& url, int32_t version)
{
    if (isSettingsManagerURL(url))
        return settingsManagerContext();
    for (const auto& context : m_contexts) {
        // Any context of this URL is reused, whatever its version, and isn't turned into media by
        // the request.
        if (!context->m_clone && context->m_url.url == url)
            return context.get();
    }
    SecurityContext* context
        = findOrCreateContext(url, version ? version : 5, false, false, LocalKind::WithoutNetwork, nullptr, false, nullptr, true);
    if (context)
        context->m_media = true;
    return context;
}

SecurityContext* SecurityContextTable::getImportContext(SecurityContext& importer, const UrlResolution& realUrl, bool media, void* movie)
{
    // The "x" option makes the spaces in the pattern insignificant. It matches the scheme, its
    // slashes and the host up to the first "/" of the path, and captures the scheme with its
    // slashes.
    static const char pattern[] = R"( ^ ( [A-Za-z0-9]+ : /* ) [^/]+ / )";
    PatternMatch importerMatch;
    PatternMatch realMatch;
    const std::string& importerText = importer.m_url.url;
    if (patternMatch(importerText.data(), importerText.size(), pattern, "x", importerMatch) <= 0
        || importerMatch.start + importerMatch.groups[0].size() < 5)
        return nullptr;
    if (patternMatch(realUrl.url.data(), realUrl.url.size(), pattern, "x", realMatch) <= 0
        || realMatch.start + realMatch.groups[1].size() < 5)
        return nullptr;
    std::string text = importerText.substr(0, importerMatch.groups[0].size()) + "[[IMPORT]]/"
        + realUrl.url.substr(realMatch.groups[1].size());
    for (const auto& context : m_contexts) {
        if (!context->m_clone && context->m_url.url == text)
            return context.get();
    }
    // The import runs in the importer's exact realm, not in that of its real URL, which is kept
    // beside it for getActualUrlResolution.
    auto context = std::make_unique<SecurityContext>(this, UrlResolution(text), importer.m_contentVersion, true,
        importer.m_exactDomain, nullptr);
    context->m_imported = true;
    context->m_realUrl = realUrl;
    context->m_media = media;
    context->m_movie = movie;
    return append(std::move(context));
}

SecurityContext* SecurityContextTable::getDynamicContext(SecurityContext& parent, bool media, bool isGS3, void* movie)
{
    // The counter makes each text different, so two dynamic contexts of one parent are never taken
    // for each other.
    std::string text = parent.m_url.url + "/[[DYNAMIC]]/" + std::to_string(m_dynamicCounter++);
    auto context = std::make_unique<SecurityContext>(this, UrlResolution(text), parent.m_contentVersion, isGS3,
        parent.m_exactDomain, nullptr);
    context->m_dynamic = true;
    // Held as a plain pointer that getActualUrlResolution follows, so the parent has to live as
    // long as this context.
    context->m_parent = &parent;
    context->m_media = media;
    context->m_movie = movie;
    return append(std::move(context));
}

SecurityContext* SecurityContextTable::cloneContext(SecurityContext& source)
{
    auto context = std::make_unique<SecurityContext>(this, source.m_url, source.m_contentVersion, source.m_isGS3,
        source.m_exactDomain, source.m_preV7Domain);
    context->m_hostPage = source.m_hostPage;
    // Lookups by URL pass over contexts with this mark, so they keep finding the source. The clone
    // shares the source's realms and their grants, but the source's own grants aren't copied.
    context->m_clone = true;
    context->m_cloneSource = &source;
    return append(std::move(context));
}

SecurityContext* SecurityContextTable::getContextInSandbox(const std::string& text, SandboxType type, int32_t version)
{
    for (const auto& context : m_contexts) {
        // The version isn't compared, so a context found here may have another one than was asked
        // for.
        if (!context->m_clone && context->m_url.url == text && context->sandboxType() == type)
            return context.get();
    }
    UrlResolution url(text);
    // The caller's sandbox type is used as given; sandboxTypeForURL isn't asked.
    SecurityDomain* exact = findOrCreateDomain(url, type, true);
    return append(std::make_unique<SecurityContext>(this, url, version, true, exact, nullptr));
}

SecurityContext* SecurityContextTable::getContextInDomain(const std::string& text, SecurityDomain& domain, int32_t version)
{
    for (const auto& context : m_contexts) {
        // The realm is compared by address, so the same URL can have one context in each realm.
        if (!context->m_clone && context->m_url.url == text && context->m_exactDomain == &domain)
            return context.get();
    }
    return append(std::make_unique<SecurityContext>(this, UrlResolution(text), version, true, &domain, nullptr));
}

void SecurityContextTable::detachAll()
{
    for (const auto& context : m_contexts)
        context->detach();
    for (const auto& domain : m_domains)
        domain->detach();
    // Unlisted realms aren't in m_domains and need a pass of their own. The lists themselves are
    // kept, so pointers to the contexts and realms stay valid after detaching.
    for (const auto& domain : m_unlistedDomains)
        domain->detach();
}

void SecurityContextTable::forgetRootObject(void* object)
{
    // More than one context may hold the object, so the loop doesn't stop at the first match. Only
    // the address is compared; the object itself isn't touched.
    for (const auto& context : m_contexts) {
        if (context->m_rootObject == object)
            context->m_rootObject = nullptr;
    }
}

} // namespace neturl
