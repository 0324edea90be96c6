// The mixer across its two threads, as the player and the platform output use it: the audio
// thread fills and queues buffers under the sound lock while the player's thread starts and
// stops channels, feeds a streaming channel's blocks, changes transforms, and reads positions,
// peaks and the spectrum capture without the lock (run under ThreadSanitizer too).
#include "media/sound/SoundMix.h"
#include "media/sound/tests/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace glimt::sound {
namespace {

using testing::ConstantSound;

// A mixer whose output thread is the test's: the clock and the count of frames played are
// shared with the player's thread.
class ThreadedSinkMixer final : public SoundMix {
public:
    ThreadedSinkMixer()
        : SoundMix(m_soundLock)
    {
        init();
    }
    ~ThreadedSinkMixer() override { destroy(); }

    bool openOutput(uint32_t) override
    {
        m_open = true;
        return true;
    }
    void closeOutput() override { m_open = false; }
    bool isOpen() const override { return m_open.load(); }
    void submitBuffer(SoundMixBuffer& buffer) override
    {
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data);
        for (uint32_t i = 0; i < buffer.length / 2; ++i)
            m_loudest = std::max<int32_t>(m_loudest, std::abs(int32_t(samples[i])));
        m_framesPlayed += buffer.length / 4;
    }
    int32_t nowMillis() const override { return m_clock.load(); }

    // One buffer, as the output's thread mixes and queues it.
    void pumpOnce()
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        fillBuffer(0, false);
        bufferQueued(0, 0);
        m_clock += 23;
    }
    int64_t framesPlayed() const { return m_framesPlayed.load(); }
    int32_t loudest() const { return m_loudest.load(); }

private:
    std::recursive_mutex m_soundLock;
    std::atomic<bool> m_open { false };
    std::atomic<int32_t> m_clock { 1000 };
    std::atomic<int64_t> m_framesPlayed { 0 };
    std::atomic<int32_t> m_loudest { 0 };
};

class CountingPlayer final : public SoundPlayer {
public:
    void queueCompletion(CSoundChannel& channel) override
    {
        ++completions;
        channel.release();
    }
    std::atomic<int> completions { 0 };
};

class ThreadsScript final : public SoundChannelScript { };

// A streaming channel's source as the player's timelines keep one: blocks pushed under the
// sound lock on the player's thread, taken by pull on the audio thread.
class QueuedBlocks final : public SoundChannelSource {
public:
    bool pull(CSoundChannel& channel) override
    {
        if (m_blocks.empty())
            return !m_ended;
        m_current = std::move(m_blocks.front());
        m_blocks.pop_front();
        SoundDescriptor& descriptor = *channel.descriptor();
        descriptor.samples = m_current.data();
        descriptor.dataLength = uint32_t(m_current.size());
        channel.availableSamples = int32_t(m_current.size() / 4);
        if (SoundDecoder* decoder = channel.decoder())
            decoder->start(&descriptor, false, false);
        return true;
    }
    // Player's thread, sound lock held.
    void push(std::vector<uint8_t> block) { m_blocks.push_back(std::move(block)); }
    void end() { m_ended = true; }
    size_t queued() const { return m_blocks.size(); }

private:
    std::deque<std::vector<uint8_t>> m_blocks;
    std::vector<uint8_t> m_current;
    bool m_ended { false };
};

TEST(SoundMixThreads, ChannelsComeAndGoWhileTheAudioThreadMixes)
{
    const uint32_t stereo16 = makeFormatFlags(kFormatPcmLittle, 3, true, true);
    ThreadedSinkMixer mixer;
    CountingPlayer player;
    ConstantSound sound(stereo16, 3000, 9000);
    std::atomic<bool> done { false };

    // A stream of 1764-frame blocks at a quarter of full scale.
    SoundDescriptor streamDescriptor;
    streamDescriptor.formatFlags = stereo16;
    streamDescriptor.sampleCount = 1764;
    streamDescriptor.samplesPerFrame = 1764;
    streamDescriptor.dataComplete = 1;
    QueuedBlocks blocks;
    auto* stream = new CSoundChannel(&player, nullptr);
    stream->copyDescriptor(streamDescriptor);
    stream->setSource(&blocks);
    std::vector<uint8_t> block(size_t(1764) * 4);
    for (size_t i = 0; i < block.size(); i += 2) {
        block[i] = uint8_t(8192 & 0xFF);
        block[i + 1] = uint8_t(8192 >> 8);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mixer.lock());
        blocks.push(block);
    }
    ASSERT_TRUE(mixer.startChannel(*stream, 10));

    // A device's thread waits for the device between buffers; this one pauses too, or it takes
    // the mixer's lock back before the player's thread, waiting for it, ever gets it.
    std::thread audio([&] {
        while (!done.load()) {
            mixer.pumpOnce();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    int started = 0;
    int64_t positions = 0;
    int16_t left[SoundMix::kCaptureFrames];
    int16_t right[SoundMix::kCaptureFrames];
    for (int round = 0; round < 300; ++round) {
        // A script sound that plays out (and completes) and one stopped while it plays.
        std::vector<CSoundChannel*> channels;
        ThreadsScript script;
        for (int i = 0; i < 2; ++i) {
            auto* channel = new CSoundChannel(&player, nullptr);
            channel->setDescriptor(&sound.descriptor);
            channel->setScript(&script);
            channel->setTransform({ 50 + round % 50, 100, 0, 0, 100 });
            if (mixer.startChannel(*channel, 10)) {
                ++started;
                channels.push_back(channel);
            } else {
                channel->release();
            }
        }
        for (CSoundChannel* channel : channels) {
            channel->startMetering();
            std::lock_guard<std::recursive_mutex> guard(mixer.lock());
            channel->setTransform({ 100, 100, 0, 0, 100 });
        }
        // What scripts read without the lock, while buffers are mixed.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
             std::chrono::steady_clock::now() < until;) {
            for (CSoundChannel* channel : channels)
                positions += channel->getFramePosition() + channel->playedSamples() + channel->leftPeak() + channel->rightPeak();
            positions += stream->getFramePosition() + int64_t(stream->isDrained());
            mixer.readCapture(left, right);
        }
        {
            std::lock_guard<std::recursive_mutex> guard(mixer.lock());
            if (blocks.queued() < 4)
                blocks.push(block);
            channels.back()->requestStop();
            channels.back()->setScript(nullptr);
        }
        mixer.purgeStopped();
        // The first channel ends before its script goes: stop it the same way.
        {
            std::lock_guard<std::recursive_mutex> guard(mixer.lock());
            channels.front()->requestStop();
            channels.front()->setScript(nullptr);
        }
        mixer.purgeStopped();
        for (CSoundChannel* channel : channels)
            channel->release();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mixer.lock());
        blocks.end();
        stream->requestStop();
    }
    mixer.purgeStopped();
    done = true;
    audio.join();
    stream->release();
    EXPECT_EQ(started, 600);
    EXPECT_GE(positions, 0);
    EXPECT_GT(mixer.framesPlayed(), 0);
    EXPECT_GT(mixer.loudest(), 0);
    EXPECT_FALSE(mixer.hasChannels());
}

} // namespace
} // namespace glimt::sound
