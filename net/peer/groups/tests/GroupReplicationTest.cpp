#include "GroupTestMesh.h"
#include "net/peer/groups/IndexSet.h"
#include "net/peer/support/RangeSet.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::GroupMember;
using testing::GroupMesh;

GroupMesh& pair(GroupMesh& mesh)
{
    mesh[1].addPeer(mesh[0]);
    return mesh;
}

// A member that wants objects fetches those a neighbour holds, once the neighbour unchokes it,
// in the order of its strategy; what nobody holds stays wanted.
TEST(GroupReplication, WantedObjectsAreFetchedFromTheHolder)
{
    struct Case {
        uint32_t strategy;
        uint64_t first;
    };
    const Case cases[] = { { Group::LowestFirst, 1 }, { Group::HighestFirst, 12 }, { Group::RarestFirst, 1 } };
    for (const Case& c : cases) {
        GroupMesh mesh(2, 41);
        ASSERT_TRUE(pair(mesh).settle(1, 20000));
        Group& holder = *mesh[0].group;
        Group& fetcher = *mesh[1].group;
        fetcher.setReplicationStrategy(c.strategy);
        for (auto [first, last] : { std::pair<uint64_t, uint64_t> { 1, 3 }, { 7, 7 }, { 10, 12 } })
            holder.updateHeld(first, last, true);
        fetcher.updateWanted(1, 12, true);
        ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[1].fetched.size() == 7; }, 30000)) << c.strategy;
        EXPECT_EQ(mesh[1].fetched[0].first, c.first) << c.strategy;
        for (const auto& [index, bytes] : mesh[1].fetched)
            EXPECT_EQ(bytes, "object " + std::to_string(index)) << c.strategy;
        RefPtr<RangeSet> stillWanted = makeRef<RangeSet>();
        stillWanted->add(4, 6);
        stillWanted->add(8, 9);
        RefPtr<ByteBuffer> expected = makeRef<ByteBuffer>();
        RefPtr<ByteBuffer> actual = makeRef<ByteBuffer>();
        appendIndexSet(*stillWanted, expected.get());
        appendIndexSet(fetcher.wantedObjects(), actual.get());
        EXPECT_TRUE(actual->equals(expected.get())) << c.strategy;
        EXPECT_TRUE(fetcher.requestedObjects().isEmpty()) << c.strategy;
        // Fetched objects are the owner's to hold: they are not added by themselves.
        EXPECT_TRUE(fetcher.holdsNoObjects()) << c.strategy;
        EXPECT_EQ(GroupManager::of(&mesh[0].endpoint.instance())->unchokedCount(), 1u) << c.strategy;
    }
}

// After an unchoke the first two refusals keep the neighbour unchoked; the third chokes it, and
// the refused fetches are reported failed.
TEST(GroupReplication, TheThirdRefusalChokes)
{
    GroupMesh mesh(2, 43);
    ASSERT_TRUE(pair(mesh).settle(1, 20000));
    mesh[0].serveObjects = false;
    mesh[0].group->updateHeld(1, 10, true);
    mesh[1].group->updateWanted(1, 10, true);
    GroupNeighbor* asked = mesh[0].neighborFor(mesh[1]);
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(mesh.link.runUntil([&] { return asked->refusalCount() >= 3; }, 30000));
    EXPECT_EQ(mesh[0].requests.size(), 3u);
    EXPECT_FALSE(asked->flags() & GroupNeighbor::UnchokedByUs);
    mesh.link.runFor(100);
    GroupNeighbor* asking = mesh[1].neighborFor(mesh[0]);
    ASSERT_NE(asking, nullptr);
    EXPECT_FALSE(asking->flags() & GroupNeighbor::UnchokedByNeighbor);
    // Every refusal came back as a failed fetch, and the fetcher asked again while it could.
    EXPECT_GE(mesh[1].failedFetches.size(), 3u);
    for (uint64_t index : mesh[1].failedFetches)
        EXPECT_TRUE(index >= 1 && index <= 10) << index;
    EXPECT_TRUE(asking->requestedObjects().isEmpty());
    EXPECT_TRUE(mesh[1].fetched.empty());
}

