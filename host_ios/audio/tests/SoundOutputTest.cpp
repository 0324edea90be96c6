#include "host_ios/audio/CTAudioQueueOutput.h"
#include "host_ios/audio/CTSoundMix.h"
#include "host_ios/audio/tests/AudioTestSupport.h"

#include "platform/audio/AudioQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>

using namespace hostios;
using namespace hostios::testing;
using platform::audio::AudioFormat;
using platform::audio::AudioQueue;
using platform::audio::NullAudioQueue;

namespace {

constexpr size_t kChunkFrames = CTAudioQueueOutput::kChunkBytes / 4;

// The sound chain with a queue that plays only when told: a source played by a sound through
// the mixer, the mixer's output, and the null queue the output opened last (the factory fails
// while `deviceMissing`).
struct NullChain {
    SineSource source { 440, 10000 };
    SourceSound sound { source };
    uint64_t now { 1'000'000'000 };
    int32_t millis { 0 };
    NullAudioQueue* sink { nullptr };
    int queuesMade { 0 };
    bool deviceMissing { false };
    std::recursive_mutex soundLock;
    CTSoundMix mixer {
        soundLock,
        [this](AudioQueue::BufferDone done, std::string&) -> std::unique_ptr<AudioQueue> {
            if (deviceMissing)
                return nullptr;
            ++queuesMade;
            auto queue = std::make_unique<NullAudioQueue>(AudioFormat {}, std::move(done));
            sink = queue.get();
            return queue;
        },
        [this] { return now; },
        [this] { return millis; },
    };
    CTAudioQueueOutput& output { mixer.output() };
    ~NullChain() { sound.stop(); }

    // The sound starts, which opens the output: true when a queue runs. The output's first
    // chunk is mixed before the sound's channel joins, so it is silent.
    bool start()
    {
        sound.start(mixer);
        return output.lastError() == 0;
    }
    uint64_t framesRendered() const { return sound.framesRendered(); }
    size_t playedBytes() const { return sink ? sink->played().size() : 0; }
};

// The sound chain on the system's default device (SDL's disk driver in these tests): a 441 Hz
// tone played through the mixer and its output, on the given clock.
struct DeviceChain {
    SineSource source { 441, 12000 };
    SourceSound sound { source };
    std::recursive_mutex soundLock;
    CTSoundMix mixer;
    CTAudioQueueOutput& output { mixer.output() };
    explicit DeviceChain(CTAudioQueueOutput::Clock clock = {})
        : mixer(soundLock, {}, std::move(clock))
    {
    }
    ~DeviceChain() { sound.stop(); }
    bool start()
    {
        sound.start(mixer);
        return output.lastError() == 0;
    }
    uint64_t framesRendered() const { return sound.framesRendered(); }
};

} // namespace

// What the source renders reaches the queue in order: chunk 0 (mixed when the sound's start
// opened the output, before its channel joined: silence), the seven first uses of the other
// buffers as 128 bytes of silence (no rendered sound is cut away), then every chunk whole,
// each rendered when its buffer came back.
TEST(SoundOutputChain, QueuePlaysTheSourceAfterSilentPriming)
{
    NullChain chain;
    ASSERT_TRUE(chain.start());
    EXPECT_EQ(chain.mixer.renderBuffers(), 32);
    EXPECT_EQ(chain.framesRendered(), 0u) << "the primed chunks render nothing";
    // Each played buffer is rendered again on its way back, so the queue is played a chunk at
    // a time, as a device would.
    chain.sink->play(4096 + 7 * 128);
    for (int i = 0; i < 10; ++i)
        chain.sink->play(4096);

    const std::vector<char>& played = chain.sink->played();
    ASSERT_EQ(played.size(), 4096u + 7 * 128 + 10 * 4096);
    std::vector<int16_t> samples(played.size() / 2);
    std::memcpy(samples.data(), played.data(), played.size());
    std::vector<int16_t> expected((kChunkFrames + 7 * 32) * 2, 0);
    std::vector<int16_t> rest = chain.source.frames(0, 10 * kChunkFrames);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(samples, expected);
    // Chunks 2 to 7 gave their memory back once queued; the ring keeps completion times.
    EXPECT_LE(chain.mixer.allocatedBuffers(), 8);
}

// The output's life with the player's pauses, closes and reopens. After each sequence: whether
// the output runs, whether its queue is paused, and whether the queue plays when asked.
TEST(SoundOutputChain, StartStopPauseSequences)
{
    struct Case {
        const char* steps;
        bool running;
        bool queuePaused;
        bool plays;
        int queuesMade;
    };
    const Case cases[] = {
        { "open", true, false, true, 1 },
        { "open pause", true, true, false, 1 },
        { "open pause resume", true, false, true, 1 },
        { "pause open", true, true, false, 1 },
        { "pause open resume", true, false, true, 1 },
        { "open close", false, false, false, 1 },
        { "open close open", true, false, true, 2 },
        { "open pause close open", true, true, false, 2 },
        { "open suspend", true, false, true, 1 },
        { "open lose", true, false, true, 2 },
        { "open pause lose", true, true, false, 2 },
    };
    for (const Case& c : cases) {
        NullChain chain;
        std::istringstream steps(c.steps);
        std::string step;
        size_t queuedBeforePause = 0;
        while (steps >> step) {
            if (step == "open") {
                chain.start();
            } else if (step == "close") {
                chain.output.close();
                chain.sink = nullptr;
            } else if (step == "pause") {
                queuedBeforePause = chain.sink ? chain.sink->queuedBytes() : 0;
                chain.output.setPaused(true);
            } else if (step == "resume") {
                chain.output.setPaused(false);
                if (queuedBeforePause) {
                    EXPECT_EQ(chain.sink->queuedBytes(), queuedBeforePause) << c.steps << ": a pause keeps the buffers";
                }
            } else if (step == "suspend") {
                chain.output.suspend();
            } else if (step == "lose") {
                chain.sink->loseDevice();
                chain.output.pump();
            }
        }
        chain.output.resume();
        EXPECT_EQ(chain.output.running(), c.running) << c.steps;
        EXPECT_EQ(chain.output.isPaused() && chain.sink, c.queuePaused) << c.steps;
        if (chain.sink) {
            EXPECT_EQ(chain.sink->isPaused(), c.queuePaused) << c.steps;
        }
        EXPECT_EQ(chain.queuesMade, c.queuesMade) << c.steps;
        size_t before = chain.playedBytes();
        if (chain.sink)
            chain.sink->play(4096);
        EXPECT_EQ(chain.playedBytes() > before, c.plays) << c.steps;
        EXPECT_EQ(chain.output.lastError(), 0) << c.steps;
    }
}

// A device that goes away with no other to take its place leaves the mixer on the fallback
// clock; a later tick finds a device again and sound goes back to it.
TEST(SoundOutputChain, LostDeviceFallsBackToTheClockUntilOneReturns)
{
    NullChain chain;
    ASSERT_TRUE(chain.start());
    chain.sink->loseDevice();
    chain.deviceMissing = true;
    chain.sink = nullptr;
    chain.output.pump();
    EXPECT_EQ(chain.output.lastError(), CTAudioQueueOutput::kDeviceLost);
    EXPECT_TRUE(chain.output.running());
    uint64_t rendered = chain.framesRendered();
    chain.now += 500'000'000; // half a second: the clock consumes about 21 chunks
    chain.output.pump();
    EXPECT_GE(chain.framesRendered() - rendered, 20 * kChunkFrames);

    chain.deviceMissing = false;
    chain.output.pump(); // before the retry is due
    EXPECT_EQ(chain.queuesMade, 1);
    chain.now += CTAudioQueueOutput::kReopenIntervalNanos;
    chain.output.pump();
    EXPECT_EQ(chain.queuesMade, 2);
    EXPECT_EQ(chain.output.lastError(), 0);
    ASSERT_NE(chain.sink, nullptr);
    chain.sink->play(4096);
    EXPECT_EQ(chain.sink->played().size(), 4096u);
}

// Paused time is not sound played: after a pause the fallback clock goes on from where it was.
TEST(SoundOutputChain, FallbackClockCreditsNoTimeWhilePaused)
{
    NullChain chain;
    chain.deviceMissing = true;
    EXPECT_FALSE(chain.start());
    chain.output.pump(); // credits the first chunk
    uint64_t rendered = chain.framesRendered();
    chain.output.setPaused(true);
    chain.now += 3'000'000'000ull;
    chain.output.pump();
    EXPECT_EQ(chain.framesRendered(), rendered);
    chain.output.setPaused(false);
    chain.output.pump();
    EXPECT_EQ(chain.framesRendered(), rendered) << "the paused seconds are not owed";
    chain.now += (2 * kChunkFrames * 1'000'000'000ull) / 44100 + 1;
    chain.output.pump();
    EXPECT_EQ(chain.framesRendered(), rendered + kChunkFrames);
}

TEST(CTSoundMix, ChunkStatesAndCompletionTimes)
{
    SineSource source(1000, 5000);
    SourceSound sound(source);
    int32_t now = 100;
    std::recursive_mutex soundLock;
    CTSoundMix mixer(soundLock, [](AudioQueue::BufferDone, std::string&) { return nullptr; }, {}, [&] { return now; });
    EXPECT_EQ(mixer.bytesPerBuffer(), 4096);
    EXPECT_EQ(mixer.samplesPerBuffer44(), 1024);
    sound.start(mixer); // no queue: chunk 0 waits for the fallback clock
    EXPECT_FALSE(mixer.isChunkFree(0)) << "mixed and not yet queued";
    EXPECT_TRUE(mixer.isChunkFree(1));
    mixer.chunkQueued(0, 46);
    EXPECT_TRUE(mixer.isChunkFree(0));
    EXPECT_EQ(mixer.dueTime(0), 146);
    mixer.releaseChunk(0);
    mixer.releaseChunk(1);
    EXPECT_EQ(mixer.allocatedBuffers(), 0);
    mixer.resetChunk(5);
    EXPECT_EQ(mixer.allocatedBuffers(), 1);
    EXPECT_FALSE(mixer.isChunkFree(8));
    mixer.fillChunk(-1, false); // out of range: ignored
    mixer.fillChunk(5, false);
    EXPECT_EQ(sound.framesRendered(), kChunkFrames);
    sound.stop();
}

// The whole chain on SDL's disk driver: the file holds exactly what the source rendered, after
// whatever silence the device played before the first chunk arrived, the silent first chunk and
// the primed buffers.
TEST(SoundOutputDevice, DiskDriverRecordsTheSourceSamples)
{
    DiskAudioDriver disk(1);
    DeviceChain chain;
    SineSource& source = chain.source;
    CTAudioQueueOutput& output = chain.output;
    if (!chain.start())
        GTEST_SKIP() << "SDL has no disk audio driver";
    const size_t wantedFrames = 40 * kChunkFrames;
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= (wantedFrames + 4 * kChunkFrames) * 4; }));
    output.close();

    std::vector<int16_t> played = disk.playedSamples();
    size_t start = 0;
    while (start + 1 < played.size() && played[start] == 0 && played[start + 1] == 0)
        start += 2;
    ASSERT_GE(played.size() - start, wantedFrames * 2);
    std::vector<int16_t> expected = source.frames(0, wantedFrames - kChunkFrames - 7 * 32);
    std::vector<int16_t> got(played.begin() + static_cast<std::ptrdiff_t>(start),
        played.begin() + static_cast<std::ptrdiff_t>(start + expected.size()));
    EXPECT_EQ(got, expected);
}

