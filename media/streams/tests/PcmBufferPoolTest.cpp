// The PCM pool between a stream's audio thread and the sound output: the reserve buffer, sound
// read across buffers with the time of its first byte, gaps read as silence up to the next
// buffer's time, format markers told to the listener, and a reset that keeps the format.

#include "media/streams/PcmBufferPool.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pcm_buffer_pool_test {

using media::PcmBufferPool;
using media::PcmFormat;

struct FormatLog final : media::PcmFormatListener {
    void pcmFormatChanged(uint32_t timeMs, const PcmFormat& format) override
    {
        times.push_back(timeMs);
        formats.push_back(format);
    }
    std::vector<uint32_t> times;
    std::vector<PcmFormat> formats;
};

// Fills one buffer with bytes counting up from first, all of its room unless bytes is given.
uint32_t fill(PcmBufferPool& pool, uint32_t timeMs, uint8_t first, uint32_t bytes = 0)
{
    uint8_t* write = nullptr;
    uint32_t room = pool.acquire(write);
    if (!room)
        return 0;
    uint32_t n = bytes ? bytes : room;
    for (uint32_t i = 0; i < n; ++i)
        write[i] = uint8_t(first + i);
    pool.commit(timeMs, n);
    return n;
}

void gap(PcmBufferPool& pool, uint32_t timeMs)
{
    uint8_t* write = nullptr;
    ASSERT_GT(pool.acquire(write), 0u);
    pool.markGap(timeMs);
}

TEST(PcmBufferPool, OneBufferStaysInReserve)
{
    PcmBufferPool pool(10, 4096);
    EXPECT_EQ(pool.freeBytes(), 9 * 4096);
    int filled = 0;
    while (fill(pool, uint32_t(filled * 10), 0))
        ++filled;
    EXPECT_EQ(filled, 9);
    EXPECT_EQ(pool.freeBytes(), 0);
    EXPECT_EQ(pool.filledBytes(), 9u * 4096);

    // Reading one buffer out gives its place back.
    std::vector<uint8_t> out(4096);
    uint32_t time = 0;
    EXPECT_EQ(pool.read(out.data(), 4096, time), 4096u);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(pool.freeBytes(), 4096);
    EXPECT_EQ(fill(pool, 90, 0), 4096u);
    EXPECT_EQ(fill(pool, 100, 0), 0u);
}

TEST(PcmBufferPool, AcquireAndCommit)
{
    PcmBufferPool pool(4, 100);
    uint8_t* write = nullptr;
    ASSERT_EQ(pool.acquire(write), 100u);
    ASSERT_NE(write, nullptr);
    // Acquired twice without a commit: nothing.
    uint8_t* again = nullptr;
    EXPECT_EQ(pool.acquire(again), 0u);
    EXPECT_EQ(again, nullptr);
    // Nothing committed: the same buffer comes back.
    pool.commit(5, 0);
    EXPECT_EQ(pool.acquire(again), 100u);
    EXPECT_EQ(again, write);
    // More than its room is refused.
    pool.commit(5, 101);
    EXPECT_EQ(pool.filledCount(), 0u);
    EXPECT_EQ(pool.acquire(again), 100u);
    pool.commit(5, 100);
    EXPECT_EQ(pool.filledCount(), 1u);
    EXPECT_EQ(pool.filledBytes(), 100u);
}

// 3000 bytes across two buffers of 2048 come in one read, timed by the first; the rest of the
// second buffer is timed from its own start by the bytes read out of it.
TEST(PcmBufferPool, AReadSpansBuffersAndTellsTheTimeOfItsFirstByte)
{
    PcmBufferPool pool(10, 2048);
    pool.setBytesPerSecond(44100 * 2 * 2);
    ASSERT_EQ(fill(pool, 1000, 0), 2048u);
    ASSERT_EQ(fill(pool, 1012, 0), 2048u);
    std::vector<uint8_t> out(3000);
    uint32_t time = 0;
    ASSERT_EQ(pool.read(out.data(), 3000, time), 3000u);
    EXPECT_EQ(time, 1000u);
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(out[i], uint8_t(i % 2048)) << i;
    ASSERT_EQ(pool.read(out.data(), 3000, time), 1096u);
    // 952 bytes into the second buffer: 5 ms at 176,400 bytes a second.
    EXPECT_EQ(time, 1012u + 952u * 1000u / 176400u);
    EXPECT_EQ(pool.read(out.data(), 3000, time), 0u);
    EXPECT_EQ(pool.filledBytes(), 0u);
    EXPECT_EQ(pool.freeBytes(), 9 * 2048);
}

// A gap at 5000 ms before sound at 5500 ms, at 176,400 bytes a second: 88,200 zero bytes
// (whatever the reads' sizes), then the sound, timed 5500.
TEST(PcmBufferPool, AGapIsSilenceUpToTheNextBuffersTime)
{
    for (uint32_t readSize : { 100000u, 4096u, 1000u }) {
        SCOPED_TRACE(readSize);
        PcmBufferPool pool(10, 4096);
        pool.setBytesPerSecond(44100 * 2 * 2);
        gap(pool, 5000);
        ASSERT_EQ(fill(pool, 5500, 1, 400), 400u);
        std::vector<uint8_t> out(readSize, 0xEE);
        uint32_t silence = 0;
        uint32_t time = 0;
        uint32_t firstTime = 0;
        uint32_t n = 0;
        while ((n = pool.read(out.data(), readSize, time)) && out[0] == 0) {
            if (!silence)
                firstTime = time;
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], 0) << silence + i;
            silence += n;
            std::fill(out.begin(), out.end(), 0xEE);
        }
        EXPECT_EQ(firstTime, 5000u);
        EXPECT_EQ(silence, 88200u);
        ASSERT_EQ(n, 400u);
        EXPECT_EQ(time, 5500u);
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[399], uint8_t(400));
    }
}

