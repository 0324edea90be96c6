/*
 * Builds small groups of peers on one TestLink and records what each of them hears. GroupMesh
 * creates the members, joins them to one key and runs the link until their neighbour counts
 * settle. A GroupMember registers itself as its group's listener, so the engine's callbacks land
 * in its public counters and vectors for a test to read afterwards. Its flags choose how object
 * requests and streams are handled, and take effect at the next callback. join() has to succeed
 * before group is used.
 */
#pragma once

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/MulticastStreamEnds.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/tests/EngineTestLink.h"

#include <memory>
#include <string>
#include <vector>

namespace peer::testing {

// The peer key of an endpoint: the identity of its certificate.
inline RefPtr<ByteBuffer> peerKeyOf(LinkEndpoint& endpoint)
{
    // The crypto layer hands the identity over in memory of its own, which is released here once
    // key holds the bytes. If the certificate yields no identity, the result is an empty buffer
    // and not null.
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    if (endpoint.crypto().identityOfCertificate(&endpoint.crypto().nearCertificate(), &bytes, &length))
        key->append(bytes, length);
    cryptoFree(bytes);
    return key;
}

// One member of a group on the test link: an endpoint, its group and what its listener heard.
struct GroupMember : GroupEventListener {
    GroupMember(TestLink& link, uint16_t port, uint64_t seed)
        : m_endpoint(std::make_unique<LinkEndpoint>(link, port, seed))
        , endpoint(*m_endpoint)
    {
    }
    // Members are destroyed in reverse order of declaration, so m_endpoint, declared first, would
    // go last, after the vectors that callbacks such as onNeighborLeft write to. Resetting it in
    // the body lets those callbacks run while the whole object is still alive.
    ~GroupMember() override
    {
        // The instance closes its groups, which still report here.
        m_endpoint.reset();
    }
    bool join(const char* key, const char* engineText = nullptr)
    {
        // The group keeps this member as its listener, so the object must not move after joining.
        // GroupMesh holds its members by unique_ptr, which leaves them in place when its vector
        // grows.
        group = joinGroup(&endpoint.instance(), key, engineText, this, nullptr);
        // Drawing the manager's seed from the endpoint's random source ties it to the seed this
        // member was built with.
        if (group)
            GroupManager::of(&endpoint.instance())->setRandomSeed(endpoint.random().next());
        return group;
    }
    bool addPeer(GroupMember& other, int mode = 0)
    {
        // The group takes an array of non-const pointers, hence the cast; a single address is
        // offered.
        NetAddress* addresses[] = { const_cast<NetAddress*>(&other.endpoint.address()) };
        RefPtr<ByteBuffer> key = peerKeyOf(other.endpoint);
        return group->addPeer(key.get(), addresses, 1, mode);
    }
    GroupNeighbor* neighborFor(GroupMember& other) const
    {
        // The neighbour is found by the identity in the other member's certificate, the same key
        // that addPeer() introduces it with.
        RefPtr<ByteBuffer> key = peerKeyOf(other.endpoint);
        return static_cast<GroupNeighbor*>(group->neighbors().get(key.get()));
    }
    Uint256 address()
    {
        Uint256 near;
        endpoint.crypto().nearGroupAddress(&near);
        return near;
    }

    void onNeighborJoined(Group*, void*, const Uint256& address, PeerCertificate* certificate) override
    {
        // The address is only borrowed for the call, so the record keeps its own Uint256.
        joined.emplace_back(makeRef<Uint256>(address));
        certificates += certificate ? 1 : 0;
    }
    void onNeighborLeft(Group*, void*, const Uint256& address, PeerCertificate*) override { left.emplace_back(makeRef<Uint256>(address)); }
    void onCoverageChanged(Group*, void*) override { ++coverageChanges; }
    void onGroupClosed(Group*, void*) override { ++closed; }
    void onRoutedMessage(Group*, void*, const Uint256& from, bool fromLocal, const uint8_t* bytes, uint32_t length) override
    {
        routed.push_back({ makeRef<Uint256>(from), fromLocal, std::vector<uint8_t>(bytes, bytes + length) });
    }
    // A request is recorded first and then goes one of three ways: held with its handle for the
    // test to answer later, left to the base class, or answered at once. holdRequests wins over
    // serveObjects. Index 7 is answered with the eight bytes "object 7", so a fetched object can
    // be checked against its index.
    void onObjectRequest(Group* group, void* attachment, uint64_t index, int32_t handle) override
    {
        requests.push_back(index);
        if (holdRequests) {
            heldRequests.push_back({ index, handle });
            return;
        }
        if (!serveObjects)
            return GroupEventListener::onObjectRequest(group, attachment, index, handle);
        std::string object = "object " + std::to_string(index);
        group->writeRequestedObject(handle, reinterpret_cast<const uint8_t*>(object.data()), uint32_t(object.size()));
    }
    bool onFetchResult(Group*, void*, uint64_t index, const uint8_t* bytes, uint32_t length) override
    {
        fetched.push_back({ index, std::string(reinterpret_cast<const char*>(bytes), length) });
        return true;
    }
    void onFetchFailed(Group*, void*, uint64_t index) override { failedFetches.push_back(index); }
    bool onPosting(Group* group, void* attachment, const uint8_t* bytes, uint32_t length) override
    {
        // The base class decides. The posting is recorded with its time and that verdict even when
        // it was refused.
        bool accepted = GroupEventListener::onPosting(group, attachment, bytes, length);
        postings.push_back({ endpoint.now(), std::vector<uint8_t>(bytes, bytes + length), accepted });
        return accepted;
    }

