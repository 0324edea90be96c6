#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {
class String;
}

namespace player {

class DatagramReceiver;

class DatagramSocketClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of DatagramSocket: a UDP socket bound to a numeric address, whose receiver
// waits for datagrams on a thread of its own once receive is called; each datagram reaches the
// script on the player's thread as a "data" event. Unbound, bound, connected, then closed for
// good.
class DatagramSocketObject : public pondrak::PlainObject {
public:
    DatagramSocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~DatagramSocketObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }

    // Natives.
    void bind(int32_t port, pondrak::String* address);
    void connect(pondrak::String* address, int32_t port);
    void receive();
    void close();
    void send(pondrak::Atom bytes, uint32_t offset, uint32_t length, pondrak::String* address, int32_t port);
    bool get_connected();
    bool get_bound();
    pondrak::String* get_localAddress();
    int32_t get_localPort();
    pondrak::String* get_remoteAddress();
    int32_t get_remotePort();

    // SecurityError 3205 unless the running code is application or runtime content.
    void checkConstruction();

    // What the receiver tells, on the player's thread.
    struct Datagram {
        std::vector<uint8_t> bytes;
        std::string sourceAddress;
        int sourcePort { 0 };
        std::string localAddress;
        int localPort { 0 };
    };
    void receiverDatagram(const Datagram& datagram);
    // The receiver was cancelled from outside (the player going away): the socket closes,
    // with a "close" event when one is pending and the player is not shutting down.
    void receiverCancelled();

private:
    // Binds to the wildcard address of the remote's family on a system-chosen port.
    void bindForFamily(int family);
    void shutDown();
    void postTooLong();

    DatagramReceiver* m_receiver { nullptr };
    bool m_connected { false };
    bool m_bound { false };
    bool m_closed { false };
    bool m_closeEventPending { true };
};

} // namespace player
