#pragma once

#include "gc/GC.h"
#include "player/security/SecurityForward.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <map>

namespace pondrak {
class ObjectVectorObject;
}

namespace player {

class NetMonitorObject;
class PlayerAvmCore;


// The registry of the player's net streams and monitors, both held weakly: a stream or a
// monitor the collector reclaims leaves it by itself.
class NetMonitorClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // A stream was made on the connection by the calling code: it is listed from now on, and
    // every monitor whose maker may access it hears "netStreamCreate".
    static void announceStream(PlayerAvmCore& core, pondrak::ScriptObject* stream, pondrak::ScriptObject* connection);
    // The calling code connects the connection: it becomes the newest of the player's
    // connections, under the caller's security context.
    static void noteConnection(PlayerAvmCore& core, pondrak::ScriptObject* connection);

    void addMonitor(NetMonitorObject* monitor);
    // The live streams of the connections whose security context the caller may access: the
    // newest connection first, each connection's streams newest first.
    pondrak::ObjectVectorObject* listStreams(SecurityContext* caller);

private:
    struct StreamRecord {
        SecurityContext* maker { nullptr };
        // Compared only while the stream lives, which keeps its connection alive.
        const void* connection { nullptr };
    };
    pondrak::ScriptObject* weakTable(grumel::GCMember<pondrak::ScriptObject>& table);
    void noteStream(PlayerAvmCore& core, pondrak::ScriptObject* stream, pondrak::ScriptObject* connection);

    grumel::GCMember<pondrak::ScriptObject> m_monitors;
    // Each stream's and each connection's number, in the order they were made or connected;
    // the records by number.
    grumel::GCMember<pondrak::ScriptObject> m_streams;
    grumel::GCMember<pondrak::ScriptObject> m_connections;
    std::map<double, StreamRecord> m_records;
    std::map<double, SecurityContext*> m_connectionContexts;
    double m_nextNumber { 1 };
};

class NetMonitorObject : public pondrak::PlainObject {
public:
    NetMonitorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Registers the monitor with the code that makes it.
    void construct();
    pondrak::ObjectVectorObject* listStreams();
    SecurityContext* maker() const { return m_maker; }

private:
    SecurityContext* m_maker { nullptr };
};

} // namespace player
