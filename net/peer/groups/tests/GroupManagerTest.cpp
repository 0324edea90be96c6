#include "GroupTestMesh.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/support/Vlu.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::GroupMesh;
using testing::peerKeyOf;

std::vector<uint8_t> greetingOf(const std::string& key, const ByteBuffer* target)
{
    RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
    uint8_t type = GroupNeighbor::Greeting;
    bytes->append(&type, 1);
    appendOption(GroupNeighbor::GroupKeyOption, key.data(), uint32_t(key.size() + 1), bytes.get());
    if (target)
        appendOption(GroupNeighbor::TargetOption, target->data(), target->length(), bytes.get());
    return std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->length());
}

// Flows that reach a group manager with what it cannot take are refused: an index it does not
// take, a flow that answers no neighbour's, and on the neighbour control index a first message
// that is no greeting for a joined group, or one aimed at another ring position (the joining
// member still gets a neighbour, which opens its own control flow to it).
TEST(GroupManager, IncomingFlowsAndGreetings)
{
    RefPtr<ByteBuffer> strangerTarget = makeRef<ByteBuffer>();
    std::vector<uint8_t> stranger(34, 0x44);
    stranger[0] = 33;
    stranger[1] = 0x0f;
    strangerTarget->append(stranger.data(), uint32_t(stranger.size()));
    struct Case {
        const char* what;
        uint64_t index;
        bool greeting;
        const char* key;
        bool aimedElsewhere;
        int32_t neighbors;
    };
    const Case cases[] = {
        { "the greeting's type byte alone", GroupManager::NeighborControlIndex, false, "", false, 0 },
        { "a group not joined", GroupManager::NeighborControlIndex, true, "other", false, 0 },
        { "a greeting aimed elsewhere", GroupManager::NeighborControlIndex, true, "group", true, -1 },
        { "an index not taken", 19, true, "group", false, 0 },
        { "the group message index without a neighbour", GroupManager::GroupMessageIndex, true, "group", false, 0 },
    };
    for (const Case& c : cases) {
        GroupMesh mesh(2, 59);
        testing::LinkEndpoint& a = mesh[0].endpoint;
        testing::LinkEndpoint& b = mesh[1].endpoint;
        // A session between the two first, over a flow of their own.
        RefPtr<SendFlow> plain = a.openFlow(b);
        ASSERT_TRUE(mesh.link.runUntil([&] { return plain->isWritable(); }, 10000)) << c.what;
        RefPtr<ByteBuffer> keyB = peerKeyOf(b);
        RefPtr<SendFlow> flow(GroupManager::of(&a.instance())->openFlow(c.index, nullptr, keyB->data(), keyB->length(), 65536, 3, nullptr));
        ASSERT_TRUE(flow) << c.what;
        std::vector<uint8_t> message = c.greeting ? greetingOf(c.key, c.aimedElsewhere ? strangerTarget.get() : keyB.get())
                                                  : std::vector<uint8_t> { GroupNeighbor::Greeting };
        ASSERT_TRUE(flow->write(message.data(), uint32_t(message.size()), nullptr)) << c.what;
        bool madeNeighbor = false;
        mesh.link.runUntil(
            [&] {
                madeNeighbor |= mesh[1].group->neighbors().size() > 0;
                return flow->exceptionReceived();
            },
            3000);
        EXPECT_TRUE(flow->exceptionReceived()) << c.what;
        EXPECT_EQ(madeNeighbor, c.neighbors != 0) << c.what;
        flow->close();
    }
}

} // namespace
} // namespace peer
