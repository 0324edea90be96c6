#pragma once

#include "legacy/runtime/LocalConnection.h"
#include "player/security/SecurityForward.h"

#include <memory>
#include <string>

namespace player {

// The player's side of the legacy engine's local connections, for the code of one legacy movie
// (its security context): the movie's sandbox and local connection domain (the permission
// settings' domain, "localhost" for a local file, else the URL's domain), the networking mode,
// and the process's global and per-user areas (netconn::SharedMemoryTransport).
class LegacyLocalConnectionHost final : public legacy::LocalConnectionHost {
public:
    explicit LegacyLocalConnectionHost(SecurityContext& movie);

    bool sandboxOf(legacy::ScriptObject& object, legacy::LocalSandbox* sandbox) override;
    bool networkingDisabled() const override;
    std::string domainOfURL(const std::string& url, bool exact) const override;
    std::unique_ptr<netconn::LocalConnectionArea> openArea(bool perUser) override;

    // The sandbox of a security context as local connections see it.
    static legacy::LocalSandbox sandboxOfContext(const SecurityContext& context);

private:
    SecurityContext& m_movie;
};

} // namespace player
