// The script Microphone over the synthetic microphone: the list and the objects handed out, the
// permission rules, the settings as scripts set and read them, the codec error event, and, while
// a "sampleData" listener wants them, the samples of the tone (against numpy's table from
// microphone/make_sample_table.py) with "activity" as sound starts and stops; the microphone
// played back through the mixer in each codec, and through the voice output while the enhanced
// microphone is in use; the enhanced microphone: the API level it needs,
// the switch of mode that leaves earlier instances unavailable, and the voice unit's capture of
// a tone sox wrote, fed through SDL's disk driver.

#include "gc/GCRootedMember.h"
#include "host_ios/runtime/VoiceMicrophoneInput.h"
#include "media/capture/EnhancedMicrophone.h"
#include "media/capture/MicrophoneDevices.h"
#include "media/capture/SyntheticMicrophone.h"
#include "media/streams/StreamVoiceOutput.h"
#include "player/core/DevicePermissions.h"
#include "player/globals/CTGlobals.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/ToneMeasures.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class MicrophonePermission final : public DevicePermissions {
public:
    std::string status(int kind) override { return kind == Microphone ? answer : "unknown"; }
    void request(int kind, std::function<void(const std::string&)> done) override
    {
        ++requests;
        done(kind == Microphone ? next : "denied");
    }
    std::string answer { "unknown" };
    std::string next { "granted" };
    int requests { 0 };
};

class MicrophoneObjects : public ScriptNetworkTest {
protected:
    MicrophoneObjects()
        : ScriptNetworkTest("app:/microphone.zkt")
    {
    }
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        DevicePermissions::install(&permissions);
        media::MicrophoneDevices::instance().clear();
        media::MicrophoneDevices::instance().scan(true);
    }
    void TearDown() override
    {
        core->stopMicrophones();
        kept.clear();
        ScriptNetworkTest::TearDown();
        DevicePermissions::install(nullptr);
        media::MicrophoneDevices::instance().clear();
        media::EnhancedMicrophoneManager::instance().setEnhanced(false);
        media::EnhancedMicrophoneManager::instance().setSharedInputFactory({});
    }
    pondrak::ClassClosure* microphones() { return core->events().apiClass(ApiClass::Microphone); }
    Atom read(Atom object, const char* name)
    {
        Atom value = pondrak::undefinedAtom;
        EXPECT_EQ(errorOf([&] { value = core->toplevel()->getPublicProperty(object, text(name)); }), 0) << name << lastMessage;
        return value;
    }
    // The error number of reading the property, 0 when it could be read.
    int32_t readError(Atom object, const char* name)
    {
        return errorOf([&] { core->toplevel()->getPublicProperty(object, text(name)); });
    }
    double number(Atom object, const char* name) { return core->atomToNumber(read(object, name)); }
    // Read in one script entry: the collector may free a string between entries.
    std::string readText(Atom object, const char* name)
    {
        std::string value;
        EXPECT_EQ(errorOf([&] { value = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(object, text(name)))); }), 0)
            << name << lastMessage;
        return value;
    }
    int32_t call(Atom object, const char* method, std::vector<Atom> arguments, Atom* result = nullptr)
    {
        return errorOf([&] {
            arguments.insert(arguments.begin(), object);
            Atom answer = core->toplevel()->callFunction(core->toplevel()->getPublicProperty(object, text(method)),
                int32_t(arguments.size() - 1), arguments.data());
            if (result)
                *result = answer;
        });
    }
    int32_t assign(Atom object, const char* name, Atom value)
    {
        return errorOf([&] { core->toplevel()->setPublicProperty(object, text(name), value); });
    }
    // Microphone.getMicrophone(index) (or the method named), kept across script entries.
    MicrophoneObject* get(int32_t index = -1, const char* method = "getMicrophone")
    {
        Atom made = pondrak::nullObjectAtom;
        EXPECT_EQ(call(microphones()->toAtom(), method, { pondrak::AvmCore::intToAtom(index) }, &made), 0) << lastMessage;
        auto* object = dynamic_cast<MicrophoneObject*>(api::display::objectOfAtom(made));
        if (object) {
            kept.push_back(std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc()));
            *kept.back() = object;
        }
        return object;
    }
    void listen(pondrak::ScriptObject* object, const char* type, const char* listener = "onDescribedEvent")
    {
        scripts.listen(core, object, type, listener);
    }
    void unlisten(pondrak::ScriptObject* object, const char* type, const char* listener)
    {
        pondrak::embed::Report report = core->runNative([&] {
            core->events().removeListener(object, text(type), scripts.function(core, listener), false);
        });
        EXPECT_TRUE(report.completed()) << report.message;
    }
    void service() { static_cast<ScriptCoreHooks*>(core)->serviceMicrophones(); }
    // Idle steps until the condition holds or 20 s passed.
    bool serviceUntil(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            service();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool tracedPart(const std::string& part) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    MicrophonePermission permissions;
    std::vector<std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>>> kept;
};

