/*
 * Checks the system random generator at two levels: the SecureRandom object, which answers with a
 * result code, and PeerRandomSource, which reduces the outcome to a bool. A source built without a
 * platform object must refuse all requests made here.
 */
#include "foundation/net/PeerRandomSource.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

namespace foundation {

namespace {

TEST(SecureRandom, FillAnswersByResult)
{
    SecureRandom* random = createSecureRandom();
    uint8_t buffer[64] {};
    EXPECT_EQ(random->fill(nullptr, 16), SecureRandom::NullBuffer);
    EXPECT_EQ(random->fill(buffer, sizeof buffer), SecureRandom::Filled);
    // A length of zero counts as success, so callers need no special case for an empty request.
    EXPECT_EQ(random->fill(buffer, 0), SecureRandom::Filled);
    random->release();
}

TEST(PeerRandomSource, FillsFromTheSystemGenerator)
{
    auto* source = new PeerRandomSource;
    EXPECT_EQ(source->referenceCount(), 1);
    EXPECT_FALSE(source->fill(nullptr, 16));
    // Two draws of 32 bytes that agree, or come out all zero, would mean no generator at all.
    uint8_t first[32] {};
    uint8_t second[32] {};
    EXPECT_TRUE(source->fill(first, sizeof first));
    EXPECT_TRUE(source->fill(second, sizeof second));
    EXPECT_FALSE(std::equal(first, first + 32, second));
    EXPECT_TRUE(std::any_of(first, first + 32, [](uint8_t byte) { return byte != 0; }));
    delete source;
}

// Derives from the source to hand its base constructor a null platform object.
class SourceWithoutPlatform : public PeerRandomSource {
public:
    SourceWithoutPlatform()
        : PeerRandomSource(nullptr)
    {
    }
};

TEST(PeerRandomSource, WithoutAPlatformObjectEveryFillFails)
{
    SourceWithoutPlatform source;
    uint8_t buffer[8];
    EXPECT_FALSE(source.fill(buffer, sizeof buffer));
    // The missing platform object decides the answer even when no bytes are asked for.
    EXPECT_FALSE(source.fill(nullptr, 0));
}

} // namespace

} // namespace foundation
