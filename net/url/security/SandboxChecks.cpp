/*
 * Decides whether code of one context may script another, read its content or load a URL, and
 * answers with a bool or a numbered verdict. Scripting runs through canAccess, which picks the
 * pair of realms to compare and applies the sandbox rules, then leaves matching and grants to
 * allowsAccessFrom. Those grants are stored by grantAccess, and both sides must agree on which
 * content versions keep them in the realm and which in the context. Loading runs through
 * checkLoadURL, a fixed sequence of tests in which the first one to decide ends the check.
 * Refusals are mostly reported through the SecurityHost reached from the context's table.
 */
#include "net/url/security/SandboxChecks.h"

#include "net/url/UrlFunctions.h"
#include "net/url/security/PermissionSettings.h"
#include "net/url/security/SecurityHost.h"

#include <cstring>

namespace neturl {

namespace {

bool isNetworkPrefixed(const std::string& url)
{
    return isNetworkURL(url);
}

// Gives null when the context is null or has no table, so each caller tests the result before
// reporting.
SecurityHost* hostOf(const SecurityContext* context)
{
    return context && context->table() ? &context->table()->host() : nullptr;
}

// The scripting checks' report: the sandbox message, then the reason with both URLs.
void reportScripting(const SecurityContext* a, const SecurityContext* t, int reason, bool report)
{
    SecurityHost* host = hostOf(a);
    if (!report || !host)
        return;
    host->consoleMessage(kConsoleSandbox, {});
    host->consoleMessage(reason, { a ? a->getActualURL() : "", t ? t->getActualURL() : "" });
}

void showNotice(const SecurityContext* context, const SecurityContext* other)
{
    SecurityHost* host = hostOf(context);
    if (host && context && other)
        host->showLocalSecurityNotice(*context, other->getActualURL());
}

// The load check's report: the sandbox message, the refusal with target and context URLs, then
// the reason when there is one.
uint32_t refuse(const SecurityContext* context, const std::string& target, uint32_t verdict, int reason = 0)
{
    if (SecurityHost* host = hostOf(context)) {
        host->consoleMessage(kConsoleSandbox, {});
        host->consoleMessage(kConsoleNotPermitted, { target, context->getActualURL() });
        if (reason)
            host->consoleMessage(reason, { target, context->getActualURL() });
    }
    return verdict;
}

bool isAsciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A ":" after a byte other than a letter, digit or "-" in the text before the path: no scheme
// this system knows, unless the text names a mounted volume.
bool hasMalformedScheme(const std::string& url, const SecurityHost* host)
{
    // Set once a character that doesn't fit a scheme has been seen. "a_b:x" is malformed because
    // of the "_", "http:x" is not, and "a_b/c:d" is not because the "/" ends the scan before the
    // colon.
    bool odd = false;
    for (char c : url) {
        if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == '/' || c == ';' || c == '='
            || c == '?')
            return false;
        if (c == ':') {
            if (!odd)
                return false;
            if (host) {
                for (const std::string& volume : host->mountedVolumes()) {
                    // An empty volume name would match every text and so switch the whole test
                    // off; names that start with "." don't count either.
                    if (!volume.empty() && volume[0] != '.' && startsWithNoCase(url, 0, volume.c_str()))
                        return false;
                }
            }
            return true;
        }
        if (!isAsciiAlphanumeric(c) && c != '-')
            odd = true;
    }
    return false;
}

// Targets that are local to the device: files (a "file:" URL with one slash too, which a base
// of another kind would otherwise lend its kind), and the application's own folders.
bool isLocalTarget(const UrlResolution& url)
{
    return url.kind == UrlKind::File || url.kind == UrlKind::App || url.kind == UrlKind::AppStorage
        || startsWithAfterSpace(url.url, "file:");
}

} // namespace