// The synthetic microphone is listed and handed out, a new object at each request; settings
// need the permission, except the silence level; the codec's fixed rates, the clamps and the
// settings a codec ignores read back as scripts see them.
TEST_F(MicrophoneObjects, SettingsAsScriptsSeeThem)
{
    ASSERT_NE(microphones(), nullptr);
    Atom cls = microphones()->toAtom();
    std::string name;
    EXPECT_EQ(errorOf([&] {
        Atom names = core->toplevel()->getPublicProperty(cls, text("names"));
        name = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(names, text("0"))));
    }),
        0);
    EXPECT_EQ(name, "Synthetic microphone");
    EXPECT_EQ(read(cls, "isSupported"), pondrak::trueAtom);
    EXPECT_EQ(readText(cls, "permissionStatus"), "unknown");
    Atom none = pondrak::undefinedAtom;
    EXPECT_EQ(call(cls, "getMicrophone", { pondrak::AvmCore::intToAtom(3) }, &none), 0);
    EXPECT_EQ(none, pondrak::nullObjectAtom);
    EXPECT_EQ(errorOf([&] {
        Atom argv[] = { cls };
        microphones()->construct(0, argv);
    }),
        2012);

    MicrophoneObject* first = get();
    MicrophoneObject* again = get();
    ASSERT_TRUE(first && again);
    EXPECT_NE(first, again);
    EXPECT_EQ(first->instance(), again->instance());
    MicrophoneObject* byIndex = get(0);
    EXPECT_NE(byIndex->instance(), first->instance());
    Atom mic = first->toAtom();

    // Without the permission: 3800 naming the microphone, but the silence level may be set.
    EXPECT_EQ(readError(mic, "gain"), 3800);
    EXPECT_NE(lastMessage.find("Microphone"), std::string::npos) << lastMessage;
    EXPECT_EQ(call(mic, "setSilenceLevel", { core->doubleToAtom(120) }), 0) << lastMessage;
    EXPECT_EQ(readText(mic, "name"), "Synthetic microphone");
    EXPECT_EQ(read(mic, "muted"), pondrak::falseAtom);
    permissions.answer = "granted";
    EXPECT_EQ(number(mic, "silenceLevel"), 100);
    EXPECT_EQ(number(mic, "silenceTimeout"), 2000);
    EXPECT_EQ(number(mic, "gain"), 50);
    EXPECT_EQ(number(mic, "rate"), 8);
    EXPECT_EQ(readText(mic, "codec"), "nellymoser");
    EXPECT_EQ(number(mic, "index"), 0);
    EXPECT_EQ(number(mic, "activityLevel"), -1);
    EXPECT_EQ(read(mic, "enhancedOptions"), pondrak::nullObjectAtom);

    struct Setting {
        const char* name;
        Atom value;
        const char* readName;
        double expected;
    };
    const Setting settings[] = {
        { "gain", core->doubleToAtom(150), "gain", 100 },
        { "gain", core->doubleToAtom(0.0005), "gain", 0 },
        { "rate", pondrak::AvmCore::intToAtom(9), "rate", 11 },
        { "rate", pondrak::AvmCore::intToAtom(30), "rate", 44 },
        // Ignored under Nellymoser.
        { "framesPerPacket", pondrak::AvmCore::intToAtom(5), "framesPerPacket", 2 },
        { "encodeQuality", pondrak::AvmCore::intToAtom(9), "encodeQuality", 6 },
        { "noiseSuppressionLevel", pondrak::AvmCore::intToAtom(-5), "noiseSuppressionLevel", -30 },
        { "codec", text("SPEEX")->toAtom(), "rate", 16 },
        { "rate", pondrak::AvmCore::intToAtom(5), "rate", 16 },
        { "framesPerPacket", pondrak::AvmCore::intToAtom(20), "framesPerPacket", 8 },
        { "encodeQuality", pondrak::AvmCore::intToAtom(11), "encodeQuality", 10 },
        { "noiseSuppressionLevel", pondrak::AvmCore::intToAtom(5), "noiseSuppressionLevel", 0 },
        { "noiseSuppressionLevel", pondrak::AvmCore::intToAtom(-30), "noiseSuppressionLevel", -30 },
        { "codec", text("pcmu")->toAtom(), "rate", 8 },
    };
    for (const Setting& s : settings) {
        ASSERT_EQ(assign(mic, s.name, s.value), 0) << s.name << lastMessage;
        EXPECT_EQ(number(mic, s.readName), s.expected) << s.name;
    }
    EXPECT_EQ(readText(mic, "codec"), "pcmu");
    // Every object of the instance sees the same microphone.
    EXPECT_EQ(number(again->toAtom(), "rate"), 8);

    // An unknown codec is an "error" event; a null one TypeError 2007.
    listen(first, "error", "onCameraError");
    EXPECT_EQ(assign(mic, "codec", text("mp3")->toAtom()), 0) << lastMessage;
    EXPECT_TRUE(traced("error The codec string was unknown. 0")) << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(readText(mic, "codec"), "pcmu");
    EXPECT_EQ(assign(mic, "codec", pondrak::nullObjectAtom), 2007);
    EXPECT_NE(lastMessage.find("codecString"), std::string::npos) << lastMessage;

    EXPECT_EQ(call(mic, "setUseEchoSuppression", { pondrak::trueAtom }), 0);
    EXPECT_EQ(read(mic, "useEchoSuppression"), pondrak::trueAtom);

    // The sound transform is the instance's: what was set reads back.
    double volume = 0;
    EXPECT_EQ(errorOf([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        Atom transform = toplevel->getPublicProperty(mic, text("soundTransform"));
        toplevel->setPublicProperty(transform, text("volume"), core->doubleToAtom(0.5));
        toplevel->setPublicProperty(mic, text("soundTransform"), transform);
        Atom other = toplevel->getPublicProperty(again->toAtom(), text("soundTransform"));
        volume = core->atomToNumber(toplevel->getPublicProperty(other, text("volume")));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(volume, 0.5);
    EXPECT_EQ(assign(mic, "soundTransform", pondrak::nullObjectAtom), 2007);

    // The host's answer to a request comes at the next idle step, to the newest object.
    listen(again, "permissionStatus");
    ASSERT_EQ(call(mic, "requestPermission", {}), 0);
    EXPECT_FALSE(tracedPart("permissionStatus"));
    service();
    EXPECT_TRUE(tracedPart("permissionStatus")) << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(permissions.requests, 1);
}

// A "sampleData" listener starts capture: the events carry the tone as numpy computes it, each
// at its position in the samples captured; sound starting is "activity" (activating), silence
// after the timeout "activity" (not activating), and capture stops with the last listener.
TEST_F(MicrophoneObjects, SampleDataAndActivityOfTheTone)
{
    static const uint32_t expected[] = {
#include "microphone/MicrophoneSamples.inc"
    };
    permissions.answer = "granted";
    MicrophoneObject* microphone = get();
    ASSERT_TRUE(microphone);
    media::CoreMicrophone& capture = microphone->instance()->core();
    Atom mic = microphone->toAtom();
    service();
    EXPECT_FALSE(capture.isCapturing());
    listen(microphone, "activity");
    service();
    // "activity" alone captures nothing: no consumer wants the sound.
    EXPECT_FALSE(capture.isCapturing());

    listen(microphone, "sampleData", "onMicrophoneSamples");
    std::vector<float> samples;
    double nextPosition = 0;
    ASSERT_TRUE(serviceUntil([&] {
        for (std::string& line : std::exchange(platform.traceLines, {})) {
            if (line.rfind("sampleData ", 0) != 0) {
                platform.traceLines.push_back(line);
                continue;
            }
            double position = std::stod(line.substr(11));
            EXPECT_EQ(position, nextPosition) << line;
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(microphone->sampleBytes());
            const uint8_t* data = bytes->store().data();
            uint32_t length = bytes->store().length();
            EXPECT_EQ(line, "sampleData " + std::to_string(int64_t(position)) + " " + std::to_string(length));
            for (uint32_t at = 0; at + 4 <= length; at += 4) {
                uint32_t bits = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
                float value;
                std::memcpy(&value, &bits, 4);
                samples.push_back(value);
            }
            nextPosition = position + length / 4;
        }
        return samples.size() >= std::size(expected);
    })) << samples.size();
    EXPECT_TRUE(capture.isCapturing());
    for (size_t i = 0; i < std::size(expected); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        EXPECT_EQ(bits, expected[i]) << i;
    }
    EXPECT_TRUE(tracedPart("activating=true")) << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(number(mic, "activityLevel"), 30);

    // Every block is below a silence level of 100: silent at once with a timeout of 0.
    ASSERT_EQ(call(mic, "setSilenceLevel", { core->doubleToAtom(100), pondrak::AvmCore::intToAtom(0) }), 0);
    EXPECT_TRUE(serviceUntil([&] { return tracedPart("activating=false"); })) << ::testing::PrintToString(platform.traceLines);

    unlisten(microphone, "sampleData", "onMicrophoneSamples");
    service();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(number(mic, "activityLevel"), -1);
}

// Clearing the process's microphones while a script captures one: the capture thread stops for
// good, and the script Microphone, whose instance still holds its microphone, keeps answering
// (index -1, its name and settings, no more samples) through idle steps and its listener
// leaving; the list is empty until a rescan, which hands out a new microphone at index 0.
TEST_F(MicrophoneObjects, ClearingTheMicrophonesWhileOneCapturesStopsItAndKeepsItsObjectUsable)
{
    permissions.answer = "granted";
    MicrophoneObject* microphone = get();
    ASSERT_TRUE(microphone);
    Atom mic = microphone->toAtom();
    listen(microphone, "sampleData", "onMicrophoneSamples");
    ASSERT_TRUE(serviceUntil([&] { return tracedPart("sampleData "); })) << ::testing::PrintToString(platform.traceLines);

    media::MicrophoneDevices::instance().clear();
    for (int step = 0; step < 5; ++step)
        service();
    EXPECT_FALSE(microphone->instance()->core().isCapturing());
    platform.traceLines.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service();
    EXPECT_FALSE(tracedPart("sampleData ")) << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(number(mic, "index"), -1);
    EXPECT_EQ(readText(mic, "name"), "Synthetic microphone");
    EXPECT_EQ(number(mic, "activityLevel"), -1);
    ASSERT_EQ(assign(mic, "gain", core->doubleToAtom(70)), 0) << lastMessage;
    EXPECT_EQ(number(mic, "gain"), 70);
    unlisten(microphone, "sampleData", "onMicrophoneSamples");
    service();
    EXPECT_FALSE(microphone->instance()->core().isCapturing());
    double listed = -1;
    EXPECT_EQ(errorOf([&] {
        Atom names = core->toplevel()->getPublicProperty(microphones()->toAtom(), text("names"));
        listed = core->atomToNumber(core->toplevel()->getPublicProperty(names, text("length")));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(listed, 0);
    Atom none = pondrak::undefinedAtom;
    EXPECT_EQ(call(microphones()->toAtom(), "getMicrophone", {}, &none), 0) << lastMessage;
    EXPECT_EQ(none, pondrak::nullObjectAtom);

    // getMicrophone scanned the system's devices (none here): cleared again for the synthetic one.
    media::MicrophoneDevices::instance().clear();
    media::MicrophoneDevices::instance().scan(true);
    MicrophoneObject* fresh = get();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->instance(), microphone->instance());
    EXPECT_EQ(number(fresh->toAtom(), "index"), 0);
    EXPECT_EQ(number(fresh->toAtom(), "gain"), 50);
}

// A microphone gone tells its newest object "Microphone.Unavailable" once: when a hardware scan
// no longer finds it, and when its device is lost while it captures. Its objects keep their
// settings; the list hands out the microphones found.
TEST_F(MicrophoneObjects, AMicrophoneGoneTellsItsObjectOnce)
{
    player->setContentVersion(30);
    permissions.answer = "granted";
    media::MicrophoneDevices& devices = media::MicrophoneDevices::instance();
    std::vector<std::string> present { "Headset", "Webcam microphone" };
    devices.clear();
    devices.setEnumerator([&] {
        std::vector<media::MicrophoneDevice> found;
        for (const std::string& name : present)
            found.push_back({ name, [] { return std::make_unique<media::SyntheticMicrophone>(); } });
        return found;
    });
    MicrophoneObject* headset = get(0);
    ASSERT_TRUE(headset);
    ASSERT_EQ(assign(headset->toAtom(), "gain", core->doubleToAtom(70)), 0) << lastMessage;
    listen(headset, "status", "onStatusCode");
    service();
    EXPECT_FALSE(tracedPart("Microphone.Unavailable"));

    present = { "Webcam microphone" };
    devices.rescan(false);
    service();
    service();
    EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), "status Microphone.Unavailable status"), 1)
        << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(number(headset->toAtom(), "index"), -1);
    EXPECT_EQ(number(headset->toAtom(), "gain"), 70);
    MicrophoneObject* webcam = get(0);
    ASSERT_TRUE(webcam);
    EXPECT_EQ(readText(webcam->toAtom(), "name"), "Webcam microphone");

    // Older content hears nothing of it.
    listen(webcam, "status", "onStatusCode");
    player->setContentVersion(11);
    platform.traceLines.clear();
    present = {};
    devices.rescan(false);
    service();
    EXPECT_FALSE(tracedPart("Microphone.Unavailable")) << ::testing::PrintToString(platform.traceLines);
    devices.setEnumerator({});
    devices.clear();
}

SinkSoundMix* s_loopBackMix = nullptr;

// The same, with a process mixer whose output the test keeps.
class MicrophoneLoopBacks : public MicrophoneObjects {
protected:
    void SetUp() override
    {
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_loopBackMix = made.get();
            return made;
        });
        MicrophoneObjects::SetUp();
    }
    void TearDown() override
    {
        MicrophoneObjects::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_loopBackMix = nullptr;
    }
    // The volume of the microphone's sound transform, set as a script sets it.
    int32_t setVolume(Atom mic, double volume)
    {
        return errorOf([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom transform = toplevel->getPublicProperty(mic, text("soundTransform"));
            toplevel->setPublicProperty(transform, text("volume"), core->doubleToAtom(volume));
            toplevel->setPublicProperty(mic, text("soundTransform"), transform);
        });
    }
    // Idle steps for the time given while the synthetic microphone captures in real time, then
    // the mixer's buffers until what was queued has played: the left channel of what came out.
    std::vector<int16_t> playFor(std::chrono::milliseconds time)
    {
        auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            service();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        service();
        std::vector<int16_t> left;
        if (!s_loopBackMix)
            return left;
        s_loopBackMix->sink.clear();
        s_loopBackMix->pump(64);
        for (size_t i = 0; i < s_loopBackMix->sink.size(); i += 2)
            left.push_back(s_loopBackMix->sink[i]);
        return left;
    }
};

