#pragma once

#include "player/security/SecurityForward.h"

#include "vm/core/ApiVersions.h"
#include "vm/core/MethodInfo.h"

#include <cstdint>

namespace movie {
class ScriptPlayer;
}

namespace pondrak {
class DomainEnv;
}

namespace player {


// What running code belongs to: the movie whose block it came from, the domain environment the
// movie's blocks share, the movie's security context, and the legacy behaviours chosen by the
// movie's content version. Every block of a movie is prepared with the movie's context; the VM
// finds it as the innermost code context of the running code.
class PlayerCodeContext final : public pondrak::CodeContext {
public:
    PlayerCodeContext(
        const movie::ScriptPlayer* movie, pondrak::DomainEnv* domainEnv, int32_t contentVersion, int32_t apiVersion)
        : m_movie(movie)
        , m_domainEnv(domainEnv)
        , m_flags(pondrak::CompatibilityFlags::bitsForVersion(contentVersion))
        , m_apiVersion(apiVersion)
    {
    }
    ~PlayerCodeContext() = default;
    PlayerCodeContext(const PlayerCodeContext&) = delete;
    PlayerCodeContext& operator=(const PlayerCodeContext&) = delete;

    const movie::ScriptPlayer* movie() const { return m_movie; }
    // The movie went away before its code: the code still runs in its domain.
    void forgetMovie() { m_movie = nullptr; }
    pondrak::DomainEnv* domainEnv() const { return m_domainEnv; }
    // The movie's domain is chosen before its first block is prepared.
    void setDomainEnv(pondrak::DomainEnv* env) { m_domainEnv = env; }
    // The security identity of the movie's code: its URL's, or its loader's for bytes.
    SecurityContext* securityContext() const { return m_securityContext; }
    void setSecurityContext(SecurityContext* context) { m_securityContext = context; }

    // pondrak::CodeContext
    int32_t apiVersion() const override { return m_apiVersion; }
    pondrak::CompatibilityFlags* compatibilityFlags() const override
    {
        return const_cast<pondrak::CompatibilityFlags*>(&m_flags);
    }

private:
    const movie::ScriptPlayer* m_movie;
    pondrak::DomainEnv* m_domainEnv;
    SecurityContext* m_securityContext { nullptr };
    pondrak::CompatibilityFlags m_flags;
    int32_t m_apiVersion;
};

} // namespace player
