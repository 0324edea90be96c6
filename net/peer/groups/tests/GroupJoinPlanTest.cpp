#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/groups/GroupJoinPlan.h"
#include "net/peer/tests/EngineTestLink.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace peer {
namespace {

std::string textOf(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

// Specifiers that differ only after the separator name one group (the same key) with different
// rights; with peer-to-peer links disabled each member's engine group text is its own.
TEST(GroupJoinPlan, KeysEngineTextsAndRights)
{
    RefPtr<testing::SeededRandom> random = makeRef<testing::SeededRandom>(5);
    std::unique_ptr<CryptoAdapter> crypto(CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, random.get()));
    ASSERT_TRUE(crypto);
    // Multicast and posting, then after the separator a posting proof that the group has no
    // password for (so it changes nothing but the text).
    const char* plain = "G:0101010300";
    const char* withTail = "G:010101030003170102";
    GroupJoinPlan first;
    GroupJoinPlan second;
    ASSERT_TRUE(planGroupJoin(plain, *crypto, &first));
    ASSERT_TRUE(planGroupJoin(withTail, *crypto, &second));
    EXPECT_EQ(textOf(*first.keyText), textOf(*second.keyText));
    EXPECT_EQ(first.keyText->length(), 65u);
    EXPECT_EQ(first.keyText->data()[64], 0);
    EXPECT_EQ(textOf(*first.engineText), std::string("G:01010103") + '\0');
    EXPECT_EQ(textOf(*first.engineText), textOf(*second.engineText));
    EXPECT_TRUE(first.mayPublish && first.mayPost);
    // The key is the group ID in hex.
    RefPtr<ByteBuffer> id = makeRef<ByteBuffer>();
    id->appendHex(first.groupId, sizeof first.groupId);
    EXPECT_EQ(textOf(*first.keyText).substr(0, 64), textOf(*id));

    // Peer-to-peer disabled: one group key, but a text of its own for each member.
    const char* alone = "G:0103010d00";
    GroupJoinPlan one;
    GroupJoinPlan other;
    ASSERT_TRUE(planGroupJoin(alone, *crypto, &one));
    ASSERT_TRUE(planGroupJoin(alone, *crypto, &other));
    EXPECT_EQ(textOf(*one.keyText), textOf(*other.keyText));
    EXPECT_NE(textOf(*one.engineText), textOf(*other.engineText));
    EXPECT_EQ(one.engineText->length(), 10u + 64u + 1u);
    EXPECT_FALSE(one.mayPublish);
    EXPECT_TRUE(one.mayPost);

    GroupJoinPlan bad;
    EXPECT_FALSE(planGroupJoin("g:0103", *crypto, &bad));
}

} // namespace
} // namespace peer
