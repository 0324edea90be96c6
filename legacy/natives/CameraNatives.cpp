// Class 2102: legacy Camera objects over the player's cameras (runtime/CaptureDevices.h): get
// (200) and names (201) on the class, the settings (0-4) and the read-only properties (100-114)
// of a camera object. Numbers are rounded half away from zero, the frame rate excepted.
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/CaptureDevices.h"

#include <algorithm>
#include <cmath>

namespace legacy {

namespace {

// Turns legacy script calls into reads and writes on a CameraDevice. cameraNatives needs a capture
// host before anything else, then sends the two class functions to cameraClassFunction; for other
// ids it finds the camera behind the script object and splits them at 100 into settings and
// properties. Settings convert the arguments and forward them, leaving the call's result unset,
// while properties read the device and fill the result. No camera state is kept here, so a
// property shows whatever the device reports after a setting.
enum CameraMethod : int64_t {
    kCameraSetMode = 0,
    kCameraSetQuality = 1,
    kCameraSetKeyFrameInterval = 2,
    kCameraSetMotionLevel = 3,
    kCameraSetLoopback = 4,
    kCameraNativeModes = 100,
    kCameraKeyFrameInterval = 101,
    kCameraBandwidth = 102,
    kCameraMotionLevel = 103,
    kCameraMotionTimeout = 104,
    kCameraQuality = 105,
    kCameraLoopback = 106,
    kCameraWidth = 107,
    kCameraHeight = 108,
    kCameraFps = 109,
    kCameraActivityLevel = 110,
    kCameraMuted = 111,
    kCameraCurrentFps = 112,
    kCameraName = 113,
    kCameraIndex = 114,
    kCameraGet = 200,
    kCameraNames = 201,
};

// A number argument rounded half away from zero, saturated to 32 bits; NaN is 0.
int32_t cameraInteger(CorePlayer* player, const ScriptAtom& value)
{
    // std::round sends ties away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    double number = std::round(player->toNumber(value));
    // NaN must be caught before the clamp: its comparisons are false, so std::clamp would hand it
    // on to the cast, where the result is undefined.
    if (std::isnan(number))
        return 0;
    // Clamping comes before the cast because converting an out-of-range double is undefined; 3e9
    // becomes 2147483647, and the infinities end at the two limits.
    return int32_t(std::clamp(number, -2147483648.0, 2147483647.0));
}

void cameraText(NativeCallInfo& call, const std::string& text)
{
    call.result.initString(call.player, text.c_str(), call.player->calcContentVersion());
}

void cameraClassFunction(NativeCallInfo& call, CaptureHost& host)
{
    CorePlayer* player = call.player;
    if (call.methodId == kCameraNames) {
        call.result = captureNameArray(player, host.cameraNames());
        return;
    }
    // get(name): no name, or undefined, asks for the default camera.
    std::string name;
    // An argument that is present but not undefined counts as a name, so null goes through the
    // text conversion instead of selecting the default.
    bool named = call.argc >= 1 && call.args[0].getType() != kTypeUndefined;
    if (named) {
        player->toStringIfObject(call.args[0]);
        name = textOfValue(player, call.args[0]);
    }
    // A null pointer, not an empty string, marks the missing name, which keeps an empty name given
    // by the script distinct from the default request.
    CameraDevice* camera = host.camera(named ? &name : nullptr);
    if (!camera) {
        call.result.setNull();
        return;
    }
    // The script object comes from the same captureObjects store that cameraNatives later asks,
    // through cameraOf, to get back from the object to its device.
    call.result.initObject(player->captureObjects().objectOf(*player, *camera));
}

void cameraSetting(NativeCallInfo& call, CameraDevice& camera)
{
    CorePlayer* player = call.player;
    const ScriptAtom* args = call.args;
    switch (call.methodId) {
    case kCameraSetMode:
        if (call.argc >= 3) {
            // The fourth argument is optional and counts as true when left out.
            bool favourArea = call.argc < 4 || player->toBoolean(args[3]);
            camera.setMode(cameraInteger(player, args[0]), cameraInteger(player, args[1]), player->toNumber(args[2]), favourArea);
        }
        return;
    case kCameraSetQuality:
        if (call.argc >= 2)
            camera.setQuality(cameraInteger(player, args[0]), cameraInteger(player, args[1]));
        return;
    case kCameraSetKeyFrameInterval:
        // The interval is held to 1 through 300 before the device sees it: 0 becomes 1 and 1000
        // becomes 300.
        if (call.argc >= 1)
            camera.setKeyFrameInterval(std::clamp(cameraInteger(player, args[0]), 1, 300));
        return;
    case kCameraSetMotionLevel:
        // A missing second argument is passed on as -1, so the device cannot tell it from a script
        // that passes -1 itself.
        if (call.argc >= 1)
            camera.setMotionLevel(cameraInteger(player, args[0]), call.argc >= 2 ? cameraInteger(player, args[1]) : -1);
        return;
    case kCameraSetLoopback:
        if (call.argc >= 1)
            camera.setLoopback(player->toBoolean(args[0]));
        return;
    default:
        return;
    }
}

void cameraProperty(NativeCallInfo& call, CameraDevice& camera)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kCameraKeyFrameInterval:
        call.result.initInt(camera.keyFrameInterval(), player);
        return;
    case kCameraBandwidth:
        call.result.initInt(camera.bandwidth(), player);
        return;
    case kCameraMotionLevel:
        call.result.initInt(camera.motionLevel(), player);
        return;
    case kCameraMotionTimeout:
        call.result.initInt(camera.motionTimeout(), player);
        return;
    case kCameraQuality:
        call.result.initInt(camera.quality(), player);
        return;
    case kCameraLoopback:
        call.result.initBoolean(camera.loopback());
        return;
    case kCameraWidth:
        call.result.initInt(camera.width(), player);
        return;
    case kCameraHeight:
        call.result.initInt(camera.height(), player);
        return;
    case kCameraFps:
        // Both frame rates go out as numbers, not integers, so a fraction such as 14.5 survives.
        call.result.initNumber(player, camera.fps());
        return;
    case kCameraActivityLevel:
        call.result.initInt(camera.activityLevel(), player);
        return;
    case kCameraMuted:
        // Access to the camera is never muted here.
        call.result.initBoolean(false);
        return;
    case kCameraCurrentFps:
        call.result.initNumber(player, camera.currentFps());
        return;
    case kCameraName:
        cameraText(call, camera.name());
        return;
    case kCameraIndex:
        cameraText(call, camera.index());
        return;
    default:
        // nativeModes reads undefined; the properties' setter does nothing.
        return;
    }
}

} // namespace

void cameraNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    CaptureHost* host = player->captureHost();
    // The host is checked before the method id, so the class functions and the camera members
    // alike raise when the player has none.
    if (!host) {
        player->raiseNotImplemented("Camera");
        return;
    }
    if (call.methodId == kCameraGet || call.methodId == kCameraNames) {
        cameraClassFunction(call, *host);
        return;
    }
    // An object with no camera behind it ends the call quietly with the result unset.
    CameraDevice* camera = player->captureObjects().cameraOf(call.thisValue.getObject());
    if (!camera)
        return;
    if (call.methodId < kCameraNativeModes) {
        // Objects are replaced by numbers from left to right before a setter is called.
        // cameraSetting converts several values inside one argument list, where C++ leaves the
        // order of evaluation open, so the order has to be fixed here.
        for (int32_t i = 0; i < call.argc; ++i)
            player->toNumberIfObject(call.args[i]);
        cameraSetting(call, *camera);
        return;
    }
    cameraProperty(call, *camera);
}

} // namespace legacy
