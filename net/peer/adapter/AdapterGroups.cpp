// The script side's operations on the groups of a connection: each runs on the protocol thread
// through a synchronous call against the group's handle, with the texts the script classes use
// turned into the engine's numbers and back.

#include "net/peer/adapter/NetGroupCore.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/groups/GroupJoinPlan.h"

#include <algorithm>

namespace peer {

namespace {

const char* sendResultText(int32_t code)
{
    if (code == NetGroupHandle::Sent || code == NetGroupHandle::Delivered)
        return "sent";
    return code == NetGroupHandle::NoRoute ? "no route" : "error";
}

} // namespace

// Handles of one group ID share its core: a second join of a group (by the same specifier, or
// one that differs only in its authorizations) is a new handle on the open core, with rights of
// its own, and gets the neighbours the core knows right after its "NetGroup.Connect.Success".
NetGroupHandle* RtmfpConnectionAdapter::connectGroup(
    const std::string& specifier, void* owner, AdapterStream* stream, uint64_t* serial)
{
    NetGroupHandle* joined = nullptr;
    if (serial)
        *serial = 0;
    callOnProtocolThread([&] {
        // A failed join's handle goes at once, but its serial names the owner of its status.
        auto handle = std::make_unique<NetGroupHandle>(*this, owner, ++m_lastGroupSerial);
        handle->setStream(stream);
        if (serial)
            *serial = handle->serial();
        NetGroupCore* core = nullptr;
        GroupJoinPlan plan;
        if (m_instance && m_instance->cryptoAdapter() && planGroupJoin(specifier.c_str(), *m_instance->cryptoAdapter(), &plan))
            core = coreForJoin(plan);
        std::unique_ptr<AdapterEventRecord> record = handle->newRecord(StatusEventKind);
        if (stream)
            record->code = core ? "NetStream.Connect.Success" : "NetStream.Connect.Failed";
        else
            record->code = core ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed";
        record->level = core ? "status" : "error";
        m_transport->queueEvent(record.release());
        if (!core)
            return;
        handle->attach(*core, plan);
        handle->deliverInitialState();
        core->addMulticastAddresses(plan);
        if (!m_serverless)
            core->connectBootstrapPeers(plan);
        joined = handle.get();
        if (stream)
            stream->group = joined;
        m_groups.push_back(std::move(handle));
    });
    return joined;
}

NetGroupCore* RtmfpConnectionAdapter::coreForJoin(const GroupJoinPlan& plan)
{
    std::string key(reinterpret_cast<const char*>(plan.keyText->data()), plan.keyText->length());
    // The key text ends in its NUL.
    if (!key.empty() && key.back() == '\0')
        key.pop_back();
    for (const std::unique_ptr<NetGroupCore>& core : m_groupCores) {
        if (core->key() == key && !core->isClosed())
            return core.get();
    }
    auto core = std::make_unique<NetGroupCore>(*this, key, plan.specifier.has(GroupSpecifier::Routing),
        plan.specifier.has(GroupSpecifier::Posting), plan.specifier.has(GroupSpecifier::Multicast));
    if (!core->join(reinterpret_cast<const char*>(plan.keyText->data()), reinterpret_cast<const char*>(plan.engineText->data())))
        return nullptr;
    core->group()->setMemberLifetime(NetGroupCore::kJoinedMemberLifetime);
    core->listServerAddress(serverSession());
    // An engine group starts out receiving for the nearest addresses; a joined group receives
    // only what is addressed to it until the script asks for "nearest".
    core->group()->setReceiveMode(Group::Exact);
    core->addStreamDescriptors(plan);
    // A group whose specifier asks for the server channel tells the server it joined, once the
    // server accepted the connection.
    core->setServerChannelWanted(plan.specifier.has(GroupSpecifier::ServerChannel));
    if (m_peerEventsEnabled.load())
        core->openServerChannel(m_serverChannel);
    m_groupCores.push_back(std::move(core));
    return m_groupCores.back().get();
}

bool RtmfpConnectionAdapter::withOpenGroup(
    NetGroupHandle* handle, const std::function<void(NetGroupHandle&)>& operation)
{
    if (!handle)
        return false;
    bool ran = false;
    callOnProtocolThread([&] {
        if (!handle->isOpen())
            return;
        operation(*handle);
        ran = true;
    });
    return ran;
}

void RtmfpConnectionAdapter::closeGroup(NetGroupHandle* handle)
{
    if (handle)
        callOrDefer([this, handle] { dropGroupHandle(handle); });
}

void RtmfpConnectionAdapter::dropGroupHandle(NetGroupHandle* handle)
{
    auto found = std::find_if(m_groups.begin(), m_groups.end(),
        [handle](const std::unique_ptr<NetGroupHandle>& listed) { return listed.get() == handle; });
    if (found == m_groups.end())
        return;
    // The handle leaves its core (the group leaves with its last handle) before it goes; a core
    // left without handles goes too, so that a group joined and left again and again keeps no
    // memory of each time. Nothing runs inside the core here: this is a call, a sweep of the
    // protocol loop or deferred work.
    NetGroupCore* core = handle->core();
    handle->close();
    m_groups.erase(found);
    if (!core || !core->isClosed() || core->hasHandles())
        return;
    std::erase_if(m_groupCores, [core](const std::unique_ptr<NetGroupCore>& listed) { return listed.get() == core; });
}

bool RtmfpConnectionAdapter::postToGroup(NetGroupHandle* handle, const std::vector<uint8_t>& message)
{
    bool posted = false;
    withOpenGroup(handle, [&](NetGroupHandle& group) { posted = group.post(message); });
    return posted;
}

std::string RtmfpConnectionAdapter::sendToNearest(
    NetGroupHandle* handle, const std::vector<uint8_t>& message, const std::string& address)
{
    int32_t code = NetGroupHandle::RouteError;
    withOpenGroup(
        handle, [&](NetGroupHandle& group) { code = group.sendToNearest(message, address, nullptr, nullptr); });
    return sendResultText(code);
}

std::string RtmfpConnectionAdapter::sendToNeighbor(
    NetGroupHandle* handle, const std::vector<uint8_t>& message, const std::string& mode)
{
    static const char* const kModes[] = { "nextIncreasing", "nextDecreasing", "allNeighbors" };
    int32_t which = -1;
    for (int32_t i = 0; i < 3; ++i) {
        if (mode == kModes[i])
            which = i;
    }
    if (which < 0)
        return "error";
    int32_t code = NetGroupHandle::RouteError;
    withOpenGroup(handle, [&](NetGroupHandle& group) { code = group.sendToNeighbor(message, which); });
    return sendResultText(code);
}

std::string RtmfpConnectionAdapter::groupReceiveMode(NetGroupHandle* handle)
{
    std::string mode;
    withOpenGroup(handle,
        [&](NetGroupHandle& group) { mode = group.group()->receiveMode() == Group::Nearest ? "nearest" : "exact"; });
    return mode;
}

void RtmfpConnectionAdapter::setGroupReceiveMode(NetGroupHandle* handle, const std::string& mode)
{
    if (mode != "exact" && mode != "nearest")
        return;
    withOpenGroup(handle, [&](NetGroupHandle& group) {
        group.group()->setReceiveMode(mode == "nearest" ? Group::Nearest : Group::Exact);
    });
}

std::string RtmfpConnectionAdapter::groupReplicationStrategy(NetGroupHandle* handle)
{
    std::string strategy = "error";
    withOpenGroup(handle, [&](NetGroupHandle& group) {
        uint32_t value = group.group()->replicationStrategy();
        strategy = value == Group::LowestFirst ? "lowestFirst" : value == Group::RarestFirst ? "rarestFirst" : "error";
    });
    return strategy;
}

void RtmfpConnectionAdapter::setGroupReplicationStrategy(NetGroupHandle* handle, const std::string& strategy)
{
    if (strategy != "lowestFirst" && strategy != "rarestFirst")
        return;
    withOpenGroup(handle, [&](NetGroupHandle& group) {
        group.group()->setReplicationStrategy(strategy == "rarestFirst" ? Group::RarestFirst : Group::LowestFirst);
    });
}

double RtmfpConnectionAdapter::groupEstimatedMemberCount(NetGroupHandle* handle)
{
    double count = 0;
    withOpenGroup(handle, [&](NetGroupHandle& group) { count = group.group()->estimatedMemberCount(); });
    return count;
}

double RtmfpConnectionAdapter::groupNeighborCount(NetGroupHandle* handle)
{
    double count = 0;
    withOpenGroup(handle, [&](NetGroupHandle& group) { count = group.group()->neighborCount(); });
    return count;
}

std::array<double, 8> RtmfpConnectionAdapter::groupRates(NetGroupHandle* handle)
{
    std::array<double, 8> rates {};
    withOpenGroup(handle, [&](NetGroupHandle& open) {
        const Group& group = *open.group();
        rates = { group.postingDataSendRate(), group.postingControlSendRate(), group.postingDataReceiveRate(),
            group.postingControlReceiveRate(), group.routingSendRate(), group.routingReceiveRate(),
            group.replicationSendRate(), group.replicationReceiveRate() };
    });
    return rates;
}

void RtmfpConnectionAdapter::updateHaveObjects(NetGroupHandle* handle, double first, double last, bool add)
{
    withOpenGroup(handle, [&](NetGroupHandle& group) { group.haveObjects(first, last, add); });
}

void RtmfpConnectionAdapter::updateWantObjects(NetGroupHandle* handle, double first, double last, bool add)
{
    withOpenGroup(handle, [&](NetGroupHandle& group) { group.wantObjects(first, last, add); });
}

void RtmfpConnectionAdapter::writeRequestedObject(
    NetGroupHandle* handle, int32_t requestId, const std::vector<uint8_t>& object)
{
    withOpenGroup(handle, [&](NetGroupHandle& group) { group.writeRequestedObject(requestId, object); });
}

void RtmfpConnectionAdapter::denyRequestedObject(NetGroupHandle* handle, int32_t requestId)
{
    withOpenGroup(handle, [&](NetGroupHandle& group) { group.denyRequestedObject(requestId); });
}

bool RtmfpConnectionAdapter::addNeighbor(NetGroupHandle* handle, const std::string& peerIdText)
{
    bool added = false;
    withOpenGroup(handle, [&](NetGroupHandle& group) { added = group.addNeighbor(peerIdText, 0); });
    return added;
}

// A hint makes the peer a member this one keeps and connects to, as addNeighbor does; the group
// then keeps it among its neighbours when it chooses them.
bool RtmfpConnectionAdapter::addMemberHint(NetGroupHandle* handle, const std::string& peerIdText)
{
    bool added = false;
    withOpenGroup(handle, [&](NetGroupHandle& group) { added = group.addNeighbor(peerIdText, 1); });
    return added;
}

std::string RtmfpConnectionAdapter::convertPeerIdToGroupAddress(NetGroupHandle* handle, const std::string& peerIdText)
{
    std::string address;
    withOpenGroup(handle, [&](NetGroupHandle& group) { address = group.groupAddressOf(peerIdText); });
    return address;
}

std::string RtmfpConnectionAdapter::localCoverage(NetGroupHandle* handle, bool from)
{
    std::string text;
    withOpenGroup(handle, [&](NetGroupHandle& group) { text = group.coverageText(from); });
    return text;
}

namespace {

// Names of group streams are kept to their first 64 characters.
std::string streamNameOf(const std::string& name)
{
    size_t end = 0;
    for (size_t characters = 0; end < name.size() && characters < 64; ++characters) {
        ++end;
        while (end < name.size() && (uint8_t(name[end]) & 0xc0) == 0x80)
            ++end;
    }
    return name.substr(0, end);
}

} // namespace

bool RtmfpConnectionAdapter::publishToGroup(NetGroupHandle* handle, const std::string& name)
{
    bool published = false;
    withOpenGroup(handle, [&](NetGroupHandle& group) { published = group.publish(streamNameOf(name)); });
    return published;
}

void RtmfpConnectionAdapter::unpublishFromGroup(NetGroupHandle* handle)
{
    withOpenGroup(handle, [](NetGroupHandle& group) { group.stopPublishing(); });
}

bool RtmfpConnectionAdapter::playFromGroup(NetGroupHandle* handle, const std::string* name)
{
    bool playing = false;
    std::string kept = name ? streamNameOf(*name) : std::string();
    withOpenGroup(handle, [&](NetGroupHandle& group) { playing = group.play(name ? &kept : nullptr); });
    return playing;
}

double RtmfpConnectionAdapter::multicastParameter(NetGroupHandle* handle, int32_t selector)
{
    double value = 0;
    withOpenGroup(handle, [&](NetGroupHandle& group) { value = group.multicastParameter(selector); });
    return value;
}

void RtmfpConnectionAdapter::setMulticastParameter(NetGroupHandle* handle, int32_t selector, double value)
{
    withOpenGroup(handle, [&](NetGroupHandle& group) { group.setMulticastParameter(selector, value); });
}

bool RtmfpConnectionAdapter::multicastInfo(NetGroupHandle* handle, MulticastInfo* out)
{
    bool filled = false;
    withOpenGroup(handle, [&](NetGroupHandle& group) { filled = group.multicastInfo(out); });
    return filled;
}

} // namespace peer
