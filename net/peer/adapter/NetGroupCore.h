#pragma once

// One joined group of a connection, shared by every NetGroupHandle of its group ID: the engine
// group, the neighbours it reports (with their peer IDs, which a later handle gets as its
// initial state), and the group's happenings told to each handle. Routed messages reach the
// handles only when the specifier enables routing, and posts are taken only when it enables
// posting. The group leaves when its last handle closes. Lives on the protocol thread; the
// adapter keeps it until the adapter goes, so a closed handle's pointer to it stays valid.

#include "net/peer/groups/Group.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace peer {

class NetGroupHandle;
class RtmfpConnectionAdapter;

class NetGroupCore final : public GroupEventListener {
public:
    // The key is the group ID as 64 lower-case hex digits.
    NetGroupCore(RtmfpConnectionAdapter& adapter, std::string key, bool routing, bool posting);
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
    // The last handle gone, the group leaves.
    void removeHandle(NetGroupHandle* handle);
    // Leaves the group; every handle closes.
    void close();
    // The neighbours known now: group address text to peer ID text (empty when unknown).
    const std::map<std::string, std::string>& neighbors() const { return m_neighbors; }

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

private:
    // The neighbour's record (its peer ID from the certificate, or the one kept when it joined);
    // joined adds it to the known neighbours, leaving removes it.
    std::pair<std::string, std::string> neighborRecord(const Uint256& address, PeerCertificate* certificate, bool joined);
    // A copy, since a handle told may close and leave the list.
    std::vector<NetGroupHandle*> handles() const { return m_handles; }

    RtmfpConnectionAdapter& m_adapter;
    std::string m_key;
    RefPtr<Group> m_group;
    std::vector<NetGroupHandle*> m_handles;
    std::map<std::string, std::string> m_neighbors;
    bool m_routing { false };
    bool m_posting { false };
    bool m_closed { false };
};

// The group address (a Uint256) as 64 lower-case hex digits; empty when it cannot be written.
std::string groupAddressText(const Uint256& address);

} // namespace peer