// A device whose queue runs dry plays silence; a paused device plays silence and keeps its
// buffers for when it resumes. Each buffer comes back once, when it has played.
TEST(SoundOutputDevice, UnderrunAndPausePlaySilence)
{
    DiskAudioDriver disk(1);
    std::vector<int> done;
    std::mutex doneLock;
    std::string error;
    auto queue = platform::audio::createDeviceAudioQueue(
        AudioFormat {},
        [&](int buffer) {
            std::lock_guard<std::mutex> guard(doneLock);
            done.push_back(buffer);
        },
        error);
    if (!queue)
        GTEST_SKIP() << error;
    std::vector<int16_t> first = SineSource(300, 9000).frames(0, 1000);
    std::vector<int16_t> second = SineSource(700, 9000).frames(0, 1000);
    queue->setPaused(true);
    queue->enqueue(1, first.data(), first.size() * 2, nullptr);
    ASSERT_TRUE(queue->start());
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= 8 * 4096; }));
    {
        std::lock_guard<std::mutex> guard(doneLock);
        EXPECT_TRUE(done.empty()) << "nothing plays while paused";
    }
    queue->setPaused(false);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(doneLock);
        return !done.empty();
    }));
    size_t before = disk.playedBytes();
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= before + 8 * 4096; }));
    queue->enqueue(2, second.data(), second.size() * 2, nullptr);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(doneLock);
        return done.size() == 2;
    }));
    before = disk.playedBytes();
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= before + 4 * 4096; }));
    queue->stop();
    queue.reset();

    std::vector<int16_t> played = disk.playedSamples();
    // Silence, the first buffer, silence, the second buffer, silence: nothing else.
    auto firstAt = std::search(played.begin(), played.end(), first.begin(), first.end());
    ASSERT_NE(firstAt, played.end());
    auto secondAt = std::search(firstAt + static_cast<std::ptrdiff_t>(first.size()), played.end(), second.begin(), second.end());
    ASSERT_NE(secondAt, played.end());
    EXPECT_GE(firstAt - played.begin(), 8 * 2048) << "the paused device played silence first";
    EXPECT_TRUE(std::all_of(played.begin(), firstAt, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(firstAt + static_cast<std::ptrdiff_t>(first.size()), secondAt, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(secondAt + static_cast<std::ptrdiff_t>(second.size()), played.end(), [](int16_t s) { return s == 0; }));
    EXPECT_GT(secondAt - firstAt, static_cast<std::ptrdiff_t>(first.size())) << "the underrun played silence between";
    EXPECT_EQ(done, (std::vector<int> { 1, 2 }));
}

namespace {

// What the frame tick does with the output: it pumps only an output that reports a failure.
void tick(CTAudioQueueOutput& output)
{
    if (output.needsPump())
        output.pump();
}

// The tone of the source in what a device played: the samples after the leading silence.
ToneMeasure playedTone(const std::vector<int16_t>& played, size_t frames)
{
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    start &= ~size_t(1);
    size_t count = std::min(played.size() - start, frames * 2);
    return measureTone(played.data() + start, count, 2);
}

} // namespace

// A healthy queue is never pumped by the tick. Its device going away mid-play is reported on
// the queue's own thread as the last error, and the next tick replaces the queue on the
// default device; the source plays on there.
TEST(SoundOutputChain, TheTickPumpsOnlyAFailedOutput)
{
    NullChain chain;
    ASSERT_TRUE(chain.start());
    chain.sink->play(4096 + 7 * 128);
    chain.sink->play(3 * 4096);
    EXPECT_FALSE(chain.output.needsPump());
    tick(chain.output);
    EXPECT_EQ(chain.queuesMade, 1);

    NullAudioQueue* lost = chain.sink;
    lost->loseDevice();
    EXPECT_EQ(chain.output.lastError(), CTAudioQueueOutput::kDeviceLost);
    EXPECT_TRUE(chain.output.needsPump());
    lost->loseDevice(); // reported once
    tick(chain.output);
    EXPECT_EQ(chain.queuesMade, 2);
    EXPECT_FALSE(chain.output.needsPump());
    uint64_t rendered = chain.framesRendered();
    chain.sink->play(4096 + 7 * 128);
    chain.sink->play(2 * 4096);
    EXPECT_EQ(chain.framesRendered(), rendered + 10 * kChunkFrames) << "each played buffer is filled again";
    std::vector<int16_t> samples(chain.sink->played().size() / 2);
    std::memcpy(samples.data(), chain.sink->played().data(), samples.size() * 2);
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 2 * kChunkFrames),
        chain.source.frames(rendered - kChunkFrames, kChunkFrames))
        << "the new queue starts with the chunk rendered when it opened";
}