// setLoopBack plays the microphone through the mixer as its codec gives it, brought to 44.1 kHz:
// for each codec the tone comes out at 1 kHz, as loud as the codec keeps it, and at half that
// under a sound transform of volume 0.5; turned off, capture ends and nothing more plays.
TEST_F(MicrophoneLoopBacks, TheMicrophonePlaysThroughTheMixerInEachCodec)
{
    permissions.answer = "granted";
    MicrophoneObject* microphone = get();
    ASSERT_TRUE(microphone);
    Atom mic = microphone->toAtom();
    media::CoreMicrophone& capture = microphone->instance()->core();
    service();
    EXPECT_FALSE(capture.isCapturing());
    for (const CodecToneLevel& c : kCodecToneLevels) {
        const char* codec = c.codec;
        const double expected = kCapturedToneLevel * c.level;
        SCOPED_TRACE(codec);
        ASSERT_EQ(assign(mic, "codec", text(codec)->toAtom()), 0) << lastMessage;
        if (std::string(codec) == "speex") {
            // A steady tone is noise to Speex's noise suppressor and voice detection.
            ASSERT_EQ(assign(mic, "noiseSuppressionLevel", pondrak::AvmCore::intToAtom(0)), 0);
            ASSERT_EQ(assign(mic, "enableVAD", pondrak::falseAtom), 0);
        }
        ASSERT_EQ(call(mic, "setLoopBack", {}), 0) << lastMessage;
        EXPECT_TRUE(capture.isCapturing());
        std::vector<int16_t> heard = playFor(std::chrono::milliseconds(600));
        std::pair<size_t, size_t> run = soundRun(heard);
        ASSERT_GT(run.second, 8192u) << heard.size();
        size_t middle = run.first + run.second / 2 - 4096;
        EXPECT_GT(powerAt(heard, middle, 8192, 1000), 100 * powerAt(heard, middle, 8192, 2500));
        EXPECT_NEAR(rootMeanSquare(heard, middle, 8192), expected, expected / 4);

        // At half the volume.
        ASSERT_EQ(setVolume(mic, 0.5), 0) << lastMessage;
        heard = playFor(std::chrono::milliseconds(600));
        run = soundRun(heard);
        ASSERT_GT(run.second, 8192u) << heard.size();
        middle = run.first + run.second / 2 - 4096;
        EXPECT_NEAR(rootMeanSquare(heard, middle, 8192), expected / 2, expected / 8);
        ASSERT_EQ(setVolume(mic, 1), 0) << lastMessage;

        ASSERT_EQ(call(mic, "setLoopBack", { pondrak::falseAtom }), 0) << lastMessage;
        EXPECT_FALSE(capture.isCapturing());
        playFor(std::chrono::milliseconds(0));
        heard = playFor(std::chrono::milliseconds(100));
        EXPECT_EQ(soundRun(heard).second, 0u);
    }
}

