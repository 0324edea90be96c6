#pragma once

#include "net/urlstreams/URLStreamQueue.h"
#include "player/core/URLStreamForward.h"

#include <cstdint>
#include <string>

namespace foundation {
class ASyncManager;
}

namespace player {

class CorePlayer;

// The host's side of script streams: opens a stream for the request as an operation of the
// player's registry and answers its id, or -1 when it opens none.
class URLStreamOpener {
public:
    virtual ~URLStreamOpener() = default;
    virtual int64_t openSendOnly(CorePlayer& player, const URLSendRequest& request) = 0;
    // A stream whose data goes to the sink; the sink must outlive the operation or cancel it.
    virtual int64_t openRead(CorePlayer& player, const URLReadRequest& request, URLReadSink& sink)
    {
        (void)player;
        (void)request;
        (void)sink;
        return -1;
    }
};

// The stream source over the process registry of asynchronous operations: an operation's
// stream starts when it implements StartableURLStream.
class RegistryURLStreamSource final : public URLStreamSource {
public:
    RegistryURLStreamSource(CorePlayer& player, foundation::ASyncManager* registry)
        : m_player(player)
        , m_registry(registry)
    {
    }

    bool available() const override { return m_registry != nullptr; }
    void purgeFinished() override;
    StartableURLStream* findStream(int64_t asyncId) override;
    void cancel(int64_t asyncId) override;
    bool refusesLoads() const override;
    int64_t openSendOnly(const URLSendRequest& request) override;
    int64_t openRead(const URLReadRequest& request, URLReadSink& sink) override;
    void reportRequestStart(const std::string& url, int64_t asyncId) override;
    void setOpener(URLStreamOpener* opener) { m_opener = opener; }

private:
    CorePlayer& m_player;
    foundation::ASyncManager* m_registry;
    URLStreamOpener* m_opener { nullptr };
};

} // namespace player
