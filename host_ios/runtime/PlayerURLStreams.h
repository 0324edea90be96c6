#pragma once

#include "net/urlstreams/URLStreamProvider.h"
#include "player/core/PlayerURLStreamSource.h"

#include <string>

namespace player {
class CorePlayer;
}

namespace runtime {

// The host's opener of the player's script streams: each read stream is an operation of the
// player's registry that owns a platform URL stream (files, http and https) and starts it at the
// player's URL step. The provider's results come back as messages on the player's queue and go
// to the stream's sink there; a cancelled operation drops them.
class PlayerURLStreams final : public player::URLStreamOpener {
public:
    PlayerURLStreams() = default;
    // Local URLs other than "file:" ("app:/" ...) become paths through the resolver.
    explicit PlayerURLStreams(urlstream::URLStreamProvider::LocalPathResolver resolver)
        : m_resolver(std::move(resolver))
    {
    }
    // The resolver of local URLs other than "file:", for streams opened from now on.
    void setLocalPathResolver(urlstream::URLStreamProvider::LocalPathResolver resolver) { m_resolver = std::move(resolver); }
    // Tests: the only trusted certificate roots of https streams.
    void setTrustedCertificatesFile(std::string path) { m_trustedCertificatesFile = std::move(path); }

    int64_t openSendOnly(player::CorePlayer& player, const player::URLSendRequest& request) override;
    int64_t openRead(player::CorePlayer& player, const player::URLReadRequest& request, player::URLReadSink& sink) override;

private:
    urlstream::URLStreamProvider::LocalPathResolver m_resolver;
    std::string m_trustedCertificatesFile;
};

} // namespace runtime
