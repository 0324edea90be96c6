// Class 2104: legacy Microphone objects over the player's microphones
// (runtime/CaptureDevices.h): get (200) and names (201) on the class, the settings (0-6) and the
// read-only properties (100-111) of a microphone object. A codec the microphone does not know
// leaves the codec as it was: the legacy class has no error event to report it by.
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/CaptureDevices.h"

#include <algorithm>
#include <cmath>

namespace legacy {

namespace {

enum MicrophoneMethod : int64_t {
    kMicrophoneSetSilenceLevel = 0,
    kMicrophoneSetRate = 1,
    kMicrophoneSetGain = 2,
    kMicrophoneSetUseEchoSuppression = 3,
    kMicrophoneSetCodec = 4,
    kMicrophoneSetFramesPerPacket = 5,
    kMicrophoneSetEncodeQuality = 6,
    kMicrophoneIndex = 100,
    kMicrophoneActivityLevel = 101,
    kMicrophoneName = 102,
    kMicrophoneSilenceLevel = 103,
    kMicrophoneSilenceTimeout = 104,
    kMicrophoneRate = 105,
    kMicrophoneGain = 106,
    kMicrophoneUseEchoSuppression = 107,
    kMicrophoneMuted = 108,
    kMicrophoneCodec = 109,
    kMicrophoneFramesPerPacket = 110,
    kMicrophoneEncodeQuality = 111,
    kMicrophoneGet = 200,
    kMicrophoneNames = 201,
};

// A number argument truncated to 32 bits; NaN is 0.
int32_t microphoneInteger(CorePlayer* player, const ScriptAtom& value)
{
    double number = std::trunc(player->toNumber(value));
    if (std::isnan(number))
        return 0;
    return int32_t(std::clamp(number, -2147483648.0, 2147483647.0));
}

void microphoneSetting(NativeCallInfo& call, MicrophoneDevice& microphone)
{
    CorePlayer* player = call.player;
    const ScriptAtom* args = call.args;
    if (call.argc < 1)
        return;
    switch (call.methodId) {
    case kMicrophoneSetSilenceLevel: {
        double level = player->toNumber(args[0]);
        level = std::isnan(level) ? 0 : std::clamp(level, 0.0, 100.0);
        microphone.setSilenceLevel(level, call.argc >= 2 ? microphoneInteger(player, args[1]) : -1);
        return;
    }
    case kMicrophoneSetRate:
        microphone.setRate(microphoneInteger(player, args[0]));
        return;
    case kMicrophoneSetGain: {
        double gain = player->toNumber(args[0]);
        if (!std::isnan(gain))
            microphone.setGain(gain);
        return;
    }
    case kMicrophoneSetUseEchoSuppression:
        microphone.setUseEchoSuppression(player->toBoolean(args[0]));
        return;
    case kMicrophoneSetCodec:
        microphone.setCodec(textOfValue(player, args[0]));
        return;
    case kMicrophoneSetFramesPerPacket:
        microphone.setFramesPerPacket(microphoneInteger(player, args[0]));
        return;
    case kMicrophoneSetEncodeQuality:
        microphone.setEncodeQuality(microphoneInteger(player, args[0]));
        return;
    default:
        return;
    }
}

void microphoneText(NativeCallInfo& call, const std::string& text)
{
    call.result.initString(call.player, text.c_str(), call.player->calcContentVersion());
}

void microphoneProperty(NativeCallInfo& call, MicrophoneDevice& microphone)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kMicrophoneIndex:
        call.result.initInt(microphone.index(), player);
        return;
    case kMicrophoneActivityLevel:
        call.result.initNumber(player, microphone.activityLevel());
        return;
    case kMicrophoneName:
        microphoneText(call, microphone.name());
        return;
    case kMicrophoneSilenceLevel:
        call.result.initNumber(player, microphone.silenceLevel());
        return;
    case kMicrophoneSilenceTimeout:
        call.result.initInt(microphone.silenceTimeout(), player);
        return;
    case kMicrophoneRate:
        call.result.initInt(microphone.rate(), player);
        return;
    case kMicrophoneGain:
        call.result.initNumber(player, microphone.gain());
        return;
    case kMicrophoneUseEchoSuppression:
        // The number 1 or 0, not a boolean.
        call.result.initInt(microphone.useEchoSuppression() ? 1 : 0, player);
        return;
    case kMicrophoneMuted:
        // Access to the microphone is never muted here.
        call.result.initBoolean(false);
        return;
    case kMicrophoneCodec:
        microphoneText(call, microphone.codec());
        return;
    case kMicrophoneFramesPerPacket:
        call.result.initInt(microphone.framesPerPacket(), player);
        return;
    case kMicrophoneEncodeQuality:
        call.result.initInt(microphone.encodeQuality(), player);
        return;
    default:
        return;
    }
}

} // namespace

void microphoneNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    CaptureHost* host = player->captureHost();
    if (!host) {
        player->raiseNotImplemented("Microphone");
        return;
    }
    if (call.methodId == kMicrophoneNames) {
        call.result = captureNameArray(player, host->microphoneNames());
        return;
    }
    if (call.methodId == kMicrophoneGet) {
        // get(index): absent or undefined asks for the default microphone.
        int32_t index = call.argc >= 1 && call.args[0].getType() != kTypeUndefined ? microphoneInteger(player, call.args[0]) : -1;
        MicrophoneDevice* microphone = index >= -1 ? host->microphone(index) : nullptr;
        if (!microphone) {
            call.result.setNull();
            return;
        }
        call.result.initObject(player->captureObjects().objectOf(*player, *microphone));
        return;
    }
    MicrophoneDevice* microphone = player->captureObjects().microphoneOf(call.thisValue.getObject());
    if (!microphone)
        return;
    if (call.methodId < kMicrophoneIndex) {
        // The numeric setters take objects as numbers; the codec is text.
        for (int32_t i = 0; i < call.argc; ++i) {
            if (call.methodId != kMicrophoneSetCodec)
                player->toNumberIfObject(call.args[i]);
            else
                player->toStringIfObject(call.args[i]);
        }
        microphoneSetting(call, *microphone);
        return;
    }
    microphoneProperty(call, *microphone);
}

} // namespace legacy
