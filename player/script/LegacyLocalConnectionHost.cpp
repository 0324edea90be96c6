/*
 * Describes one movie to the legacy engine's local connections and opens the memory areas they
 * talk through. A static function turns a security context into a LocalSandbox record, and the
 * per-object query applies it to the movie held here by reference, so the movie has to outlive
 * this host.
 */
#include "player/script/LegacyLocalConnectionHost.h"

#include "foundation/text/TextUtils.h"
#include "net/connections/local/SharedMemoryTransport.h"
#include "net/url/UrlFunctions.h"
#include "net/url/security/PermissionSettings.h"
#include "player/security/SecurityContext.h"


namespace player {

namespace {

// `exact` reaches only the final URL lookup: a file movie gets "localhost" for both values, and a
// name from the permission settings wins even over that.
std::string localConnectionDomainOf(const SecurityContext& context, bool exact)
{
    if (neturl::PermissionSettings* settings = context.getPermissionSettings()) {
        if (std::optional<std::string> named = settings->localConnectionDomain(context))
            return *named;
    }
    if (context.getURL().kind == neturl::UrlKind::File)
        return "localhost";
    return neturl::getDomainOfURL(context.url(), exact);
}

} // namespace

LegacyLocalConnectionHost::LegacyLocalConnectionHost(SecurityContext& movie)
    : m_movie(movie)
{
}

legacy::LocalSandbox LegacyLocalConnectionHost::sandboxOfContext(const SecurityContext& context)
{
    legacy::LocalSandbox sandbox;
    sandbox.sandboxType = context.getSandboxType();
    sandbox.url = context.url();
    sandbox.exactDomain = context.usesExactDomain();
    sandbox.secure = foundation::skipSpaceThenPrefixNoCase(context.url().c_str(), "https:") != nullptr;
    sandbox.contentVersion = context.contentVersion();
    sandbox.domain = localConnectionDomainOf(context, false);
    sandbox.exactDomainText = localConnectionDomainOf(context, true);
    // Only this sandbox type gets a localPath, taken from the actual URL and not from url(); for
    // the others the field keeps its default.
    if (sandbox.sandboxType == int(SandboxType::LocalWithFile))
        neturl::fileURLToPath({}, context.getActualURL(), sandbox.localPath, false, true);
    return sandbox;
}

bool LegacyLocalConnectionHost::sandboxOf(legacy::ScriptObject&, legacy::LocalSandbox* sandbox)
{
    // Every object of the engine belongs to its one movie.
    *sandbox = sandboxOfContext(m_movie);
    return true;
}

bool LegacyLocalConnectionHost::networkingDisabled() const { return neturl::isNetworkingDisabled(m_movie); }

std::string LegacyLocalConnectionHost::domainOfURL(const std::string& url, bool exact) const
{
    return neturl::getDomainOfURL(url, exact);
}

std::unique_ptr<netconn::LocalConnectionArea> LegacyLocalConnectionHost::openArea(bool perUser)
{
    return std::make_unique<netconn::SharedMemoryTransport>(
        perUser ? netconn::LocalAreaKind::PerUser : netconn::LocalAreaKind::Global);
}

} // namespace player
