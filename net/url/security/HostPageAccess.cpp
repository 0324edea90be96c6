/*
 * Decides whether content may script or navigate the page around the player, and opens the
 * local-security settings on behalf of content. checkHostPageAccess works through early exits
 * whose order matters: system contexts, the host's networking and script modes, localTrusted
 * content, a missing page, then identical URLs. After those, two remote sides are judged by scheme
 * and domain, navigation by mode and equal sandboxes, and the remaining pairs by one letter of a
 * fixed table. Some refusals also raise a notice through the host.
 */
#include "net/url/security/HostPageAccess.h"

#include "net/url/UrlFunctions.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityHost.h"

#include <chrono>
#include <cstring>

namespace neturl {

namespace {

// Rows: the context's sandbox (localWithFile, localWithNetwork, remote); in each row the page's
// sandbox (localWithFile, localTrusted, remote), each as same-domain mode, then "always".
constexpr char kHostPageTable[] = "DDNYDDNNNYNYNdNYXX";

// A sandbox without a row gives -1, which hostPageTableDecision turns into 0 and
// checkHostPageAccess into a refusal. localTrusted has no row because such content is allowed
// before the table is read.
int rowOf(SandboxType type)
{
    switch (type) {
    case SandboxType::LocalWithFile:
        return 0;
    case SandboxType::LocalWithNetwork:
        return 1;
    case SandboxType::Remote:
        return 2;
    default:
        return -1;
    }
}

int columnOf(SandboxType type)
{
    switch (type) {
    case SandboxType::LocalWithFile:
        return 0;
    case SandboxType::LocalTrusted:
        return 1;
    case SandboxType::Remote:
        return 2;
    default:
        return -1;
    }
}

bool hasNetworkPrefix(const std::string& url)
{
    for (const char* prefix : { "http://", "https://", "ftp://", "rtmp://" }) {
        if (startsWithAfterSpace(url, prefix))
            return true;
    }
    return false;
}

// A remote side is named by its host in the notice, a local one by its whole URL.
std::string noticeName(const SecurityContext& side)
{
    if (side.sandboxType() != SandboxType::Remote)
        return side.getActualURL();
    std::string host = UrlResolution(side.getActualURL()).getHost();
    // A remote URL that yields no host is shown whole, so the notice does not lose its name.
    return host.empty() ? side.getActualURL() : host;
}

void showNotice(const SecurityContext& first, const SecurityContext& second)
{
    if (SecurityContextTable* table = first.table())
        table->host().showLocalSecurityNotice(first, noticeName(second));
}

} // namespace

char hostPageTableDecision(SandboxType context, SandboxType page, bool always)
{
    int row = rowOf(context);
    int column = columnOf(page);
    if (row < 0 || column < 0)
        return 0;
    // A row is six letters, two per page sandbox. A localWithNetwork context facing a remote page
    // reads index 1 * 6 + 2 * 2 = 10, an 'N', and with "always" index 11, a 'Y'.
    return kHostPageTable[row * 6 + column * 2 + (always ? 1 : 0)];
}

SecurityContext* getHostPageContext(SecurityContextTable& table, int* status)
{
    std::string url;
    *status = table.host().hostPage(&url);
    if (*status != 0)
        return nullptr;
    // An empty URL from a host that reported success is turned into status 1, so callers handle it
    // as having no page.
    if (url.empty()) {
        *status = 1;
        return nullptr;
    }
    return table.getHostPageContext(url);
}

bool checkHostPageAccess(const SecurityContext* context, bool navigating)
{
    if (!context)
        return false;
    if (context->isSystemContext())
        return true;
    SecurityContextTable* table = context->table();
    if (!table)
        return false;
    SecurityHost& host = table->host();
    AllowScriptAccess mode = host.allowScriptAccess();
    if (host.allowNetworking() != AllowNetworking::All || mode == AllowScriptAccess::Never)
        return false;
    SandboxType type = context->sandboxType();
    if (type == SandboxType::LocalTrusted)
        return true;

    int status = 0;
    SecurityContext* page = getHostPageContext(*table, &status);
    if (status == 1) {
        // With no page, scripting by localWithFile content is the one case refused.
        if (navigating || type != SandboxType::LocalWithFile)
            return true;
        host.showLocalSecurityNotice(*context, "<unknown>");
        return false;
    }
    if (status != 0 || !page)
        return false;
    const std::string& own = context->getActualURL();
    const std::string& pageURL = page->getActualURL();
    // Sharing the page's URL is not enough for the two lower local sandboxes to script it; they
    // may only navigate it.
    if (own == pageURL)
        return navigating || (type != SandboxType::LocalWithFile && type != SandboxType::LocalWithNetwork);

    SandboxType pageType = page->sandboxType();
    bool always = mode == AllowScriptAccess::Always;
    if (type == SandboxType::Remote && pageType == SandboxType::Remote) {
        if (always)
            return true;
        if (!hasNetworkPrefix(own) || !hasNetworkPrefix(pageURL))
            return false;
        // An https page lets no plain page of its own host script it.
        if (startsWithAfterSpace(pageURL, "https:") && !startsWithAfterSpace(own, "https:"))
            return false;
        return isSameDomain(own, pageURL, true);
    }
    // Never has already returned above, and Unset counts as SameDomain.
    bool sameDomainMode = mode == AllowScriptAccess::SameDomain || mode == AllowScriptAccess::Unset;
    if (navigating)
        return always || (sameDomainMode && type == pageType);
    // Two remote sides have returned by now, so the 'X' cells are not reached from here.
    switch (hostPageTableDecision(type, pageType, always)) {
    case 'Y':
        return true;
    case 'D':
        showNotice(*context, *page);
        return false;
    // The roles are swapped: for remote content facing a localWithFile page under "always", the
    // notice concerns the page and names the content's host.
    case 'd':
        showNotice(*page, *context);
        return false;
    default:
        return false;
    }
}

bool openLocalSecuritySettings(SecurityContextTable& table, const SecurityContext& context)
{
    SecurityHost& host = table.host();
    std::string folder = host.settingsFolder();
    // This check comes before the writes, so a host without a folder has no setting changed.
    if (folder.empty())
        return false;
    using namespace std::chrono;
    std::string path;
    UrlResolution url(context.getActualURL());
    path = url.kind == UrlKind::File ? url.path : context.getActualURL();
    host.storeSetting("localSecPath", path);
    host.storeSetting("localSecPathTime", std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
    host.openSettingsPage(folder);
    return true;
}

} // namespace neturl
