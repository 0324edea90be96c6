#include "GroupTestMesh.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/support/Vlu.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::GroupMember;
using testing::GroupMesh;
using testing::peerKeyOf;

bool sameAddress(const Uint256& a, const Uint256& b)
{
    return Uint256::equals(a, b);
}

// Two members told of each other join as neighbours; a third that knows only the first learns
// of the second from the first's member list and links to it too.
TEST(GroupMembership, MembersLinkAndLearnOfEachOtherFromMemberLists)
{
    GroupMesh mesh(3);
    ASSERT_TRUE(mesh[0].addPeer(mesh[1]));
    ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[0].group->neighborCount() == 1 && mesh[1].group->neighborCount() == 1; }, 10000));
    ASSERT_EQ(mesh[0].joined.size(), 1u);
    EXPECT_TRUE(sameAddress(*mesh[0].joined[0], mesh[1].address()));
    EXPECT_TRUE(sameAddress(*mesh[1].joined[0], mesh[0].address()));
    EXPECT_EQ(mesh[0].certificates, 1);
    ASSERT_TRUE(mesh[2].addPeer(mesh[0]));
    ASSERT_TRUE(mesh.settle(2, 20000));
    // A member list sent before the far end joined is not read there; asked for again, every
    // list is.
    for (size_t i = 0; i < 3; ++i) {
        for (const RefPtr<GroupNeighbor>& neighbor : mesh[i].group->ring())
            neighbor->sendMemberList(true);
    }
    mesh.link.runFor(1000);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh[i].joined.size(), 2u) << i;
        // The others' lists name this member too.
        EXPECT_EQ(mesh[i].group->members().size(), 3) << i;
        // Each knows where the others see it.
        for (size_t j = 0; j < 3; ++j) {
            if (i == j)
                continue;
            GroupNeighbor* neighbor = mesh[i].neighborFor(mesh[j]);
            ASSERT_NE(neighbor, nullptr) << i << j;
            EXPECT_TRUE(neighbor->isJoined());
            EXPECT_TRUE(sameAddress(neighbor->address(), mesh[j].address()));
            EXPECT_TRUE(neighbor->hasReportedAddress()) << i << j;
            EXPECT_TRUE(neighbor->reportedAddress().equals(&mesh[i].endpoint.address())) << i << j;
        }
    }
    // The ring is in clockwise order from each member's own address.
    for (size_t i = 0; i < 3; ++i) {
        std::vector<RefPtr<GroupNeighbor>> ring = mesh[i].group->ring();
        ASSERT_EQ(ring.size(), 2u);
        Uint256 near = mesh[i].address();
        EXPECT_TRUE(Uint256::inArc(near, ring[1]->address(), ring[0]->address())) << i;
    }
    // A member that leaves is reported gone by the others.
    mesh[2].group->leave();
    ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[0].group->neighborCount() == 1 && mesh[1].group->neighborCount() == 1; }, 20000));
    ASSERT_EQ(mesh[0].left.size(), 1u);
    EXPECT_TRUE(sameAddress(*mesh[0].left[0], mesh[2].address()));
    EXPECT_EQ(mesh[2].closed, 0);
}

// A group whose owner went before it (it forgot its listener) still links and unlinks, and
// its coverage still moves, but tells nobody: neighbours joining and leaving, a new arc.
TEST(GroupMembership, AGroupWithoutItsListenerTellsNothing)
{
    GroupMesh mesh(3);
    ASSERT_TRUE(mesh[1].addPeer(mesh[0]));
    ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[0].group->neighborCount() == 1; }, 10000));
    GroupMember& forgotten = mesh[0];
    size_t joined = forgotten.joined.size();
    int coverageChanges = forgotten.coverageChanges;
    forgotten.group->forgetListener();
    EXPECT_EQ(forgotten.group->listener(), nullptr);
    EXPECT_EQ(forgotten.group->attachment(), nullptr);
    ASSERT_TRUE(mesh[2].addPeer(forgotten));
    ASSERT_TRUE(mesh.settle(2, 20000));
    forgotten.group->setReceiveMode(Group::Exact);
    mesh[2].group->leave();
    ASSERT_TRUE(mesh.link.runUntil([&] { return forgotten.group->neighborCount() == 1; }, 20000));
    EXPECT_EQ(forgotten.joined.size(), joined);
    EXPECT_TRUE(forgotten.left.empty());
    EXPECT_EQ(forgotten.coverageChanges, coverageChanges);
    // The member that still listens heard it all.
    EXPECT_EQ(mesh[1].joined.size(), 2u);
    EXPECT_EQ(mesh[1].left.size(), 1u);
}