// The chain on SDL's disk driver, its device unplugged mid-play: the loss comes from the
// device's thread, and the next tick opens the default device again, which plays the tone.
TEST(SoundOutputDevice, ADeviceLostMidPlayIsReplacedAtTheNextTick)
{
    DiskAudioDriver disk(1);
    VanishingDiskOutput vanishing(disk, 16 * 4096);
    DeviceChain chain;
    CTAudioQueueOutput& output = chain.output;
    if (!chain.start())
        GTEST_SKIP() << "SDL has no disk audio driver";
    ASSERT_TRUE(waitFor([&] { return output.needsPump(); })) << "the device reports its loss";
    EXPECT_EQ(output.lastError(), CTAudioQueueOutput::kDeviceLost);
    EXPECT_GE(vanishing.received(), 16u * 4096);
    EXPECT_EQ(disk.playedBytes(), 0u);

    vanishing.backToFile();
    uint64_t rendered = chain.framesRendered();
    tick(output);
    EXPECT_FALSE(output.needsPump());
    EXPECT_EQ(output.lastError(), 0);
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= 24 * 4096; }));
    EXPECT_GT(chain.framesRendered(), rendered + 8 * kChunkFrames);
    output.close();
    // The new device's first chunk is the 441 Hz tone: about 20 sign changes, at full level.
    ToneMeasure tone = playedTone(disk.playedSamples(), kChunkFrames);
    EXPECT_NEAR(tone.crossings, 2 * 441 * double(kChunkFrames) / 44100, 3);
    EXPECT_GT(tone.rms, 8000);
}

