#include "host_ios/audio/CTAudioQueueOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

using namespace hostios;
using platform::audio::AudioQueue;
using platform::audio::NullAudioQueue;

namespace {

// A mixer whose chunk n is 4096 bytes of the value n.
struct FakeMixer : SoundMixerChunks {
    CTAudioQueueOutput* output { nullptr };
    std::vector<int> fills;
    std::vector<std::pair<int, int>> queued;
    std::vector<int> released;
    bool busy[8] {};
    std::recursive_mutex lock;

    void allocateRenderBuffers(int) override { }
    void fillChunk(int index, bool) override
    {
        fills.push_back(index);
        busy[index] = true;
        std::string data(CTAudioQueueOutput::kChunkBytes, static_cast<char>(index));
        output->writeChunk(data.data(), data.size(), index);
    }
    void chunkQueued(int index, int latency) override
    {
        busy[index] = false;
        queued.emplace_back(index, latency);
    }
    void releaseChunk(int index) override { released.push_back(index); }
    bool isChunkFree(int index) const override { return !busy[index]; }
    void resetChunk(int) override { }
    std::recursive_mutex& globalsLock() override { return lock; }
};

struct NullHarness {
    FakeMixer mixer;
    NullAudioQueue* sink { nullptr };
    CTAudioQueueOutput output { mixer, [this](AudioQueue::BufferDone done, std::string&) {
                                   auto queue = std::make_unique<NullAudioQueue>(platform::audio::AudioFormat {}, std::move(done));
                                   sink = queue.get();
                                   return queue;
                               } };
    NullHarness() { mixer.output = &output; }
};

} // namespace

TEST(CTAudioQueueOutput, FormatAndPlaybackModes)
{
    FakeMixer mixer;
    CTAudioQueueOutput output(mixer, [](AudioQueue::BufferDone, std::string&) { return nullptr; });
    CTAudioQueueOutput::Format format = output.queryFormat(0x20);
    EXPECT_EQ(format.formatCode, 0x2F);
    EXPECT_EQ(format.chunksAhead, 2);
    EXPECT_EQ(format.chunkBytes, 4096u);
    EXPECT_EQ(output.volume(), -1.0f);

    resetAudioSessionForTesting();
    output.setPlaybackMode(2);
    EXPECT_EQ(output.session().category, AudioCategory::Ambient);
    output.setPlaybackMode(3);
    EXPECT_EQ(output.session().category, AudioCategory::Ambient) << "an unknown mode changes nothing";
    output.setSpeakerphoneForVoice(true);
    EXPECT_FALSE(output.session().speakerOverride);
    output.setPlaybackMode(1);
    EXPECT_EQ(output.session().category, AudioCategory::PlayAndRecord);
    EXPECT_TRUE(output.session().speakerOverride);
    output.setPlaybackMode(0);
    EXPECT_EQ(output.session().category, AudioCategory::Playback);
}

