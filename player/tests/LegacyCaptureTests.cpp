// The legacy Camera (2102) and Microphone (2104) classes over the player's capture devices
// (`LegacyCaptureHost` over media/capture's synthetic camera and microphone, listed under the
// names a test gives): get and names on the class, one object per device and default flag, the
// settings reaching the cores, the read-only properties read through their getters, and the
// classes reporting themselves as not built without the player's devices.

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/CaptureDevices.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/MicrophoneDevices.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/SyntheticMicrophone.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/tests/LegacyTestValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

class CaptureEngine final : public legacy::CorePlayer {
public:
    explicit CaptureEngine(int32_t version)
    {
        setContentVersion(version);
        setRootContentVersion(version);
    }
};

void inertCaptureClass(NativeCallInfo&) { }

// Two cameras and two microphones of the synthetic kind, under the names a device list gives,
// and a legacy engine whose _global has content's Camera and Microphone classes.
struct LegacyCapture : ::testing::Test {
    LegacyCapture() { useDevices({ "Integrated Webcam", "VfW Capture" }, { "Headset", "Webcam microphone" }); }
    ~LegacyCapture() override
    {
        engine.reset();
        host.reset();
        media::CameraDevices::instance().setEnumerator({});
        media::CameraDevices::instance().clear();
        media::MicrophoneDevices::instance().setEnumerator({});
        media::MicrophoneDevices::instance().clear();
    }

    void useDevices(std::vector<std::string> cameras, std::vector<std::string> microphones)
    {
        media::CameraDevices::instance().clear();
        media::CameraDevices::instance().setEnumerator([cameras] {
            std::vector<media::CameraDevice> found;
            for (const std::string& name : cameras)
                found.push_back({ name, [name](media::CoreCamera& core) { return std::make_unique<media::SyntheticCamera>(core, name); } });
            return found;
        });
        media::MicrophoneDevices::instance().clear();
        media::MicrophoneDevices::instance().setEnumerator([microphones] {
            std::vector<media::MicrophoneDevice> found;
            for (const std::string& name : microphones)
                found.push_back({ name, [] { return std::make_unique<media::SyntheticMicrophone>(); } });
            return found;
        });
    }
    void start(int32_t version)
    {
        engine = std::make_unique<CaptureEngine>(version);
        host = std::make_unique<LegacyCaptureHost>(false, false);
        engine->setCaptureHost(host.get());
        for (const char* name : { "Camera", "Microphone" }) {
            ScriptObject* classObject = engine->newNativeFunction(inertCaptureClass, 0);
            classObject->setVariableByName("prototype", legacyObject(engine->newScriptObject(0)), 0);
            engine->globalObject()->setVariableByName(name, legacyObject(classObject), 0);
        }
    }
    ScriptAtom call(legacy::NativeFunction natives, int64_t method, ScriptObject* self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info { engine.get(), nullptr, int32_t(args.size()), args.data(), false, ScriptAtom(),
            self ? legacyObject(self) : ScriptAtom(), method, 0, nullptr };
        natives(info);
        return info.result;
    }
    ScriptAtom number(double value)
    {
        ScriptAtom atom;
        atom.initNumber(engine.get(), value);
        return atom;
    }
    // A property read as content reads it: through the getter on the class's prototype.
    std::string property(ScriptObject* object, const char* name)
    {
        ScriptAtom value;
        if (!engine->getMemberByName(object, name, &value))
            return "absent";
        if (value.getType() == legacy::kTypeUndefined)
            return "undefined";
        return legacy::textOfValue(engine.get(), value);
    }

    std::unique_ptr<LegacyCaptureHost> host;
    std::unique_ptr<CaptureEngine> engine;
};

TEST_F(LegacyCapture, CamerasByNameAndDefaultWithTheirSettings)
{
    start(10);
    ScriptAtom names = call(legacy::cameraNatives, 201, nullptr, {});
    ASSERT_NE(names.getObject(), nullptr);
    EXPECT_EQ(property(names.getObject(), "0"), "Integrated Webcam");
    EXPECT_EQ(property(names.getObject(), "1"), "VfW Capture");
    EXPECT_EQ(property(names.getObject(), "length"), "2");

    ScriptObject* first = call(legacy::cameraNatives, 200, nullptr, {}).getObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, legacy::kKindCamera);
    EXPECT_EQ(call(legacy::cameraNatives, 200, nullptr, { ScriptAtom() }).getObject(), first);
    ScriptObject* byIndex = call(legacy::cameraNatives, 200, nullptr, { legacyText(*engine, "0") }).getObject();
    ASSERT_NE(byIndex, nullptr);
    EXPECT_NE(byIndex, first);
    EXPECT_EQ(call(legacy::cameraNatives, 200, nullptr, { legacyText(*engine, "7") }).getType(), legacy::kTypeNull);

    // The core's defaults, read through the getters the class's prototype got.
    struct Case {
        const char* name;
        const char* value;
    };
    const Case defaults[] = { { "width", "160" }, { "height", "120" }, { "fps", "15" }, { "bandwidth", "16384" },
        { "quality", "0" }, { "motionLevel", "50" }, { "motionTimeout", "2000" }, { "keyFrameInterval", "15" },
        { "loopback", "false" }, { "activityLevel", "-1" }, { "muted", "false" }, { "currentFps", "0" },
        { "name", "Integrated Webcam" }, { "index", "0" }, { "nativeModes", "undefined" } };
    for (const Case& c : defaults)
        EXPECT_EQ(property(first, c.name), c.value) << c.name;

    // Settings reach the core (numbers rounded half away from zero, the interval clamped to
    // 1..300, a motion level without a timeout keeping the default); properties cannot be set.
    call(legacy::cameraNatives, 1, first, { number(8192.5), number(79.5) });
    call(legacy::cameraNatives, 2, first, { number(1000) });
    call(legacy::cameraNatives, 3, first, { number(20.4) });
    call(legacy::cameraNatives, 4, first, { legacyText(*engine, "yes") });
    const Case changed[] = { { "bandwidth", "8193" }, { "quality", "80" }, { "keyFrameInterval", "300" }, { "motionLevel", "20" },
        { "motionTimeout", "2000" }, { "loopback", "true" } };
    for (const Case& c : changed)
        EXPECT_EQ(property(first, c.name), c.value) << c.name;
    first->setVariableByName("width", number(640), 0);
    EXPECT_EQ(property(first, "width"), "160");
    // The camera asked for by index shares the core: the same settings.
    EXPECT_EQ(property(byIndex, "bandwidth"), "8193");
    EXPECT_EQ(property(byIndex, "name"), "Integrated Webcam");
    EXPECT_TRUE(engine->raisedErrors().empty());
}

