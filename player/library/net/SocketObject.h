#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "net/url/security/IPAddress.h"
#include "player/library/net/ReceivedBytes.h"
#include "player/security/SecurityForward.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pondrak {
class String;
namespace bytes {
class ByteStore;
enum class Endian : uint8_t;
}
}

namespace neturl {
class IPAddress;
struct URLPermissionRequest;
}

namespace player {

class SocketLink;

class SocketClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of Socket: one TCP connection at a time (a link over the player's socket
// connection), the bytes that arrived queued for the readers, the writers queueing bytes for
// the connection. A link keeps the object alive until it closes, so that its events find it
// even when no script holds it.
class SocketObject : public pondrak::PlainObject {
public:
    SocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~SocketObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }

    // Natives.
    void internalConnect(pondrak::String* host, int32_t port);
    void internalClose();
    bool didFailureOccur();
    pondrak::String* internalGetSecurityErrorMessage(pondrak::String* host, int32_t port);
    uint32_t get_timeout();
    void set_timeout(uint32_t value);
    bool get_connected();
    void flush();
    uint32_t get_bytesAvailable();
    uint32_t get_bytesPending();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    pondrak::String* get_endian();
    void set_endian(pondrak::String* type);
    pondrak::String* get_localAddress();
    int32_t get_localPort();
    pondrak::String* get_remoteAddress();
    int32_t get_remotePort();
    void readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length);
    void writeBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(pondrak::String* value, pondrak::String* charSet);
    void writeUTF(pondrak::String* value);
    void writeUTFBytes(pondrak::String* value);
    void writeObject(pondrak::Atom object);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    pondrak::String* readMultiByte(uint32_t length, pondrak::String* charSet);
    pondrak::String* readUTF();
    pondrak::String* readUTFBytes(uint32_t length);
    pondrak::Atom readObject();

    // The connection attempt's time-out, run by the script half's timer: the text of the
    // security error it reports is made when the attempt starts; the timer stops when the
    // attempt connects or fails.
    void prepareTimeout(pondrak::String* host, int32_t port);
    void timedOut();

    // A server socket's accepted connection: the object is connected from the start.
    void adoptAccepted(int descriptor);

    // What the link tells the object, on the main thread. A class over the socket may take the
    // arriving bytes itself.
    void linkConnected();
    // The connect failed: once more by a new look-up when it went to the host's remembered
    // address, else the I/O error.
    void linkConnectFailed();
    virtual void linkData(const uint8_t* bytes, uint32_t count);
    void linkClosed();
    void linkOutputProgress(uint32_t pending, uint32_t sent);
    void linkFailed();
    void linkRefused();
    void forgetLink(SocketLink* link);

protected:
    // Whether connects go over TLS (a secure socket).
    virtual bool wantsTls() const { return false; }
    // A connect ended (connected or failed) with the TLS layer's result.
    virtual void linkSecured(int32_t /*result*/) { }
    // A new connection attempt begins.
    virtual void connectStarted() { }
    // Queues bytes for the connection; flush sends them.
    void writeRaw(const void* bytes, uint32_t count);
    // The current connection, to tell whether a listener replaced or closed it.
    const SocketLink* currentLink() const { return m_link; }
    pondrak::Toplevel* toplevel() const;

private:
    // Forgets the link: its connection is closed and cancelled, quietly.
    void closeLink();
    // A new attempt; failedAddress is the remembered address a retry must not go back to.
    void startConnection(const std::string& host, int32_t port, const neturl::IPAddress& failedAddress = {});
    void connectLink(const neturl::URLPermissionRequest& request);
    SocketLink& link();
    pondrak::bytes::ByteStore& input();
    template <typename T> T readValue();
    template <typename T> void writeValue(T value);
    void checkApplicationContent();
    void stopTimeoutTimer();
    // Whether the connecting code is application content of a version past 7, whose timed-out
    // attempts end in an I/O error rather than a security error.
    bool wasCalledByAppContent() const;

    SocketLink* m_link { nullptr };
    std::unique_ptr<pondrak::bytes::ByteStore> m_input;
    ReceivedBytesShare m_inputShare;
    int32_t m_readDepth { 0 };
    bool m_failed { false };
    std::string m_host;
    // Where the current connection goes.
    std::string m_target;
    int32_t m_port { 0 };
    // Resolved while the attempt retries after the host's remembered address failed.
    neturl::IPAddress m_failedAddress;
    SecurityContext* m_requester { nullptr };
    std::shared_ptr<neturl::URLPermissionRequest> m_permission;
    uint32_t m_timeout { 20000 };
    std::string m_timeoutMessage;
    uint32_t m_objectEncoding { 3 };
    // Big endian (0) until set.
    pondrak::bytes::Endian m_endian {};
};

} // namespace player