    // Streams are started in the member's receive order unless it refuses them.
    void onStreamKnown(Group* group, void* attachment, MulticastStreamSubscriber* stream) override
    {
        // Counted ahead of the check, so streamsKnown includes the streams that are not played.
        ++streamsKnown;
        if (!playStreams)
            return GroupEventListener::onStreamKnown(group, attachment, stream);
        stream->start(this, streamOrder);
        // This reference keeps the stream object alive for the test even after the group has let
        // go of it.
        played.push_back(keepAlive(stream));
    }
    // The qualified call runs MulticastStream's own close() and passes over an override in a
    // derived class. The bytes are copied into the record only after it, which is what puts their
    // lifetime to the test.
    void onStreamMessage(MulticastStream* stream, void*, const uint8_t* bytes, uint32_t length, uint64_t first, uint32_t count) override
    {
        // The stream and its records gone before the bytes are read: they must stay readable.
        if (closeStreamsOnMessage)
            stream->MulticastStream::close();
        streamMessages.push_back({ std::vector<uint8_t>(bytes, bytes + length), first, count });
    }
    void onStreamGone(MulticastStream*, void*, int reason) override { streamsGone.push_back(reason); }
    void onStreamFragmentArrived(MulticastStream*, void*, uint64_t sequence) override { fragmentsArrived.push_back(sequence); }
    void onStreamFragmentRequest(MulticastStreamSubscriber*, void*, uint64_t sequence) override { fragmentRequests.push_back(sequence); }

private:
    // Stands ahead of endpoint because members are initialised in declaration order and that
    // reference is bound to *m_endpoint.
    std::unique_ptr<LinkEndpoint> m_endpoint;

public:
    LinkEndpoint& endpoint;
    Group* group { nullptr };
    std::vector<RefPtr<Uint256>> joined;
    std::vector<RefPtr<Uint256>> left;
    int certificates { 0 };
    int coverageChanges { 0 };
    int closed { 0 };
    struct Posting {
        uint64_t time;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<Posting> postings;
    struct Routed {
        RefPtr<Uint256> from;
        bool fromLocal;
        std::vector<uint8_t> bytes;
    };
    std::vector<Routed> routed;
    // Has an effect only while holdRequests is false.
    bool serveObjects { true };
    // Requests kept for a later answer: index and handle.
    bool holdRequests { false };
    std::vector<std::pair<uint64_t, int32_t>> heldRequests;
    std::vector<uint64_t> requests;
    std::vector<std::pair<uint64_t, std::string>> fetched;
    std::vector<uint64_t> failedFetches;
    bool playStreams { true };
    bool closeStreamsOnMessage { false };
    MulticastStreamSubscriber::ReceiveOrder streamOrder { MulticastStreamSubscriber::InOrder };
    int streamsKnown { 0 };
    std::vector<RefPtr<MulticastStreamSubscriber>> played;
    struct StreamMessage {
        std::vector<uint8_t> bytes;
        uint64_t first;
        uint32_t count;
    };
    std::vector<StreamMessage> streamMessages;
    std::vector<int> streamsGone;
    std::vector<uint64_t> fragmentsArrived;
    std::vector<uint64_t> fragmentRequests;
};

// Members on one link, each joined to the group key.
struct GroupMesh {
    explicit GroupMesh(size_t count, uint64_t seed = 3, const char* key = "group")
        : link(seed)
    {
        // Ports count up from 6000 and seeds from seed * 100, so the default seed of 3 gives the
        // members 300, 301 and so on, and each has a seed of its own.
        for (size_t i = 0; i < count; ++i) {
            members.push_back(std::make_unique<GroupMember>(link, uint16_t(6000 + i), seed * 100 + i));
            members.back()->join(key);
        }
    }
    GroupMember& operator[](size_t i) { return *members[i]; }
    // Members linked in a chain, left to settle into a full mesh.
    GroupMesh& chained()
    {
        // Each member is told only of the one before it, so four members get three introductions
        // and the groups have to find the other links themselves. With fewer than two members
        // nothing is added.
        for (size_t i = 1; i < members.size(); ++i)
            members[i]->addPeer(*members[i - 1]);
        return *this;
    }
    // Runs until every member has the number of joined neighbours, or the time passes.
    bool settle(int32_t neighbors, uint64_t limit = 60000)
    {
        // The count has to match exactly, so a full mesh of n members waits for n - 1. Every
        // member must have joined, since its group is read each time the condition is tested.
        return link.runUntil(
            [&] {
                for (auto& member : members) {
                    if (member->group->neighborCount() != neighbors)
                        return false;
                }
                return true;
            },
            limit);
    }

    // Declared before members so that it is destroyed after them: the endpoints are built on this
    // link and close while it still exists.
    TestLink link;
    std::vector<std::unique_ptr<GroupMember>> members;
};

} // namespace peer::testing
