#include "GroupTestMesh.h"
#include "net/peer/engine/SendFlow.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::GroupMember;
using testing::GroupMesh;

constexpr size_t kMembers = 6;

GroupMesh& fullMesh(GroupMesh& mesh)
{
    for (size_t i = 1; i < mesh.members.size(); ++i)
        mesh[i].addPeer(mesh[0]);
    return mesh;
}

std::vector<uint8_t> textOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// In a full mesh of members in nearest mode, a message for any ring address goes to the member
// whose address is nearest to it, as a search over every member finds it: delivered here (1)
// when that is the sender, else sent on to that neighbour (0).
TEST(GroupRouting, TheNearestMemberGetsTheMessage)
{
    GroupMesh mesh(kMembers, 23);
    ASSERT_TRUE(fullMesh(mesh).settle(int32_t(kMembers - 1), 60000));
    mesh.link.runFor(1000);
    Uint256 wholeFrom;
    Uint256 wholeTo;
    wholeTo.setMax();
    testing::SeededRandom random(77);
    for (int trial = 0; trial < 40; ++trial) {
        uint8_t bytes[32];
        random.fill(bytes, sizeof bytes);
        Uint256 destination;
        destination.setBytes(bytes);
        size_t sender = size_t(trial) % kMembers;
        size_t nearest = 0;
        Uint256 best;
        for (size_t m = 0; m < kMembers; ++m) {
            Uint256 distance;
            Uint256::ringDistance(destination, mesh[m].address(), distance);
            if (m == 0 || Uint256::lessThan(distance, best)) {
                best.assign(distance);
                nearest = m;
            }
        }
        std::vector<uint8_t> message = textOf("trial " + std::to_string(trial));
        int result = mesh[sender].group->sendToNearest(destination, wholeFrom, wholeTo, message.data(), uint32_t(message.size()), nullptr);
        EXPECT_EQ(result, nearest == sender ? 1 : 0) << trial;
        mesh.link.runFor(200);
        GroupMember& target = mesh[nearest];
        ASSERT_FALSE(target.routed.empty()) << trial;
        EXPECT_EQ(target.routed.back().bytes, message) << trial;
        EXPECT_EQ(target.routed.back().fromLocal, nearest == sender) << trial;
        EXPECT_TRUE(Uint256::equals(*target.routed.back().from, mesh[sender].address())) << trial;
        for (size_t m = 0; m < kMembers; ++m) {
            if (m != nearest)
                EXPECT_TRUE(mesh[m].routed.empty() || mesh[m].routed.back().bytes != message) << trial << " " << m;
        }
    }
    EXPECT_GT(mesh[0].group->routingSendRate() + mesh[0].group->routingReceiveRate(), 0.0);
}

// In exact mode a member takes only messages for its own address; with no neighbour in nearest
// mode any other destination finds nobody. A range that leaves out every member finds nobody
// either.
TEST(GroupRouting, ExactModeAndRanges)
{
    GroupMesh mesh(3, 29);
    ASSERT_TRUE(fullMesh(mesh).settle(2, 30000));
    for (size_t m = 0; m < 3; ++m)
        mesh[m].group->setReceiveMode(Group::Exact);
    mesh.link.runFor(1000);
    Uint256 wholeFrom;
    Uint256 wholeTo;
    wholeTo.setMax();
    std::vector<uint8_t> message = textOf("exact");
    Group& group = *mesh[0].group;
    EXPECT_EQ(group.sendToNearest(mesh[0].address(), wholeFrom, wholeTo, message.data(), uint32_t(message.size()), nullptr), 1);
    Uint256 elsewhere;
    Uint256 one;
    one.setOne();
    Uint256::add(mesh[0].address(), one, elsewhere);
    EXPECT_EQ(group.sendToNearest(elsewhere, wholeFrom, wholeTo, message.data(), uint32_t(message.size()), nullptr), -1);
    // A neighbour at exactly the destination gets it whatever its mode.
    EXPECT_EQ(group.sendToNearest(mesh[1].address(), wholeFrom, wholeTo, message.data(), uint32_t(message.size()), nullptr), 0);
    mesh.link.runFor(200);
    ASSERT_EQ(mesh[1].routed.size(), 1u);
    // The range holds only the destination, which is nobody's address.
    EXPECT_EQ(group.sendToNearest(elsewhere, elsewhere, elsewhere, message.data(), uint32_t(message.size()), nullptr), -1);
}

// To the ring neighbours: the nearest successor, the nearest predecessor, or all of them.
TEST(GroupRouting, ToTheRingNeighbours)
{
    GroupMesh mesh(4, 31);
    ASSERT_TRUE(fullMesh(mesh).settle(3, 30000));
    Group& group = *mesh[0].group;
    std::vector<RefPtr<GroupNeighbor>> ring = group.ring();
    ASSERT_EQ(ring.size(), 3u);
    auto memberAt = [&](const Uint256& address) -> GroupMember& {
        for (auto& member : mesh.members) {
            if (Uint256::equals(member->address(), address))
                return *member;
        }
        return mesh[0];
    };
    std::vector<uint8_t> message = textOf("ring");
    EXPECT_EQ(group.sendToNeighbor(Group::NeighborChoice::Successor, message.data(), uint32_t(message.size()), nullptr), 0);
    mesh.link.runFor(200);
    EXPECT_EQ(memberAt(ring.front()->address()).routed.size(), 1u);
    EXPECT_EQ(group.sendToNeighbor(Group::NeighborChoice::Predecessor, message.data(), uint32_t(message.size()), nullptr), 0);
    mesh.link.runFor(200);
    EXPECT_EQ(memberAt(ring.back()->address()).routed.size(), 1u);
    EXPECT_EQ(group.sendToNeighbor(Group::NeighborChoice::All, message.data(), uint32_t(message.size()), nullptr), 0);
    mesh.link.runFor(200);
    for (size_t m = 1; m < 4; ++m)
        EXPECT_GE(mesh[m].routed.size(), 1u) << m;
    size_t total = 0;
    for (size_t m = 1; m < 4; ++m)
        total += mesh[m].routed.size();
    EXPECT_EQ(total, 5u);
    // Alone, nobody.
    GroupMesh alone(1, 37);
    EXPECT_EQ(alone[0].group->sendToNeighbor(Group::NeighborChoice::All, message.data(), uint32_t(message.size()), nullptr), -1);
    RefPtr<Group> kept = testing::keepAliveForTest(alone[0].group);
    kept->leave();
    EXPECT_EQ(kept->sendToNeighbor(Group::NeighborChoice::All, message.data(), uint32_t(message.size()), nullptr), -2);
}

} // namespace
} // namespace peer
