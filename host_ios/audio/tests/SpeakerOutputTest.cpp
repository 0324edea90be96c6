// The speaker output of a stream: buffer sizes by format, priming and refilling from the
// stream's packets, silence while muted or starved, a restart that plays again, the packet
// pool, and interruptions.

#include "host_ios/audio/AudioSession.h"
#include "host_ios/audio/QueueSpeakerOutput.h"
#include "host_ios/audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hostios {
namespace {

using hostios::testing::DiskAudioDriver;
using hostios::testing::waitFor;
using platform::audio::AudioFormat;
using platform::audio::AudioQueue;
using platform::audio::NullAudioQueue;

constexpr int kPcm = 3 << 4;
constexpr int k16Bit = 2;
constexpr int kStereo = 1;

// A stream whose packets are numbered: packet k holds the bytes k*16 + i + 1 (mod 256), as many as
// the packet takes, until its supply runs out.
class NumberedStream final : public SpeakerStream {
public:
    explicit NumberedStream(int flags, int supply = 1000)
        : SpeakerStream(flags)
        , supply(supply)
    {
    }
    int32_t fillPacket(SpeakerPacket& packet) override
    {
        if (supply <= 0)
            return 0;
        --supply;
        for (uint32_t i = 0; i < packet.capacity; ++i)
            packet.data[i] = uint8_t(filled * 16 + int(i) + 1);
        ++filled;
        return int32_t(packet.capacity);
    }
    // The bytes packet k holds at capacity.
    static std::vector<char> packetBytes(int k, uint32_t capacity)
    {
        std::vector<char> bytes(capacity);
        for (uint32_t i = 0; i < capacity; ++i)
            bytes[i] = char(uint8_t(k * 16 + int(i) + 1));
        return bytes;
    }
    int supply;
    int filled { 0 };
};

// The output's queues are null queues the test plays by hand; their start can be refused.
struct Queues {
    QueueSpeakerOutput::QueueFactory factory()
    {
        return [this](const AudioFormat& format, AudioQueue::BufferDone done, std::string&) -> std::unique_ptr<AudioQueue> {
            ++made;
            lastFormat = format;
            auto queue = std::make_unique<RefusingQueue>(format, std::move(done), *this);
            current = queue.get();
            return queue;
        };
    }
    class RefusingQueue final : public NullAudioQueue {
    public:
        RefusingQueue(const AudioFormat& format, BufferDone done, Queues& owner)
            : NullAudioQueue(format, std::move(done))
            , m_owner(owner)
        {
        }
        bool start() override
        {
            ++m_owner.starts;
            return m_owner.refuseStart ? false : NullAudioQueue::start();
        }
        ~RefusingQueue() override
        {
            if (m_owner.current == this)
                m_owner.current = nullptr;
        }

