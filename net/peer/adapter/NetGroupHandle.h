#pragma once

// One NetGroup of a connection in the engine: this member's rights from its group specifier, and
// the group's happenings (told by the group's core, which handles of one group ID share) turned
// into event records for the script thread. A handle gets the neighbours its core knows as its
// initial state, right after its join succeeded. Lives on the protocol thread; the adapter owns
// it until the adapter goes, so a script-side pointer to a closed handle stays valid.

#include "net/peer/groups/Group.h"

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

class NetGroupCore;
class RtmfpConnectionAdapter;
struct GroupJoinPlan;

class NetGroupHandle final {
public:
    // Result codes of the routing operations.
    enum RouteResult : int32_t {
        Delivered = 1,
        Sent = 0,
        NoRoute = -1,
        RouteError = -2,
    };

    NetGroupHandle(RtmfpConnectionAdapter& adapter, void* owner);
    ~NetGroupHandle();
    NetGroupHandle(const NetGroupHandle&) = delete;
    NetGroupHandle& operator=(const NetGroupHandle&) = delete;

    // Opens the handle on the core with the rights of the plan's specifier.
    void attach(NetGroupCore& core, const GroupJoinPlan& plan);
    // Leaves the core (the group leaves with its last handle); nothing more is reported.
    void close();
    bool isOpen() const;
    void* owner() const { return m_owner; }
    Group* group() const;

    // The operations, each only with its right and while open.
    bool post(const std::vector<uint8_t>& message);
    // Range texts: both or neither (the whole ring).
    int32_t sendToNearest(const std::vector<uint8_t>& message, const std::string& address,
        const std::string* rangeStart, const std::string* rangeEnd);
    // 0 the next neighbour clockwise, 1 counter-clockwise, 2 all.
    int32_t sendToNeighbor(const std::vector<uint8_t>& message, int32_t which);
    // Connects to the peer as a neighbour (mode 0), and keeps it as an explicit member (1).
    bool addNeighbor(const std::string& peerIdText, int32_t mode);
    bool haveObjects(double first, double last, bool add);
    bool wantObjects(double first, double last, bool add);
    bool writeRequestedObject(int32_t requestId, const std::vector<uint8_t>& object);
    bool denyRequestedObject(int32_t requestId);
    // The group address of a peer ID (64 lower-case hex digits), empty for a bad ID.
    std::string groupAddressOf(const std::string& peerIdText) const;
    // The ends of the arc this member covers, empty when closed.
    std::string coverageText(bool from) const;

    // What the core tells each of its handles (reported only while the handle is open).
    // The neighbours the core knows, once; a neighbour that joins before then comes with them.
    void deliverInitialState();
    void neighborConnected(const std::string& address, const std::string& peerId);
    void neighborDisconnected(const std::string& address, const std::string& peerId);
    void localCoverageChanged();
    void sendToReceived(const std::string& from, bool fromLocal, const uint8_t* bytes, uint32_t length);
    void fetchSent(uint64_t index);
    void fetchFailed(uint64_t index);
    void replicationRequested(uint64_t index, int32_t requestId);
    void fetchResult(uint64_t index, const uint8_t* bytes, uint32_t length);
    void postingReceived(const uint8_t* bytes, uint32_t length);
    // The core closed: the handle is closed without leaving it again.
    void coreClosed() { m_open = false; }

private:
    void queue(int32_t kind, const char* code, const std::string& first = std::string(),
        const std::string& second = std::string(), uint64_t index = 0, const uint8_t* bytes = nullptr,
        uint32_t length = 0, int32_t flag = 0, uint32_t requestId = 0);
    // Adds or removes the range of object indices (whole numbers, first not past last).
    bool updateObjects(double first, double last, bool add, void (Group::*update)(uint64_t, uint64_t, bool));
    // The peer key (the identity option of the peer ID) of a peer ID's hex text.
    static bool peerKeyOf(const std::string& peerIdText, ByteBuffer* out);

    RtmfpConnectionAdapter& m_adapter;
    void* m_owner;
    NetGroupCore* m_core { nullptr };
    bool m_open { false };
    bool m_stateDelivered { false };
    bool m_mayPost { false };
    bool m_routing { false };
    bool m_replication { false };
};

// The kinds of the event records of groups (the connection's statuses are StatusEventKind).
enum GroupEventKind : int32_t {
    FetchNoticeKind = 0,
    ReplicationRequestKind = 1,
    FetchResultKind = 2,
    PostingKind = 4,
    SendToKind = 5,
    LocalCoverageKind = 8,
    NeighborKind = 9,
};

// Object indices a script gives: whole numbers from 0 to 2^53 - 1.
bool objectIndexOf(double value, uint64_t* out);

} // namespace peer