// One microphone plays back at a time: another instance's object takes the loopback over, the
// first stops capturing; turning it off ends it whichever object asks; without the permission
// it is PermissionError 3800.
TEST_F(MicrophoneLoopBacks, OneMicrophonePlaysBackAtATime)
{
    MicrophoneObject* byDefault = get();
    MicrophoneObject* byIndex = get(0);
    ASSERT_TRUE(byDefault && byIndex);
    ASSERT_NE(byDefault->instance(), byIndex->instance());
    EXPECT_EQ(call(byDefault->toAtom(), "setLoopBack", {}), 3800);
    permissions.answer = "granted";
    auto* microphones = static_cast<MicrophoneClass*>(this->microphones());
    ASSERT_EQ(call(byDefault->toAtom(), "setLoopBack", {}), 0) << lastMessage;
    EXPECT_EQ(microphones->loopBackInstance(), byDefault->instance());
    EXPECT_EQ(byDefault->instance()->consumerCount(), 1);
    ASSERT_EQ(call(byIndex->toAtom(), "setLoopBack", { pondrak::trueAtom }), 0) << lastMessage;
    EXPECT_EQ(microphones->loopBackInstance(), byIndex->instance());
    EXPECT_EQ(byDefault->instance()->consumerCount(), 0);
    EXPECT_EQ(byIndex->instance()->consumerCount(), 1);
    // Asked again: nothing changes.
    ASSERT_EQ(call(byIndex->toAtom(), "setLoopBack", {}), 0);
    EXPECT_EQ(byIndex->instance()->consumerCount(), 1);
    ASSERT_EQ(call(byDefault->toAtom(), "setLoopBack", { pondrak::falseAtom }), 0);
    EXPECT_EQ(microphones->loopBackInstance(), nullptr);
    EXPECT_EQ(byIndex->instance()->consumerCount(), 0);
    EXPECT_FALSE(byIndex->instance()->core().isCapturing());
}