// The speaker route from the playback mode, the speakerphone flag, headphones coming and going
// and microphones recording. Each row plays its steps on a fresh session:
//   port P      the route's own output (speaker, receiver, headphones, other)
//   mode M      the script's playback mode;   phone 0|1   the speakerphone flag
//   route R     a route change with reason R; mic +|-     a recording starts or stops
//   init        the session is initialised
TEST(AudioSession, SpeakerRouteFollowsModeSpeakerphoneHeadphonesAndMicrophones)
{
    struct Row {
        const char* steps;
        bool overridden;
        AudioCategory category;
    };
    const Row rows[] = {
        // Voice mode with the speakerphone goes to the speaker, unless already there.
        { "mode 1 phone 1", true, AudioCategory::PlayAndRecord },
        { "port receiver mode 1 phone 1", true, AudioCategory::PlayAndRecord },
        { "port speaker mode 1 phone 1", false, AudioCategory::PlayAndRecord },
        // Without it the override goes again; headphones keep a speakerphone call on the speaker.
        { "mode 1 phone 1 phone 0", false, AudioCategory::PlayAndRecord },
        { "mode 1 phone 1 route 1", true, AudioCategory::PlayAndRecord },
        // Leaving voice mode keeps the route until something applies the last rule.
        { "mode 1 phone 1 mode 0", true, AudioCategory::Playback },
        // Media and ambient change the route only while a microphone records...
        { "mode 0", false, AudioCategory::Playback },
        { "mode 2 mic +", true, AudioCategory::Ambient },
        { "port speaker mode 0 mic +", false, AudioCategory::Playback },
        // ...and headphones then take the sound back off the speaker.
        { "mode 0 mic + route 1", false, AudioCategory::Playback },
        { "mode 0 route 1 mic +", false, AudioCategory::Playback },
        { "mode 0 route 1 route 2 mic +", true, AudioCategory::Playback },
        // Other reasons and unknown modes change nothing.
        { "mode 0 mic + route 1 route 3", false, AudioCategory::Playback },
        { "mode 2 mode 7", false, AudioCategory::Ambient },
        // While a microphone records the category stays as it was.
        { "mode 2 mic + mode 0", true, AudioCategory::Ambient },
        { "mode 2 mic + mic - mode 0", true, AudioCategory::Playback },
        // Initialising finds headphones already in and leaves the session on Playback.
        { "port headphones init mode 0 mic +", false, AudioCategory::Playback },
        { "init", false, AudioCategory::Playback },
    };
    for (const Row& row : rows) {
        resetAudioSessionForTesting();
        std::istringstream steps(row.steps);
        std::string step, argument;
        while (steps >> step) {
            if (step == "init") {
                initializeAudioSession();
                continue;
            }
            steps >> argument;
            if (step == "port") {
                AudioOutputPort port = argument == "speaker" ? AudioOutputPort::BuiltInSpeaker
                    : argument == "receiver"                 ? AudioOutputPort::BuiltInReceiver
                    : argument == "headphones"               ? AudioOutputPort::Headphones
                                                             : AudioOutputPort::Other;
                setAudioRoutePort(port);
            } else if (step == "mode") {
                setAudioPlaybackMode(std::stoi(argument));
            } else if (step == "phone") {
                setSpeakerphoneForVoice(argument == "1");
            } else if (step == "route") {
                notifyAudioRouteChange(std::stoi(argument));
            } else if (step == "mic") {
                argument == "+" ? microphoneRecordingStarted() : microphoneRecordingStopped();
            }
        }
        AudioSessionState state = audioSessionState();
        EXPECT_EQ(state.speakerOverride, row.overridden) << row.steps;
        EXPECT_EQ(state.currentPort() == AudioOutputPort::BuiltInSpeaker,
            row.overridden || std::string(row.steps).find("port speaker") != std::string::npos)
            << row.steps;
        EXPECT_EQ(state.category, row.category) << row.steps;
        EXPECT_TRUE(hasRouteChangeListener() || std::string(row.steps).find("mode") == std::string::npos) << row.steps;
    }
    // A category asked while a microphone records is refused after the route is applied.
    resetAudioSessionForTesting();
    microphoneRecordingStarted();
    EXPECT_EQ(setAudioSessionCategory(AudioCategory::Ambient), 0);
    microphoneRecordingStopped();
    EXPECT_EQ(setAudioSessionCategory(AudioCategory::Ambient), 1);
    EXPECT_EQ(audioSessionState().category, AudioCategory::Ambient);
    resetAudioSessionForTesting();
}

