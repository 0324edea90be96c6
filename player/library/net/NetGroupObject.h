#pragma once

// The native half of NetGroup: a group of an "rtmfp:" NetConnection, joined through the
// connection's adapter (`peer::NetGroupHandle`); messages and objects are AMF0 bytes, and the
// group's happenings arrive from the connection as "netStatus" events.

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
class String;
}

namespace peer {
class NetGroupHandle;
class RtmfpConnectionAdapter;
struct AdapterEventRecord;
}

namespace player {

class CommandBytes;
class NetConnectionObject;
class PlayerAvmCore;

class NetGroupClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class NetGroupObject : public pondrak::PlainObject {
public:
    NetGroupObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~NetGroupObject() override;

    // Natives. Each but ctor raises 2154 once the connection is gone and 2126 while it is not
    // connected; on a closed group they answer what a group without a handle answers.
    void ctor(NetConnectionObject* connection, pondrak::String* groupspec);
    void close();
    pondrak::String* post(pondrak::Atom message);
    pondrak::String* sendToNearest(pondrak::Atom message, pondrak::String* groupAddress);
    pondrak::String* sendToNeighbor(pondrak::Atom message, pondrak::String* sendMode);
    pondrak::String* sendToAllNeighbors(pondrak::Atom message);
    pondrak::String* get_replicationStrategy();
    void set_replicationStrategy(pondrak::String* value);
    void addHaveObjects(double startIndex, double endIndex);
    void removeHaveObjects(double startIndex, double endIndex);
    void addWantObjects(double startIndex, double endIndex);
    void removeWantObjects(double startIndex, double endIndex);
    void writeRequestedObject(int32_t requestID, pondrak::Atom object);
    void denyRequestedObject(int32_t requestID);
    double get_estimatedMemberCount();
    double get_neighborCount();
    // The group's traffic as a NetGroupInfo; null once the group is closed (or never opened).
    pondrak::Atom get_info();
    pondrak::String* get_receiveMode();
    void set_receiveMode(pondrak::String* mode);
    bool addNeighbor(pondrak::String* peerID);
    bool addMemberHint(pondrak::String* peerID);
    pondrak::String* convertPeerIDToGroupAddress(pondrak::String* peerID);
    pondrak::String* get_localCoverageFrom();
    pondrak::String* get_localCoverageTo();

    // From the connection (main thread): one of the group's event records, and the end of the
    // connection, after which the group has no handle.
    void groupEvent(const peer::AdapterEventRecord& record);
    void connectionEnded();
    // The serial of the group's join, which its records carry (0 before the join).
    uint64_t joinSerial() const { return m_serial; }

private:
    PlayerAvmCore& playerCore() const;
    // The checks every native but ctor makes; the adapter, null without a peer-to-peer link.
    peer::RtmfpConnectionAdapter* checkedAdapter();
    // The AMF0 bytes of the value, in m_bytes.
    const std::vector<uint8_t>& serialize(pondrak::Atom value);
    pondrak::String* textOf(const std::string& text);

    grumel::GCMember<NetConnectionObject> m_connection;
    peer::NetGroupHandle* m_handle { nullptr };
    uint64_t m_serial { 0 };
    // The value being written for the group; the object's, so that a value the writer refuses
    // leaves nothing behind on the frames it unwinds.
    std::unique_ptr<CommandBytes> m_bytes;
};

} // namespace player
