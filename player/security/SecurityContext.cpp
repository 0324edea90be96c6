/*
 * Connects the player to the URL layer: it classifies URLs for the loaders, names and parses a
 * server's policy file, and hands out security contexts from the one table a PlayerSecurity holds.
 * The access and load checks go straight to the URL layer, and their verdicts come back as plain
 * integers. contextForWorker needs only the GlimtSecurity interface, so it works over other
 * implementations too.
 */
#include "player/security/SecurityContext.h"

#include "foundation/text/TextUtils.h"

#include <algorithm>

namespace player {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(foundation::asciiToLower(c)); });
    return text;
}

} // namespace

const char* sandboxTypeName(SandboxType type)
{
    // The URL layer's name may be null for a number it does not know; the fallback keeps the
    // result a usable string.
    const char* name = neturl::sandboxTypeName(int32_t(type));
    return name ? name : "remote";
}

URLOrigin classifyURL(const std::string& url)
{
    neturl::UrlResolution record(url);
    URLOrigin origin;
    size_t colon = url.find(':');
    if (colon != std::string::npos && colon >= 2)
        origin.scheme = lowerCase(url.substr(0, colon));
    switch (record.kind) {
    case neturl::UrlKind::File:
        origin.local = true;
        // Text before the colon other than "file" is dropped here, so a local file has either the
        // scheme "file" or none.
        origin.scheme = origin.scheme == "file" ? origin.scheme : std::string();
        origin.domainKey = "file:";
        return origin;
    case neturl::UrlKind::App:
    case neturl::UrlKind::AppStorage:
        origin.local = true;
        origin.domainKey = "app:";
        return origin;
    default:
        break;
    }
    origin.host = lowerCase(record.getHost());
    origin.domainKey = origin.scheme + "://" + origin.host;
    int32_t written = record.kind == neturl::UrlKind::Http || record.kind == neturl::UrlKind::Ftp ? record.hostPort : record.port;
    if (written >= 0 && colon != std::string::npos && url.find(":" + std::to_string(written), colon + 1) != std::string::npos)
        origin.domainKey += ":" + std::to_string(written);
    return origin;
}

std::string policyFileURLFor(const std::string& url)
{
    neturl::UrlResolution record(url);
    URLOrigin origin = classifyURL(url);
    if (record.kind != neturl::UrlKind::Http || origin.host.empty())
        return {};
    std::string root = origin.scheme + "://" + origin.host;
    if (record.hostPort >= 0)
        root += ":" + std::to_string(record.hostPort);
    return root + "/crossdomain.xml";
}

neturl::PolicyFile parsePolicyFile(const std::string& text, const std::string& url)
{
    neturl::PolicyFile file;
    // Kind, master flag and URL are set before parse, so they are already in place while the text
    // is read.
    file.kind = neturl::startsWithNoCase(url, 0, "https:") ? neturl::PolicyKind::Https : neturl::PolicyKind::Http;
    file.isMaster = true;
    file.url = url;
    file.parse(text);
    return file;
}

SecurityContext& contextForWorker(GlimtSecurity& security, const std::string& url, SandboxType type, SandboxType limit)
{
    SecurityContext& context
        = type == SandboxType::Application ? security.contextForURL(url) : security.contextForSandbox(url, type);
    // Sandbox numbers are compared as ranks: a limit of 1 on a context of 3 yields the context for
    // sandbox 1, while a limit equal or higher changes nothing.
    if (int32_t(limit) < int32_t(context.sandboxType()))
        return security.contextForSandbox(url, limit);
    return context;
}

// The initialisers depend on the declaration order in the class: the own host, then the host
// pointer, then the table built on it. A host passed in is not owned.
PlayerSecurity::PlayerSecurity(neturl::SecurityHost* host)
    : m_ownHost(host ? nullptr : std::make_unique<neturl::SecurityHost>())
    , m_host(host ? host : m_ownHost.get())
    , m_table(std::make_unique<neturl::SecurityContextTable>(*m_host))
{
}

PlayerSecurity::~PlayerSecurity()
{
    // Runs while table and host both still exist; the members then go in reverse order, the table
    // before the own host.
    m_table->detachAll();
}

SecurityContext& PlayerSecurity::contextForURL(const std::string& url)
{
    SecurityContext* context = m_table->getContextForURL(url, kScriptContentVersion, true, neturl::LocalKind::WithoutNetwork);
    // A context the URL made in another sandbox (a worker's) is not the URL's own.
    SandboxType own = m_table->sandboxTypeForURL(neturl::UrlResolution(url), kScriptContentVersion,
        neturl::LocalKind::WithoutNetwork);
    if (!context || context->sandboxType() != own)
        context = m_table->getContextInSandbox(url, own, kScriptContentVersion);
    return *context;
}

SecurityContext& PlayerSecurity::contextForSandbox(const std::string& url, SandboxType type)
{
    return *m_table->getContextInSandbox(url, type, kScriptContentVersion);
}

SecurityContext& PlayerSecurity::contextInDomain(const std::string& url, SecurityDomain& domain)
{
    return *m_table->getContextInDomain(url, domain, kScriptContentVersion);
}

SecurityContext& PlayerSecurity::contextForLegacyContent(const std::string& url, int version)
{
    // A URL already known as script content keeps that context.
    if (SecurityContext* context = m_table->getContextForURL(url, version, false, neturl::LocalKind::WithoutNetwork))
        return *context;
    // The fallback context is made for kScriptContentVersion, not for the version passed in.
    return contextForURL(url);
}

bool PlayerSecurity::canAccess(const SecurityContext& from, const SecurityContext& to) const
{
    return neturl::canAccess(&from, &to, true);
}

int PlayerSecurity::checkContentAccess(const SecurityContext& from, const SecurityContext& to) const
{
    // The cast needs no translation, because AccessVerdict takes its values from the URL layer's
    // own constants.
    return int(neturl::checkContentAccess(&from, &to));
}

int PlayerSecurity::checkLoadURL(const SecurityContext& from, const std::string& url, neturl::AccessKind kind) const
{
    return int(neturl::checkLoadURL(url, &from, kind, false));
}

} // namespace player