// A stream publishing the microphone and its loopback each take every packet: the stream letting
// the microphone go leaves the loopback playing (the microphone had one packet sink, which the
// stream's leaving emptied, and its consumers were set, not counted, so capture stopped too).
TEST_F(MicrophoneLoopBacks, AStreamLettingGoLeavesTheLoopBackPlaying)
{
    permissions.answer = "granted";
    MicrophoneObject* microphone = get();
    ASSERT_TRUE(microphone);
    Atom mic = microphone->toAtom();
    Atom stream = pondrak::nullObjectAtom;
    ASSERT_EQ(errorOf([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom connection = core->events().apiClass(ApiClass::NetConnection)->construct(0, none);
        kept.push_back(std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc()));
        *kept.back() = api::display::objectOfAtom(connection);
        Atom connect[] = { connection, pondrak::nullObjectAtom };
        core->toplevel()->callFunction(core->toplevel()->getPublicProperty(connection, text("connect")), 1, connect);
        Atom withConnection[] = { pondrak::nullObjectAtom, connection };
        stream = core->events().apiClass(ApiClass::NetStream)->construct(1, withConnection);
        kept.push_back(std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc()));
        *kept.back() = api::display::objectOfAtom(stream);
    }),
        0)
        << lastMessage;
    ASSERT_EQ(call(mic, "setLoopBack", {}), 0) << lastMessage;
    ASSERT_EQ(call(stream, "attachAudio", { mic }), 0) << lastMessage;
    EXPECT_EQ(microphone->instance()->consumerCount(), 2);
    ASSERT_EQ(call(stream, "attachAudio", { pondrak::nullObjectAtom }), 0) << lastMessage;
    EXPECT_EQ(microphone->instance()->consumerCount(), 1);
    EXPECT_TRUE(microphone->instance()->core().isCapturing());
    std::vector<int16_t> heard = playFor(std::chrono::milliseconds(600));
    std::pair<size_t, size_t> run = soundRun(heard);
    ASSERT_GT(run.second, 8192u) << heard.size();
    size_t middle = run.first + run.second / 2 - 4096;
    EXPECT_GT(powerAt(heard, middle, 8192, 1000), 100 * powerAt(heard, middle, 8192, 2500));
}

