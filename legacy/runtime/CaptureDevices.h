#pragma once

// Cameras and microphones of legacy Camera and Microphone objects (classes 2102 and 2104 in
// natives/CameraNatives.cpp and natives/MicrophoneNatives.cpp). The player hands the engine its
// capture devices (`CorePlayer::setCaptureHost`, `CaptureHost`, over media/capture's cores); the
// engine keeps one script object per device it was given (`CaptureObjectList`), of kind 12
// (Camera) or 13 (Microphone) and of the content's class of that name, whose prototype gets the
// device's read-only properties the first time one is made.

#include "legacy/core/ScriptAtom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;
class VideoSource;

// The Camera object's side of a camera's activity: asked with each frame shown whether the
// object listens for its activity, and told when the activity starts or stops.
class CameraActivityListener {
public:
    virtual ~CameraActivityListener() = default;
    virtual bool wantsActivity() = 0;
    virtual void activityChanged(bool active) = 0;
};

// One player's use of a camera, as the legacy class sets and reads it.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    virtual void setMode(int32_t width, int32_t height, double fps, bool favourArea) = 0;
    virtual void setQuality(int32_t bandwidth, int32_t quality) = 0;
    virtual void setKeyFrameInterval(int32_t frames) = 0;
    virtual void setMotionLevel(int32_t level, int32_t timeout) = 0;
    virtual void setLoopback(bool loopback) = 0;
    virtual int32_t keyFrameInterval() const = 0;
    virtual int32_t bandwidth() const = 0;
    virtual int32_t motionLevel() const = 0;
    virtual int32_t motionTimeout() const = 0;
    virtual int32_t quality() const = 0;
    virtual bool loopback() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual double fps() const = 0;
    // -1 while nothing is measured: the activity is measured from the frames shown while the
    // camera's object listens for it (its motion level below 100), or while it loops back.
    virtual int32_t activityLevel() const = 0;
    // Frames shown a second, to a tenth.
    virtual double currentFps() const = 0;
    // The listener of the camera's object (the device holds it weakly: it goes with the object).
    virtual void setActivityListener(std::weak_ptr<CameraActivityListener>) { }
    // The name users see, and the index as text ("-1" once the camera went away).
    virtual std::string name() const = 0;
    virtual std::string index() const = 0;
    // The camera's frames for Video nodes; null when this player shows none.
    virtual std::shared_ptr<VideoSource> videoSource() { return nullptr; }
};

// One player's use of a microphone.
class MicrophoneDevice {
public:
    virtual ~MicrophoneDevice() = default;
    virtual void setSilenceLevel(double level, int32_t timeout) = 0;
    virtual void setRate(int32_t kHz) = 0;
    virtual void setGain(double gain) = 0;
    virtual void setUseEchoSuppression(bool enable) = 0;
    // False for a codec the microphone does not know.
    virtual bool setCodec(const std::string& codec) = 0;
    virtual void setFramesPerPacket(int32_t frames) = 0;
    virtual void setEncodeQuality(int32_t quality) = 0;
    virtual int32_t index() const = 0;
    // -1 while not capturing.
    virtual double activityLevel() const = 0;
    virtual std::string name() const = 0;
    virtual double silenceLevel() const = 0;
    virtual int32_t silenceTimeout() const = 0;
    virtual int32_t rate() const = 0;
    virtual double gain() const = 0;
    virtual bool useEchoSuppression() const = 0;
    virtual std::string codec() const = 0;
    virtual int32_t framesPerPacket() const = 0;
    virtual int32_t encodeQuality() const = 0;
};

// The player's capture devices. A device it hands out lives as long as the host.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    // The camera of the index name, or the default one (name null); the same device for the
    // same name and default flag; null when there is none.
    virtual CameraDevice* camera(const std::string* name) = 0;
    // The cameras' names users see, in index order.
    virtual std::vector<std::string> cameraNames() = 0;
    // The microphone of the index, or the default one (-1); null when there is none.
    virtual MicrophoneDevice* microphone(int32_t index) = 0;
    virtual std::vector<std::string> microphoneNames() = 0;
};

// The names of devices, in index order, as a new Array.
ScriptAtom captureNameArray(CorePlayer* player, const std::vector<std::string>& names);

// The script object of each device the engine was given.
class CaptureObjectList {
public:
    ~CaptureObjectList();
    // The object of the camera or microphone, made (of the content's class "Camera" or
    // "Microphone", with the device's properties on its prototype) when it has none alive.
    ScriptObject* objectOf(CorePlayer& player, CameraDevice& camera);
    ScriptObject* objectOf(CorePlayer& player, MicrophoneDevice& microphone);
    // The device behind an object, or null.
    CameraDevice* cameraOf(const ScriptObject* object) const;
    MicrophoneDevice* microphoneOf(const ScriptObject* object) const;

private:
    struct Entry {
        void* device;
        bool isCamera;
        ScriptObjectHandle* handle;
        std::shared_ptr<CameraActivityListener> activity;
    };
    ScriptObject* objectOf(CorePlayer& player, void* device, bool isCamera);
    const Entry* entryOf(const ScriptObject* object) const;

    std::vector<Entry> m_entries;
};

} // namespace legacy
