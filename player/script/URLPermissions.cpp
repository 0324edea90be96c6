/*
 * Decides whether script code may read from, send to or open a socket to a target, by local rules
 * or by asking the URL layer. Both request functions silence the slot's earlier question, build a
 * request from the caller's security context, set its callback and pass it to the URL layer's
 * check, with a null policy file manager when the core has none. A load gets an immediate answer
 * as the return value, while a socket hears each answer through decided. The request handed to a
 * socket's decided is what connectPermittedSocket needs afterwards.
 */
#include "player/script/URLPermissions.h"

#include "foundation/net/SocketConnection.h"
#include "net/url/MultipartBody.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/PolicyFileLoads.h"
#include "player/security/SecurityContext.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace player {

int32_t dataAccessVerdict(const SecurityContext* caller, const std::string& url)
{
    if (!caller)
        return 0;
    SandboxType sandbox = caller->sandboxType();
    if (sandbox == SandboxType::Application || sandbox == SandboxType::Runtime || sandbox == SandboxType::LocalTrusted)
        return kAccessAllowed;
    return classifyURL(url).domainKey == classifyURL(caller->url()).domainKey ? kAccessAllowed : 0;
}

URLPermissionAnswer requestURLPermission(PlayerAvmCore& core, SecurityContext* caller,
    std::shared_ptr<neturl::URLPermissionRequest>& slot, const URLPermissionAsk& ask, std::function<void(bool)> decided)
{
    // Comes before the caller test, so an ask refused for want of a caller still cancels the
    // earlier question.
    silencePermission(slot);
    if (!caller)
        return URLPermissionAnswer::Refused;
    std::shared_ptr<neturl::URLPermissionRequest> request = neturl::makePermissionRequest(*caller, ask.target);
    request->wantsData = ask.wantsData;
    request->wantsHeaders = !ask.headerNames.empty();
    request->headerNames = ask.headerNames;
    // An answer given inside the check is returned; a later one goes to decided.
    struct Answer {
        // True only while checkURLPermission runs below; it tells the callback whether to store
        // the answer or pass it on.
        bool checking { true };
        // -1 until answered, then 0 for refused or 1 for allowed.
        int value { -1 };
    };
    // Shared with the callback, which can run after this function has returned.
    auto answer = std::make_shared<Answer>();
    request->callback = [answer, decided = std::move(decided)](neturl::URLPermissionRequest&, bool allowed) {
        if (answer->checking)
            answer->value = allowed ? 1 : 0;
        else
            decided(allowed);
    };
    PolicyFileLoads* policyFiles = core.policyFiles();
    neturl::checkURLPermission(request, policyFiles ? &policyFiles->manager() : nullptr);
    // Must follow the check directly: if it stayed true, a later answer would be stored here
    // unread and decided would never run.
    answer->checking = false;
    if (answer->value >= 0)
        return answer->value ? URLPermissionAnswer::Allowed : URLPermissionAnswer::Refused;
    slot = std::move(request);
    return URLPermissionAnswer::Pending;
}

std::string socketPermissionURL(const SocketPermissionAsk& ask)
{
    return std::string(ask.tls ? "tlssocket://" : "xmlsocket://") + ask.host + ":" + std::to_string(ask.port);
}

void requestSocketPermission(PlayerAvmCore& core, SecurityContext* caller, std::shared_ptr<neturl::URLPermissionRequest>& slot,
    const SocketPermissionAsk& ask, std::function<void(bool allowed, const neturl::URLPermissionRequest& request)> decided)
{
    silencePermission(slot);
    if (!caller) {
        // Lives only for this call, so decided must not keep a reference to it.
        neturl::URLPermissionRequest none;
        decided(false, none);
        return;
    }
    std::shared_ptr<neturl::URLPermissionRequest> request = neturl::makePermissionRequest(*caller, socketPermissionURL(ask));
    request->targetText = ask.host + ":" + std::to_string(ask.port);
    request->wantsData = true;
    request->tlsSocket = ask.tls;
    request->port = ask.port;
    request->lookUpAgain = ask.lookUpAgain;
    // A numeric host is the address itself, given by the caller.
    neturl::IPAddress given;
    if (neturl::parseNumericHost(ask.host, given)) {
        request->address = given;
        request->addressSource = 1;
    }
    request->callback = [decided = std::move(decided)](neturl::URLPermissionRequest& answered, bool allowed) {
        decided(allowed, answered);
    };
    // Kept while the policy files are read, so that a new question or a close silences it.
    slot = request;
    PolicyFileLoads* policyFiles = core.policyFiles();
    neturl::checkURLPermission(request, policyFiles ? &policyFiles->manager() : nullptr);
    // decided may already have run inside the check and silenced the slot or put a new question in
    // it, so the slot is emptied only if it still holds this request.
    if (slot == request && request->completed())
        slot.reset();
}