// The host's voice output as the test plays it: chosen while the enhanced microphone is in use at
// an API level above 20, its frames read by the test.
class TestVoiceOutputs {
public:
    struct Output final : media::StreamVoiceOutput {
        Output(TestVoiceOutputs& outputs, media::StreamVoiceSource& source)
            : outputs(outputs)
            , source(source)
        {
        }
        ~Output() override { outputs.current = nullptr; }
        bool start(std::string&) override
        {
            outputs.current = this;
            return true;
        }
        TestVoiceOutputs& outputs;
        media::StreamVoiceSource& source;
    };
    TestVoiceOutputs()
    {
        media::StreamVoiceOutputs::install(
            [](int32_t apiLevel) { return media::EnhancedMicrophoneManager::instance().enhanced() && apiLevel > 20; },
            [this](media::StreamVoiceSource& source) { return std::make_unique<Output>(*this, source); });
    }
    ~TestVoiceOutputs() { media::StreamVoiceOutputs::install({}, {}); }
    // The first channel of what the output has to play now.
    void play(std::vector<int16_t>& left)
    {
        if (!current)
            return;
        size_t channels = size_t(current->source.voiceChannels());
        std::vector<int16_t> frames(4096 * channels);
        size_t taken = current->source.takeVoiceFrames(frames.data(), 4096);
        for (size_t i = 0; i < taken; ++i)
            left.push_back(frames[i * channels]);
    }
    Output* current { nullptr };
};

