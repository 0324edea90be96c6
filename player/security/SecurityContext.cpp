#include "player/security/SecurityContext.h"

#include "player/library/system/SecurityDomainObject.h"

#include <algorithm>
#include <cctype>

namespace player {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The scheme before the first ":", lower case; empty for a path (a single letter is a drive).
std::string schemeOf(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return lowerCase(url.substr(0, colon));
}

// The host and port after "scheme://", without user information, lower case.
std::string authorityOf(const std::string& url, size_t schemeLength)
{
    size_t start = schemeLength + 1;
    if (url.compare(start, 2, "//") != 0)
        return {};
    start += 2;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    return lowerCase(authority);
}

// Schemes a movie may be loaded from; any other (script URLs and the like) is refused.
bool isLoadableScheme(const std::string& scheme)
{
    static const char* const kLoadable[] = { "", "file", "app", "app-storage", "http", "https" };
    return std::find(std::begin(kLoadable), std::end(kLoadable), scheme) != std::end(kLoadable);
}

bool isLocal(SandboxType type)
{
    return type == SandboxType::LocalWithFile || type == SandboxType::LocalWithNetwork
        || type == SandboxType::LocalTrusted || type == SandboxType::Application;
}

} // namespace

URLOrigin classifyURL(const std::string& url)
{
    URLOrigin origin;
    origin.scheme = schemeOf(url);
    const std::string& scheme = origin.scheme;
    if (scheme.empty() || scheme == "file") {
        // Every local file is of one domain, trusted on the device.
        origin.sandboxType = SandboxType::LocalTrusted;
        origin.domainKey = "file:";
        return origin;
    }
    if (scheme == "app" || scheme == "app-storage") {
        origin.sandboxType = SandboxType::Application;
        origin.domainKey = "app:";
        return origin;
    }
    std::string authority = authorityOf(url, scheme.size());
    size_t colon = authority.rfind(':');
    origin.host = colon != std::string::npos && authority.find(']', colon) == std::string::npos
        ? authority.substr(0, colon)
        : authority;
    origin.sandboxType = SandboxType::Remote;
    origin.domainKey = scheme + "://" + authority;
    return origin;
}

std::string allowedHostOf(const std::string& domain)
{
    std::string scheme = schemeOf(domain);
    if (scheme.empty())
        return lowerCase(domain);
    URLOrigin origin = classifyURL(domain);
    return origin.host.empty() ? lowerCase(domain) : origin.host;
}

// --- SecurityDomain

SecurityDomain::~SecurityDomain()
{
    if (m_scriptDomainObject)
        m_scriptDomainObject->forgetDomain();
}

void SecurityDomain::allowDomain(const std::string& host, bool insecure)
{
    (insecure ? m_allowedInsecureHosts : m_allowedHosts).insert(host);
}

bool SecurityDomain::allowsHost(const std::string& host, bool fromInsecure) const
{
    auto names = [&host](const std::set<std::string>& hosts) { return hosts.count("*") || hosts.count(host); };
    if (names(m_allowedInsecureHosts))
        return true;
    if (!names(m_allowedHosts))
        return false;
    // A secure domain's plain permission does not reach code that came over plain HTTP.
    bool secure = m_key.rfind("https://", 0) == 0;
    return !(secure && fromInsecure);
}

SecurityContext& contextForWorker(GlimtSecurity& security, const std::string& url, SandboxType type, SandboxType limit)
{
    SecurityContext& context
        = type == SandboxType::Application ? security.contextForURL(url) : security.contextForSandbox(url, type);
    if (int32_t(limit) < int32_t(context.sandboxType()))
        return security.contextForSandbox(url, limit);
    return context;
}

// --- OriginSecurity

SecurityDomain& OriginSecurity::domainFor(const std::string& key, SandboxType type)
{
    for (const std::unique_ptr<SecurityDomain>& domain : m_domains) {
        if (domain->key() == key && domain->sandboxType() == type)
            return *domain;
    }
    m_domains.push_back(std::make_unique<SecurityDomain>(key, type));
    return *m_domains.back();
}

SecurityContext& OriginSecurity::contextIn(const std::string& url, const URLOrigin& origin, SecurityDomain& domain)
{
    for (const std::unique_ptr<SecurityContext>& context : m_contexts) {
        if (context->url() == url && &context->securityDomain() == &domain)
            return *context;
    }
    m_contexts.push_back(std::make_unique<SecurityContext>(url, origin, domain));
    return *m_contexts.back();
}

SecurityContext& OriginSecurity::contextForURL(const std::string& url)
{
    URLOrigin origin = classifyURL(url);
    return contextIn(url, origin, domainFor(origin.domainKey, origin.sandboxType));
}

SecurityContext& OriginSecurity::contextForSandbox(const std::string& url, SandboxType type)
{
    URLOrigin origin = classifyURL(url);
    return contextIn(url, origin, domainFor(origin.domainKey, type));
}

SecurityContext& OriginSecurity::contextInDomain(const std::string& url, SecurityDomain& domain)
{
    return contextIn(url, classifyURL(url), domain);
}

bool OriginSecurity::canAccess(const SecurityContext& from, const SecurityContext& to) const
{
    if (&from.securityDomain() == &to.securityDomain())
        return true;
    if (from.securityDomain().hasRuntimePrivileges())
        return true;
    return to.securityDomain().allowsHost(from.origin().host, from.origin().scheme != "https");
}

int OriginSecurity::checkContentAccess(const SecurityContext& from, const SecurityContext& to) const
{
    return canAccess(from, to) ? kAccessAllowed : kAccessCrossDomain;
}

int OriginSecurity::checkLoadURL(const SecurityContext& from, const std::string& url) const
{
    URLOrigin target = classifyURL(url);
    if (!isLoadableScheme(target.scheme))
        return kAccessForbiddenProtocol;
    if (from.sandboxType() == SandboxType::Remote && isLocal(target.sandboxType))
        return kAccessLocalFromRemote;
    if (from.sandboxType() == SandboxType::LocalWithFile && target.sandboxType == SandboxType::Remote)
        return kAccessInternetFromLocal;
    return kAccessAllowed;
}

} // namespace player
