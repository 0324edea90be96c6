#pragma once

#include "net/connections/xml/XMLSocketMessages.h"
#include "player/library/net/SocketObject.h"

#include <cstdint>
#include <memory>

namespace player {

class XMLSocketClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of XMLSocket: a Socket whose arriving bytes are cut into zero-terminated
// messages by the wire form's receiver, each dispatched as a "data" DataEvent. The connection
// events are the socket's own, dispatched from this object.
class XMLSocketObject : public SocketObject {
public:
    XMLSocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Natives.
    void connect(pondrak::String* host, int32_t port);
    void close();
    void send(pondrak::Atom object);
    bool get_connected();
    int32_t get_timeout();
    void set_timeout(int32_t value);

    void linkData(const uint8_t* bytes, uint32_t count) override;

private:
    // Drops the bytes of a message not yet complete.
    void clearReceived();

    std::unique_ptr<netconn::XMLSocketReceiver> m_receiver;
};

} // namespace player