TEST_F(LegacyCapture, MicrophonesWithTheirSettingsByContentVersion)
{
    start(10);
    ScriptAtom names = call(legacy::microphoneNatives, 201, nullptr, {});
    ASSERT_NE(names.getObject(), nullptr);
    EXPECT_EQ(property(names.getObject(), "1"), "Webcam microphone");
    ScriptObject* preferred = call(legacy::microphoneNatives, 200, nullptr, {}).getObject();
    ASSERT_NE(preferred, nullptr);
    EXPECT_EQ(preferred->kind, legacy::kKindMicrophone);
    ScriptObject* zero = call(legacy::microphoneNatives, 200, nullptr, { number(0) }).getObject();
    EXPECT_NE(zero, preferred);
    ScriptObject* second = call(legacy::microphoneNatives, 200, nullptr, { number(1) }).getObject();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(call(legacy::microphoneNatives, 200, nullptr, { number(2) }).getType(), legacy::kTypeNull);

    call(legacy::microphoneNatives, 0, second, { number(140), number(900) });
    call(legacy::microphoneNatives, 1, second, { number(22) });
    call(legacy::microphoneNatives, 2, second, { number(70) });
    call(legacy::microphoneNatives, 3, second, { number(1) });
    call(legacy::microphoneNatives, 4, second, { legacyText(*engine, "Speex") });
    // A codec the microphone does not know leaves the one set; Speex captures at 16 kHz.
    call(legacy::microphoneNatives, 4, second, { legacyText(*engine, "mp3") });
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = { { "index", "1" }, { "name", "Webcam microphone" }, { "silenceLevel", "100" },
        { "silenceTimeout", "900" }, { "rate", "16" }, { "gain", "70" }, { "useEchoSuppression", "1" }, { "muted", "false" },
        { "codec", "speex" }, { "activityLevel", "-1" } };
    for (const Case& c : cases)
        EXPECT_EQ(property(second, c.name), c.value) << c.name;
    call(legacy::microphoneNatives, 3, second, { number(0) });
    EXPECT_EQ(property(second, "useEchoSuppression"), "0");
    call(legacy::microphoneNatives, 4, second, { legacyText(*engine, "Nellymoser") });
    call(legacy::microphoneNatives, 1, second, { number(22) });
    EXPECT_EQ(property(second, "rate"), "22");
    EXPECT_TRUE(engine->raisedErrors().empty());

    // Content of version 9 sees no encoding properties.
    engine.reset();
    start(9);
    ScriptObject* older = call(legacy::microphoneNatives, 200, nullptr, {}).getObject();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(property(older, "codec"), "absent");
    EXPECT_EQ(property(older, "name"), "Headset");
}

// Without the player's devices both classes are not built; objects that are no devices do
// nothing.
TEST_F(LegacyCapture, WithoutThePlayersDevicesTheClassesAreNotBuilt)
{
    start(10);
    engine->setCaptureHost(nullptr);
    call(legacy::cameraNatives, 200, nullptr, {});
    call(legacy::microphoneNatives, 201, nullptr, {});
    ASSERT_EQ(engine->raisedErrors().size(), 2u);
    EXPECT_EQ(engine->raisedErrors()[0].name, "Camera");
    EXPECT_EQ(engine->raisedErrors()[1].name, "Microphone");
    engine->setCaptureHost(host.get());
    ScriptObject* plain = engine->newScriptObject(0);
    EXPECT_EQ(call(legacy::cameraNatives, 107, plain, {}).getType(), legacy::kTypeUndefined);
    call(legacy::microphoneNatives, 2, plain, { number(10) });
    EXPECT_EQ(engine->raisedErrors().size(), 2u);
}

} // namespace
} // namespace player::testing