// With no device to take the lost one's place, the tick runs the mixer on the fallback clock,
// and looks for a device again every two seconds until one opens.
TEST(SoundOutputDevice, ADeviceLostWithNoOtherFallsBackToTheClock)
{
    DiskAudioDriver disk(1);
    VanishingDiskOutput vanishing(disk, 8 * 4096);
    std::atomic<uint64_t> clock { 1'000'000'000 };
    DeviceChain chain([&] { return clock.load(); });
    CTAudioQueueOutput& output = chain.output;
    if (!chain.start())
        GTEST_SKIP() << "SDL has no disk audio driver";
    ASSERT_TRUE(waitFor([&] { return output.needsPump(); }));
    vanishing.backToFile();
    {
        AudioDriverOverride none("glimt-no-such-driver");
        tick(output);
        EXPECT_TRUE(output.running());
        EXPECT_EQ(output.lastError(), CTAudioQueueOutput::kDeviceLost);
        uint64_t rendered = chain.framesRendered();
        clock += 500'000'000; // half a second: about 21 chunks
        tick(output);
        EXPECT_GE(chain.framesRendered() - rendered, 20 * kChunkFrames);
        clock += CTAudioQueueOutput::kReopenIntervalNanos;
        tick(output); // no driver yet: the clock goes on
        EXPECT_EQ(output.lastError(), CTAudioQueueOutput::kDeviceLost);
    }
    EXPECT_EQ(disk.playedBytes(), 0u);
    tick(output); // the retry is not due yet
    EXPECT_EQ(output.lastError(), CTAudioQueueOutput::kDeviceLost);
    clock += CTAudioQueueOutput::kReopenIntervalNanos;
    tick(output);
    EXPECT_EQ(output.lastError(), 0);
    EXPECT_FALSE(output.needsPump());
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= 8 * 4096; }));
    output.close();
}
