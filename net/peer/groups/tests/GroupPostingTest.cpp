#include "GroupTestMesh.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/groups/PostingRecord.h"
#include "net/peer/tests/EngineFlowPair.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::GroupMember;
using testing::GroupMesh;
using testing::patterned;

size_t timesReceived(const GroupMember& member, const std::vector<uint8_t>& message)
{
    size_t count = 0;
    for (const GroupMember::Posting& posting : member.postings)
        count += posting.bytes == message;
    return count;
}

// Every member but the poster gets each message exactly once, whatever its size: small ones
// pushed to the neighbours, larger ones announced by ID and fetched.
TEST(GroupPosting, EveryMemberGetsEachPostOnce)
{
    GroupMesh mesh(5, 11);
    ASSERT_TRUE(mesh.chained().settle(4, 60000));
    std::vector<std::vector<uint8_t>> messages;
    for (uint32_t size : { 0u, 1u, 16u, 17u, 1000u, 16384u })
        messages.push_back(patterned(size, size + 1));
    for (size_t i = 0; i < messages.size(); ++i)
        ASSERT_TRUE(mesh[i % 5].group->post(messages[i].data(), uint32_t(messages[i].size()), false));
    mesh.link.runFor(5000);
    for (size_t m = 0; m < 5; ++m) {
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(timesReceived(mesh[m], messages[i]), i % 5 == m ? 0u : 1u) << "member " << m << " message " << i;
    }
    // Posting again within the five minutes announces it again but nobody gets it twice.
    ASSERT_TRUE(mesh[0].group->post(messages[0].data(), uint32_t(messages[0].size()), false));
    mesh.link.runFor(5000);
    EXPECT_EQ(timesReceived(mesh[1], messages[0]), 1u);
    // Once the IDs are forgotten the same message is new again.
    mesh.link.runFor(Group::kPostingLifetime);
    EXPECT_EQ(mesh[1].group->postingCount(), 0);
    ASSERT_TRUE(mesh[0].group->post(messages[0].data(), uint32_t(messages[0].size()), false));
    mesh.link.runFor(5000);
    EXPECT_EQ(timesReceived(mesh[1], messages[0]), 2u);
}

// A message of 16 bytes is pushed with the announcements; one of 17 is announced by ID and
// fetched no sooner than 350 ms after its ID was first seen.
TEST(GroupPosting, SixteenBytesArePushedAndSeventeenFetched)
{
    struct Case {
        uint32_t size;
        bool fetched;
    };
    const Case cases[] = { { 16, false }, { 17, true } };
    for (const Case& c : cases) {
        GroupMesh mesh(2, 13);
        ASSERT_TRUE(mesh.chained().settle(1, 20000));
        std::vector<uint8_t> message = patterned(c.size, 3);
        uint64_t posted = mesh.link.now();
        ASSERT_TRUE(mesh[0].group->post(message.data(), c.size, false));
        ASSERT_TRUE(mesh.link.runUntil([&] { return !mesh[1].postings.empty(); }, 5000)) << c.size;
        uint64_t took = mesh[1].postings[0].time - posted;
        // The announcement leaves 50 to 149 ms after the post; the link takes 10 ms each way.
        if (c.fetched)
            EXPECT_GE(took, 50u + 10u + Group::kFetchDelay + 20u) << c.size;
        else
            EXPECT_LT(took, 150u + 10u + 5u) << c.size;
        EXPECT_EQ(mesh[1].postings[0].bytes, message);
    }
}

// What neighbours tell each other about postings: a 20-byte announcement names two IDs (the
// tail is ignored); a message the listener refuses is remembered as held but not passed on.
TEST(GroupPosting, AnnouncementsAndRefusedMessages)
{
    GroupMesh mesh(3, 17);
    ASSERT_TRUE(mesh[1].addPeer(mesh[0]));
    ASSERT_TRUE(mesh[2].addPeer(mesh[1]));
    mesh.link.runFor(3000);
    GroupNeighbor* fromFirst = mesh[1].neighborFor(mesh[0]);
    ASSERT_NE(fromFirst, nullptr);
    std::vector<uint8_t> announcement = { GroupNeighbor::PostingHeld };
    for (int i = 0; i < 19; ++i)
        announcement.push_back(uint8_t(0xc0 + i));
    fromFirst->onPostingControl(announcement.data(), uint32_t(announcement.size()));
    EXPECT_EQ(mesh[1].group->postingCount(), 2);
    for (int id = 0; id < 2; ++id) {
        PostingRecord* record = mesh[1].group->findPostingById(announcement.data() + 1 + 8 * id, 8, false);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_TRUE(record->holders().contains(fromFirst)) << id;
        EXPECT_TRUE(record->flags & PostingRecord::QueuedForFetch) << id;
    }

    // 16384 bytes are taken; 16385 are refused, remembered, and go no further.
    std::vector<uint8_t> largest = patterned(16384, 5);
    std::vector<uint8_t> tooLarge = patterned(16385, 6);
    ASSERT_TRUE(mesh[0].group->post(largest.data(), uint32_t(largest.size()), false));
    ASSERT_TRUE(mesh[0].group->post(tooLarge.data(), uint32_t(tooLarge.size()), false));
    mesh.link.runFor(5000);
    ASSERT_EQ(timesReceived(mesh[1], tooLarge), 1u);
    uint8_t digest[32];
    sha256OneShot(tooLarge.data(), tooLarge.size(), digest);
    PostingRecord* refused = mesh[1].group->findPostingById(digest, 8, false);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->isHeld());
    bool acceptedLargest = false;
    for (const GroupMember::Posting& posting : mesh[1].postings) {
        if (posting.bytes.size() == 16384)
            acceptedLargest = posting.accepted;
    }
    EXPECT_TRUE(acceptedLargest);
    // The third member hears only of what the second took, unless it linked to the first.
    if (!mesh[2].neighborFor(mesh[0]))
        EXPECT_EQ(timesReceived(mesh[2], tooLarge), 0u);
    EXPECT_EQ(timesReceived(mesh[2], largest), 1u);
}

// A fetch answered "not held" moves on to the next holder at once instead of waiting for the
// fetch to time out; with no holder left the record can be queued again later.
TEST(GroupPosting, ANotHeldAnswerMovesTheFetchOnAtOnce)
{
    GroupMesh mesh(3, 19);
    ASSERT_TRUE(mesh.chained().settle(2, 30000));
    // An ID nobody holds, announced to the last member by both others.
    std::vector<uint8_t> announcement = { GroupNeighbor::PostingHeld, 1, 2, 3, 4, 5, 6, 7, 8 };
    GroupNeighbor* first = mesh[2].neighborFor(mesh[0]);
    GroupNeighbor* second = mesh[2].neighborFor(mesh[1]);
    ASSERT_TRUE(first && second);
    first->onPostingControl(announcement.data(), uint32_t(announcement.size()));
    second->onPostingControl(announcement.data(), uint32_t(announcement.size()));
    PostingRecord* record = mesh[2].group->findPostingById(announcement.data() + 1, 8, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->holders().size(), 2);
    ASSERT_TRUE(mesh.link.runUntil([&] { return record->holders().size() == 0; }, 2000));
    mesh.link.runFor(100);
    EXPECT_FALSE(record->flags & PostingRecord::QueuedForFetch);
    EXPECT_EQ(record->fetchSource(), nullptr);
}

} // namespace
} // namespace peer
