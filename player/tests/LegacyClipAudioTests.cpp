// A placed clip of a movie of the older script language plays sound through attachAudio (class 900,
// method 8) on the player's mixer, whose output the test keeps: the synthetic microphone of the
// player's capture devices (`LegacyCaptureHost`) looped back as the script Microphone's loopback
// plays it, and the sound of a stream file played by a NetStream of a null connection
// (`LegacyNetStreamMedia`), each under the sound transform a Sound object of the clip sets
// (`PlayerLegacySound`).

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/CaptureDevices.h"
#include "media/capture/CoreMicrophone.h"
#include "media/capture/MicrophoneDevices.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLegacySound.h"
#include "player/core/PlayerSound.h"
#include "player/core/DevicePermissions.h"
#include "player/globals/CTGlobals.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyNetStreamMedia.h"
#include "player/security/SecurityContext.h"
#include "player/tests/CameraPermission.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/ToneMeasures.h"
#include "player/tests/VideoPictureChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing::clipaudio {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

enum : int64_t { kClipAttachAudio = 8 };
enum : int64_t { kSoundSetVolume = 5, kSoundConstructor = 17 };
enum : int64_t { kMicrophoneGet = 200 };
enum : int64_t { kConnect = 0, kConnectionInit = 200, kStreamClose = 0, kStreamCall = 202, kStreamConstruct = 203 };

SinkSoundMix* s_clipAudioMix = nullptr;