int securityErrorOfVerdict(uint32_t verdict)
{
    // Indexed by verdict minus 2, so the order must follow the Verdict enumerators: verdict 5
    // reads the fourth entry, 2148.
    static const int errors[] = { 2193, 2122, 2123, 2148, 2028, 2147, 2146, 2156, 2169, 2176 };
    return verdict >= 2 && verdict <= 11 ? errors[verdict - 2] : 0;
}

std::string getDomainOfURL(const std::string& url, bool exact)
{
    if (isNetworkPrefixed(url)) {
        UrlResolution resolved(url);
        std::string host = resolved.getHost();
        IPAddress address;
        if (parseNumericHost(host, address))
            return address.toString();
        if (exact)
            return host;
        if (host.find('%') != std::string::npos)
            return host;
        size_t trailing = 0;
        while (trailing < host.size() && host[host.size() - 1 - trailing] == '.')
            ++trailing;
        size_t dots = 0;
        for (char c : host)
            dots += c == '.';
        if (dots >= trailing + 2)
            return host.substr(host.find('.') + 1);
        return host;
    }
    if (startsWithAfterSpace(url, "xmlsocket://")) {
        size_t start = skipURLWhiteSpace(url) + 12;
        return getDomainOfURL("http://" + url.substr(start) + "/", exact);
    }
    UrlResolution resolved(url);
    if (resolved.kind == UrlKind::NetworkShare)
        return getDomainOfURL("http://" + resolved.authority + "/", exact);
    return url;
}

bool isSameDomain(const std::string& a, const std::string& b, bool exact)
{
    return equalsNoCase(getDomainOfURL(a, exact), getDomainOfURL(b, exact));
}

bool urlMatchesDomain(const std::string& url, const std::string& originURL, bool exact)
{
    // getDomainOfURL returns other URLs as they are, so without this test two equal texts that
    // name no server would count as one domain.
    if (!isNetworkPrefixed(url) && UrlResolution(url).kind != UrlKind::NetworkShare)
        return false;
    return isSameDomain(url, originURL, exact);
}

// Both settings verdicts are read first, with 0 meaning no opinion. A refusal by the target is
// final, then the accessor's verdict decides, and the target's permission counts only when the
// accessor's settings are silent. Matching by origin and the grants come last.
bool allowsAccessFrom(const SecurityDomain* accessor, const SecurityDomain* target,
    const std::vector<const std::vector<AllowedDomainEntry>*>& grantLists, bool report)
{
    (void)report;
    if (accessor == target)
        return true;
    if (!target || !accessor)
        return false;
    if (accessor->isPrivileged())
        return true;
    if (target->isPrivileged())
        return false;
    uint32_t targetVerdict = target->permissionSettings() ? target->permissionSettings()->targetVerdict(*accessor, *target) : 0;
    uint32_t accessorVerdict = accessor->permissionSettings() ? accessor->permissionSettings()->accessorVerdict(*accessor, *target) : 0;
    if (targetVerdict >= 2)
        return false;
    if (accessorVerdict == 1)
        return true;
    if (accessorVerdict != 0)
        return false;
    if (targetVerdict == 1)
        return true;
    bool accessorHttps = startsWithAfterSpace(accessor->origin().url, "https:");
    bool targetHttps = startsWithAfterSpace(target->origin().url, "https:");
    if (accessor->exact()) {
        // Between exact realms an https accessor may reach the http realm of its host, but not the
        // reverse: that needs equal schemes in the next test. Realms that aren't exact ignore the
        // scheme.
        if (accessorHttps && accessor->matchesURL(target->origin().url, true))
            return true;
    }
    if (accessor->matchesURL(target->origin().url, true) && (!accessor->exact() || accessorHttps == targetHttps))
        return true;
    for (const auto* list : grantLists) {
        for (const AllowedDomainEntry& entry : *list) {
            // An exact accessor without https reaches an https target only through entries marked
            // insecure, and this holds for "*" entries too.
            if (accessor->exact() && targetHttps && !accessorHttps && !entry.insecure)
                continue;
            if (entry.allowAll)
                return true;
            // A named entry helps only accessors in the remote sandbox, whereas an allow-all entry
            // above serves every sandbox type.
            if (accessor->sandboxType() == SandboxType::Remote && accessor->matchesURL(entry.domain.url, accessor->exact()))
                return true;
        }
    }
    return false;
}

