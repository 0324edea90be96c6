/*
 * Resolves URLs against a content's own URL and matches local file URLs to the trusted folders; a
 * path that cannot be derived counts as untrusted.
 */
#include "net/url/security/SecurityHost.h"

#include "net/url/UrlFunctions.h"

namespace neturl {

UrlResolution SecurityHost::resolveURL(const SecurityContext* context, const std::string& url) const
{
    if (!context)
        return UrlResolution(url);
    return UrlResolution(url, &context->getURL(), true);
}

bool SecurityHost::isTrustedLocalPath(const UrlResolution& url) const
{
    if (url.kind != UrlKind::File || m_trustedPaths.empty())
        return false;
    std::string path;
    if (!fileURLToPath(nullptr, url.url, path, false, true) || path.empty())
        return false;
    // A path that climbs is trusted nowhere: its folder is not the one it names.
    if (hasDotDotSegment(path, true))
        return false;
    for (std::string folder : m_trustedPaths) {
        // Trims the loop's copy, so "/opt/app/" compares as "/opt/app".
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // The slash test keeps matches on folder boundaries: "/opt/app" admits "/opt/app/a" but
        // not "/opt/apple".
        if (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/'))
            return true;
    }
    return false;
}

} // namespace neturl