TEST(CTAudioQueueOutput, NewQueuePrimesBuffersThenPlaysFullChunks)
{
    NullHarness h;
    ASSERT_TRUE(h.output.open());
    EXPECT_EQ(h.mixer.fills, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(h.sink->queuedBufferSizes(), (std::vector<size_t> { 4096, 128, 128, 128, 128, 128, 128, 128 }));
    EXPECT_EQ(h.mixer.released, (std::vector<int> { 2, 3, 4, 5, 6, 7 }));
    // Latency grows with what is queued ahead: chunk 1 waits for chunk 0's 4096 bytes.
    EXPECT_EQ(h.mixer.queued[1], std::make_pair(1, 23));

    h.sink->play(4096 + 7 * 128);
    EXPECT_EQ(h.sink->queuedBufferSizes(), std::vector<size_t>(8, 4096));
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(h.output.bufferMark(b), b);
    EXPECT_EQ(h.sink->played()[4096], 1) << "chunk 1's first bytes follow chunk 0";
    h.output.close();
    EXPECT_FALSE(h.output.running());
}

TEST(CTAudioQueueOutput, FallbackClockWithoutAQueue)
{
    FakeMixer mixer;
    uint64_t now = 5'000'000'000;
    CTAudioQueueOutput output(mixer, [](AudioQueue::BufferDone, std::string&) { return nullptr; }, [&] { return now; });
    mixer.output = &output;
    EXPECT_FALSE(output.open());
    EXPECT_NE(output.lastError(), 0);
    EXPECT_TRUE(output.running());
    EXPECT_EQ(mixer.fills, std::vector<int> { 0 }) << "only chunk 0 while the queue is missing";

    uint64_t start = now;
    // The time at which the clock has played this many frames.
    auto at = [&](uint64_t frames) { return start + (frames * 1'000'000'000ull + 44099) / 44100; };
    output.pump(); // the first tick credits 1024 frames ahead: one whole chunk
    EXPECT_EQ(mixer.fills, (std::vector<int> { 0, 0 }));
    output.pump(); // no time has passed
    EXPECT_EQ(mixer.fills.size(), 2u);
    now = at(512); // still within the credited frames
    output.pump();
    EXPECT_EQ(mixer.fills.size(), 2u);
    now = at(1536); // half of the second chunk
    output.pump();
    EXPECT_EQ(mixer.fills.size(), 2u);
    now = at(2048);
    output.pump();
    EXPECT_EQ(mixer.fills.size(), 3u);
    now = at(2048 + 44100); // one more second: 43 whole chunks and a part
    output.pump();
    EXPECT_EQ(mixer.fills.size(), 3u + 43u);

    output.close();
    size_t fills = mixer.fills.size();
    now += 1'000'000'000ull;
    output.pump();
    EXPECT_EQ(mixer.fills.size(), fills) << "a closed output has no clock";
}

TEST(CTAudioQueueOutput, SuspendQueuesFreeChunksInRingOrder)
{
    NullHarness h;
    h.output.open();
    h.sink->play(4096 + 7 * 128);
    h.mixer.fills.clear();
    for (bool& b : h.mixer.busy)
        b = true;
    h.mixer.busy[1] = h.mixer.busy[6] = false;
    h.mixer.released.clear();
    h.output.suspend();
    EXPECT_TRUE(CTAudioQueueOutput::isSuspended());
    EXPECT_EQ(h.mixer.fills, (std::vector<int> { 1, 6 }));
    EXPECT_TRUE(h.mixer.released.empty()) << "suspended chunks keep their memory";
    h.output.resume();
    EXPECT_FALSE(CTAudioQueueOutput::isSuspended());
}

TEST(CTAudioQueueOutput, RealDeviceThroughSDL)
{
    // SDL's dummy driver plays in real time without hardware; a machine with sound may
    // use its own device by clearing the variable.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    FakeMixer mixer;
    CTAudioQueueOutput output(mixer);
    mixer.output = &output;
    if (!output.open())
        GTEST_SKIP() << "no SDL audio device";
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard<std::recursive_mutex> guard(mixer.lock);
            if (mixer.fills.size() > 8)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t fills;
    {
        std::lock_guard<std::recursive_mutex> guard(mixer.lock);
        fills = mixer.fills.size();
    }
    EXPECT_GT(fills, 8u) << "played buffers come back to be filled again";
    // Closed without the globals lock: the device's thread takes it to hand buffers back.
    output.close();
}
