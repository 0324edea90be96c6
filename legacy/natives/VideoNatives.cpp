// Class 667: legacy Video objects over a clip's video node (size, smoothing, deblocking, clearing,
// the source shown: a camera or a NetStream).
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/CaptureDevices.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "legacy/runtime/VideoSources.h"

#include <algorithm>
#include <cmath>

namespace legacy {

namespace {

enum VideoMethod : int64_t {
    kConstructor = 0,
    kAttachVideo = 1,
    kClear = 2,
    kWidth = 32,
    kHeight = 34,
    kSmoothing = 36,
    kSetSmoothing = 37,
    kDeblocking = 38,
    kSetDeblocking = 39,
};

constexpr uint8_t kSmoothingBit = 0x1;
constexpr uint8_t kDeblockingBits = 0xE;

// The getter and setter properties every Video prototype carries, with their method ids.
struct VideoProperty {
    const char* name;
    uint32_t getter;
};
const VideoProperty kVideoProperties[] = { { "width", kWidth }, { "height", kHeight }, { "smoothing", kSmoothing },
    { "deblocking", kDeblocking } };

void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // A placed video's object, which its clip's class constructs, arrives as a clip reference.
    ScriptObject* self = call.thisValue.getType() == kTypeClip ? player->toScriptObject(call.thisValue) : call.thisValue.getObject();
    if (!call.construct || !self || self->kind != kKindObject)
        return;
    self->kind = kKindVideo;
    if (ScriptObject* prototype = self->prototypeField()) {
        for (const VideoProperty& property : kVideoProperties) {
            foundation::StringRep16* name = player->intern(property.name).getStringRep();
            if (prototype->findVariable(name, player->rootCaseRule()))
                continue;
            ScriptAtom getter;
            ScriptAtom setter;
            player->makeNativeFunction(667, property.getter, false, &getter);
            player->makeNativeFunction(667, property.getter + 1, false, &setter);
            prototype->addProperty(name, getter, setter, 0);
        }
    }
    player->reportObjectToDebugger(self);
}

// The video node of the this value, when its script object is a Video object.
ClipDisplayNode* videoNode(NativeCallInfo& call)
{
    ScriptThread* timeline = thisTimeline(call);
    ClipDisplayNode* node = timeline ? timeline->displayNode() : nullptr;
    if (!node || !node->isVideo() || !timeline->legacyObject || timeline->legacyObject->kind != kKindVideo)
        return nullptr;
    return node;
}

// Shows a camera's frames or a NetStream's pictures on the node. A camera or stream whose player
// gives it no pictures raises 1001; an object that is neither changes nothing.
void attachSource(NativeCallInfo& call, ClipDisplayNode& node, ScriptObject& object)
{
    CorePlayer* player = call.player;
    if (object.kind == kKindCamera) {
        CameraDevice* camera = player->captureObjects().cameraOf(&object);
        if (!camera)
            return;
        std::shared_ptr<VideoSource> frames = camera->videoSource();
        if (!frames) {
            player->raiseNotImplemented("Video.attachVideo (Camera)");
            return;
        }
        node.attachVideoSource(frames);
        return;
    }
    NetStream* stream = object.kind == kKindNetStream ? player->netConnections().findStream(object) : nullptr;
    if (!stream)
        return;
    std::shared_ptr<VideoSource> pictures = stream->media() ? stream->media()->videoSource() : nullptr;
    if (!pictures) {
        player->raiseNotImplemented("Video.attachVideo (NetStream)");
        return;
    }
    node.attachVideoSource(pictures);
}

} // namespace

void videoNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId == kSetDeblocking && call.argc >= 1)
        player->toNumberIfObject(call.args[0]);
    if (call.methodId == kConstructor) {
        construct(call);
        return;
    }
    ClipDisplayNode* node = videoNode(call);
    if (!node)
        return;
    switch (call.methodId) {
    case kAttachVideo:
        if (call.argc >= 1 && call.args[0].getType() == kTypeObject && call.args[0].getObject()) {
            attachSource(call, *node, *call.args[0].getObject());
            return;
        }
        node->detachVideoSource();
        return;
    case kClear:
        if (node->clearVideoFrame())
            node->markDirty();
        return;
    case kWidth:
    case kHeight: {
        int32_t width = 0;
        int32_t height = 0;
        if (node->videoSize(&width, &height))
            call.result.initInt(call.methodId == kWidth ? width : height, player);
        return;
    }
    case kSmoothing:
        call.result.initBoolean(node->videoFlags() & kSmoothingBit);
        return;
    case kSetSmoothing:
        // A true argument turns smoothing on as a false one turns it off, so a script can undo its own
        // change.
        if (call.argc >= 1) {
            uint8_t flags = node->videoFlags();
            node->setVideoFlags(player->toBoolean(call.args[0]) ? flags | kSmoothingBit : flags & ~kSmoothingBit);
        }
        return;
    case kDeblocking:
        call.result.initInt((node->videoFlags() & kDeblockingBits) >> 1, player);
        return;
    case kSetDeblocking:
        if (call.argc >= 1) {
            double number = player->toNumber(call.args[0]);
            int32_t level = std::isnan(number) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(number), 0.0, 7.0));
            node->setVideoFlags(static_cast<uint8_t>((node->videoFlags() & ~kDeblockingBits) | (level << 1)));
        }
        return;
    default:
        return;
    }
}

} // namespace legacy
