// A stream's sound decoded on its audio thread into the PCM pool: a consumer slower than the
// thread gets every sample the decoder makes, in order and timed from its message, while the
// thread waits on a full pool (by a clock the test steps) instead of losing sound; the queue
// refuses what it cannot hold; a new rate starts with a format marker; sound after some was left
// out starts from its own message's time.

#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"

#include "media/streams/StreamAudioDecoder.h"
#include "media/streams/StreamAudioThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace stream_audio_thread_test {

using namespace mp4test;
using netconn::MediaTag;

struct SteppedClock final : media::StreamAudioClock {
    uint64_t nowMs() override { return ms.load(); }
    std::atomic<uint64_t> ms { 5000 };
};

struct FormatLog final : media::PcmFormatListener {
    void pcmFormatChanged(uint32_t timeMs, const media::PcmFormat& format) override
    {
        times.push_back(timeMs);
        formats.push_back(format);
    }
    std::vector<uint32_t> times;
    std::vector<media::PcmFormat> formats;
};

// The samples the decoder makes of the messages, decoded on this thread.
std::vector<int16_t> decodedHere(const std::vector<std::unique_ptr<MediaTag>>& messages, size_t from, size_t to)
{
    media::StreamAudioDecoder decoder;
    std::vector<int16_t> samples;
    for (size_t i = from; i < to; ++i) {
        decoder.decode(*messages[i]);
        std::vector<int16_t> decoded = decoder.takeSamples();
        samples.insert(samples.end(), decoded.begin(), decoded.end());
    }
    decoder.finish();
    std::vector<int16_t> rest = decoder.takeSamples();
    samples.insert(samples.end(), rest.begin(), rest.end());
    return samples;
}

// The thread runs in an entry frame of the heap, as the player's threads do.
class StreamAudioThreadTest : public foundation::HeapFixture {
protected:
    void SetUp() override { createHeap(); }
};

// What a consumer read: the bytes, and each read's time against the bytes read before it.
struct Consumer {
    // Reads up to bytes; a format marker is read past. The time of each read must be where the
    // sound read so far ends, to the millisecond.
    size_t read(media::StreamAudioThread& thread, FormatLog& log, size_t bytes)
    {
        std::vector<uint8_t> buffer(bytes);
        uint32_t time = 0;
        size_t got = 0;
        for (int markers = 0; markers < 4; ++markers) {
            got = thread.pool().read(buffer.data(), uint32_t(bytes), time);
            if (got || log.times.size() == formats)
                break;
            formats = log.times.size();
            startMs = log.times.back();
            readInFormat = 0;
            bytesPerSecond = log.formats.back().bytesPerSecond();
        }
        if (got) {
            EXPECT_NEAR(double(time), double(startMs) + double(readInFormat) * 1000.0 / double(bytesPerSecond), 1.0)
                << "after " << readInFormat << " bytes";
            readInFormat += got;
            const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data());
            sound.insert(sound.end(), samples, samples + got / 2);
            thread.wake();
        }
        return got;
    }

    std::vector<int16_t> sound;
    size_t formats { 0 };
    uint32_t startMs { 0 };
    uint64_t readInFormat { 0 };
    uint32_t bytesPerSecond { 1 };
};

// The messages go in as fast as the queue takes them; the consumer reads 10 ms of sound for each
// 10 ms step of the clock. The pool fills, the thread waits with what it decoded, the queue
// fills behind it; the consumer still gets every sample the decoder makes, in order.
TEST_F(StreamAudioThreadTest, ASlowConsumerGetsEverySampleInOrder)
{
    auto messages = audioMessagesOf("stream_spark_mp3.qbz");
    ASSERT_GT(messages.size(), 40u);
    std::vector<int16_t> wanted = decodedHere(messages, 0, messages.size());

    SteppedClock clock;
    FormatLog log;
    media::StreamAudioThread thread(&log, &clock, 16, 0);
    Consumer consumer;
    size_t next = 0;
    bool sawFullPool = false;
    for (int step = 0; step < 20000 && !(thread.drained() && thread.pool().filledCount() == 0); ++step) {
        while (next < messages.size() && thread.queue(*messages[next], false))
            ++next;
        if (next == messages.size())
            thread.drain();
        ASSERT_TRUE(thread.waitUntilIdle(10000));
        if (thread.pool().freeBytes() <= 0 && thread.queuedMessages() == 16) {
            // Full: the queue keeps what it holds until the consumer reads, however long the
            // thread waits, and the thread does not spin meanwhile.
            sawFullPool = true;
            uint32_t idles = thread.idlePeriods();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            EXPECT_EQ(thread.queuedMessages(), 16u);
            EXPECT_LE(thread.idlePeriods(), idles + 1);
            // Every message may be queued already, when the pool fills with the last ones.
            if (next < messages.size())
                EXPECT_FALSE(thread.queue(*messages[next], false));
        }
        // 10 ms of 44.1 kHz stereo.
        consumer.read(thread, log, 441 * 4);
        clock.ms += 10;
    }
    EXPECT_TRUE(sawFullPool);
    EXPECT_TRUE(thread.drained());
    EXPECT_GT(thread.idlePeriods(), 0u);
    ASSERT_EQ(log.formats.size(), 1u);
    EXPECT_EQ(log.times[0], messages[0]->timestamp());
    EXPECT_EQ(log.formats[0].sampleRate, 44100u);
    EXPECT_EQ(log.formats[0].soundFormat, media::StreamAudioDecoder::kMp3Format);
    ASSERT_EQ(consumer.sound.size(), wanted.size());
    EXPECT_TRUE(consumer.sound == wanted);
}

