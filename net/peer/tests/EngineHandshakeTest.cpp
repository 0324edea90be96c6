#include "EngineTestLink.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(EngineHandshake, AFlowOpensASessionAndCarriesAMessage)
{
    TestLink link;
    LinkEndpoint a(link, 1935, 1);
    LinkEndpoint b(link, 1936, 2);
    RefPtr<SendFlow> flow = a.openFlow(b);
    ASSERT_TRUE(flow);
    ASSERT_TRUE(link.runUntil([&] { return flow->isWritable(); }, 5000));
    EXPECT_TRUE(flow->write(bytesOf("hello").data(), 5, nullptr));
    ASSERT_TRUE(link.runUntil([&] { return !b.messages.empty(); }, 5000));
    EXPECT_EQ(b.messages[0].bytes, bytesOf("hello"));
    EXPECT_EQ(b.messages[0].firstSequence, 1u);
    Session* initiator = flow->session();
    ASSERT_TRUE(initiator);
    EXPECT_EQ(initiator->state(), Session::Open);
    EXPECT_TRUE(initiator->isInitiator());
    Session* responder = b.offered[0]->session();
    EXPECT_EQ(responder->state(), Session::Open);
    EXPECT_FALSE(responder->isInitiator());
    // Each end writes the other's near session ID into its headers.
    EXPECT_EQ(initiator->farId(), responder->nearId());
    EXPECT_EQ(responder->farId(), initiator->nearId());
    EXPECT_TRUE(initiator->farAddress().equals(&b.address()));
    EXPECT_TRUE(responder->farAddress().equals(&a.address()));
}

} // namespace
} // namespace peer