// Objects the far end never asked for, and refusals of them, are dropped.
TEST(GroupReplication, UnrequestedObjectsAreDropped)
{
    GroupMesh mesh(2, 47);
    ASSERT_TRUE(pair(mesh).settle(1, 20000));
    GroupNeighbor* neighbor = mesh[1].neighborFor(mesh[0]);
    ASSERT_NE(neighbor, nullptr);
    const uint8_t object[] = { GroupNeighbor::ObjectData, 5, 'x' };
    const uint8_t refusal[] = { GroupNeighbor::Refusal, 5 };
    neighbor->onReplicationMessage(object, sizeof object);
    neighbor->onReplicationMessage(refusal, sizeof refusal);
    EXPECT_TRUE(mesh[1].fetched.empty());
    EXPECT_TRUE(mesh[1].failedFetches.empty());
    // A have message with the set {1..3, 7, 10..12} is read as such.
    const uint8_t have[] = { GroupNeighbor::Have, 1, 2, 2, 0, 1, 2 };
    neighbor->onReplicationMessage(have, sizeof have);
    EXPECT_EQ(neighbor->neighborObjects().valueCount(), 7u);
    EXPECT_TRUE(neighbor->neighborObjects().contains(7));
    EXPECT_FALSE(neighbor->neighborObjects().contains(8));
}

// A neighbour that closes with requests outstanding keeps its replication flow for a while:
// answers already on their way still arrive; when the flow stays slow for 30 s the rest go
// back to the group as failed.
TEST(GroupReplication, AClosedNeighbourStillTakesTheAnswersOnTheirWay)
{
    GroupMesh mesh(2, 61);
    ASSERT_TRUE(pair(mesh).settle(1, 20000));
    mesh[0].holdRequests = true;
    mesh[0].group->updateHeld(1, 10, true);
    mesh[1].group->updateWanted(1, 10, true);
    GroupNeighbor* asking = mesh[1].neighborFor(mesh[0]);
    ASSERT_NE(asking, nullptr);
    RefPtr<GroupNeighbor> kept = testing::keepAliveForTest(asking);
    // Four requests go out; the holder serves one at a time, and holds the first.
    ASSERT_TRUE(mesh.link.runUntil([&] { return kept->requestedObjects().valueCount() == 4 && mesh[0].heldRequests.size() == 1; }, 30000));
    mesh.link.runFor(500);
    EXPECT_EQ(mesh[0].heldRequests.size(), 1u);
    kept->close();
    ASSERT_NE(kept->replicationRecvFlow(), nullptr);
    EXPECT_TRUE(kept->replicationRecvFlow()->isOpen());
    // The holder answers one of the requests after the close.
    auto [index, handle] = mesh[0].heldRequests[0];
    const std::string object = "late object";
    mesh[0].group->writeRequestedObject(handle, reinterpret_cast<const uint8_t*>(object.data()), uint32_t(object.size()));
    ASSERT_TRUE(mesh.link.runUntil([&] { return !mesh[1].fetched.empty(); }, 5000));
    EXPECT_EQ(mesh[1].fetched[0].first, index);
    EXPECT_EQ(mesh[1].fetched[0].second, object);
    EXPECT_TRUE(mesh[1].failedFetches.empty());
    // Nothing more comes: after the grace the three others fail and the flow goes.
    mesh.link.runFor(GroupNeighbor::kReplicationGrace + 1000);
    EXPECT_EQ(mesh[1].failedFetches.size(), 3u);
    EXPECT_EQ(kept->replicationRecvFlow(), nullptr);
    EXPECT_TRUE(kept->requestedObjects().isEmpty());
}

} // namespace
} // namespace peer
