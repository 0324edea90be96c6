#pragma once

// One joined group of a connection, shared by every NetGroupHandle of its group ID: the engine
// group, the neighbours it reports (with their peer IDs, which a later handle gets as its
// initial state), and the group's happenings told to each handle. Routed messages reach the
// handles only when the specifier enables routing, and posts are taken only when it enables
// posting. The group leaves when its last handle closes, and the adapter then frees the core:
// the engine group, which may outlive it, no longer tells it anything, and the flows it closed
// report to nobody. Lives on the protocol thread; a core closed with its connection (its handles
// closed first) is freed as the connection's loop ends.
//
// A group whose specifier lists IP multicast addresses listens on each (any-source or
// source-specific) and reads the group's sealed datagrams there. With IP multicast member
// updates it also announces itself to every any-source address: twice a second apart asking
// members to answer, then every 25 to 30 s; hearing a request, it answers 125 to 499 ms later
// (the next five announcements heard do not push that answer back); hearing an announcement
// otherwise pushes its own next one 15 to 30 s away. A member heard is connected to at the
// datagram's source address: the first ten so found as neighbours, later ones only noted as
// members. A stream descriptor in a datagram subscribes the group to that stream (while fewer
// than 16 streams are known), and stream fragments go to the played stream their datagram names,
// as fragments from no partner; each played stream counts what reached it so (its IP multicast
// figures). Peers to reach through a server are read but not acted on: this system has no
// server channel. The specifier's own stream descriptors are subscribed to once the join is done.
//
// Multicast streams the group learns of are started when the specifier enables them and they
// carry a name; the first stream of a name is told to the handles as published, the last one
// gone as unpublished. Handles that play a name wait until a message of a stream of that name
// comes, then get that stream's messages.

#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/groups/GroupSupportRecords.h"
#include "net/peer/groups/MulticastDatagram.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peer {

class Flow;
class NetGroupHandle;
class Session;
class TaskAlarm;
struct GroupJoinPlan;

class NetGroupCore final : public GroupEventListener, public MulticastReceiver, public StreamRelayHost {
public:
    // The key is the group ID as 64 lower-case hex digits.
    NetGroupCore(RtmfpConnectionAdapter& adapter, std::string key, bool routing, bool posting, bool multicast);
    ~NetGroupCore() override;
    NetGroupCore(const NetGroupCore&) = delete;
    NetGroupCore& operator=(const NetGroupCore&) = delete;

    // Joins the engine group of the key (the engine text keys its join proof); false when the
    // instance makes none.
    bool join(const char* keyText, const char* engineText);
    const std::string& key() const { return m_key; }
    Group* group() const { return m_group.get(); }
    bool isClosed() const { return m_closed || !m_group || m_group->isClosed(); }

    void addHandle(NetGroupHandle* handle);
    bool hasHandles() const { return !m_handles.empty(); }
    // The last handle gone, the group leaves.
    void removeHandle(NetGroupHandle* handle);
    // Leaves the group; every handle closes, the multicast sockets close and the announcements
    // stop.
    void close();
    // The IP multicast addresses of a join's specifier: the first keys the group's datagrams;
    // each address not yet listened on gets its socket, and when one was added and the group
    // has member updates, the announcements start (again) with a burst of two.
    void addMulticastAddresses(const GroupJoinPlan& plan);
    size_t multicastAddressCount() const { return m_multicastAddresses.size(); }
    // The multicast stream descriptors of a new group's specifier: the group subscribes to each
    // on the next turn of the protocol loop.
    void addStreamDescriptors(const GroupJoinPlan& plan);
    // The neighbours known now: group address text to peer ID text (empty when unknown).
    const std::map<std::string, std::string>& neighbors() const { return m_neighbors; }
    // The group's control flow to the server: opened once on the server's session (the
    // return flow of its channel to this end), its first message the group's ID. The server
    // answers on a flow of its own, whose messages name members to connect to (11) or only to
    // note (27). Nothing without a server session; a channel already open stays.
    // Once open, the server's address is among the group's own addresses (origin relay).
    void openServerChannel(RecvFlow* serverChannel);
    // Lists the far address of the server's session among the group's own addresses (origin
    // relay), so that the group's neighbours learn that the server reaches this end: a group
    // joined while a server session is open, with or without the channel, lists it at once.
    // Nothing without a session.
    void listServerAddress(Session* server);
    // A group joined through a connection forgets members not heard of for 360 s, where an
    // engine group on its own keeps them an hour.
    static constexpr uint32_t kJoinedMemberLifetime = 360000;
    void setServerChannelWanted(bool wanted) { m_serverChannelWanted = wanted; }
    bool hasServerChannel() const { return m_serverChannel != nullptr; }
    // Through a server, the specifier's bootstrap peers are connected to (noted only once the
    // group has ten neighbours): the server introduces each. Until the server accepted the
    // connection they wait, and connectWaitingBootstrapPeers contacts them then.
    void connectBootstrapPeers(const GroupJoinPlan& plan);
    void connectWaitingBootstrapPeers();
    static constexpr int32_t kBootstrapNeighborLimit = 10;
    // The first message of the control flow: 0x01 and the option 0x15 holding the group ID.
    static std::vector<uint8_t> serverJoinMessage(const std::string& key);

