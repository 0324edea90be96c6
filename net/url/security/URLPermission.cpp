/*
 * Settles URL access requests from the sandbox rules where it can and passes what they leave open
 * to a PolicyDecider. makePermissionRequest() fills a request in, checkURLPermission() walks it
 * through ordered tests, and the path ends in complete() or in the decider, which then owes the
 * answer. The order matters: a verdict from the permission settings comes before the sandbox type,
 * and a relative target is resolved before its scheme is judged.
 */
#include "net/url/security/URLPermission.h"

#include "net/url/UrlFunctions.h"
#include "net/url/security/PermissionSettings.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"
#include "net/url/security/SocketPolicy.h"

namespace neturl {

namespace {

void handOver(std::shared_ptr<URLPermissionRequest> request, PolicyDecider* decider)
{
    if (decider)
        decider->checkURLPermission(std::move(request));
    else
        request->complete(false);
}

bool isSocketURL(const std::string& url)
{
    return parseSocketURL(url, SocketTransport::Plain) || parseSocketURL(url, SocketTransport::Tls);
}

} // namespace

void URLPermissionRequest::complete(bool allowed, bool playerGone)
{
    if (m_completed)
        return;
    // Set before the callback runs, so a callback that calls complete() again returns at once and
    // is not re-entered.
    m_completed = true;
    // A player going away gets neither console messages nor the callback, which stays stored in
    // the request.
    if (playerGone)
        return;
    if (!allowed && context && context->table()) {
        SecurityHost& host = context->table()->host();
        host.consoleMessage(kConsoleSandbox, {});
        host.consoleMessage(kConsoleNotPermitted, { targetText, requesterText });
    }
    // The callback may silence this request (its owner closing) while it runs: it runs from a
    // copy of its own.
    std::function<void(URLPermissionRequest&, bool)> answer = std::move(callback);
    callback = nullptr;
    if (answer)
        answer(*this, allowed);
}

std::shared_ptr<URLPermissionRequest> makePermissionRequest(const SecurityContext& context, const std::string& target)
{
    auto request = std::make_shared<URLPermissionRequest>();
    // Only a raw pointer is kept, so the context must outlive the request.
    request->context = &context;
    stripDefaultPort(context.url(), request->requesterURL);
    stripDefaultPort(target, request->targetURL);
    request->requesterText = context.getActualURL();
    request->targetText = target;
    request->matchMode = context.usesExactDomain() ? URLPermissionRequest::MatchMode::Exact
                                                   : URLPermissionRequest::MatchMode::Superdomain;
    return request;
}

void checkURLPermission(std::shared_ptr<URLPermissionRequest> request, PolicyDecider* decider)
{
    const SecurityContext* context = request->context;
    if (!context) {
        request->complete(false);
        return;
    }
    if (context->isSystemContext()) {
        request->complete(true);
        return;
    }
    if (PermissionSettings* settings = context->getPermissionSettings()) {
        // Zero means the settings have no verdict and the tests below go on; a nonzero value other
        // than kVerdictAllowed refuses.
        if (uint32_t verdict = settings->requestVerdict(*request)) {
            request->complete(verdict == kVerdictAllowed);
            return;
        }
    }
    SandboxType type = context->sandboxType();
    if (type == SandboxType::LocalTrusted || type == SandboxType::LocalWithFile) {
        request->complete(true);
        return;
    }
    if (!hasSchemeSeparator(request->targetURL)) {
        SecurityHost* host = context->table() ? &context->table()->host() : nullptr;
        UrlResolution resolved = host ? host->resolveURL(context, request->targetURL)
                                      : UrlResolution(request->targetURL, &context->getURL(), true);
        request->targetURL = resolved.url;
        if (!hasSchemeSeparator(request->targetURL)) {
            request->complete(true);
            return;
        }
    }
    // This refers into the request, so it must not be read once the request has been moved to
    // handOver(); each such branch returns right after.
    const std::string& target = request->targetURL;
    bool network = isNetworkURL(target);
    bool socket = !network && isSocketURL(target);
    bool localFile = !network && !socket && type == SandboxType::LocalWithNetwork && UrlResolution(target).kind == UrlKind::File;
    if (!network && !socket && !localFile) {
        request->complete(false);
        return;
    }
    if (type == SandboxType::LocalWithNetwork) {
        if (localFile)
            request->complete(true);
        else
            handOver(std::move(request), decider);
        return;
    }
    if (socket) {
        handOver(std::move(request), decider);
        return;
    }
    // Exact and Superdomain both set this; only Neither clears it.
    bool exact = request->matchMode != URLPermissionRequest::MatchMode::Neither;
    // An http requester asking for an https target on its own domain skips the same-domain
    // shortcut, so the decider answers. With matchMode Neither the schemes are not compared here.
    bool secureShortcut = !exact || !startsWithAfterSpace(target, "https:") || startsWithAfterSpace(request->requesterURL, "https:");
    if (secureShortcut && isSameDomain(request->requesterURL, target, exact)) {
        request->complete(true);
        return;
    }
    handOver(std::move(request), decider);
}

} // namespace neturl