bool canAccess(const SecurityContext* a, const SecurityContext* t, bool report)
{
    if (a == t)
        return true;
    if (!t || !a)
        return false;
    // A forced verdict on the target goes before realms, sandboxes and grants, and its refusal is
    // not reported here.
    if (t->forcedVerdict())
        return t->forcedVerdict() == kVerdictAllowed;
    SecurityDomain* exactA = a->getSecurityDomain(2);
    SecurityDomain* exactT = t->getSecurityDomain(2);
    // Both sides must be compared at the same precision, so a single side of version 7 or later,
    // or a privileged one, moves both to their exact realms. Version 6 against version 7 is
    // therefore judged by full host.
    bool useExact = (exactA && exactA->isPrivileged()) || a->contentVersion() > 6 || (exactT && exactT->isPrivileged())
        || t->contentVersion() >= 7;
    SecurityDomain* domainA = useExact ? exactA : a->getSecurityDomain(1);
    SecurityDomain* domainT = useExact ? exactT : t->getSecurityDomain(1);
    if (!useExact) {
        // Content without a superdomain realm (imports, dynamic movies) is judged by its own.
        domainA = domainA ? domainA : exactA;
        domainT = domainT ? domainT : exactT;
    }
    if (!domainA || !domainT)
        return false;
    if (domainA == domainT) {
        // Sharing a realm is normally enough, but a host page in the local-with-file sandbox is
        // refused even within its own realm.
        if (domainA->sandboxType() == SandboxType::LocalWithFile && a->isHostPage()) {
            reportScripting(a, t, kConsoleSecurityContext, report);
            showNotice(a, t);
            return false;
        }
        return true;
    }
    if (exactA && exactA->isPrivileged())
        return true;
    if (exactT && exactT->isPrivileged()) {
        reportScripting(a, t, kConsoleSecurityPlayer, report);
        return false;
    }
    // Media passes here before the sandbox rules are reached. Reading its content is a separate
    // question, which checkContentAccess puts to its mediaCheck.
    if (t->isMedia())
        return true;

    SandboxType typeA = domainA->sandboxType();
    SandboxType typeT = domainT->sandboxType();
    bool refuseAllowance = false;
    // Local-with-file and local-with-network code can't reach each other whatever was granted,
    // since these cases return before the grants are looked at.
    switch (typeA) {
    case SandboxType::LocalTrusted:
        if (typeT != SandboxType::Application || a->mayAccessApplication())
            return true;
        reportScripting(a, t, kConsoleSecurityContext, report);
        return false;
    case SandboxType::LocalWithFile:
        if (typeT == SandboxType::Remote) {
            reportScripting(a, t, kConsoleSecurityContext, report);
            showNotice(a, t);
            return false;
        }
        if (typeT == SandboxType::LocalWithNetwork) {
            reportScripting(a, t, kConsoleSecurityContext, report);
            return false;
        }
        break;
    case SandboxType::LocalWithNetwork:
        if (typeT == SandboxType::LocalWithFile) {
            reportScripting(a, t, kConsoleSecurityContext, report);
            return false;
        }
        break;
    case SandboxType::Remote:
        // Only noted here, because the outcome decides the report: if the grants would allow the
        // access it is still refused below, but reported from the target's side with the URLs
        // swapped.
        refuseAllowance = typeT == SandboxType::LocalWithFile;
        break;
    default:
        break;
    }
    std::vector<const std::vector<AllowedDomainEntry>*> lists { &t->allowedDomains() };
    // Content up to version 7 stores its grants in the realm, as grantAccess does, so that list is
    // consulted as well. From version 8 on only the context's own grants count.
    if (t->contentVersion() <= 7)
        lists.push_back(&domainT->allowedDomains());
    bool allowed = allowsAccessFrom(domainA, domainT, lists, report);
    if (allowed && refuseAllowance) {
        reportScripting(t, a, kConsoleSecurityContext, report);
        showNotice(t, a);
        return false;
    }
    if (!allowed)
        reportScripting(a, t, kConsoleSecurityContext, report);
    return allowed;
}