int32_t connectPermittedSocket(foundation::SocketConnection& connection, const neturl::URLPermissionRequest& request,
    const std::string& host, int32_t port, const neturl::IPAddress& failedAddress)
{
    if (!request.address.isResolved())
        return connection.connect(host.c_str(), port) ? 3 : 0;
    if (failedAddress.isResolved() && request.address == failedAddress)
        return 0;
    if (!connection.connectAddress(socketAddressOf(request.address, port), host.c_str(), port))
        return 0;
    // 0 would read as a connect that did not start, so an address without a source is reported as
    // 3; sources 1 and 2 pass through.
    return request.addressSource ? request.addressSource : 3;
}

void silencePermission(std::shared_ptr<neturl::URLPermissionRequest>& slot)
{
    // Dropping the slot's reference is not enough, since the policy file loads can still hold the
    // request and answer it.
    if (slot)
        slot->callback = nullptr;
    slot.reset();
}

int32_t refusedPermissionError(const URLPermissionAsk& ask)
{
    constexpr int32_t kUploadRefused = 2049;
    constexpr int32_t kDataRefused = 2048;
    constexpr int32_t kHeadersRefused = 2170;
    // Upload outranks data: an ask with both set gives 2049.
    return ask.upload ? kUploadRefused : ask.wantsData ? kDataRefused : kHeadersRefused;
}

std::vector<std::string> headerNamesOf(const std::string& headerText)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : headerLinesOf(headerText))
        names.push_back(name);
    return names;
}

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

bool isNetworkOrigin(const URLOrigin& origin) { return origin.scheme == "http" || origin.scheme == "https"; }

} // namespace

bool isMultipartUpload(const std::string& method, const std::string& contentType, const std::vector<uint8_t>& body)
{
    // The body is parsed last, only for a non-empty POST of the right type. The type is matched as
    // a prefix because parameters such as the boundary follow it.
    return strcasecmp(method.c_str(), "POST") == 0 && !body.empty()
        && startsWithIgnoringCase(contentType, "multipart/form-data")
        && neturl::checkMultipartBody(contentType.c_str(), reinterpret_cast<const char*>(body.data()), body.size());
}

bool isSocketHostAllowed(PlayerAvmCore& core, const std::string& host)
{
    const Configuration& configuration = core.corePlayer().globals().configuration();
    if (!configuration.disableSockets)
        return true;
    for (const std::string& allowed : configuration.socketHosts) {
        if (strcasecmp(allowed.c_str(), host.c_str()) == 0)
            return true;
    }
    return false;
}

bool isNetworkURL(const std::string& url) { return isNetworkOrigin(classifyURL(url)); }

bool isSameNetworkDomain(const std::string& requesterURL, const std::string& targetURL)
{
    URLOrigin requester = classifyURL(requesterURL);
    URLOrigin target = classifyURL(targetURL);
    // Without the host test, two empty hosts would compare equal below.
    if (!isNetworkOrigin(requester) || !isNetworkOrigin(target) || requester.host.empty())
        return false;
    // One-way: an https requester may still match an http target of its host.
    if (target.scheme == "https" && requester.scheme != "https")
        return false;
    return strcasecmp(requester.host.c_str(), target.host.c_str()) == 0;
}

} // namespace player
