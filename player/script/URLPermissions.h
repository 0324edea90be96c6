#pragma once

#include "net/url/security/URLPermission.h"
#include "player/security/SecurityForward.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation {
class SocketConnection;
}

namespace player {

class PlayerAvmCore;

// What a script load asks of the target's server before it may go on: reading the data, sending
// the script's header lines, or uploading a body that may be a file.
struct URLPermissionAsk {
    std::string target;
    bool wantsData { false };
    std::vector<std::string> headerNames;
    bool upload { false };
};

enum class URLPermissionAnswer { Allowed, Refused, Pending };

// Asks the URL layer (URLPermissionRequest) whether the caller's code may reach the target:
// decided at once by the sandbox rules and the policy files already in, else Pending, and
// decided runs once the policy files came. The request waits in the slot; a new question
// silences the slot's earlier one. Without a caller the answer is Refused.
URLPermissionAnswer requestURLPermission(PlayerAvmCore& core, SecurityContext* caller,
    std::shared_ptr<neturl::URLPermissionRequest>& slot, const URLPermissionAsk& ask, std::function<void(bool)> decided);

// Whether the caller's code may read the data of a URL it loaded without asking the server's
// policy file: always from the application, runtime and trusted local sandboxes, else only from
// the caller's own domain (kAccessAllowed); 0 otherwise, and without a caller.
int32_t dataAccessVerdict(const SecurityContext* caller, const std::string& url);

// What a socket asks before it connects: its host (a numeric one in canonical text), its port,
// and whether it wants TLS ("tlssocket://") rather than a plain connection ("xmlsocket://").
struct SocketPermissionAsk {
    std::string host;
    int32_t port { 0 };
    bool tls { false };
    // The connect to the host's remembered address failed: the policy step looks the host up
    // again (URLPermissionRequest::lookUpAgain).
    bool lookUpAgain { false };
};

// Asks the URL layer whether the caller's code may open the socket, under the socket policy
// files of the host. decided always hears the answer, at once or once the policy files came,
// with the request: its address, when the policy step learnt the host's, is the one to connect
// to (addressSource 2 remembered, 3 from the policy connection).
void requestSocketPermission(PlayerAvmCore& core, SecurityContext* caller, std::shared_ptr<neturl::URLPermissionRequest>& slot,
    const SocketPermissionAsk& ask, std::function<void(bool allowed, const neturl::URLPermissionRequest& request)> decided);

// Starts the connect a socket's permission allows: to the address the policy step resolved, so
// that the socket reaches the server whose policy file granted it, else by name. A retry after
// the host's remembered address failed gives up when the grant names that address again. The
// answer is the address source of the connect (3 by name), 0 when nothing started.
int32_t connectPermittedSocket(foundation::SocketConnection& connection, const neturl::URLPermissionRequest& request,
    const std::string& host, int32_t port, const neturl::IPAddress& failedAddress);

// The URL a socket's permission is asked for: "xmlsocket://" or "tlssocket://", host, ":", port.
std::string socketPermissionURL(const SocketPermissionAsk& ask);

// Whether a socket may go to the host: a player whose configuration disables sockets reaches only
// the hosts it lists (letter case aside).
bool isSocketHostAllowed(PlayerAvmCore& core, const std::string& host);

// Silences a question still with the policy files.
void silencePermission(std::shared_ptr<neturl::URLPermissionRequest>& slot);

// The error of a refused permission: 2049 (upload), 2048 (data) or 2170 (headers); its message
// names the loading code and the target.
int32_t refusedPermissionError(const URLPermissionAsk& ask);

// The names of the header lines ("Name: value") of a header text, in order.
std::vector<std::string> headerNamesOf(const std::string& headerText);

// A POST of a multipart body that may be a file upload, which the target's server must allow;
// a body whose parts are certainly plain fields needs no permission.
bool isMultipartUpload(const std::string& method, const std::string& contentType, const std::vector<uint8_t>& body);

// Two network URLs of one host (letter case aside); an https target is the same domain only for
// an https requester.
bool isSameNetworkDomain(const std::string& requesterURL, const std::string& targetURL);
bool isNetworkURL(const std::string& url);

} // namespace player
