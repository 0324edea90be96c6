#include "host_ios/audio/tests/AudioTestSupport.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "player/core/CorePlayer.h"
#include "player/tests/SoundMovies.h"
#include "player/tests/TestHTTPServer.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace runtime::testing {
namespace {

using HostSoundPlayback = HostTest;
using player::testing::codedSoundMovie;
using player::testing::kBlockSamples;
using player::testing::kEventSoundFrame;
using player::testing::placeIn;
using player::testing::Placement;
using player::testing::samplesOf;
using player::testing::soundFixture;
using player::testing::worstStretchOf;
using player::testing::WorstStretch;
using player::testing::kEventSoundId;

// The first sample at or after from (in frames) whose level passes threshold, or -1.
int64_t firstLoud(const std::vector<int16_t>& samples, int stride, int threshold, size_t from = 0)
{
    for (size_t i = from; i * stride < samples.size(); ++i) {
        if (std::abs(int(samples[i * stride])) > threshold)
            return int64_t(i);
    }
    return -1;
}

// A movie's sounds through the whole host: the runtime's player ticked by the process clock,
// the process mixer on the host's audio queue, and SDL's disk driver writing what the device
// plays into a file, a 1024-frame buffer per 23 ms (about real time, the device a little
// ahead, which the timeline follows). The movie streams an MP3 from its first frame and starts
// an ADPCM event sound on frame kEventSoundFrame; each sound is found in the file as ffmpeg
// decodes it, resampled to 44.1 kHz: the stream whole, the event sound from its frame, each
// above 30 dB over its whole length and in every 100 ms of it.
TEST_F(HostSoundPlayback, AMoviesSoundsReachTheDeviceAsFfmpegDecodesThem)
{
    std::vector<uint8_t> mp3 = soundFixture("mp3_22050_1.mp3");
    std::vector<uint8_t> adpcm = soundFixture("adpcm_tone22.adpcm");
    std::vector<int16_t> mp3Reference = samplesOf(soundFixture("mp3_22050_1_at44.s16"));
    std::vector<int16_t> adpcmReference = samplesOf(soundFixture("adpcm_tone22_at44.s16"));
    if (mp3.empty() || adpcm.empty() || mp3Reference.empty() || adpcmReference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    hostios::testing::DiskAudioDriver disk(1024 * 1000 / 44100);
    QORRuntime& runtime = launchRuntime();
    int frames = kEventSoundFrame + 25;
    {
        MoviePlayback playback(runtime);
        ASSERT_EQ(playback.load("app:/sound.zkt", codedSoundMovie(mp3, adpcm, frames)), PlayStatus::Completed);
        ZKTPlayer* holder = runtime.platformPlayer();
        ASSERT_NE(holder, nullptr);
        // The mixer's due times are on the process clock: the timeline reads its sound's
        // position against the same clock.
        holder->platform().setClock(HostPlatform::Clock::Process);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(frames * 40 + 1000);
        while (std::chrono::steady_clock::now() < until) {
            holder->timerGlue()->doPlay();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<int16_t> played = disk.playedSamples();
    QORRuntime::terminate();
    if (played.empty())
        GTEST_SKIP() << "SDL has no disk audio driver";

    // The device played silence until the stream began; the stream is found by the tone's
    // onset, then placed exactly. Its first buffer fades in: the comparison starts one buffer
    // in and runs to the stream's end.
    int64_t heard = firstLoud(played, 2, 4000);
    int64_t onset = firstLoud(mp3Reference, 1, 4000);
    ASSERT_GE(heard, 0);
    ASSERT_GE(onset, 2048);
    std::vector<int16_t> stream(mp3Reference.begin() + 2048, mp3Reference.end());
    Placement placedStream = placeIn(played, stream, heard - onset + 2048, 64);
    ASSERT_GE(placedStream.offset, 0);
    EXPECT_GT(placedStream.snr, 30.0);
    WorstStretch streamStretch = worstStretchOf(played, stream, placedStream.offset);
    EXPECT_GT(streamStretch.snr, 30.0) << "the stream's 100 ms from " << streamStretch.at;
    int64_t movieStart = placedStream.offset - 2048;

    // The event sound starts once the timeline, following the stream, reaches its frame: within
    // the output queue's depth (eight buffers of 1024 frames) of where that frame's stream
    // samples lie (and a frame for a late tick). The stream has ended by then: the event sound
    // is the next tone heard.
    std::vector<int16_t> event(adpcmReference.begin() + 2048, adpcmReference.end() - 2048);
    int64_t expected = movieStart + int64_t(kEventSoundFrame) * kBlockSamples + 2048;
    int64_t eventHeard = firstLoud(played, 2, 4000, size_t(placedStream.offset + int64_t(stream.size())));
    int64_t eventOnset = firstLoud(adpcmReference, 1, 4000);
    ASSERT_GE(eventHeard, 0);
    ASSERT_GE(eventOnset, 0);
    // The sound's first buffer fades in: it is heard up to a buffer after its start.
    Placement placedEvent = placeIn(played, event, eventHeard - eventOnset + 2048 - 512, 600);
    EXPECT_GT(placedEvent.snr, 30.0);
    WorstStretch eventStretch = worstStretchOf(played, event, placedEvent.offset);
    EXPECT_GT(eventStretch.snr, 30.0) << "the event sound's 100 ms from " << eventStretch.at;
    EXPECT_GE(placedEvent.offset, expected - kBlockSamples) << "expected at " << expected;
    EXPECT_LE(placedEvent.offset, expected + 8 * 1024 + 2 * kBlockSamples) << "expected at " << expected;
}


// A movie of the older script language (no bytecode, so the player runs the legacy engine over
// it) whose library exports the ADPCM tone as "Tone" and whose timeline only shows frames.
std::vector<uint8_t> legacyToneMovie(const std::vector<uint8_t>& adpcm, int frames)
{
    using namespace glimt::sound;
    movie::MovieWriter writer;
    player::testing::beginSoundMovie(writer, player::testing::kFrameRate, frames);
    writer.beginTag(14, true);
    writer.putU32(0);
    writer.putU16(kEventSoundId);
    writer.putByte(uint8_t(makeFormatFlags(kFormatAdpcm, 2, true, false)));
    writer.putU32(uint32_t(22050 * 6 / 10));
    writer.putBytes(adpcm.data(), adpcm.size());
    writer.finishTag();
    writer.beginTag(56, false);
    writer.putU16(1);
    writer.putU16(kEventSoundId);
    const char name[] = "Tone";
    writer.putBytes(reinterpret_cast<const uint8_t*>(name), sizeof name);
    writer.finishTag();
    for (int f = 0; f < frames; ++f) {
        writer.beginTag(1, false);
        writer.finishTag();
    }
    return player::testing::endSoundMovie(writer);
}

// A Sound object of the legacy engine, called as a script of the root timeline calls it.
struct LegacySoundCalls {
    legacy::CorePlayer& engine;
    legacy::ScriptThread* root;
    legacy::ScriptObject* self { nullptr };

    legacy::ScriptAtom call(int64_t method, std::vector<legacy::ScriptAtom> args, bool construct = false)
    {
        legacy::ScriptAtom thisValue;
        thisValue.initObject(self);
        legacy::NativeCallInfo info { &engine, root, int32_t(args.size()), args.data(), construct, legacy::ScriptAtom(), thisValue,
            method, 0, nullptr };
        legacy::soundNatives(info);
        return info.result;
    }
    legacy::ScriptAtom number(double value)
    {
        legacy::ScriptAtom atom;
        atom.initNumber(&engine, value);
        return atom;
    }
    legacy::ScriptAtom text(const char* value)
    {
        legacy::ScriptAtom atom;
        atom.initString(&engine, value, 10);
        return atom;
    }
};

// A legacy Sound in a running player: the root timeline's script makes a Sound, attaches the
// library's "Tone" by its export name, halves its volume and starts it twice over (two loops).
// The host plays it through the process mixer to SDL's disk driver; both copies are found in
// the file back to back, each as ffmpeg decodes the tone at half its level, above 30 dB over
// its whole length and in every 100 ms. Duration and position read the sound's samples.
TEST_F(HostSoundPlayback, ALegacySoundPlaysOnTheMixerAsFfmpegDecodesIt)
{
    std::vector<uint8_t> adpcm = soundFixture("adpcm_tone22.adpcm");
    std::vector<int16_t> reference = samplesOf(soundFixture("adpcm_tone22_at44.s16"));
    if (adpcm.empty() || reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    for (int16_t& sample : reference)
        sample = int16_t(sample / 2);
    enum : int64_t { kSetVolume = 5, kAttachSound = 7, kStart = 8, kDuration = 9, kPosition = 11, kConstructor = 17 };
    hostios::testing::DiskAudioDriver disk(1024 * 1000 / 44100);
    QORRuntime& runtime = launchRuntime();
    const int frames = 100;
    double duration = -1;
    double position = -1;
    {
        MoviePlayback playback(runtime);
        ASSERT_EQ(playback.load("app:/legacy_sound.zkt", legacyToneMovie(adpcm, frames)), PlayStatus::Completed);
        ZKTPlayer* holder = runtime.platformPlayer();
        ASSERT_NE(holder, nullptr);
        holder->platform().setClock(HostPlatform::Clock::Process);
        movie::LegacyMoviePlayer* engine = holder->player()->legacyEngine();
        ASSERT_NE(engine, nullptr);
        LegacySoundCalls sound { *engine, engine->rootClip() };
        sound.self = engine->newScriptObject(0);
        sound.call(kConstructor, {}, true);
        sound.call(kAttachSound, { sound.text("Tone") });
        sound.call(kSetVolume, { sound.number(50) });
        sound.call(kStart, { sound.number(0), sound.number(2) });
        duration = engine->toNumber(sound.call(kDuration, {}));
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
        bool positionRead = false;
        while (std::chrono::steady_clock::now() < until) {
            holder->timerGlue()->doPlay();
            if (!positionRead && std::chrono::steady_clock::now() > until - std::chrono::milliseconds(1500)) {
                position = engine->toNumber(sound.call(kPosition, {}));
                positionRead = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<int16_t> played = disk.playedSamples();
    QORRuntime::terminate();
    if (played.empty())
        GTEST_SKIP() << "SDL has no disk audio driver";

    EXPECT_EQ(duration, 600);
    // Half a second after the start, the sound is somewhere in its second copy or past it.
    EXPECT_GT(position, 0);
    int64_t heard = firstLoud(played, 2, 2000);
    int64_t onset = firstLoud(reference, 1, 2000);
    ASSERT_GE(heard, 0);
    ASSERT_GE(onset, 0);
    // The first buffer fades in: each copy is compared from 2048 samples in.
    std::vector<int16_t> body(reference.begin() + 2048, reference.end());
    Placement first = placeIn(played, body, heard - onset + 2048, 1200);
    ASSERT_GE(first.offset, 0);
    EXPECT_GT(first.snr, 30.0);
    WorstStretch firstStretch = worstStretchOf(played, body, first.offset);
    EXPECT_GT(firstStretch.snr, 30.0) << "the first copy's 100 ms from " << firstStretch.at;
    // The second loop begins where the sound's own samples end (ffmpeg's resampled file holds a
    // few more).
    const int64_t toneSamples44 = 22050 * 6 / 10 * 2;
    Placement second = placeIn(played, body, first.offset + toneSamples44, 64);
    EXPECT_EQ(second.offset, first.offset + toneSamples44);
    EXPECT_GT(second.snr, 30.0);
}

// What a loaded sound's onLoad heard: -1 nothing yet, else 0 or 1.
int g_loadedSoundHeard = -1;

void hearLoadedSound(legacy::NativeCallInfo& call)
{
    g_loadedSoundHeard = call.argc >= 1 && call.player->toBoolean(call.args[0]) ? 1 : 0;
}

// A legacy Sound loads an MP3 from the application's folder through the player's URL loading
// (a running player gives the legacy engine its URL loading): onLoad hears true, duration
// reads the file's length, and once started the sound is found in what the device played as
// ffmpeg decodes the file, over its whole length and in every 100 ms. MP3s at rates that no
// sound code names play converted to the code above them (8 kHz at 11.025, 48 kHz at 44.1):
// the decoder converts by holding samples, which leaves more error against ffmpeg's filter
// than the mixer's own conversion does (measured: 28.8 dB at 48 kHz, 14.3 dB at 8 kHz, where
// the held samples are longest). A load as a stream that a whole load follows at once is let go.
struct HostLoadedSound : HostSoundPlayback {
    struct Case {
        const char* mp3;
        double minimumSnr;
    };
    void playsAsFfmpegDecodes(const Case& c);
};

void HostLoadedSound::playsAsFfmpegDecodes(const Case& c)
{
    std::vector<uint8_t> adpcm = soundFixture("adpcm_tone22.adpcm");
    {
        std::vector<uint8_t> mp3 = soundFixture(std::string(c.mp3) + ".mp3");
        std::vector<int16_t> reference = samplesOf(soundFixture(std::string(c.mp3) + "_at44.s16"));
        if (adpcm.empty() || mp3.empty() || reference.empty())
            GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
        writeApplicationFile("tone.mp3", std::string(mp3.begin(), mp3.end()));
        enum : int64_t { kStart = 8, kDuration = 9, kLoadSound = 13, kConstructor = 17 };
        hostios::testing::DiskAudioDriver disk(1024 * 1000 / 44100);
        QORRuntime& runtime = launchRuntime();
        double duration = -1;
        std::vector<legacy::CorePlayer::RaisedError> errors;
        g_loadedSoundHeard = -1;
        {
            MoviePlayback playback(runtime);
            ASSERT_EQ(playback.load("app:/legacy_sound.zkt", legacyToneMovie(adpcm, 200)), PlayStatus::Completed) << c.mp3;
            ZKTPlayer* holder = runtime.platformPlayer();
            ASSERT_NE(holder, nullptr);
            holder->platform().setClock(HostPlatform::Clock::Process);
            movie::LegacyMoviePlayer* engine = holder->player()->legacyEngine();
            ASSERT_NE(engine, nullptr);
            LegacySoundCalls sound { *engine, engine->rootClip() };
            sound.self = engine->newScriptObject(0);
            sound.call(kConstructor, {}, true);
            legacy::ScriptAtom onLoad;
            onLoad.initObject(engine->newNativeFunction(hearLoadedSound, 0));
            sound.self->setVariableByName("onLoad", onLoad, 0);
            legacy::ScriptAtom asStream;
            asStream.initBoolean(true);
            sound.call(kLoadSound, { sound.text("app:/tone.mp3"), asStream });
            legacy::ScriptAtom whole;
            whole.initBoolean(false);
            sound.call(kLoadSound, { sound.text("app:/tone.mp3"), whole });
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (g_loadedSoundHeard < 0 && std::chrono::steady_clock::now() < until) {
                holder->timerGlue()->doPlay();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_EQ(g_loadedSoundHeard, 1) << c.mp3;
            duration = engine->toNumber(sound.call(kDuration, {}));
            sound.call(kStart, { sound.number(0), sound.number(1) });
            until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(reference.size() * 1000 / 44100) + 1000);
            while (std::chrono::steady_clock::now() < until) {
                holder->timerGlue()->doPlay();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            errors = engine->raisedErrors();
        }
        std::vector<int16_t> played = disk.playedSamples();
        QORRuntime::terminate();
        EXPECT_TRUE(errors.empty()) << c.mp3;
        EXPECT_NEAR(duration, reference.size() * 1000.0 / 44100, 60) << c.mp3;
        if (played.empty())
            GTEST_SKIP() << "SDL has no disk audio driver";
        int64_t heard = firstLoud(played, 2, 2000);
        int64_t onset = firstLoud(reference, 1, 2000);
        ASSERT_GE(heard, 0) << c.mp3;
        ASSERT_GE(onset, 0) << c.mp3;
        std::vector<int16_t> body(reference.begin() + 2048, reference.end() - 2048);
        Placement placed = placeIn(played, body, heard - onset + 2048, 1200);
        ASSERT_GE(placed.offset, 0) << c.mp3;
        EXPECT_GT(placed.snr, c.minimumSnr) << c.mp3;
        WorstStretch stretch = worstStretchOf(played, body, placed.offset);
        EXPECT_GT(stretch.snr, c.minimumSnr) << c.mp3 << ": the 100 ms from " << stretch.at;
    }
}

TEST_F(HostLoadedSound, ALegacySoundLoadsAnMp3AndPlaysItAsFfmpegDecodesIt)
{
    playsAsFfmpegDecodes({ "mp3_22050_1", 30.0 });
}

TEST_F(HostLoadedSound, AnMp3At48kHzPlaysAt44)
{
    playsAsFfmpegDecodes({ "mp3_48000_1", 25.0 });
}

TEST_F(HostLoadedSound, AnMp3At8kHzPlaysAt11)
{
    playsAsFfmpegDecodes({ "mp3_8000_1", 12.0 });
}

// What a streamed sound's handlers heard, in order: "load 1", "id3", "complete".
std::vector<std::string> g_streamedSoundHeard;

void hearStreamedSound(legacy::NativeCallInfo& call)
{
    static const char* const kNames[] = { "load", "id3", "complete" };
    std::string line = kNames[call.methodId];
    if (call.methodId == 0)
        line += call.argc >= 1 && call.player->toBoolean(call.args[0]) ? " 1" : " 0";
    g_streamedSoundHeard.push_back(line);
}

// A legacy Sound loads an MP3 as a stream from the loopback HTTP server, which sends it at about
// three times its bit rate (speech on the left and noise on the right, 6 s at a variable rate,
// whose frames lean on the bit reservoir, after the ID3 tag of another fixture). The sound
// starts by itself while it loads: position and duration grow before onLoad hears true, which
// comes before the sound ends; onID3 hears the tag once (its song name read through id3) and
// onSoundComplete comes once the sound has played out. Both halves of what the device played
// are the file as ffmpeg decodes it, over its whole length and in every 100 ms.
TEST_F(HostSoundPlayback, ALegacySoundLoadedAsAStreamPlaysWhileItLoadsAsFfmpegDecodesIt)
{
    std::vector<uint8_t> speech = soundFixture("mp3_44100_speech.mp3");
    std::vector<uint8_t> tagged = soundFixture("mp3_44100_2.mp3");
    std::vector<int16_t> reference = samplesOf(soundFixture("mp3_44100_speech.s16"));
    if (speech.empty() || tagged.size() < 10 || reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    std::string* folder = nullptr;
    PeerProcess* server = player::testing::startTestHTTPServer("/tmp/glimt_streamedsound_XXXXXX", folder);
    if (!server) {
        player::testing::stopTestHTTPServer(server, folder);
        GTEST_SKIP() << "the loader's HTTP server (python3 with Pillow) is missing";
    }
    size_t tagLength = 10 + (size_t(tagged[6] & 0x7F) << 21 | size_t(tagged[7] & 0x7F) << 14 | size_t(tagged[8] & 0x7F) << 7 | size_t(tagged[9] & 0x7F));
    ASSERT_LT(tagLength, tagged.size());
    std::vector<uint8_t> served(tagged.begin(), tagged.begin() + std::ptrdiff_t(tagLength));
    served.insert(served.end(), speech.begin(), speech.end());
    std::ofstream(*folder + "/speech.mp3", std::ios::binary).write(reinterpret_cast<const char*>(served.data()), std::streamsize(served.size()));
    const double seconds = double(reference.size() / 2) / 44100;
    const int rate = int(double(served.size()) / seconds * 3);
    std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/paced/" + std::to_string(rate) + "/speech.mp3";

    enum : int64_t { kDuration = 9, kPosition = 11, kLoadSound = 13, kConstructor = 17, kId3 = 32 };
    hostios::testing::DiskAudioDriver disk(1024 * 1000 / 44100);
    QORRuntime& runtime = launchRuntime();
    g_streamedSoundHeard.clear();
    std::vector<double> positionsWhileLoading;
    std::vector<double> durationsWhileLoading;
    double finalDuration = -1;
    std::string songName;
    std::vector<legacy::CorePlayer::RaisedError> errors;
    {
        MoviePlayback playback(runtime);
        std::vector<uint8_t> adpcm = soundFixture("adpcm_tone22.adpcm");
        ASSERT_EQ(playback.load("app:/legacy_sound.zkt", legacyToneMovie(adpcm, 400)), PlayStatus::Completed);
        ZKTPlayer* holder = runtime.platformPlayer();
        ASSERT_NE(holder, nullptr);
        holder->platform().setClock(HostPlatform::Clock::Process);
        movie::LegacyMoviePlayer* engine = holder->player()->legacyEngine();
        ASSERT_NE(engine, nullptr);
        LegacySoundCalls sound { *engine, engine->rootClip() };
        sound.self = engine->newScriptObject(0);
        // Content's Sound objects share a prototype, where the id3 property goes.
        legacy::ScriptAtom prototype;
        prototype.initObject(engine->newScriptObject(0));
        sound.self->setVariableByName("__proto__", prototype, 0);
        sound.call(kConstructor, {}, true);
        const char* const handlers[] = { "onLoad", "onID3", "onSoundComplete" };
        for (int64_t i = 0; i < 3; ++i) {
            legacy::ScriptAtom handler;
            handler.initObject(engine->newNativeFunction(hearStreamedSound, i));
            sound.self->setVariableByName(handlers[i], handler, 0);
        }
        legacy::ScriptAtom asStream;
        asStream.initBoolean(true);
        sound.call(kLoadSound, { sound.text(url.c_str()), asStream });
        auto heard = [](const char* line) { return std::find(g_streamedSoundHeard.begin(), g_streamedSoundHeard.end(), line) != g_streamedSoundHeard.end(); };
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000) + 6000);
        while (!heard("complete") && std::chrono::steady_clock::now() < until) {
            holder->timerGlue()->doPlay();
            if (g_streamedSoundHeard.empty() || !heard("load 1")) {
                positionsWhileLoading.push_back(engine->toNumber(sound.call(kPosition, {})));
                durationsWhileLoading.push_back(engine->toNumber(sound.call(kDuration, {})));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        finalDuration = engine->toNumber(sound.call(kDuration, {}));
        // The device plays out the buffers queued before the sound's end.
        until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until) {
            holder->timerGlue()->doPlay();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        legacy::ScriptAtom id3 = sound.call(kId3, {});
        legacy::ScriptAtom name;
        if (id3.getObject() && engine->getMemberByName(id3.getObject(), "songname", &name))
            songName = legacy::textOfValue(engine, name);
        errors = engine->raisedErrors();
    }
    std::vector<int16_t> played = disk.playedSamples();
    QORRuntime::terminate();
    player::testing::stopTestHTTPServer(server, folder);

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(g_streamedSoundHeard, (std::vector<std::string> { "id3", "load 1", "complete" }));
    EXPECT_EQ(songName, "Bubbles");
    EXPECT_NEAR(finalDuration, seconds * 1000, 60);
    // The sound played, and its length grew, while it loaded.
    ASSERT_FALSE(positionsWhileLoading.empty());
    EXPECT_GT(positionsWhileLoading.back(), 0);
    // The last reading before the load event may already see every byte: the load event
    // comes on a later step than the data that completes it.
    EXPECT_LT(durationsWhileLoading.front(), durationsWhileLoading.back());
    EXPECT_LE(durationsWhileLoading.back(), finalDuration);
    if (played.empty())
        GTEST_SKIP() << "SDL has no disk audio driver";

    std::vector<int16_t> halves[2];
    for (size_t i = 0; i + 1 < reference.size(); i += 2) {
        halves[0].push_back(reference[i]);
        halves[1].push_back(reference[i + 1]);
    }
    // The first buffer fades in: each half is compared from 2048 samples in, where the left
    // one's speech is found by its onset.
    int64_t heardAt = firstLoud(played, 2, 2000);
    int64_t onset = firstLoud(halves[0], 1, 2000);
    ASSERT_GE(heardAt, 0);
    ASSERT_GE(onset, 0);
    std::vector<int16_t> left(halves[0].begin() + 2048, halves[0].end());
    Placement placed = placeIn(played, left, heardAt - onset + 2048, 1200);
    ASSERT_GE(placed.offset, 0);
    for (int half = 0; half < 2; ++half) {
        std::vector<int16_t> body(halves[half].begin() + 2048, halves[half].end());
        EXPECT_GT(player::testing::snrAt(played, body, placed.offset, body.size(), half), 30.0) << "half " << half;
        WorstStretch stretch = worstStretchOf(played, body, placed.offset, half);
        EXPECT_GT(stretch.snr, 25.0) << "half " << half << ": the 100 ms from " << stretch.at;
    }
}

} // namespace
} // namespace runtime::testing