// The join proof: an HMAC keyed with the engine group text over the receiver's nonce. Members
// with the same text link; a member with another text (or none against one) is refused.
TEST(GroupMembership, JoiningNeedsTheProofOfTheSameEngineGroupText)
{
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        bool links;
    };
    const Case cases[] = {
        { "no texts", nullptr, nullptr, true },
        { "the same text", "G:0103", "G:0103", true },
        { "different texts", "G:0103", "G:0103ab", false },
        { "a text against none", "G:0103", nullptr, false },
    };
    for (const Case& c : cases) {
        testing::TestLink link(9);
        GroupMember first(link, 6100, 41);
        GroupMember second(link, 6101, 42);
        ASSERT_TRUE(first.join("group", c.first)) << c.what;
        ASSERT_TRUE(second.join("group", c.second)) << c.what;
        ASSERT_TRUE(first.addPeer(second)) << c.what;
        link.runFor(10000);
        EXPECT_EQ(second.group->neighborCount(), c.links ? 1 : 0) << c.what;
        EXPECT_EQ(first.group->neighborCount(), c.links ? 1 : 0) << c.what;
    }
}

// A neighbour whose link never joins costs its member a backoff that doubles up to 900 ticks;
// a member in backoff is not chosen for connecting.
TEST(GroupMembership, FailedLinksBackOffUpTo900Ticks)
{
    GroupMesh mesh(1);
    Group& group = *mesh[0].group;
    // A member nobody answers for: no address is known for it.
    RefPtr<ByteBuffer> stranger = makeRef<ByteBuffer>();
    std::vector<uint8_t> id(34, 0x5a);
    id[0] = 33;
    id[1] = 0x0f;
    stranger->append(id.data(), uint32_t(id.size()));
    ASSERT_NE(group.findMember(stranger.get(), true), nullptr);
    const uint64_t expected[] = { 128, 256, 512, 900, 900 };
    for (uint64_t backoff : expected) {
        ASSERT_TRUE(group.ensureNeighbor(stranger.get()));
        ASSERT_NE(group.neighbors().get(stranger.get()), nullptr);
        mesh.link.runFor(GroupNeighbor::kJoinLimit + 1);
        EXPECT_EQ(group.neighbors().get(stranger.get()), nullptr);
        GroupMemberRecord* record = group.findMember(stranger.get(), false);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->backoff, backoff);
        EXPECT_TRUE(record->isInBackoff(mesh[0].endpoint.instance().tick()));
        std::vector<RefPtr<GroupMemberRecord>> chosen;
        ASSERT_TRUE(group.chooseMembers(&chosen, group.nearAddress(), Group::ToConnect));
        EXPECT_TRUE(chosen.empty());
    }
    EXPECT_EQ(mesh[0].joined.size(), 0u);
}

// Sizes, arcs and modes of a group alone: one member counts itself; in nearest mode without
// neighbours in nearest mode it takes the whole ring from the point opposite itself; in exact
// mode only its own address; setting the mode it already has changes nothing the listener hears.
TEST(GroupMembership, AGroupAloneCoversTheRingOrItsOwnAddress)
{
    GroupMesh mesh(1);
    Group& group = *mesh[0].group;
    EXPECT_EQ(group.estimatedMemberCount(), 1.0);
    EXPECT_EQ(group.receiveMode(), uint32_t(Group::Nearest));
    Uint256 near = mesh[0].address();
    Uint256 half;
    half.setHalf();
    Uint256 opposite;
    Uint256::add(near, half, opposite);
    EXPECT_TRUE(Uint256::equals(group.coverageFrom(), opposite));
    Uint256 span;
    Uint256::subtract(group.coverageTo(), group.coverageFrom(), span);
    Uint256 max;
    max.setMax();
    EXPECT_TRUE(Uint256::equals(span, max));
    group.setReceiveMode(Group::Exact);
    EXPECT_TRUE(Uint256::equals(group.coverageFrom(), near));
    EXPECT_TRUE(Uint256::equals(group.coverageTo(), near));
    EXPECT_EQ(mesh[0].coverageChanges, 1);
    group.setReceiveMode(Group::Exact);
    EXPECT_EQ(mesh[0].coverageChanges, 1);
}

