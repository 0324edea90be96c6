#include "player/core/URLRequestQueue.h"

#include "player/services/QueryString.h"

#include <cctype>
#include <cstdio>
#include <random>
#include <strings.h>
#include <utility>

namespace player {

uint32_t URLRequestHost::randomNumber()
{
    std::random_device source;
    return source();
}

bool URLRequestQueue::enqueue(std::unique_ptr<URLRequest> request)
{
    if (!request || request->headers.size() >= kMaxHeaderText)
        return false;
    int32_t flags = request->flags;
    bool dataFlags = flags == 2048 || flags == 4096 || flags == 0x4000;
    bool byObject = request->targetObject && (request->requesterVersion >= 8 || dataFlags);
    bool byWindow = !request->targetObject && !request->target.empty() && !m_host.namesClip(request->target)
        && (request->requesterVersion > 8 || flags == 64);
    for (std::unique_ptr<URLRequest>& queued : m_requests) {
        if ((byObject && queued->targetObject == request->targetObject)
            || (byWindow && !queued->targetObject && queued->target == request->target)) {
            queued = std::move(request);
            return true;
        }
    }
    m_requests.push_back(std::move(request));
    return true;
}

std::string URLRequestQueue::windowNameFor(const URLRequest& request)
{
    const std::string& name = request.target;
    if (!request.requesterLocalWithFile || (request.flags & URLRequest::kLoadIntoTargetFlagsWithoutClip) || request.targetObject
        || name.empty() || strcasecmp(name.c_str(), "_blank") == 0 || strcasecmp(name.c_str(), "_self") == 0
        || strcasecmp(name.c_str(), "_parent") == 0 || strcasecmp(name.c_str(), "_top") == 0)
        return name;
    for (const auto& [given, generated] : m_generatedWindows) {
        if (given == name)
            return generated;
    }
    uint32_t random = m_host.randomNumber();
    char generated[16];
    std::snprintf(generated, sizeof generated, "_glimt%02X%02X%02X%02X", random & 0xFF, (random >> 8) & 0xFF,
        (random >> 16) & 0xFF, random >> 24);
    m_generatedWindows.emplace_back(name, generated);
    return generated;
}

bool URLRequestQueue::asfunctionCall(const std::string& url, std::string* rest)
{
    static constexpr char kPrefix[] = "asfunction:";
    static constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    size_t start = 0;
    while (start < url.size() && (url[start] == ' ' || url[start] == '\t'))
        ++start;
    if (url.size() - start < kPrefixLength || strncasecmp(url.c_str() + start, kPrefix, kPrefixLength) != 0)
        return false;
    *rest = url.substr(start + kPrefixLength);
    return true;
}

bool URLRequestQueue::headerValue(const std::string& headers, const char* name, std::string* value)
{
    size_t nameLength = std::char_traits<char>::length(name);
    size_t lineStart = 0;
    while (lineStart < headers.size()) {
        size_t lineEnd = headers.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = headers.size();
        size_t colon = headers.find(':', lineStart);
        if (colon != std::string::npos && colon < lineEnd && colon - lineStart == nameLength
            && strncasecmp(headers.c_str() + lineStart, name, nameLength) == 0) {
            size_t begin = colon + 1;
            while (begin < lineEnd && (headers[begin] == ' ' || headers[begin] == '\t'))
                ++begin;
            *value = headers.substr(begin, lineEnd - begin);
            return true;
        }
        lineStart = lineEnd + 1;
    }
    return false;
}

void URLRequestQueue::process(bool flush)
{
    bool dropAll = flush || m_host.isQuitting();
    // Requests that the processing makes wait for the next frame.
    std::vector<std::unique_ptr<URLRequest>> taken = std::exchange(m_requests, {});
    for (std::unique_ptr<URLRequest>& request : taken) {
        // A dropped request's loader record goes with it, without a callback.
        if (dropAll || request->url.empty())
            continue;
        processOne(std::move(request));
    }
}

void URLRequestQueue::processOne(std::unique_ptr<URLRequest> request)
{
    std::string call;
    if (asfunctionCall(request->url, &call)) {
        if (request->allowAsfunction && !m_host.forbidsAsfunction(request->requesterContext))
            callAsfunction(*request, call);
        return;
    }
    int32_t targetContext = m_host.targetContext(*request);
    std::string resolved = m_host.resolveURL(*request);
    bool namesLevel
        = !request->target.empty() && services::parseLevelTarget(request->target, false, m_host.contentVersion()) >= 0;
    int kind = 5;
    if (request->targetObject || namesLevel || (request->flags & URLRequest::kLoadIntoTargetFlags))
        kind = (request->flags & URLRequest::kVariablesFlags) ? 1 : 2;
    if (m_host.checkLoadURL(resolved, request->requesterContext, kind) != 1)
        return refuse(*request);
    std::string contentType;
    if (!request->postData.empty() && headerValue(request->headers, "Content-Type", &contentType)
        && !m_host.checkMultipartBody(contentType, request->postData) && !request->userAction) {
        m_host.reportSecurityViolation(request->requesterURL, request->url);
        return refuse(*request);
    }
    // A local-with-file movie navigates windows of names of their own.
    if (kind == 5)
        request->target = windowNameFor(*request);
    bool permissionCheck = request->flags & URLRequest::kPermissionCheckFlag;
    if (permissionCheck && targetContext) {
        m_host.requestURLPermission(std::move(request), resolved, targetContext);
        return;
    }
    m_host.performURLRequest(
        *request, resolved, permissionCheck, targetContext ? targetContext : request->requesterContext);
}

void URLRequestQueue::callAsfunction(const URLRequest& request, const std::string& call)
{
    size_t comma = call.find(',');
    std::string method = call.substr(0, comma);
    std::string argument = comma == std::string::npos ? std::string() : call.substr(comma + 1);
    bool ranScript = m_host.callLegacyMethod(
        request.caller, method, comma == std::string::npos ? nullptr : &argument, request.userAction);
    if (ranScript)
        m_host.endScriptCall();
}

void URLRequestQueue::refuse(URLRequest& request)
{
    if (request.targetObject && m_host.isDataObject(request.targetObject)) {
        m_host.sendUndefinedData(request.targetObject);
        return;
    }
    if (request.loaderRecord)
        m_host.broadcastLoadError(request.loaderRecord->listener(), request.target);
}

void URLRequestQueue::navigateWithRequest(const std::string& url, const std::string& target,
    const std::string& postData, const std::string& headers, int32_t requesterContext, bool userAction)
{
    URLRequest request;
    request.url = url;
    request.target = target;
    request.postData = postData;
    request.headers = headers;
    request.requesterContext = requesterContext;
    request.userAction = userAction;
    m_host.navigateToURL(request);
}

} // namespace player