uint32_t checkContentAccess(const SecurityContext* a, const SecurityContext* t, const MediaAccessCheck& mediaCheck)
{
    if (!t)
        return kVerdictScriptingDenied;
    // A forced verdict is passed on with its own number, which keeps its particular SecurityError;
    // canAccess would reduce it to yes or no.
    if (t->forcedVerdict())
        return t->forcedVerdict();
    if (!t->isMedia())
        return canAccess(a, t, true) ? kVerdictAllowed : kVerdictScriptingDenied;
    if (!a)
        return kVerdictScriptingDenied;
    if (a->sandboxType() == SandboxType::LocalWithNetwork && t->sandboxType() != SandboxType::Remote)
        return kVerdictLocalResource;
    if (mediaCheck)
        return mediaCheck(*a, *t);
    return canAccess(a, t, false) ? kVerdictAllowed : kVerdictNoPolicyGrant;
}

bool canAccessStrict(const SecurityContext* a, const SecurityContext* b)
{
    // One new enough side is enough to require the check. When both are older the answer is true
    // without canAccess being asked.
    bool strict = (a && (a->isGS3() || a->contentVersion() >= 9)) || (b && (b->isGS3() || b->contentVersion() >= 9));
    return !strict || canAccess(a, b, true);
}

bool isUserActionAllowed(const SecurityContext& context)
{
    SecurityHost* host = hostOf(&context);
    return context.sandboxType() == SandboxType::Application || context.securityDomain().hasRuntimePrivileges()
        || (host && host->inUserAction());
}

bool isNetworkingDisabled(const SecurityContext& context)
{
    SecurityHost* host = hostOf(&context);
    return host && host->allowNetworking() == AllowNetworking::None && !context.isSystemContext();
}