// While the enhanced microphone is in use the loopback plays through the voice output, so that
// the echo canceller hears it: the tone comes out there at its level, and nothing on the mixer.
TEST_F(MicrophoneLoopBacks, TheEnhancedMicrophonePlaysBackThroughTheVoiceOutput)
{
    TestVoiceOutputs voice;
    permissions.answer = "granted";
    MicrophoneObject* microphone = get(-1, "getEnhancedMicrophone");
    ASSERT_TRUE(microphone);
    Atom mic = microphone->toAtom();
    ASSERT_EQ(assign(mic, "codec", text("pcmu")->toAtom()), 0) << lastMessage;
    ASSERT_EQ(call(mic, "setLoopBack", {}), 0) << lastMessage;
    std::vector<int16_t> heard;
    ASSERT_TRUE(serviceUntil([&] {
        voice.play(heard);
        return soundRun(heard).second > 16384;
    })) << heard.size();
    ASSERT_NE(voice.current, nullptr);
    EXPECT_EQ(voice.current->source.voiceRate(), 44100);
    std::pair<size_t, size_t> run = soundRun(heard);
    size_t middle = run.first + run.second / 2 - 4096;
    EXPECT_GT(powerAt(heard, middle, 8192, 1000), 100 * powerAt(heard, middle, 8192, 2500));
    EXPECT_NEAR(rootMeanSquare(heard, middle, 8192), kCapturedToneLevel, kCapturedToneLevel / 4);
    EXPECT_EQ(soundRun(playFor(std::chrono::milliseconds(100))).second, 0u) << "nothing on the mixer";

    ASSERT_EQ(call(mic, "setLoopBack", { pondrak::falseAtom }), 0) << lastMessage;
    service();
    EXPECT_EQ(voice.current, nullptr) << "the voice output ends with the loopback";
}

