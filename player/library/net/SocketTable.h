#pragma once

#include "foundation/containers/ChainedBuffer.h"
#include "foundation/net/SocketConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pondrak {
class ScriptObject;
}

namespace hostios {
class ServerSocketObject;
}

namespace player {
class PlayerAvmCore;
}

// The native side of the script sockets of one script core: the listening sockets of
// glimt.net.ServerSocket over the host's server socket, and the TCP links of glimt.net.Socket
// over the foundation's socket connection, serviced by the player's network pump. Script objects
// find their state by the number in a private field; the table holds each object (counted and
// rooted) while its server is bound or its link is open, so that events reach it.
namespace player::net {

class SocketTable;

// One open TCP connection of a script Socket. The operation registry owns it once made: the
// table only points at it while it is open and is told when it closes or is cancelled.
class SocketLink final : public foundation::SocketConnection {
public:
    // Around a descriptor a server socket accepted: connected from the start.
    SocketLink(SocketTable& table, int32_t number, ::CorePlayer* player, int descriptor);

    // Bytes that arrived and were not read yet.
    foundation::ChainedBuffer& input() { return m_input; }
    // The table is going: nothing is reported to it any more.
    void detach() { m_table = nullptr; }

protected:
    void onConnectResult(int) override { }
    void onClosed() override;
    void onCancel() override;
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override;

private:
    SocketTable* m_table;
    int32_t m_number;
    foundation::ChainedBuffer m_input;
};

class SocketTable {
public:
    explicit SocketTable(PlayerAvmCore& core);
    // Closes every server and link without events: the core is going.
    ~SocketTable();
    SocketTable(const SocketTable&) = delete;
    SocketTable& operator=(const SocketTable&) = delete;

    // A server socket for the object, kept with the object until closeServer; its number.
    int32_t addServer(pondrak::ScriptObject* object);
    // The server of the number, null once closed.
    hostios::ServerSocketObject* server(int32_t number);
    // Closes the server (without a close event) and lets go of its object.
    void closeServer(int32_t number);

    // Attaches a descriptor a server accepted to the Socket object; the link's number.
    int32_t attachAccepted(pondrak::ScriptObject* object, int descriptor);
    // The open link of the number, null when there is none.
    SocketLink* link(int32_t number);
    // Closes the link without a close event and lets go of its object.
    void closeLink(int32_t number);

    PlayerAvmCore& core() const { return m_core; }

private:
    friend class SocketLink;
    struct Server;
    struct Link;

    // From the links, on the player's thread.
    void linkData(int32_t number, int error, uint32_t length);
    void linkClosedByPeer(int32_t number);
    void linkGone(int32_t number);
    // From a server's accept loop, through the player's messages.
    void serverAccepted(int32_t number, int descriptor);
    void serverClosed(int32_t number);

    PlayerAvmCore& m_core;
    bool m_closing { false };
    int32_t m_nextNumber { 1 };
    std::map<int32_t, std::unique_ptr<Server>> m_servers;
    std::map<int32_t, std::unique_ptr<Link>> m_links;
};

} // namespace player::net
