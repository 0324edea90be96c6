#include "player/script/LegacyXMLSocketTransport.h"

#include "foundation/net/SocketConnection.h"
#include "net/url/security/SandboxChecks.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/URLPermissions.h"
#include "player/security/SecurityContext.h"

#include <utility>

namespace player {

namespace {

// The TCP connection of one channel. The player's registry of asynchronous operations owns it and
// deletes it once it is cancelled (or when the player goes); the channel lets go of it first.
class LegacySocketLink final : public foundation::SocketConnection {
public:
    LegacySocketLink(::CorePlayer* player, legacy::XMLSocketEvents& events, LegacySocketLink** holder)
        : foundation::SocketConnection(player)
        , m_events(&events)
        , m_holder(holder)
    {
    }
    ~LegacySocketLink() override
    {
        if (m_holder && *m_holder == this)
            *m_holder = nullptr;
    }
    // Nothing the connection hears reaches the events any more; it is closed and cancelled quietly.
    void release()
    {
        m_events = nullptr;
        m_holder = nullptr;
        setState(Closed, true);
        if (!isCancelled())
            cancel();
    }

protected:
    void onConnectResult(int result) override
    {
        if (m_events)
            m_events->socketConnected(result == 0);
    }
    void onClosed() override
    {
        if (m_events)
            m_events->socketClosed();
    }
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override
    {
        if (!m_events)
            return;
        // A failed read ends the connection as the peer's close does.
        if (error) {
            legacy::XMLSocketEvents* events = std::exchange(m_events, nullptr);
            setState(Closed, true);
            events->socketClosed();
            return;
        }
        m_events->socketData(bytes, length);
    }

private:
    legacy::XMLSocketEvents* m_events;
    LegacySocketLink** m_holder;
};

} // namespace

// One attempt: the permission it waits for, then the link.
class LegacyXMLSocketTransport::Channel final : public legacy::XMLSocketChannel {
public:
    Channel(PlayerAvmCore& core, legacy::XMLSocketEvents& events)
        : m_core(core)
        , m_events(events)
    {
    }
    ~Channel() override
    {
        silencePermission(m_permission);
        close();
    }

    void start(SecurityContext& movie, const std::string& host, int32_t port)
    {
        m_host = host;
        m_port = port;
        URLPermissionAsk ask;
        ask.target = "xmlsocket://" + host + ":" + std::to_string(port);
        ask.wantsData = true;
        // The answer may come at once, and a refusal may end this channel inside its own call.
        URLPermissionAnswer answer = requestURLPermission(m_core, &movie, m_permission, ask, [this](bool allowed) { decided(allowed); });
        if (answer != URLPermissionAnswer::Pending)
            decided(answer == URLPermissionAnswer::Allowed);
    }

    bool connected() const override { return m_link && m_link->state() == foundation::ConnectionStream::Connected; }
    void write(const std::string& bytes) override
    {
        if (!connected() || bytes.empty())
            return;
        m_link->writeBytes(bytes.data(), uint32_t(bytes.size()));
        m_link->flush();
    }

    // The permission's request stays as it is: this may run inside its answer.
    void close() override
    {
        m_closed = true;
        if (LegacySocketLink* link = std::exchange(m_link, nullptr))
            link->release();
    }

private:
    void decided(bool allowed)
    {
        if (m_closed)
            return;
        m_events.socketAllowed(allowed);
        if (m_closed)
            return;
        if (!allowed)
            return;
        m_link = new LegacySocketLink(m_core.corePlayer().asyncHandle(), m_events, &m_link);
        if (!m_link->connect(m_host.c_str(), m_port))
            m_events.socketConnected(false);
    }

    PlayerAvmCore& m_core;
    legacy::XMLSocketEvents& m_events;
    std::shared_ptr<neturl::URLPermissionRequest> m_permission;
    LegacySocketLink* m_link { nullptr };
    bool m_closed { false };
    std::string m_host;
    int32_t m_port { 0 };
};

LegacyXMLSocketTransport::LegacyXMLSocketTransport(PlayerAvmCore& core, SecurityContext& movie)
    : m_core(core)
    , m_movie(movie)
{
}

std::string LegacyXMLSocketTransport::movieHost() const { return neturl::getDomainOfURL(m_movie.url(), true); }

bool LegacyXMLSocketTransport::mayReach(const std::string& host) const
{
    return m_core.security().checkLoadURL(m_movie, "http://" + host, neturl::AccessKind::Data) == kAccessAllowed;
}

std::unique_ptr<legacy::XMLSocketChannel> LegacyXMLSocketTransport::open(const std::string& host, int32_t port,
    legacy::XMLSocketEvents& events)
{
    if (!isSocketHostAllowed(m_core, host))
        return nullptr;
    auto channel = std::make_unique<Channel>(m_core, events);
    channel->start(m_movie, host, port);
    return channel;
}

} // namespace player
