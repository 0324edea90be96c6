/*
 * Checks that RandomSource delivers bytes only when its DeviceRandom opened a device and could
 * read the full amount. DeviceRandom tries its paths in order, and a failure at either stage
 * reaches the caller as a false fill.
 */
#include "net/peer/support/RandomSource.h"

#include <cstring>
#include <gtest/gtest.h>

namespace peer {
namespace {

TEST(RandomSource, ReadsTheFirstDeviceThatOpens)
{
    const char* const paths[] = { "/nonexistent/urandom", "/dev/urandom" };
    RefPtr<DeviceRandom> device = makeRef<DeviceRandom>(paths, 2);
    EXPECT_TRUE(device->isOpen());
    RandomSource source(device.leak());
    EXPECT_TRUE(source.isAvailable());
    uint8_t a[32] = {}, b[32] = {};
    EXPECT_TRUE(source.fill(a, sizeof a));
    EXPECT_TRUE(source.fill(b, sizeof b));
    // Two equal draws of 32 random bytes are too unlikely to matter, so equality means the buffer
    // was not refilled.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_TRUE(source.fill(a, 0));
    EXPECT_FALSE(source.fill(nullptr, 4));

    RandomSource system;
    EXPECT_TRUE(system.isAvailable());
    EXPECT_TRUE(system.fill(a, sizeof a));
}

// Without kernel randomness nothing may run on a guessable generator: the source refuses every
// fill, and whatever needed the bytes fails with it.
TEST(RandomSource, WithoutADeviceEveryFillFails)
{
    const char* const paths[] = { "/nonexistent/urandom", "/nonexistent/random" };
    RefPtr<DeviceRandom> device = makeRef<DeviceRandom>(paths, 2);
    EXPECT_FALSE(device->isOpen());
    uint8_t bytes[16];
    EXPECT_FALSE(device->fill(bytes, sizeof bytes));
    RandomSource source(device.leak());
    EXPECT_FALSE(source.isAvailable());
    EXPECT_FALSE(source.fill(bytes, sizeof bytes));
    // Even an empty request fails without a device, whereas an open one grants it.
    EXPECT_FALSE(source.fill(bytes, 0));
}

TEST(RandomSource, AnEndedDeviceIsAShortRead)
{
    // /dev/null opens normally but reports end of file on the first read, so the source is
    // available and still cannot fill.
    const char* const paths[] = { "/dev/null" };
    RandomSource source(new DeviceRandom(paths, 1));
    uint8_t bytes[16];
    EXPECT_TRUE(source.isAvailable());
    EXPECT_FALSE(source.fill(bytes, sizeof bytes));
}

} // namespace
} // namespace peer
