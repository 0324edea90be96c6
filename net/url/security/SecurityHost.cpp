#include "net/url/security/SecurityHost.h"

namespace neturl {

UrlResolution SecurityHost::resolveURL(const SecurityContext* context, const std::string& url) const
{
    if (!context)
        return UrlResolution(url);
    return UrlResolution(url, &context->getURL(), true);
}

} // namespace neturl