    // Multicast streams.
    bool multicastEnabled() const { return m_multicast; }
    // The names of the streams known now.
    std::vector<std::string> streamNames() const;
    // The handle waits for a stream of its requested name.
    void waitForStream(NetGroupHandle* handle);
    // The handle leaves the stream it gets messages of, and stops waiting.
    void detachHandle(NetGroupHandle* handle);
    size_t playedStreamCount() const { return m_played.size(); }
    // What reached a played stream by IP multicast; null for a stream the core does not play.
    const GroupFlowMeter* multicastMeter(const MulticastStream* stream) const;
    // The server's relay of a played stream; null for a stream no server feeds.
    const StreamFlowRecord* serverRelay(const MulticastStream* stream) const;

    // GroupEventListener.
    void onGroupClosed(Group*, void*) override;
    void onNeighborJoined(Group*, void*, const Uint256& address, PeerCertificate* certificate) override;
    void onNeighborLeft(Group*, void*, const Uint256& address, PeerCertificate* certificate) override;
    void onCoverageChanged(Group*, void*) override;
    void onRoutedMessage(
        Group*, void*, const Uint256& from, bool fromLocal, const uint8_t* bytes, uint32_t length) override;
    bool onFetchStart(Group*, void*, uint64_t index) override;
    void onFetchFailed(Group*, void*, uint64_t index) override;
    void onObjectRequest(Group*, void*, uint64_t index, int32_t handle) override;
    bool onFetchResult(Group*, void*, uint64_t index, const uint8_t* bytes, uint32_t length) override;
    bool onPosting(Group*, void*, const uint8_t* bytes, uint32_t length) override;
    void onStreamKnown(Group*, void*, MulticastStreamSubscriber* stream) override;
    void onStreamMessage(MulticastStream* stream, void* context, const uint8_t* bytes, uint32_t length,
        uint64_t firstFragment, uint32_t fragmentCount) override;
    void onStreamGone(MulticastStream* stream, void* context, int reason) override;
    void onStreamFragmentRequest(MulticastStreamSubscriber* stream, void* context, uint64_t sequence) override;

    // StreamRelayHost: a relay's flow back to the server ("FC"), on the relay flow's session.
    bool openReturnFlow(StreamFlowRecord* record) override;
    void closeRelay(StreamFlowRecord*) override { }

    // MulticastReceiver: a datagram on one of this group's sockets.
    void multicastReceived(int32_t socketId, const uint8_t* bytes, uint32_t length, const NetAddress& source) override;
    void multicastSocketClosed(int32_t socketId) override;

    // The members contacted because they announced themselves; from the tenth on they are only
    // noted.
    static constexpr uint32_t kAnnouncedNeighborLimit = 10;
    // Stream descriptors heard by IP multicast are taken while fewer streams than this are known.
    static constexpr size_t kMulticastStreamLimit = 16;

private:
    // The neighbour's record (its peer ID from the certificate, or the one kept when it joined);
    // joined adds it to the known neighbours, leaving removes it.
    std::pair<std::string, std::string> neighborRecord(const Uint256& address, PeerCertificate* certificate, bool joined);
    // A copy, since a handle told may close and leave the list.
    std::vector<NetGroupHandle*> handles() const { return m_handles; }
    // The announcement alarm's task: sends this member's announcement to every any-source
    // address and sets the next.
    void sendAnnouncement(TaskAlarm* alarm);
    void scheduleAnnouncement(int32_t delay);
    // An announced member: connected to at the datagram's source; false when it is this member.
    bool contactAnnouncedMember(const MulticastDatagramValue& peerId, const NetAddress& source);
    uint32_t randomNumber();
    void closeMulticast();
    // What a datagram says of multicast streams: descriptors subscribed to, fragments handed to
    // the played stream of the datagram's stream ID.
    void takeMulticastStreams(const MulticastDatagramContents& contents);
    void subscribePendingDescriptors();