// The enhanced microphone needs an API level above 20 (below, the answer is null and the mode
// stays). Asking in the other mode switches it for the process: the instances made before tell
// their newest object "Microphone.Unavailable" once and vanish; asking again in the same mode
// keeps the instance.
TEST_F(MicrophoneObjects, EnhancedMicrophoneSwitchesTheMode)
{
    media::EnhancedMicrophoneManager& mode = media::EnhancedMicrophoneManager::instance();
    player->setContentVersion(30);
    permissions.answer = "granted";
    MicrophoneObject* plain = get();
    ASSERT_TRUE(plain);
    listen(plain, "status", "onStatusCode");
    service();
    EXPECT_FALSE(tracedPart("Microphone.Unavailable"));

    MicrophoneObject* enhanced = get(-1, "getEnhancedMicrophone");
    ASSERT_TRUE(enhanced);
    EXPECT_TRUE(mode.enhanced());
    EXPECT_NE(enhanced->instance(), plain->instance());
    EXPECT_EQ(&enhanced->instance()->core(), &plain->instance()->core());
    MicrophoneObject* again = get(-1, "getEnhancedMicrophone");
    EXPECT_EQ(again->instance(), enhanced->instance());
    listen(again, "status", "onStatusCode");
    service();
    service();
    const std::string told = "status Microphone.Unavailable status";
    EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), told), 1)
        << ::testing::PrintToString(platform.traceLines);

    platform.traceLines.clear();
    MicrophoneObject* plainAgain = get();
    EXPECT_FALSE(mode.enhanced());
    EXPECT_NE(plainAgain->instance(), plain->instance());
    service();
    service();
    EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), told), 1)
        << ::testing::PrintToString(platform.traceLines);

    player->lowerApiLevel(20);
    Atom none = pondrak::undefinedAtom;
    EXPECT_EQ(call(microphones()->toAtom(), "getEnhancedMicrophone", {}, &none), 0) << lastMessage;
    EXPECT_EQ(none, pondrak::nullObjectAtom);
    EXPECT_FALSE(mode.enhanced());
}

// SDL's disk driver for the test's life: capture reads the file given, playback writes away.
class DiskAudio {
public:
    explicit DiskAudio(const std::string& recording)
    {
        set("SDL_AUDIODRIVER", "disk");
        set("SDL_DISKAUDIOFILEIN", recording);
        set("SDL_DISKAUDIOFILE", "/dev/null");
        set("SDL_DISKAUDIODELAY", "4");
    }
    ~DiskAudio()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The enhanced microphone captures through the voice unit: a 440 Hz tone that sox wrote at the
// unit's rate, read by SDL's disk driver, reaches "sampleData" at the microphone's 8 kHz with
// its pitch (zero crossings) and level (the echo canceller has no far end to take out).
TEST_F(MicrophoneObjects, EnhancedMicrophoneHearsTheVoiceUnit)
{
    std::string tone = std::filesystem::temp_directory_path() / ("glimt-enhanced-" + std::to_string(getpid()) + ".raw");
    std::string command = "sox -n -r 16000 -c 1 -b 16 -e signed-integer -L '" + tone + "' synth 20 sine 440 vol 0.5";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DiskAudio disk(tone);
    runtime::VoiceMicrophoneInput::install();
    permissions.answer = "granted";
    MicrophoneObject* microphone = get(-1, "getEnhancedMicrophone");
    ASSERT_TRUE(microphone);
    listen(microphone, "sampleData", "onMicrophoneSamples");
    std::vector<float> samples;
    ASSERT_TRUE(serviceUntil([&] {
        for (const std::string& line : std::exchange(platform.traceLines, {})) {
            if (line.rfind("sampleData ", 0) != 0)
                continue;
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(microphone->sampleBytes());
            const uint8_t* data = bytes->store().data();
            for (uint32_t at = 0; at + 4 <= bytes->store().length(); at += 4) {
                uint32_t bits = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
                float value;
                std::memcpy(&value, &bits, 4);
                samples.push_back(value);
            }
        }
        return samples.size() >= 16000;
    })) << samples.size();
    unlisten(microphone, "sampleData", "onMicrophoneSamples");
    service();
    std::remove(tone.c_str());
    EXPECT_EQ(microphone->instance()->core().sampleRate(), 8000);
    // A second of the tone after the first: the canceller and resampler have settled.
    const size_t from = 8000, count = 8000;
    int crossings = 0;
    double energy = 0;
    for (size_t i = from; i < from + count; ++i) {
        energy += double(samples[i]) * samples[i];
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    double pitch = crossings / 2.0;
    double level = std::sqrt(energy / count);
    EXPECT_NEAR(pitch, 440, 10);
    // sox's 0.5 sine has an RMS of 0.354; the default gain of 50 passes it at factor 1.
    EXPECT_NEAR(level, 0.354, 0.07);
}

} // namespace
} // namespace player::testing