// A message after sound was left out starts its sound at its own time; a message of another
// rate starts with a format marker at its time; the pool's reads follow.
TEST_F(StreamAudioThreadTest, FormatsAndSkipsStartFromTheirMessagesTimes)
{
    auto mp3 = audioMessagesOf("stream_spark_mp3.qbz");
    auto pcm = audioMessagesOf("sound_pcm8_22k.qbz");
    ASSERT_GT(mp3.size(), 40u);
    ASSERT_GT(pcm.size(), 5u);
    FormatLog log;
    media::StreamAudioThread thread(&log, nullptr, 64, 0);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(thread.queue(*mp3[i], false));
    // Sound left out: message 30 follows, then a PCM message at a time after it.
    ASSERT_TRUE(thread.queue(*mp3[30], true));
    auto later = std::unique_ptr<MediaTag>(pcm[2]->copy(nullptr));
    later->setTimestamp(mp3[30]->timestamp() + 500);
    ASSERT_TRUE(thread.queue(*later, false));
    thread.drain();

    Consumer consumer;
    std::vector<uint32_t> times;
    std::vector<size_t> bytes;
    for (int reads = 0; reads < 1000; ++reads) {
        ASSERT_TRUE(thread.waitUntilIdle(10000));
        std::vector<uint8_t> buffer(512);
        uint32_t time = 0;
        uint32_t got = thread.pool().read(buffer.data(), 512, time);
        thread.wake();
        if (got) {
            times.push_back(time);
            bytes.push_back(got);
        } else if (thread.drained() && thread.pool().filledCount() == 0) {
            break;
        }
    }
    // The MP3 sound starts with its first message's time (the decoder's first frame comes
    // with the second message), jumps to message 30's time, and the PCM message's sound comes
    // after the MP3's last frame, with a format marker at its own time.
    ASSERT_EQ(log.formats.size(), 2u);
    EXPECT_GE(log.times[0], mp3[0]->timestamp());
    EXPECT_LE(log.times[0], mp3[1]->timestamp());
    EXPECT_EQ(log.formats[0].sampleRate, 44100u);
    EXPECT_EQ(log.formats[1].sampleRate, 22050u);
    EXPECT_EQ(log.formats[1].bytesPerSample, 2);
    EXPECT_EQ(log.formats[1].soundFormat, pcm[2]->payloadU8(0) >> 4);
    const uint32_t pcmTime = mp3[30]->timestamp() + 500;
    EXPECT_EQ(log.times[1], pcmTime);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), log.times[0]);
    size_t jump = 0;
    while (jump < times.size() && times[jump] < mp3[30]->timestamp())
        ++jump;
    ASSERT_LT(jump, times.size());
    EXPECT_EQ(times[jump], mp3[30]->timestamp());
    EXPECT_LT(times[jump - 1], mp3[3]->timestamp() + 30);
    size_t pcmStart = jump;
    while (pcmStart < times.size() && times[pcmStart] < pcmTime)
        ++pcmStart;
    ASSERT_LT(pcmStart, times.size());
    // 16-bit mono at 22,050 Hz: the reads' times count on from the message's.
    uint64_t read = 0;
    for (size_t i = pcmStart; i < times.size(); ++i) {
        EXPECT_NEAR(double(times[i]), double(pcmTime) + double(read) * 1000.0 / 44100.0, 1.0) << i;
        read += bytes[i];
    }
    EXPECT_EQ(read, uint64_t(pcm[2]->dataSize() - 1) * 2);
}

// What the queue does not take: formats not decoded here, more than its limit, and anything
// after the end of input.
TEST_F(StreamAudioThreadTest, TheQueueRefusesWhatItCannotTake)
{
    auto messages = audioMessagesOf("stream_spark_mp3.qbz");
    ASSERT_GT(messages.size(), 40u);
    SteppedClock clock;
    media::StreamAudioThread thread(nullptr, &clock, 4, 0);
    MediaTag reserved(4);
    reserved.reserve(4);
    const uint8_t bytes[] = { 0x9E, 1, 2, 3 };
    std::copy(std::begin(bytes), std::end(bytes), reserved.data());
    reserved.setType(netconn::MessageType::Audio);
    EXPECT_FALSE(thread.queue(reserved, false));
    MediaTag empty(0);
    empty.setType(netconn::MessageType::Audio);
    EXPECT_FALSE(thread.queue(empty, false));

    // Nothing reads: the pool fills, then the queue.
    size_t taken = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (thread.queue(*messages[i], false))
            ++taken;
        ASSERT_TRUE(thread.waitUntilIdle(10000));
    }
    EXPECT_EQ(thread.queuedMessages(), 4u);
    EXPECT_LT(taken, messages.size());
    thread.drain();
    EXPECT_FALSE(thread.queue(*messages.back(), false));
    EXPECT_FALSE(thread.drained());
}

} // namespace stream_audio_thread_test