// A gap with nothing after it is silence until sound comes; its time keeps counting, and the
// sound that comes is read at its own time once the silence reaches it.
TEST(PcmBufferPool, AnOpenGapLastsUntilSoundComes)
{
    PcmBufferPool pool(10, 4096);
    pool.setBytesPerSecond(8000 * 2);
    gap(pool, 200);
    std::vector<uint8_t> out(1600);
    uint32_t time = 0;
    // 3 s of silence in 100 ms reads.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(pool.read(out.data(), 1600, time), 1600u);
        EXPECT_EQ(time, 200u + uint32_t(i) * 100) << i;
    }
    // 250 ms more of silence: 4000 bytes.
    ASSERT_EQ(fill(pool, 3450, 7, 160), 160u);
    for (uint32_t expected : { 1600u, 1600u, 800u }) {
        ASSERT_EQ(pool.read(out.data(), 1600, time), expected);
        EXPECT_EQ(out[0], 0);
    }
    ASSERT_EQ(pool.read(out.data(), 1600, time), 160u);
    EXPECT_EQ(time, 3450u);
    EXPECT_EQ(out[0], 7);
}

// A format marker is told to the listener when a read reaches it, and sets the rate the times
// after it are counted at; sound before it is read first. A reset keeps the first format marker.
TEST(PcmBufferPool, FormatMarkersAreToldAndSurviveAReset)
{
    FormatLog log;
    PcmBufferPool pool(10, 4096, &log);
    pool.setBytesPerSecond(11025 * 2);
    ASSERT_EQ(fill(pool, 0, 0, 100), 100u);
    uint8_t* write = nullptr;
    ASSERT_GT(pool.acquire(write), 0u);
    pool.markFormat(40, { 22050, 2, 2 });
    ASSERT_EQ(fill(pool, 40, 0, 1000), 1000u);

    std::vector<uint8_t> out(4096);
    uint32_t time = 0;
    EXPECT_EQ(pool.read(out.data(), 4096, time), 100u);
    EXPECT_TRUE(log.times.empty());
    EXPECT_EQ(pool.read(out.data(), 4096, time), 0u);
    ASSERT_EQ(log.times.size(), 1u);
    EXPECT_EQ(log.times[0], 40u);
    EXPECT_EQ(log.formats[0].sampleRate, 22050u);
    EXPECT_EQ(log.formats[0].channels, 2);
    EXPECT_EQ(pool.bytesPerSecond(), 22050u * 4);
    EXPECT_EQ(pool.read(out.data(), 200, time), 200u);
    EXPECT_EQ(pool.read(out.data(), 200, time), 200u);
    EXPECT_EQ(time, 40u + 200u * 1000u / (22050u * 4));

    // A seek: what was filled goes, the format in force stays first.
    ASSERT_GT(pool.acquire(write), 0u);
    pool.markFormat(900, { 44100, 1, 2 });
    ASSERT_EQ(fill(pool, 900, 0, 500), 500u);
    ASSERT_GT(pool.acquire(write), 0u);
    pool.reset();
    EXPECT_EQ(pool.filledCount(), 1u);
    EXPECT_EQ(pool.filledBytes(), 0u);
    EXPECT_EQ(pool.freeBytes(), 8 * 4096);
    EXPECT_EQ(pool.read(out.data(), 4096, time), 0u);
    ASSERT_EQ(log.times.size(), 2u);
    EXPECT_EQ(log.formats[1].sampleRate, 44100u);
    EXPECT_EQ(pool.filledCount(), 0u);
    EXPECT_EQ(pool.freeBytes(), 9 * 4096);
}

// No rate yet: every time is the buffer's own.
TEST(PcmBufferPool, WithoutARateTimesAreTheBuffers)
{
    PcmBufferPool pool(4, 100);
    pool.setBytesPerSecond(0);
    ASSERT_EQ(fill(pool, 70, 0), 100u);
    std::vector<uint8_t> out(30);
    uint32_t time = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pool.read(out.data(), 30, time), 30u);
        EXPECT_EQ(time, 70u);
    }
    // A gap before sound of the same time is no silence at all: the read goes from the rest of
    // the first buffer straight into the sound.
    gap(pool, 100);
    ASSERT_EQ(fill(pool, 100, 9, 10), 10u);
    EXPECT_EQ(pool.read(out.data(), 30, time), 20u);
    EXPECT_EQ(time, 70u);
    EXPECT_EQ(out[9], uint8_t(99));
    EXPECT_EQ(out[10], 9);
    EXPECT_EQ(pool.read(out.data(), 30, time), 0u);
}

} // namespace pcm_buffer_pool_test