// The order of the tests matters. User action, networking and the form of the scheme are judged on
// the text as given, before it is resolved; then come the port, the permission settings and
// finally the rules of the sandbox. Verdict 0 means that nothing was decided, so a caller must not
// read it as permission.
uint32_t checkLoadURL(const std::string& url, const SecurityContext* context, AccessKind kind, bool needsUserAction)
{
    if (url.empty() || !context || !context->getSecurityDomain(0))
        return kVerdictNone;
    SecurityHost* host = hostOf(context);
    SandboxType type = context->sandboxType();
    if (needsUserAction && !isUserActionAllowed(*context))
        return refuse(context, url, kVerdictUserActionRequired);
    if (isNetworkingDisabled(*context))
        return refuse(context, url, kVerdictNetworkingDisabled);
    if (hasMalformedScheme(url, host))
        return refuse(context, url, kVerdictForbiddenProtocol);
    // Tested before resolution and before the permission settings, so a setting can't allow these
    // schemes. Any of them that resolves to a URL without a hierarchy would otherwise be passed
    // further down.
    if (type == SandboxType::LocalWithFile) {
        static const char* const refused[] = { "telnet:", "news:", "gopher:", "imap:", "nntp:", "snews:", "wais:", "pop3:",
            "rtsp:", "rlogin:", "mms:", "view-source:" };
        for (const char* scheme : refused) {
            if (startsWithAfterSpace(url, scheme))
                return refuse(context, url, kVerdictInternetFromLocal);
        }
    }
    if (kind != AccessKind::Navigation && isScriptLikeURL(url))
        return refuse(context, url, kVerdictScriptingURL, kConsoleQuestionableScripting);

    UrlResolution resolved = host ? host->resolveURL(context, url) : UrlResolution(url, &context->getURL(), true);
    // The application's folders and one-slash file URLs are local targets like any other:
    // they get the sandbox rules below, not the pass of text that names no resource.
    bool localLike = isLocalTarget(resolved) && (resolved.kind != UrlKind::File || startsWithAfterSpace(resolved.url, "file:"));
    if (!resolved.isHierarchical() && !localLike)
        return kVerdictAllowed;
    // This refusal is returned directly, without the console messages that refuse() sends.
    if (type != SandboxType::LocalTrusted && type != SandboxType::Application
        && !isPortAllowed(resolved.connectPort(), resolved.kind))
        return kVerdictPortRefused;
    // A verdict of 0 leaves the decision to the sandbox rules below. Any other ends the check, so
    // the settings can allow what the sandbox would refuse, and the reverse.
    if (PermissionSettings* settings = context->getPermissionSettings()) {
        uint32_t verdict = settings->loadVerdict(resolved, *context, int(kind));
        switch (verdict) {
        case 0:
            break;
        case kVerdictAllowed:
            return kVerdictAllowed;
        case kVerdictLocalResource:
            return refuse(context, url, kVerdictLocalResource, kConsoleLocalInbound);
        case kVerdictInternetFromLocal:
            if (host)
                host->showLocalSecurityNotice(*context, url);
            return refuse(context, url, kVerdictInternetFromLocal, kConsoleLocalOutbound);
        default:
            return refuse(context, url, verdict);
        }
    }
    bool fileTarget = isLocalTarget(resolved);
    switch (type) {
    case SandboxType::LocalTrusted:
        return kVerdictAllowed;
    case SandboxType::LocalWithFile: {
        if (!fileTarget) {
            if (host)
                host->showLocalSecurityNotice(*context, url);
            return refuse(context, url, kVerdictInternetFromLocal, kConsoleLocalOutbound);
        }
        std::string path = resolved.url.substr(0, resolved.url.find_first_of("?#"));
        if (path.size() >= 4 && equalsNoCase(path.substr(path.size() - 4), ".url"))
            return refuse(context, url, kVerdictInternetFromLocal, kConsoleLocalOutbound);
        return kVerdictAllowed;
    }
    case SandboxType::LocalWithNetwork:
        if (!fileTarget)
            return kVerdictAllowed;
        // Local movies, sounds and images may be loaded here, but checkContentAccess still answers
        // kVerdictLocalResource when this sandbox tries to read media that isn't remote.
        if (kind == AccessKind::Content || kind == AccessKind::Media)
            return kVerdictAllowed;
        if (kind == AccessKind::Data || kind == AccessKind::Navigation)
            return refuse(context, url, kVerdictLocalResource);
        return kVerdictNone;
    // Application and runtime content come here too when their settings gave no verdict, and are
    // then refused local targets like remote content.
    default:
        return fileTarget ? refuse(context, url, kVerdictLocalResource, kConsoleLocalInbound) : kVerdictAllowed;
    }
}

bool grantAccess(SecurityContext& context, const std::vector<std::string>& domains, bool allowInsecureDomain)
{
    if (!context.getSecurityDomain(2))
        return false;
    // Content of version 6 or lower grants insecurely even when allowInsecureDomain is false,
    // unless it is system content.
    bool insecure = allowInsecureDomain || (!context.isSystemContext() && context.contentVersion() <= 6);
    bool taken = false;
    for (const std::string& text : domains) {
        taken = true;
        if (text == "*") {
            context.addAllowAll(insecure);
            continue;
        }
        std::string network = text;
        toNetworkURL(network);
        UrlResolution domain(network);
        // Up to version 7 a grant goes to the realms and so applies to all contexts that share
        // them; later content keeps it to itself. Both realms get the entry because canAccess may
        // compare either one, depending on the other side's version. The limit must stay equal to
        // the one in canAccess.
        if (context.contentVersion() <= 7) {
            context.getSecurityDomain(2)->addAllowedDomain(domain, insecure);
            if (SecurityDomain* preV7 = context.getSecurityDomain(1))
                preV7->addAllowedDomain(domain, insecure);
        } else {
            context.addAllowedDomain(domain, insecure);
        }
    }
    return taken;
}

} // namespace neturl
