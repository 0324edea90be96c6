// The shared half of "rtmfp:" connections: which URLs connect without a server, and the guarded
// read of the server session's connection data.
#include "net/peer/adapter/AdapterLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace peer {
namespace {

TEST(AdapterLink, OnlyRtmfpAloneInAnyCaseIsServerless)
{
    struct Case {
        const char* url;
        bool serverless;
    };
    const Case cases[] = { { "rtmfp:", true }, { "RTMFP:", true }, { "RtMfP:", true }, { " rtmfp:", false },
        { "rtmfp: ", false }, { "rtmfp:/", false }, { "rtmfp://host/app", false }, { "rtmp:", false }, { "", false } };
    for (const Case& c : cases)
        EXPECT_EQ(isServerlessPeerURL(c.url), c.serverless) << '"' << c.url << '"';
}

// The size the adapter reports decides whether anything is read: nothing for 0 and for -1 (a size
// beyond what may be allocated), the bytes for a positive size, nothing for a copy that comes
// back short of it.
TEST(AdapterLink, ConnectionDataIsReadOnlyForAPositiveReportedSize)
{
    struct Case {
        int32_t reported;
        int32_t copied;
        size_t expected;
        int calls;
    };
    const Case cases[] = { { -1, 0, 0, 1 }, { 0, 0, 0, 1 }, { INT32_MIN, 0, 0, 1 }, { 32, 32, 32, 2 }, { 32, 16, 0, 2 } };
    for (const Case& c : cases) {
        int calls = 0;
        std::vector<uint8_t> data = fetchConnectionData([&](uint8_t* buffer, uint32_t size) -> int32_t {
            ++calls;
            if (!buffer)
                return c.reported;
            EXPECT_EQ(size, uint32_t(c.reported));
            std::memset(buffer, 0x5a, size_t(c.copied));
            return c.copied;
        });
        EXPECT_EQ(data.size(), c.expected) << c.reported;
        EXPECT_EQ(calls, c.calls) << c.reported;
        for (uint8_t byte : data)
            EXPECT_EQ(byte, 0x5a);
    }
}

} // namespace
} // namespace peer
