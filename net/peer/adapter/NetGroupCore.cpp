#include "net/peer/adapter/NetGroupCore.h"

#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/support/ObjectSnapshots.h"

#include <algorithm>

namespace peer {

std::string groupAddressText(const Uint256& address)
{
    uint8_t bytes[Uint256::kBytes];
    address.getBytes(bytes);
    ByteBuffer text;
    if (!text.appendHex(bytes, sizeof bytes))
        return std::string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

NetGroupCore::NetGroupCore(RtmfpConnectionAdapter& adapter, std::string key, bool routing, bool posting)
    : m_adapter(adapter)
    , m_key(std::move(key))
    , m_routing(routing)
    , m_posting(posting)
{
}

NetGroupCore::~NetGroupCore()
{
    close();
}

bool NetGroupCore::join(const char* keyText, const char* engineText)
{
    Group* group = joinGroup(m_adapter.instance(), keyText, engineText, this, this);
    if (!group)
        return false;
    m_group = keepAlive(group);
    return true;
}

void NetGroupCore::addHandle(NetGroupHandle* handle)
{
    if (std::find(m_handles.begin(), m_handles.end(), handle) == m_handles.end())
        m_handles.push_back(handle);
}

void NetGroupCore::removeHandle(NetGroupHandle* handle)
{
    auto found = std::find(m_handles.begin(), m_handles.end(), handle);
    if (found == m_handles.end())
        return;
    m_handles.erase(found);
    if (m_handles.empty())
        close();
}

void NetGroupCore::close()
{
    if (m_closed)
        return;
    m_closed = true;
    for (NetGroupHandle* handle : handles())
        handle->coreClosed();
    m_handles.clear();
    m_neighbors.clear();
    RefPtr<Group> group = std::move(m_group);
    if (group)
        group->close();
}

void NetGroupCore::onGroupClosed(Group*, void*)
{
    for (NetGroupHandle* handle : handles())
        handle->coreClosed();
}

std::pair<std::string, std::string> NetGroupCore::neighborRecord(
    const Uint256& address, PeerCertificate* certificate, bool joined)
{
    // A neighbour that leaves may have lost its certificate with its flows: its peer ID is the
    // one kept when it joined.
    EndpointDiscriminator identity;
    const char* known = certificate && identity.fromCertificate(certificate) ? identity.peerIdText() : nullptr;
    std::string addressText = groupAddressText(address);
    std::string peerId = known ? known : "";
    auto found = m_neighbors.find(addressText);
    if (peerId.empty() && found != m_neighbors.end())
        peerId = found->second;
    if (joined)
        m_neighbors[addressText] = peerId;
    else if (found != m_neighbors.end())
        m_neighbors.erase(found);
    return { addressText, peerId };
}

void NetGroupCore::onNeighborJoined(Group*, void*, const Uint256& address, PeerCertificate* certificate)
{
    auto [addressText, peerId] = neighborRecord(address, certificate, true);
    for (NetGroupHandle* handle : handles())
        handle->neighborConnected(addressText, peerId);
}

void NetGroupCore::onNeighborLeft(Group*, void*, const Uint256& address, PeerCertificate* certificate)
{
    auto [addressText, peerId] = neighborRecord(address, certificate, false);
    for (NetGroupHandle* handle : handles())
        handle->neighborDisconnected(addressText, peerId);
}

void NetGroupCore::onCoverageChanged(Group*, void*)
{
    for (NetGroupHandle* handle : handles())
        handle->localCoverageChanged();
}

void NetGroupCore::onRoutedMessage(
    Group*, void*, const Uint256& from, bool fromLocal, const uint8_t* bytes, uint32_t length)
{
    if (!m_routing)
        return;
    std::string fromText = groupAddressText(from);
    for (NetGroupHandle* handle : handles())
        handle->sendToReceived(fromText, fromLocal, bytes, length);
}

bool NetGroupCore::onFetchStart(Group*, void*, uint64_t index)
{
    for (NetGroupHandle* handle : handles())
        handle->fetchSent(index);
    return true;
}

void NetGroupCore::onFetchFailed(Group*, void*, uint64_t index)
{
    for (NetGroupHandle* handle : handles())
        handle->fetchFailed(index);
}

void NetGroupCore::onObjectRequest(Group*, void*, uint64_t index, int32_t requestId)
{
    for (NetGroupHandle* handle : handles())
        handle->replicationRequested(index, requestId);
}

bool NetGroupCore::onFetchResult(Group*, void*, uint64_t index, const uint8_t* bytes, uint32_t length)
{
    for (NetGroupHandle* handle : handles())
        handle->fetchResult(index, bytes, length);
    return true;
}

bool NetGroupCore::onPosting(Group*, void*, const uint8_t* bytes, uint32_t length)
{
    if (!m_posting || length >= 16385)
        return false;
    for (NetGroupHandle* handle : handles())
        handle->postingReceived(bytes, length);
    return true;
}

} // namespace peer