    // A played stream with its name and the handles that get its messages (the stream's
    // context).
    struct PlayedStream {
        RefPtr<MulticastStreamSubscriber> stream;
        std::string name;
        std::vector<NetGroupHandle*> handles;
        RefPtr<GroupFlowMeter> multicastMeter;
    };
    void streamGone(MulticastStream* stream);

    struct ListenedAddress {
        RefPtr<MulticastAddressSpec> spec;
        int32_t socketId { -1 };
    };

    // The listener of the group's flows with the server, which the engine hands what arrives on
    // them.
    class ServerFlowListener final : public InstanceListener {
    public:
        explicit ServerFlowListener(NetGroupCore& core)
            : m_core(core)
        {
        }
        void onRecvFlow(RecvFlow* flow) override { m_core.serverFlowOffered(flow); }
        void onMessage(RecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t, uint32_t) override
        {
            m_core.serverMessage(flow, bytes, length);
        }
        void onRecvFlowClosed(RecvFlow* flow, void*, int) override { m_core.serverFlowClosed(flow); }
        void onSendFlowClosed(SendFlow* flow, void*, uint64_t) override { m_core.serverSendFlowClosed(flow); }

    private:
        NetGroupCore& m_core;
    };
    void serverFlowOffered(RecvFlow* flow);
    void serverMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length);
    void serverFlowClosed(RecvFlow* flow);
    void serverSendFlowClosed(SendFlow* flow);
    // What the server sends on a relay flow: first the stream's descriptor, then fragments
    // (0x20), fragment numbers it holds (0x22) and requests of the relay's figures (0x25).
    void relayMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length);
    StreamFlowRecord* relayOfFlow(const RecvFlow* flow) const;
    static MulticastStream* relayedStream(const StreamFlowRecord& record);
    // The relay's figures, sent back to the server: 0x25 and options of VLU numbers.
    bool sendRelayReport(StreamFlowRecord& record);
    // The relay ends: its last report goes, its flows close.
    void endRelay(MulticastStream* stream);
    // Connects to (mode 0) or notes (mode 2) the member of the peer ID, with the server's
    // address as where to find it: the server introduces it.
    bool connectPeer(const uint8_t* peerId, uint32_t length, int mode);
    void closeServerChannel();
    static void letFlowGo(Flow* flow);

    RtmfpConnectionAdapter& m_adapter;
    std::string m_key;
    ServerFlowListener m_serverListener { *this };
    bool m_serverChannelWanted { false };
    SendFlow* m_serverChannel { nullptr };
    RecvFlow* m_serverReturn { nullptr };
    // The server's relay flows whose descriptor has not come yet, and the relays by stream.
    std::vector<RefPtr<RecvFlow>> m_pendingRelays;
    std::map<MulticastStream*, RefPtr<StreamFlowRecord>> m_relays;
    RefPtr<Group> m_group;
    // Bootstrap peers of joins made before the server accepted the connection.
    std::vector<std::vector<uint8_t>> m_bootstrapPeers;
    std::vector<NetGroupHandle*> m_handles;
    std::map<std::string, std::string> m_neighbors;
    bool m_routing { false };
    bool m_posting { false };
    bool m_multicast { false };
    bool m_closed { false };
    std::map<MulticastStream*, std::unique_ptr<PlayedStream>> m_played;
    std::vector<NetGroupHandle*> m_waiting;

    bool m_memberUpdates { false };
    MulticastDatagramCipher m_multicastCipher;
    std::vector<ListenedAddress> m_multicastAddresses;
    // The announcement alarm (held), none until the first multicast address is added.
    TaskAlarm* m_announcementAlarm { nullptr };
    // Announcements that still ask members to answer; announcements heard that do not push a
    // due answer back; members contacted because they announced themselves.
    uint32_t m_burstCount { 0 };
    uint32_t m_suppressionCount { 0 };
    uint32_t m_announcedContacts { 0 };
    std::vector<uint8_t> m_plaintext;
    // Descriptors of the specifier waiting for the alarm that subscribes to them.
    std::vector<std::vector<uint8_t>> m_pendingDescriptors;
    TaskAlarm* m_descriptorAlarm { nullptr };
};

// The group address (a Uint256) as 64 lower-case hex digits; empty when it cannot be written.
std::string groupAddressText(const Uint256& address);

} // namespace peer