class LegacyClipAudio : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_clipAudioMix = made.get();
            return made;
        });
        ScriptPlayerTest::SetUp();
        DevicePermissions::install(&permission);
        media::MicrophoneDevices::instance().clear();
        stage = std::make_unique<movie::HeadlessMoviePlayer>(movie::HeadlessMoviePlayer::Options {});
        std::string error;
        ASSERT_TRUE(stage->loadFile(std::string(GLIMT_MOVIE_DIR) + "/player_legacy_audio_stage.zkt", &error)) << error;
        stage->playFrame();
        engine = std::make_unique<movie::LegacyMoviePlayer>(stage->displayPlayer(), *movie::asSObject(stage->movie()->rootObject()));
        SecurityContext& context = core->security().contextForURL("app:/legacy_clip_audio.zkt");
        capture = std::make_unique<LegacyCaptureHost>(false, true, [this] { return platform.time(); });
        sound = std::make_unique<PlayerLegacySound>(player->sound(), *engine);
        connections = std::make_unique<LegacyNetConnectionHost>(*core, context);
        streams = std::make_unique<LegacyNetStreamMedia>(*core, context);
        engine->setCaptureHost(capture.get());
        engine->setSoundHost(sound.get());
        engine->setNetConnectionHost(connections.get());
        engine->setNetStreamMediaHost(streams.get());
        ASSERT_NE(player->sound().mixer(), nullptr);
        ASSERT_NE(s_clipAudioMix, nullptr);
    }
    void TearDown() override
    {
        // The clips go with the engine and take what they play with them.
        engine.reset();
        sound.reset();
        streams.reset();
        connections.reset();
        capture.reset();
        stage.reset();
        media::MicrophoneDevices::instance().clear();
        DevicePermissions::install(nullptr);
        ScriptPlayerTest::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_clipAudioMix = nullptr;
    }
    ScriptAtom call(legacy::NativeFunction natives, int64_t method, const ScriptAtom& self, std::vector<ScriptAtom> args,
        bool construct = false)
    {
        NativeCallInfo info { engine.get(), engine->rootClip(), int32_t(args.size()), args.data(), construct, ScriptAtom(), self,
            method, 0, nullptr };
        natives(info);
        return info.result;
    }
    // A clip as content holds it (its object made).
    ScriptAtom clipValue(legacy::ScriptThread* timeline)
    {
        engine->timelineObject(timeline);
        ScriptAtom clip;
        clip.initClip(timeline);
        return clip;
    }
    ScriptAtom root() { return clipValue(engine->rootClip()); }
    // The placed clip that plays the sound.
    legacy::ScriptThread* speaker() { return engine->findTargetFromRoot("speaker"); }
    ScriptAtom number(double value)
    {
        ScriptAtom atom;
        atom.initNumber(engine.get(), value);
        return atom;
    }
    void attachAudio(legacy::ScriptThread* clip, const ScriptAtom& source)
    {
        call(legacy::clipNatives, kClipAttachAudio, clipValue(clip), { source });
    }
    // A Sound object of the clip, as `new Sound(clip)` makes it.
    ScriptObject* soundOf(legacy::ScriptThread* clip)
    {
        ScriptObject* made = engine->newScriptObject(0);
        call(legacy::soundNatives, kSoundConstructor, legacyObject(made), { clipValue(clip) }, true);
        return made;
    }
    void setVolume(ScriptObject* soundObject, double volume)
    {
        call(legacy::soundNatives, kSoundSetVolume, legacyObject(soundObject), { number(volume) });
    }
    // The player's steps on 5 ms ticks for the time given (at least one), with the clock running
    // as the synthetic microphone captures; the mixer plays as the player's clock moves, so that a
    // stream's sound plays at its pace: the left channel of what came out meanwhile. Each tick
    // also waits 5 ms of real time for the capture and decoding threads, so a loaded machine
    // runs the same ticks, only more slowly.
    std::vector<int16_t> playFor(std::chrono::milliseconds time, const std::function<void()>& step = {})
    {
        s_clipAudioMix->sink.clear();
        size_t elapsedMs = 0;
        do {
            platform.setTime(platform.time() + 5);
            elapsedMs += 5;
            if (step)
                step();
            sound->serviceAttachedAudio();
            // Until its first channel the mixer has no output, and plays nothing.
            while (s_clipAudioMix->frames() < elapsedMs * 441 / 10) {
                size_t before = s_clipAudioMix->frames();
                s_clipAudioMix->pump(1);
                if (s_clipAudioMix->frames() == before)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (elapsedMs < size_t(time.count()));
        std::vector<int16_t> left;
        for (size_t i = 0; i < s_clipAudioMix->sink.size(); i += 2)
            left.push_back(s_clipAudioMix->sink[i]);
        return left;
    }

    std::unique_ptr<movie::HeadlessMoviePlayer> stage;
    std::unique_ptr<movie::LegacyMoviePlayer> engine;
    std::unique_ptr<LegacyCaptureHost> capture;
    std::unique_ptr<PlayerLegacySound> sound;
    std::unique_ptr<LegacyNetConnectionHost> connections;
    std::unique_ptr<LegacyNetStreamMedia> streams;
    GrantedDevices permission;
};

// The level of the steady middle of what was heard, or 0 when less than 8192 samples sounded.
double steadyLevel(const std::vector<int16_t>& heard, double* toneShare = nullptr)
{
    std::pair<size_t, size_t> run = soundRun(heard);
    if (run.second <= 8192)
        return 0;
    size_t middle = run.first + run.second / 2 - 4096;
    if (toneShare)
        *toneShare = powerAt(heard, middle, 8192, 1000) / std::max(1.0, powerAt(heard, middle, 8192, 2500));
    return rootMeanSquare(heard, middle, 8192);
}

// A clip plays the synthetic microphone's 1 kHz tone; a Sound object of the clip at half the
// volume halves it; attaching the same microphone again changes nothing; taken away, the
// microphone stops capturing and nothing more plays.
TEST_F(LegacyClipAudio, AMicrophonePlaysInTheClipUnderTheClipsSoundTransform)
{
    ScriptAtom none;
    ScriptAtom microphone = call(legacy::microphoneNatives, kMicrophoneGet, none, {});
    ASSERT_NE(microphone.getObject(), nullptr);
    legacy::MicrophoneDevice* device = engine->captureObjects().microphoneOf(microphone.getObject());
    ASSERT_NE(device, nullptr);
    media::CoreMicrophone& captured = LegacyCaptureHost::captureOf(*device)->core();
    legacy::ScriptThread* speaker = this->speaker();
    ASSERT_NE(speaker, nullptr);

    attachAudio(speaker, microphone);
    EXPECT_TRUE(captured.isCapturing());
    double toneShare = 0;
    double full = steadyLevel(playFor(std::chrono::milliseconds(600)), &toneShare);
    ASSERT_GT(full, 100.0);
    EXPECT_GT(toneShare, 100.0);

    ScriptObject* speakerSound = soundOf(speaker);
    setVolume(speakerSound, 50);
    attachAudio(speaker, microphone);
    double half = steadyLevel(playFor(std::chrono::milliseconds(600)));
    EXPECT_NEAR(half, full / 2, full / 8);

    ScriptAtom null;
    null.setNull();
    attachAudio(speaker, null);
    EXPECT_FALSE(captured.isCapturing());
    playFor(std::chrono::milliseconds(0));
    EXPECT_EQ(soundRun(playFor(std::chrono::milliseconds(100))).second, 0u);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A stream's sound plays on the mixer whether a clip plays it or not; attached to a clip it
// takes the clip's transform (a Sound object of the clip at volume 0 silences it, at 100 it
// sounds again), and taken away it plays as before, the clip's volume of 0 no longer its.
TEST_F(LegacyClipAudio, AStreamsSoundTakesTheTransformOfTheClipThatPlaysIt)
{
    ScriptAtom none;
    ScriptAtom null;
    null.setNull();
    ScriptObject* connection = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, kConnectionInit, none, { legacyObject(connection) });
    call(legacy::netConnectionNatives, kConnect, legacyObject(connection), { null });
    ScriptObject* stream = engine->newScriptObject(0);
    call(legacy::netStreamNatives, kStreamConstruct, legacyObject(stream), { legacyObject(stream), legacyObject(connection), none });
    ASSERT_EQ(stream->kind, legacy::kKindNetStream);
    legacy::ScriptThread* speaker = this->speaker();
    ASSERT_NE(speaker, nullptr);
    ScriptObject* speakerSound = soundOf(speaker);
    setVolume(speakerSound, 0);
    call(legacy::netStreamNatives, kStreamCall, legacyObject(stream),
        { legacyObject(stream), legacyText(*engine, "play"), null, legacyText(*engine, "file://" + kStreamFile) });
    auto step = [&] { engine->pumpNetConnections(); };
    // The file's sound lasts two seconds: the phases take 1.3 s of it.
    ASSERT_GT(steadyLevel(playFor(std::chrono::milliseconds(400), step)), 100.0) << "the stream's sound before any clip plays it";

    attachAudio(speaker, legacyObject(stream));
    EXPECT_EQ(soundRun(playFor(std::chrono::milliseconds(200), step)).second, 0u);
    setVolume(speakerSound, 100);
    EXPECT_GT(steadyLevel(playFor(std::chrono::milliseconds(350), step)), 100.0);
    setVolume(speakerSound, 0);
    attachAudio(speaker, null);
    EXPECT_GT(steadyLevel(playFor(std::chrono::milliseconds(350), step)), 100.0) << "the stream's sound once no clip plays it";

    call(legacy::netStreamNatives, kStreamClose, legacyObject(stream), {});
    EXPECT_TRUE(engine->raisedErrors().empty());
}

} // namespace
} // namespace player::testing::clipaudio
