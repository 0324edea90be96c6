#include "player/script/LegacyXMLSocketTransport.h"

#include "foundation/net/SocketConnection.h"
#include "net/url/security/SandboxChecks.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/URLPermissions.h"
#include "player/security/SecurityContext.h"

#include <functional>
#include <utility>

namespace player {

namespace {

// The TCP connection of one channel. The player's registry of asynchronous operations owns it and
// deletes it once it is cancelled (or when the player goes); the channel lets go of it first.
class LegacySocketLink final : public foundation::SocketConnection {
public:
    LegacySocketLink(::CorePlayer* player, legacy::XMLSocketEvents& events, LegacySocketLink** holder,
        std::function<bool()> retryFailedConnect)
        : foundation::SocketConnection(player)
        , m_events(&events)
        , m_holder(holder)
        , m_retryFailedConnect(std::move(retryFailedConnect))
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
        if (!m_events)
            return;
        if (result != 0 && m_retryFailedConnect && m_retryFailedConnect())
            return;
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
    // Whether the owner tries once more after a failed connect (the link is let go of then).
    std::function<bool()> m_retryFailedConnect;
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
        m_movie = &movie;
        m_host = host;
        m_port = port;
        ask();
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
    // The socket policy's permission for the host and port. The answer may come at once, and a
    // refusal may end this channel inside its own call.
    void ask()
    {
        SocketPermissionAsk ask;
        neturl::IPAddress numeric;
        ask.host = neturl::parseNumericHost(m_host, numeric) ? numeric.toString() : m_host;
        ask.port = m_port;
        ask.lookUpAgain = m_failedAddress.isResolved();
        requestSocketPermission(m_core, m_movie, m_permission, ask,
            [this](bool allowed, const neturl::URLPermissionRequest& request) { decided(allowed, request); });
    }

    void decided(bool allowed, const neturl::URLPermissionRequest& request)
    {
        if (m_closed)
            return;
        if (!allowed && m_failedAddress.isResolved()) {
            // The retry of a failed connect found no permission: the connect failed.
            m_events.socketConnected(false);
            return;
        }
        m_events.socketAllowed(allowed);
        if (m_closed || !allowed)
            return;
        // To the address whose policy granted the socket, not wherever the name points now.
        m_link = new LegacySocketLink(m_core.corePlayer().asyncHandle(), m_events, &m_link, [this] { return retry(); });
        m_address = request.address;
        m_addressSource = connectPermittedSocket(*m_link, request, m_host, m_port, m_failedAddress);
        if (!m_addressSource)
            m_events.socketConnected(false);
    }

    // A connect to the host's remembered address failed: the host is looked up again, once.
    bool retry()
    {
        if (m_closed || m_addressSource != 2)
            return false;
        m_failedAddress = m_address;
        m_addressSource = 0;
        if (LegacySocketLink* link = std::exchange(m_link, nullptr))
            link->release();
        ask();
        return true;
    }

    PlayerAvmCore& m_core;
    legacy::XMLSocketEvents& m_events;
    std::shared_ptr<neturl::URLPermissionRequest> m_permission;
    LegacySocketLink* m_link { nullptr };
    bool m_closed { false };
    SecurityContext* m_movie { nullptr };
    std::string m_host;
    int32_t m_port { 0 };
    neturl::IPAddress m_address;
    int32_t m_addressSource { 0 };
    // Resolved while the attempt retries after the host's remembered address failed.
    neturl::IPAddress m_failedAddress;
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