    private:
        Queues& m_owner;
    };
    NullAudioQueue* current { nullptr };
    AudioFormat lastFormat;
    int made { 0 };
    int starts { 0 };
    bool refuseStart { false };
};

TEST(SpeakerOutput, BuffersHoldFortyOrAHundredMillisecondsOfTheFormat)
{
    struct Case {
        const char* name;
        int flags;
        int rate;
        uint32_t bufferBytes;
    };
    const Case cases[] = {
        { "G.711 A-law mono 16-bit", (SpeakerStream::G711ALaw << 4) | k16Bit, 8000, 640 },
        { "G.711 mu-law mono 16-bit", (SpeakerStream::G711MuLaw << 4) | k16Bit, 8000, 640 },
        { "Speex", (SpeakerStream::Speex << 4) | k16Bit, 16000, 1280 },
        { "Nellymoser 16 kHz", (SpeakerStream::NellymoserMono16k << 4) | k16Bit, 16000, 3200 },
        { "Nellymoser 8 kHz", (SpeakerStream::NellymoserMono8k << 4) | k16Bit, 8000, 1600 },
        { "PCM 44 kHz stereo 16-bit", kPcm | (3 << 2) | k16Bit | kStereo, 44100, 17640 },
        { "PCM 11 kHz mono 8-bit", kPcm | (1 << 2), 11025, 1102 },
        { "PCM 5.5 kHz mono 16-bit", kPcm | k16Bit, 5512, 1102 },
    };
    for (const Case& c : cases) {
        NumberedStream stream(c.flags);
        EXPECT_EQ(stream.effectiveSampleRate(), c.rate) << c.name;
        EXPECT_EQ(QueueSpeakerOutput::bufferBytesFor(stream), c.bufferBytes) << c.name;
    }
}

// Priming refills each of the eight buffers: the first without a packet plays half a buffer of
// silence and asks for two; then one whole packet a buffer while the stream keeps up to six
// waiting.
TEST(SpeakerOutput, PrimingPlaysSilenceThenWholePackets)
{
    Queues queues;
    NumberedStream stream((SpeakerStream::G711ALaw << 4) | k16Bit);
    QueueSpeakerOutput output(stream, queues.factory());
    output.start();
    ASSERT_TRUE(output.isRunning());
    ASSERT_NE(queues.current, nullptr);
    EXPECT_EQ(queues.lastFormat.sampleRate, 8000);
    EXPECT_EQ(queues.lastFormat.channels, 1);
    EXPECT_EQ(queues.current->queuedBufferSizes(), (std::vector<size_t> { 320, 640, 640, 640, 640, 640, 640, 640 }));
    EXPECT_EQ(stream.filled, 12);
    EXPECT_EQ(output.pendingPackets(), 5);

    queues.current->play(320 + 7 * 640);
    std::vector<char> expected(320, 0);
    for (int k = 0; k < 7; ++k) {
        std::vector<char> packet = NumberedStream::packetBytes(k, 640);
        expected.insert(expected.end(), packet.begin(), packet.end());
    }
    EXPECT_EQ(queues.current->played(), expected);
    // Every buffer handed back was queued again.
    EXPECT_EQ(queues.current->queuedBufferSizes().size(), 8u);
    output.stop();
}

// With nothing to play, every buffer is half a buffer of silence, and each refill asks the
// stream at most twice.
TEST(SpeakerOutput, StarvedOutputPlaysHalfBuffersOfSilence)
{
    struct Case {
        const char* name;
        int flags;
        char silence;
    };
    const Case cases[] = { { "16-bit", kPcm | (3 << 2) | k16Bit, 0 }, { "8-bit", kPcm | (3 << 2), 0 } };
    for (const Case& c : cases) {
        Queues queues;
        NumberedStream stream(c.flags, 0);
        QueueSpeakerOutput output(stream, queues.factory());
        output.start();
        ASSERT_NE(queues.current, nullptr) << c.name;
        uint32_t half = output.bufferBytes() / 2;
        // 8-bit buffers reach the device widened to 16-bit samples.
        size_t queuedHalf = stream.is16Bit() ? half : size_t(half) * 2;
        EXPECT_EQ(queues.current->queuedBufferSizes(), std::vector<size_t>(8, queuedHalf)) << c.name;
        queues.current->play(queuedHalf * 3);
        EXPECT_EQ(queues.current->played(), std::vector<char>(queuedHalf * 3, c.silence)) << c.name;
        EXPECT_EQ(output.pendingPackets(), 0) << c.name;
    }
}

TEST(SpeakerOutput, EightBitSamplesAreWidened)
{
    struct Bytes final : SpeakerStream {
        Bytes()
            : SpeakerStream(kPcm | (3 << 2))
        {
        }
        int32_t fillPacket(SpeakerPacket& packet) override
        {
            if (done)
                return 0;
            done = true;
            const uint8_t samples[] = { 0x80, 0xFF, 0x00, 0x81 };
            std::memcpy(packet.data.get(), samples, 4);
            return 4;
        }
        bool done { false };
    } stream;
    Queues queues;
    QueueSpeakerOutput output(stream, queues.factory());
    output.start();
    ASSERT_NE(queues.current, nullptr);
    size_t silence = output.bufferBytes();
    queues.current->play(silence + 8);
    std::vector<char> played = queues.current->played();
    ASSERT_EQ(played.size(), silence + 8);
    int16_t samples[4];
    std::memcpy(samples, played.data() + silence, 8);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 32512);
    EXPECT_EQ(samples[2], -32768);
    EXPECT_EQ(samples[3], 256);
}

// A muted output keeps its queue running and plays whole buffers of silence; the packets
// handed to it meanwhile go back to the pool.
TEST(SpeakerOutput, MutedOutputPlaysSilenceAndKeepsRunning)
{
    Queues queues;
    NumberedStream stream((SpeakerStream::G711MuLaw << 4) | k16Bit);
    QueueSpeakerOutput output(stream, queues.factory());
    output.start();
    ASSERT_NE(queues.current, nullptr);
    output.mute();
    EXPECT_TRUE(output.isMuted());
    size_t pooled = stream.pooledPackets();
    output.enqueue(stream.getPacket(640));
    EXPECT_EQ(stream.pooledPackets(), pooled == 0 ? 1u : pooled);
    queues.current->play(320 + 7 * 640);
    queues.current->play(8 * 640);
    std::vector<char> played = queues.current->played();
    ASSERT_EQ(played.size(), 320 + 15 * 640u);
    EXPECT_EQ(std::vector<char>(played.end() - 8 * 640, played.end()), std::vector<char>(8 * 640, 0));
    EXPECT_TRUE(output.isRunning());

    // Started while muted, an output opens nothing.
    Queues mutedQueues;
    QueueSpeakerOutput mutedFirst(stream, mutedQueues.factory());
    mutedFirst.mute();
    mutedFirst.start();
    EXPECT_EQ(mutedQueues.made, 0);
    EXPECT_FALSE(mutedFirst.isRunning());
}

