/*
 * Checks the wire form of flow metadata in both directions: a two-byte tag gives the kind, and
 * NetConnection and GroupPeer carry more bytes after it. The tests encode known values to hex,
 * decode valid and broken byte strings, and send a group reference through both steps. Callers
 * free encoded buffers with cryptoFree, while metadata made by the codec goes back to it through
 * dispose or release.
 */
#include "net/peer/engine/FlowMetadata.h"

#include "PeerTestSupport.h"
#include "foundation/memory/CodecAllocation.h"

#include <gtest/gtest.h>
#include <string>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

// Gives the text "refused" when encode fails, so one string comparison covers both outcomes.
std::string encoded(FlowMetadataCodec& codec, const FlowMetadata& metadata)
{
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!codec.encode(&metadata, &bytes, &length))
        return "refused";
    std::string hex = toHex(bytes, length);
    cryptoFree(bytes);
    return hex;
}

TEST(FlowMetadata, EncodesEachKind)
{
    FlowMetadataCodec codec;
    EXPECT_EQ(encoded(codec, FlowMetadata(3, 1)), "54430503");
    // 300 is 2 * 128 + 44, so it is written as 82 2c, high group first, with the top bit set while
    // more bytes follow. The 04 before it announces a number; the flag adds 01, which gives the 05
    // above.
    EXPECT_EQ(encoded(codec, FlowMetadata(300, 0)), "544304822c");
    FlowMetadata none;
    EXPECT_EQ(encoded(codec, none), "refused");
    struct Case {
        int32_t kind;
        const char* bytes;
    };
    // GroupPeer without a number still writes a zero after its tag; the other three kinds are the
    // tag alone.
    static const Case cases[] = {
        { FlowMetadata::GroupControl, "4743" },
        { FlowMetadata::RelayControl, "4643" },
        { FlowMetadata::RelayData, "4644" },
        { FlowMetadata::GroupPeer, "475200" },
    };
    for (const Case& c : cases) {
        FlowMetadata metadata;
        ASSERT_TRUE(metadata.setKind(c.kind));
        EXPECT_EQ(encoded(codec, metadata), c.bytes) << c.kind;
        EXPECT_FALSE(metadata.setKind(c.kind)) << "a kind is set once";
    }
    FlowMetadata unknown;
    EXPECT_FALSE(unknown.setKind(FlowMetadata::NetConnection));
    // An unknown kind is accepted here and refused only when encoding.
    EXPECT_TRUE(unknown.setKind(9));
    EXPECT_EQ(encoded(codec, unknown), "refused");
    uint8_t* bytes;
    uint32_t length;
    EXPECT_FALSE(codec.encode(nullptr, &bytes, &length));
}

TEST(FlowMetadata, DecodesOrRefuses)
{
    struct Case {
        const char* bytes;
        bool groupKinds;
        int32_t kind; // 0: refused
        bool hasNumber;
        uint64_t number;
        uint32_t flag;
    };
    // An announced number must be complete: 544304 stops before it and 544305ff ends with the top
    // bit still set, so both are refused. Bytes after a finished number are ignored. With
    // groupKinds false, GroupControl is refused but GroupPeer still decodes.
    static const Case cases[] = {
        { "544304", true, 0, false, 0, 0 },
        { "544300", true, FlowMetadata::NetConnection, false, 0, 0 },
        { "54430503", true, FlowMetadata::NetConnection, true, 3, 1 },
        { "5443058100ffff", true, FlowMetadata::NetConnection, true, 128, 1 },
        { "544305ff", true, 0, false, 0, 0 },
        { "5443", true, 0, false, 0, 0 },
        { "4743", true, FlowMetadata::GroupControl, false, 0, 0 },
        { "4743", false, 0, false, 0, 0 },
        { "4644", true, FlowMetadata::RelayData, false, 0, 0 },
        { "4643aa", true, FlowMetadata::RelayControl, false, 0, 0 },
        { "47528100", false, FlowMetadata::GroupPeer, true, 128, 0 },
        { "4752", true, 0, false, 0, 0 },
        { "475281", true, 0, false, 0, 0 },
        { "54", true, 0, false, 0, 0 },
        { "5858", true, 0, false, 0, 0 },
    };
    for (const Case& c : cases) {
        FlowMetadataCodec codec(c.groupKinds);
        std::vector<uint8_t> bytes = fromHex(c.bytes);
        FlowMetadata* metadata = nullptr;
        bool decoded = codec.decode(bytes.data(), uint32_t(bytes.size()), &metadata);
        EXPECT_EQ(decoded, c.kind != 0) << c.bytes;
        if (!decoded)
            continue;
        EXPECT_EQ(metadata->kind(), c.kind) << c.bytes;
        uint64_t number = 0;
        EXPECT_EQ(metadata->number(&number), c.hasNumber) << c.bytes;
        EXPECT_EQ(number, c.number) << c.bytes;
        EXPECT_EQ(metadata->flag(), c.flag) << c.bytes;
        uint64_t reference = 0;
        EXPECT_EQ(codec.groupReference(metadata, &reference), c.kind == FlowMetadata::GroupPeer) << c.bytes;
        codec.dispose(metadata);
    }
}

TEST(FlowMetadata, GroupReferencesRoundTrip)
{
    FlowMetadataCodec codec(false);
    FlowMetadata* metadata = nullptr;
    ASSERT_TRUE(codec.makeGroupReference(UINT64_MAX, &metadata));
    // 64 bits need ten groups of seven: the first holds the single leftover bit (81), eight are
    // full (ff), and the last has its top bit clear (7f).
    EXPECT_EQ(encoded(codec, *metadata), "4752" "81ffffffffffffffff7f");
    uint8_t* bytes;
    uint32_t length;
    ASSERT_TRUE(codec.encode(metadata, &bytes, &length));
    codec.release(metadata);
    FlowMetadata* back = nullptr;
    ASSERT_TRUE(codec.decode(bytes, length, &back));
    cryptoFree(bytes);
    uint64_t number = 0;
    EXPECT_TRUE(codec.groupReference(back, &number));
    EXPECT_EQ(number, UINT64_MAX);
    codec.release(back);
}

} // namespace
} // namespace peer
