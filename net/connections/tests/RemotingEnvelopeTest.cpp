// The envelope of remote calls to an HTTP gateway: headers (replaced without regard to letter
// case, removed by an empty value) and queued bodies, against bytes worked out from the format.
#include "net/connections/RemotingEnvelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace netconn {
namespace {

TEST(RemotingEnvelope, CarriesHeadersAndQueuedBodiesAndKeepsTheHeaders)
{
    RemotingEnvelope batch(3);
    const std::vector<uint8_t> one { 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 };
    const std::vector<uint8_t> null { 0x05 };
    EXPECT_TRUE(batch.setHeader("Locale", true, null));
    // The same name in other letters replaces the header; an empty value removes it.
    EXPECT_TRUE(batch.setHeader("Session", false, one));
    EXPECT_TRUE(batch.setHeader("SESSION", false, null));
    EXPECT_TRUE(batch.setHeader("locale", false, {}));
    EXPECT_FALSE(batch.setHeader("", false, one));
    EXPECT_TRUE(batch.addCall("add", "/1", one));
    std::vector<uint8_t> expected { 0, 3, 0, 1, 0, 7, 'S', 'E', 'S', 'S', 'I', 'O', 'N', 0, 0, 0, 0, 1, 0x05, 0, 1, 0, 3, 'a', 'd', 'd', 0,
        2, '/', '1', 0, 0, 0, 9 };
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(batch.takeEnvelope(), expected);
    // The bodies went with the envelope; the header stays for the next.
    EXPECT_EQ(batch.bodyCount(), 0);
    EXPECT_EQ(batch.takeEnvelope(), (std::vector<uint8_t> { 0, 3, 0, 1, 0, 7, 'S', 'E', 'S', 'S', 'I', 'O', 'N', 0, 0, 0, 0, 1, 0x05, 0, 0 }));
}

} // namespace
} // namespace netconn
