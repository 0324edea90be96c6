#pragma once

#include "net/url/security/IPAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace neturl {

class SecurityContext;

// One asynchronous check of a URL access that may need policy files: content reading data of
// another domain, sending it custom headers, or opening a socket to it. It ends exactly once,
// through complete(); its callback then hears the answer.
struct URLPermissionRequest {
    enum class MatchMode : int32_t {
        Neither = 0,
        Exact = 1,
        Superdomain = 2, // content of version 6 and lower, eligible for legacy domain matching
    };

    const SecurityContext* context { nullptr };
    std::function<void(URLPermissionRequest&, bool allowed)> callback;
    // The requester's URL and the target's, default ports removed; the check may replace the
    // target by its resolved form.
    std::string requesterURL;
    std::string targetURL;
    // The texts for messages: the requester's actual URL and the target as the caller gave it.
    std::string requesterText;
    std::string targetText;
    MatchMode matchMode { MatchMode::Exact };
    bool wantsData { false };
    bool wantsHeaders { false };
    std::vector<std::string> headerNames;

    // The policy file manager's working fields.
    bool firstPass { true };
    bool quiet { false };
    bool loadPolicyViaStream { false };
    bool tlsSocket { false };
    bool probeOnly { false };
    int32_t probeResult { 0 };
    // Sockets: the address to connect to, and where it came from (1 given by the caller, 2 the
    // host's remembered address, 3 learnt by the policy connection).
    IPAddress address;
    int32_t port { -1 };
    int32_t addressSource { 0 };
    // A socket whose connect to the host's remembered address failed asks again: the master
    // file is read anew over a connection by name, and the socket goes to the address that
    // connection reaches, never to one only a by-name connect would pick.
    bool lookUpAgain { false };

    bool completed() const { return m_completed; }
    // Ends the request: the callback hears the answer unless the player is going away.
    void complete(bool allowed, bool playerGone = false);

private:
    bool m_completed { false };
};

// Who decides what the direct checks leave open: the policy file manager.
class PolicyDecider {
public:
    virtual ~PolicyDecider() = default;
    virtual void checkURLPermission(std::shared_ptr<URLPermissionRequest> request) = 0;
};

// Decides a request at once where the sandbox rules settle it (privileged and trusted local
// content, the permission settings, same-domain network targets, local files of local content
// with network access), else hands it to the decider; a request the decider cannot take is
// refused.
void checkURLPermission(std::shared_ptr<URLPermissionRequest> request, PolicyDecider* decider);

// The request a context makes for a target URL, with its URLs and matching mode filled in.
std::shared_ptr<URLPermissionRequest> makePermissionRequest(const SecurityContext& context, const std::string& target);

} // namespace neturl
