#pragma once

#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {
class String;
}

namespace player {

class ServerSocketListener;

class ServerSocketClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of ServerSocket: a TCP listening socket bound to a numeric address, whose
// listener accepts connections on a thread of its own; each accepted connection reaches the
// script on the player's thread as a "connect" event carrying a connected Socket. Unbound,
// bound, listening, then closed for good.
class ServerSocketObject : public pondrak::PlainObject {
public:
    ServerSocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~ServerSocketObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }

    // Natives.
    void internalBind(int32_t port, pondrak::String* address);
    void internalListen(int32_t backlog);
    void internalClose();
    bool internalListening();
    bool internalBound();
    pondrak::String* get_localAddress();
    int32_t get_localPort();

    // SecurityError 3205 unless the running code is application or runtime content.
    void checkConstruction();

    // What the listener tells, on the player's thread.
    void listenerConnection(int descriptor);
    // The listener was cancelled from outside (the player going away): the socket closes,
    // with a "close" event when one is pending and the player is not shutting down.
    void listenerCancelled();

private:
    void shutDown();

    ServerSocketListener* m_listener { nullptr };
    bool m_listening { false };
    bool m_bound { false };
    bool m_closed { false };
    bool m_closeEventPending { true };
};

} // namespace player