// Neighbours tell each other their receive mode; in nearest mode each takes the arc halfway to
// its nearest neighbours on either side that are in nearest mode too.
TEST(GroupMembership, NearestModeCoversHalfwayToTheNeighbours)
{
    GroupMesh mesh(3, 5);
    ASSERT_TRUE(mesh[0].addPeer(mesh[1]));
    ASSERT_TRUE(mesh[0].addPeer(mesh[2]));
    ASSERT_TRUE(mesh.settle(2, 20000));
    mesh.link.runFor(1000);
    for (size_t i = 0; i < 3; ++i) {
        Group& group = *mesh[i].group;
        std::vector<RefPtr<GroupNeighbor>> ring = group.ring();
        Uint256 near = mesh[i].address();
        Uint256 span, half, from, to;
        Uint256::subtract(near, ring.back()->address(), span);
        Uint256::halve(span, half);
        Uint256::subtract(near, half, from);
        Uint256::subtract(ring.front()->address(), near, span);
        Uint256::halve(span, half);
        Uint256::add(near, half, to);
        EXPECT_TRUE(Uint256::equals(group.coverageFrom(), from)) << i;
        EXPECT_TRUE(Uint256::equals(group.coverageTo(), to)) << i;
        EXPECT_GT(group.estimatedMemberCount(), 2.9) << i;
    }
    // The first member switches to exact: the others no longer count it as nearest.
    mesh[0].group->setReceiveMode(Group::Exact);
    mesh.link.runFor(1000);
    GroupNeighbor* seen = mesh[1].neighborFor(mesh[0]);
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(seen->flags() & GroupNeighbor::NearestMode);
    EXPECT_TRUE(mesh[1].neighborFor(mesh[2])->flags() & GroupNeighbor::NearestMode);
}

std::vector<uint8_t> wireAddress(const char* text, uint16_t port, int family = AF_INET6)
{
    RefPtr<NetAddress> address = makeRef<NetAddress>();
    if (family == AF_INET) {
        sockaddr_in raw {};
        raw.sin_family = AF_INET;
        raw.sin_port = htons(port);
        inet_pton(AF_INET, text, &raw.sin_addr);
        address->setFromSockaddr(&raw);
    } else {
        sockaddr_in6 raw {};
        raw.sin6_family = AF_INET6;
        raw.sin6_port = htons(port);
        inet_pton(AF_INET6, text, &raw.sin6_addr);
        address->setFromSockaddr(&raw);
    }
    uint8_t wire[NetAddress::kWireSizeIPv6];
    size_t size = address->encode(wire);
    return std::vector<uint8_t>(wire, wire + size);
}

void appendOptionTo(std::vector<uint8_t>& out, uint64_t type, const std::vector<uint8_t>& value)
{
    RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
    appendOption(type, value.data(), uint32_t(value.size()), bytes.get());
    out.insert(out.end(), bytes->data(), bytes->data() + bytes->length());
}

void appendEntry(std::vector<uint8_t>& out, const std::vector<uint8_t>& key, uint64_t age, const std::vector<uint8_t>& addresses)
{
    uint8_t vlu[kVluMaxSize];
    out.insert(out.end(), vlu, vlu + vluEncode(key.size(), vlu));
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), vlu, vlu + vluEncode(age, vlu));
    appendOptionTo(out, GroupNeighbor::AddressesOption, addresses);
    out.push_back(0);
}

std::vector<uint8_t> keyOf(uint8_t fill)
{
    std::vector<uint8_t> key(34, fill);
    key[0] = 33;
    key[1] = 0x0f;
    return key;
}