// Stopped and started again, the output fills its buffers as it did the first time.
TEST(SpeakerOutput, RestartedOutputRefills)
{
    Queues queues;
    NumberedStream stream((SpeakerStream::Speex << 4) | k16Bit);
    QueueSpeakerOutput output(stream, queues.factory());
    output.start();
    output.enqueue(stream.getPacket(1280));
    output.stop();
    EXPECT_FALSE(output.isRunning());
    EXPECT_EQ(output.pendingPackets(), 0);
    EXPECT_EQ(queues.current, nullptr);

    output.start();
    ASSERT_TRUE(output.isRunning());
    ASSERT_NE(queues.current, nullptr);
    EXPECT_EQ(queues.made, 2);
    std::vector<size_t> sizes = queues.current->queuedBufferSizes();
    ASSERT_EQ(sizes.size(), 8u);
    EXPECT_EQ(sizes[1], 1280u);
    queues.current->play(sizes[0] + sizes[1]);
    EXPECT_EQ(queues.current->queuedBufferSizes().size(), 8u);
}

TEST(SpeakerOutput, PoolReusesPacketsOfTheAskedSize)
{
    NumberedStream stream(kPcm | k16Bit);
    SpeakerPacket* small = stream.getPacket(100);
    SpeakerPacket* large = stream.getPacket(200);
    stream.releasePacket(small);
    stream.releasePacket(large);
    // The small one met first is in the way: it goes, and the large one is reused.
    EXPECT_EQ(stream.getPacket(200), large);
    EXPECT_EQ(stream.pooledPackets(), 0u);
    stream.releasePacket(large);
    SpeakerPacket* other = stream.getPacket(300);
    EXPECT_EQ(other->capacity, 300u);
    EXPECT_EQ(stream.pooledPackets(), 0u);
    stream.releasePacket(other);
}

// The end of an interruption restarts a queue that was running; one whose restart fails shuts
// the output down. Each output hears interruptions once, until it shuts down.
TEST(SpeakerOutput, InterruptionEndRestartsTheQueue)
{
    int before = interruptionListenerCount();
    Queues queues;
    NumberedStream stream((SpeakerStream::G711ALaw << 4) | k16Bit);
    {
        QueueSpeakerOutput output(stream, queues.factory());
        output.start();
        output.stop();
        output.start();
        EXPECT_EQ(interruptionListenerCount(), before + 1);
        EXPECT_TRUE(isAudioSessionInitialized());
        EXPECT_TRUE(hasRouteChangeListener());

        int starts = queues.starts;
        notifyAudioInterruption(1);
        EXPECT_EQ(queues.starts, starts);
        notifyAudioInterruption(0);
        EXPECT_EQ(queues.starts, starts + 1);
        EXPECT_TRUE(output.isRunning());

        queues.refuseStart = true;
        notifyAudioInterruption(0);
        EXPECT_FALSE(output.isRunning());
        EXPECT_EQ(interruptionListenerCount(), before);
    }
    {
        queues.refuseStart = false;
        QueueSpeakerOutput output(stream, queues.factory());
        output.start();
        EXPECT_EQ(interruptionListenerCount(), before + 1);
    }
    // Destruction shuts the output down.
    EXPECT_EQ(interruptionListenerCount(), before);
    removeInterruptionListener(nullptr, nullptr);
    EXPECT_EQ(interruptionListenerCount(), before);
}

// On a real device (SDL's disk driver) the file holds what the stream decoded, after whatever
// silence the device played before the first packet.
TEST(SpeakerOutput, DeviceQueuePlaysTheStreamsPackets)
{
    DiskAudioDriver disk(1);
    NumberedStream stream((SpeakerStream::G711ALaw << 4) | k16Bit, 12);
    QueueSpeakerOutput output(stream);
    output.start();
    if (!output.isRunning())
        GTEST_SKIP() << "SDL has no disk audio driver";
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= 2 * (320 + 12 * 640); }));
    output.shutdown();
    std::vector<int16_t> played = disk.playedSamples();
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    ASSERT_GE((played.size() - start) * 2, 12 * 640u);
    const char* first = reinterpret_cast<const char*>(played.data() + start);
    std::vector<char> got(first, first + 12 * 640);
    std::vector<char> expected;
    for (int k = 0; k < 12; ++k) {
        std::vector<char> packet = NumberedStream::packetBytes(k, 640);
        expected.insert(expected.end(), packet.begin(), packet.end());
    }
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace hostios
