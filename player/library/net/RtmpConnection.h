#pragma once

// The server side of a NetConnection: the URL of an RTMP server taken apart, the transport
// plan it gives, and the connection's I/O (net/connections) with the commands it sends. No
// script object lives here; NetConnectionObject turns what arrives into events and calls.

#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "player/library/net/SharedObjectChannel.h"
#include "vm/core/Atom.h"
#include "vm/library/Serialization/DataStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netconn {
class MediaTag;
}

namespace pondrak {
class AvmCore;
class String;
class Toplevel;
}

namespace player {

// Where a connect command leads.
enum class ServerRoute {
    Rtmp, // a server over a transport this system has
    Unresolvable, // a URL that names no server ("rtmp:app")
    Remoting, // a remoting gateway: remote calls over HTTP
    Rtmfp, // a server reached over RTMFP ("rtmfp://host[:port]/app")
};

struct ServerAddress {
    netconn::SchemeKind scheme { netconn::SchemeKind::Rtmp };
    std::string host;
    // -1 when the URL names none.
    int32_t port { -1 };
    // The application: the path after the host.
    std::string app;
    // The URL as given, the server's "tcUrl".
    std::string url;
};

// Takes the connect command's URL apart: "rtmp://host[:port]/app", "rtmp:/app" (this machine),
// the other rtmp schemes and "rtmfp://host[:port]/app" alike.
ServerRoute routeOfServerURL(const std::string& url, ServerAddress& address);

// The values read from one command message of a server; more are dropped.
constexpr int32_t kMaxCommandValues = 64;
// Reads the AMF0 values of a command message into values (room for kMaxCommandValues) and
// returns their count. Runs inside a script entry: malformed bytes end in the reader's error.
int32_t readCommandValues(pondrak::Toplevel* toplevel, const uint8_t* payload, uint32_t length, pondrak::Atom* values);
// The same for a whole command or data message of the type: the AMF3 kinds (17, 15) carry one
// zero byte before the same AMF0 values, and one whose first byte is not zero gives 0 values.
int32_t readMessageValues(pondrak::Toplevel* toplevel, uint8_t type, const uint8_t* payload, uint32_t length, pondrak::Atom* values);
// The transaction id of a command (its second value): a number truncated towards zero to 32
// bits, 0 for anything else.
uint32_t commandTransaction(pondrak::AvmCore& core, pondrak::Atom value);
// Whether a command's name is the text, without regard to ASCII case: servers and peers send the
// same names in either.
bool commandNameIs(pondrak::String* name, const char* text);

// AMF bytes a script writer produces, appended to a vector.
class CommandBytes final : public pondrak::serialization::DataOutput {
public:
    pondrak::bytes::ByteFault write(const void* source, uint32_t count) override;
    std::vector<uint8_t> bytes;
};

// Where a connection's commands go: an RTMP server's transport, or the server flow of an
// "rtmfp:" connection to a server.
class ServerCommandChannel {
public:
    virtual ~ServerCommandChannel() = default;
    // The bytes being written for the next command; cleared by each send.
    CommandBytes& commandBytes() { return m_bytes; }
    // Sends commandBytes() as a command message of the stream: AMF0 (type 20), or AMF3 (17),
    // whose bytes the writer began with the zero byte of that kind.
    virtual void sendCommand(uint32_t streamId = 0, netconn::MessageType type = netconn::MessageType::Amf0Command) = 0;

protected:
    CommandBytes m_bytes;
};

class RtmpConnection final : public SharedObjectChannel, public ServerCommandChannel {
public:
    RtmpConnection(ServerAddress address, std::string proxyType);

    const ServerAddress& address() const { return m_address; }
    netconn::NetConnectionIO& io() { return *m_io; }
    // Starts the transport with the connect command of commandBytes(); tests replace how
    // transports open.
    void start();
    void sendCommand(uint32_t streamId = 0, netconn::MessageType type = netconn::MessageType::Amf0Command) override;
    // Sends a message of the type (data, audio, video) of the stream, stamped with the time.
    void sendMessage(uint8_t type, uint32_t streamId, const uint8_t* bytes, size_t length, uint32_t timestamp);
    std::string sharedObjectURI() const override { return m_address.url; }
    // Shared objects' messages go on stream 0.
    void sendSharedObjectMessage(uint8_t type, const std::vector<uint8_t>& payload, uint32_t time) override
    {
        sendMessage(type, 0, payload.data(), payload.size(), time);
    }

    // The opener of every connection's transports: the sockets of this system, unless a test
    // installed another.
    static void setTransportOpener(netconn::TransportOpener opener);
    // The system's network changed: a socket whose address the machine no longer has closes.
    // True when the connection stays.
    bool networkChanged();
    // How a network change finds whether an address is still the machine's: the interfaces'
    // addresses, unless a test installed another check.
    static void setLocalAddressCheck(netconn::LocalAddressCheck check);

private:
    netconn::MediaTag* takeCommand(uint32_t streamId, netconn::MessageType type);

    ServerAddress m_address;
    std::string m_proxyType;
    std::unique_ptr<netconn::NetConnectionIO> m_io;
};

} // namespace player