// A member list read from a neighbour: entries as old as the member lifetime (in whole seconds)
// are taken, older ones skipped; the neighbour's own list keeps its observed address and the first
// seven listed; link-local addresses of members are dropped. The list this node sends leaves
// link-local addresses out (fe80::/10 only).
TEST(GroupMembership, MemberListsKeepFreshMembersAndLeaveLinkLocalAddressesOut)
{
    GroupMesh mesh(2, 7);
    ASSERT_TRUE(mesh[0].addPeer(mesh[1]));
    ASSERT_TRUE(mesh.settle(1, 20000));
    mesh.link.runFor(400000);
    Group& group = *mesh[0].group;
    group.setMemberLifetime(360000);
    GroupNeighbor* neighbor = mesh[0].neighborFor(mesh[1]);
    ASSERT_NE(neighbor, nullptr);
    uint64_t tick = mesh[0].endpoint.instance().tick();

    std::vector<uint8_t> list = { GroupNeighbor::MemberList };
    std::vector<uint8_t> nine;
    for (int i = 1; i <= 9; ++i) {
        std::vector<uint8_t> one = wireAddress(("10.0.0." + std::to_string(i)).c_str(), 1000, AF_INET);
        nine.insert(nine.end(), one.begin(), one.end());
    }
    appendOptionTo(list, GroupNeighbor::AddressesOption, nine);
    list.push_back(0);
    std::vector<uint8_t> mixed = wireAddress("fe80::1", 2000);
    std::vector<uint8_t> siteLocal = wireAddress("fec0::1", 2000);
    mixed.insert(mixed.end(), siteLocal.begin(), siteLocal.end());
    appendEntry(list, keyOf(0x61), 360, mixed);
    appendEntry(list, keyOf(0x62), 361, mixed);
    appendEntry(list, keyOf(0x63), 0, {});
    neighbor->onControlMessage(list.data(), uint32_t(list.size()));

    RefPtr<ByteBuffer> accepted = makeRef<ByteBuffer>();
    accepted->append(keyOf(0x61).data(), 34);
    RefPtr<ByteBuffer> skipped = makeRef<ByteBuffer>();
    skipped->append(keyOf(0x62).data(), 34);
    RefPtr<ByteBuffer> fresh = makeRef<ByteBuffer>();
    fresh->append(keyOf(0x63).data(), 34);
    GroupMemberRecord* record = group.findMember(accepted.get(), false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->lastHeard, tick - 361);
    EXPECT_EQ(record->addressHints().size(), 1);
    EXPECT_EQ(group.findMember(skipped.get(), false), nullptr);
    ASSERT_NE(group.findMember(fresh.get(), false), nullptr);
    EXPECT_EQ(group.findMember(fresh.get(), false)->lastHeard, tick - 1);
    RefPtr<ByteBuffer> neighborKey = peerKeyOf(mesh[1].endpoint);
    GroupMemberRecord* neighborRecord = group.findMember(neighborKey.get(), false);
    ASSERT_NE(neighborRecord, nullptr);
    EXPECT_EQ(neighborRecord->addressHints().size(), 8);

    // What this node announces to the neighbour about a member with both addresses.
    RefPtr<UniqueSortedSet> both = makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
    for (const std::vector<uint8_t>* wire : { &mixed }) {
        for (size_t at = 0; at < wire->size();) {
            RefPtr<NetAddress> address = makeRef<NetAddress>();
            at += address->decode(wire->data() + at, wire->data() + wire->size());
            both->insert(address.get());
        }
    }
    record->setAddressHints(both.get(), true);
    RefPtr<ByteBuffer> sent = makeRef<ByteBuffer>();
    ASSERT_TRUE(neighbor->buildMemberList(false, sent.get()));
    std::vector<uint8_t> bytes(sent->data(), sent->data() + sent->length());
    std::vector<uint8_t> key = keyOf(0x61);
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    // The key, its age, then option 10 with the one address that is not link-local.
    std::vector<uint8_t> expected;
    uint8_t vlu[kVluMaxSize];
    uint64_t age = mesh[0].endpoint.instance().tick() - record->lastHeard;
    expected.insert(expected.end(), vlu, vlu + vluEncode(age, vlu));
    appendOptionTo(expected, GroupNeighbor::AddressesOption, siteLocal);
    expected.push_back(0);
    std::vector<uint8_t> actual(at + long(key.size()), std::min(bytes.end(), at + long(key.size() + expected.size())));
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace peer

namespace peer {
namespace {

RefPtr<ByteBuffer> strangerKey(uint8_t fill)
{
    std::vector<uint8_t> key(34, fill);
    key[0] = 33;
    key[1] = 0x0f;
    RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
    bytes->append(key.data(), uint32_t(key.size()));
    return bytes;
}

// Member expiry: members not heard of within the lifetime go, explicitly added ones never; when
// unconnected members crowd the table (20 or more, and at least twice as many as neighbours) a
// few more go at random, at most an eighth of them counting the expired.
TEST(GroupMembership, ExpiryForgetsSilentMembersAndThinsACrowd)
{
    struct Case {
        const char* what;
        int neighbors;
        int expired;
        bool culls;
    };
    const Case cases[] = {
        { "more than half as many neighbours as unconnected members", 11, 0, false },
        { "at least twice as many unconnected members as neighbours", 10, 0, true },
        { "expired members count towards the cull", 0, 3, false },
    };
    for (const Case& c : cases) {
        GroupMesh mesh(1, 53);
        Group& group = *mesh[0].group;
        group.setMemberLifetime(10000);
        mesh.link.runFor(60000);
        uint64_t tick = mesh[0].endpoint.instance().tick();
        for (int i = 0; i < c.neighbors; ++i)
            ASSERT_TRUE(group.ensureNeighbor(strangerKey(uint8_t(0x80 + i)).get())) << c.what;
        for (int i = 0; i < 20; ++i) {
            GroupMemberRecord* record = group.findMember(strangerKey(uint8_t(i)).get(), true);
            ASSERT_NE(record, nullptr);
            record->lastHeard = i < c.expired ? tick - 11 : tick - 1;
        }
        // One more, silent for long but added explicitly.
        GroupMemberRecord* kept = group.findMember(strangerKey(0x70).get(), true);
        kept->lastHeard = 0;
        kept->flags |= GroupMemberRecord::AddedExplicitly;
        int before = group.members().size();
        int removed = 0;
        for (int round = 0; round < 8; ++round) {
            group.expireMembers();
            removed = before - group.members().size();
        }
        EXPECT_NE(group.findMember(strangerKey(0x70).get(), false), nullptr) << c.what;
        if (c.culls) {
            // 21 unconnected members: each round may take up to 21 / 8 = 2.
            EXPECT_GT(removed, 0) << c.what;
        } else {
            EXPECT_EQ(removed, c.expired) << c.what;
        }
    }
}

} // namespace
} // namespace peer

namespace peer {
namespace {

// Members that are stale (not heard of for 300 ticks) or known only by a hint are still chosen
// around this node's own address, but not around another member's.
TEST(GroupMembership, StaleAndHintOnlyMembersAreChosenOnlyAroundNear)
{
    GroupMesh mesh(1, 67);
    Group& group = *mesh[0].group;
    mesh.link.runFor(400000);
    uint64_t tick = mesh[0].endpoint.instance().tick();
    std::vector<GroupMemberRecord*> records;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> key(34, uint8_t(0x20 + i));
        key[0] = 33;
        key[1] = 0x0f;
        RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
        bytes->append(key.data(), uint32_t(key.size()));
        GroupMemberRecord* record = group.findMember(bytes.get(), true);
        ASSERT_NE(record, nullptr);
        record->lastHeard = tick - 301;
        record->flags |= GroupMemberRecord::Heard;
        records.push_back(record);
    }
    // The last is fresh but known only by a hint.
    records[3]->lastHeard = tick;
    records[3]->flags = GroupMemberRecord::HintOnly;
    std::vector<RefPtr<GroupMemberRecord>> aroundNear;
    ASSERT_TRUE(group.chooseMembers(&aroundNear, group.nearAddress(), Group::ToConnect));
    EXPECT_EQ(aroundNear.size(), 4u);
    std::vector<RefPtr<GroupMemberRecord>> aroundOther;
    ASSERT_TRUE(group.chooseMembers(&aroundOther, records[0]->address(), Group::ToConnect));
    EXPECT_TRUE(aroundOther.empty());
    // Heard of again, a member is chosen around the other address too (and the finger step,
    // which looks at every member, may bring the stale ones along).
    ASSERT_TRUE(group.markHeard(records[1], tick));
    aroundOther.clear();
    ASSERT_TRUE(group.chooseMembers(&aroundOther, records[0]->address(), Group::ToConnect));
    EXPECT_TRUE(std::any_of(aroundOther.begin(), aroundOther.end(), [&](const RefPtr<GroupMemberRecord>& r) { return r.get() == records[1]; }));
}

} // namespace
} // namespace peer
