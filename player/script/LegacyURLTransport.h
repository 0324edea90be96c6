#pragma once

#include "legacy/runtime/URLLoadQueue.h"
#include "player/security/SecurityForward.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace neturl {
struct URLPermissionRequest;
}

namespace player {

class PlayerAvmCore;

// The player's URL loading as the legacy engine's request queue uses it, for the code of one legacy
// movie (its security context): a request's URL is resolved against the movie's and checked by the
// sandbox (data, or content for a clip load); the headers a script added are sent as the URL layer
// allows them (`neturl::buildRequestHeaders`, refused ones dropped); a request that sends such
// headers, a body that may be a file upload, or a clip load that asks for the policy file waits
// for the target server's permission; then the host's read stream starts at the player's next URL
// step, and what it tells reaches the legacy load on the player's thread. Sends whose answer no one
// reads go through a send-only stream, sends into a window to the platform's navigation. A URL
// permission query is the sandbox's check of the URL, then the target server's permission.
class LegacyURLTransport final : public legacy::URLLoadTransport {
public:
    LegacyURLTransport(PlayerAvmCore& core, SecurityContext& movie);
    ~LegacyURLTransport() override;
    LegacyURLTransport(const LegacyURLTransport&) = delete;
    LegacyURLTransport& operator=(const LegacyURLTransport&) = delete;

    bool start(const legacy::URLLoadRequest& request, legacy::URLLoadEvents& events) override;
    void close(legacy::URLLoadEvents& events) override;
    bool send(const legacy::URLLoadRequest& request) override;
    void askPermission(const std::string& url, std::function<void(bool allowed)> decided) override;
    // allowDomain and allowInsecureDomain grant the movie's context; a policy file, resolved
    // against the movie's URL, joins those its later loads consult.
    bool securityCommand(legacy::SecurityCommand command, const std::vector<std::string>& arguments) override;

    class Stream;

private:
    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
    std::unordered_map<legacy::URLLoadEvents*, std::shared_ptr<Stream>> m_streams;
    // Permission questions still with the policy files.
    std::vector<std::shared_ptr<neturl::URLPermissionRequest>> m_permissions;
};

} // namespace player
