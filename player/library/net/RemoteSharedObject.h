#pragma once

// The remote half of a SharedObject that a server shares: bound to a net connection by
// connect, it finds the local changes of its data each frame (each property's coded value
// against the one last known), sends them at its rate and waits for the server's answer
// before sending more; it applies what the server sends (changes, acknowledgements, removals,
// clearing, statuses, handler calls) and reports each batch as a "sync" event with its change
// list. A property's state: 0 in step, 1 changed here, 2 sent and not answered, 3 changed
// again after sending.

#include "gc/GCRootedMember.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace netconn {
struct SharedObjectMessage;
}

namespace player {
class NetConnectionObject;
class PlayerAvmCore;
}

namespace storage {
class SharedObjectCore;
}

namespace pondrak {
class ScriptObject;
class Toplevel;
}

namespace pondrak::playerlib {

class RemoteSharedObject {
public:
    RemoteSharedObject(storage::SharedObjectCore& core, Toplevel* toplevel, ScriptObject* object);
    ~RemoteSharedObject();
    RemoteSharedObject(const RemoteSharedObject&) = delete;
    RemoteSharedObject& operator=(const RemoteSharedObject&) = delete;

    player::NetConnectionObject* connection() const { return m_connection; }
    bool isAwaitingAck() const { return m_awaitingAck; }

    // Binds the object to the connection and sends the use event, whose name carries "?" and
    // the parameters when given.
    void bind(player::NetConnectionObject* connection, const std::string* parameters);
    // Writes a device-persistent object, sends what changed at once, releases the object on
    // the server and leaves the connection. Asked from inside one of the object's callbacks,
    // it happens at the next service pass.
    void close();
    // The connection went away: what was sent and not answered is sent again after the next
    // connect.
    void detach();
    // Changes per second: 0 stops automatic sending, a negative rate restores the movie's frame
    // interval. What changed is sent at once.
    void setFps(double fps);
    // A send-message event with the arguments (the handler's name first); nothing without a
    // connection or arguments.
    void send(Atom* args, uint32_t argc);
    // The property goes with the next send even when its value looks unchanged.
    void markChanged(const std::string& name);
    // The frame's pass: a deferred close, then the changes found, sent when the rate allows.
    void service();
    // A message the bound connection received for this object; cutShort when its last event ran
    // past the message's end, which ends the processing without a "sync" event.
    void receive(const netconn::SharedObjectMessage& message, bool cutShort);

private:
    struct PropertySync {
        uint8_t state { 0 };
        // The value as last sent or received, in the object's coding; empty once removed.
        std::vector<uint8_t> known;
        // Deleted here; kept until the server acknowledges the removal.
        bool removed { false };
    };

    player::PlayerAvmCore& playerCore() const;
    uint32_t encoding() const;
    ScriptObject* data() const;
    // A value as a change event carries it; false when it cannot be coded.
    bool encodeValue(Atom value, std::vector<uint8_t>& bytes) const;
    void detectChanges();
    void markLocal(PropertySync& sync);
    void sendChanges(bool force);
    void sendEvents(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& events, const std::string& name);
    // Applies the events inside a script entry; false when one could not be read.
    bool applyEvents(const netconn::SharedObjectMessage& message, ScriptObject* changeList, bool& report, bool& answered);
    void reportStatus(const std::string& code, const std::string& level);
    void callHandler(const std::vector<uint8_t>& payload);

    storage::SharedObjectCore& m_core;
    Toplevel* m_toplevel;
    // The SharedObject (its record holds it) and the connection while bound.
    ScriptObject* m_object;
    grumel::GCRootedMember<player::NetConnectionObject> m_connection;
    std::map<std::string, PropertySync> m_sync;
    // Milliseconds between automatic sends; negative: the movie's frame interval; infinite: none.
    double m_sendInterval { -1 };
    double m_lastSendTime { 0 };
    bool m_pendingSend { false };
    bool m_awaitingAck { false };
    bool m_awaitingUseSuccess { false };
    bool m_inCallback { false };
    bool m_closeRequested { false };
};

} // namespace pondrak::playerlib
