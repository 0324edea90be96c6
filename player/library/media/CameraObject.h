#pragma once

#include "gc/GC.h"
#include "player/core/DevicePermissions.h"
#include "foundation/geometry/Geometry.h"
#include "media/capture/CameraActivity.h"
#include "player/library/media/CameraEncoder.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Array/ArrayNatives.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace api::display {
class BitmapDataObject;
}
namespace media {
class CoreCamera;
}
namespace pondrak {
class String;
}

namespace player {

class CameraObject;
class PlayerAvmCore;

// What shows a camera's frames (a Video's content): told on the main thread of each new frame,
// 32-bit pixels (B, G, R, A in memory, opaque, top row first) valid for the call only.
class CameraFrameConsumer {
public:
    virtual ~CameraFrameConsumer() = default;
    virtual void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height) = 0;
};

// The class object of Camera: hands out one Camera object per camera and kind of request (the
// default camera, or one by index) and steps them in the player's idle step.
class CameraClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // Natives.
    pondrak::ArrayObject* get_names();
    bool get_isSupported();
    pondrak::String* get_permissionStatus();
    CameraObject* getCamera(pondrak::String* name);
    // The cameras and the microphones are enumerated again (media::CameraDevices::rescan and
    // media::MicrophoneDevices::rescan): objects of those found again stay theirs.
    void _scanHardware();
    // Asks the host for the camera; the answer goes to the object at a later idle step.
    void requestPermission(CameraObject* camera);

    // Each Camera handed out: capture follows its viewers, new frames reach them.
    void serviceCameras();
    // Whether a Camera object is being made by getCamera (the constructor refuses scripts).
    static bool isMakingCamera();
    void setPermissionErrorClass(pondrak::ClassClosure* errorClass) { m_permissionErrorClass = errorClass; }
    // PermissionError 3800 naming Camera unless the camera's permission is granted.
    void checkPermission();

private:
    PlayerAvmCore& playerCore() const;

    // Holding the objects keeps each handed out once: a second request gets the same one.
    grumel::GCMember<pondrak::ArrayObject> m_handedOut;
    pondrak::ClassClosure* m_permissionErrorClass { nullptr };
    // Answers by the object's place in m_handedOut.
    DeferredPermissionAnswers m_permissionAnswers;
};

class CameraObject : public pondrak::PlainObject {
public:
    CameraObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~CameraObject() override;

    void bind(std::shared_ptr<media::CoreCamera> core, bool isDefault, CameraClass* owner);
    media::CoreCamera* camera() const { return m_core.get(); }
    bool isDefault() const { return m_default; }

    // Natives.
    int32_t get_width();
    int32_t get_height();
    double get_fps();
    double get_currentFPS();
    int32_t get_bandwidth();
    int32_t get_quality();
    int32_t get_motionLevel();
    int32_t get_motionTimeout();
    int32_t get_keyFrameInterval();
    bool get_loopback();
    // -1 until a frame was measured (only while "activity" is listened to and the motion level
    // is below 100), then 0 to 100.
    double get_activityLevel();
    pondrak::String* get_name();
    int32_t get_index();
    bool get_muted();
    pondrak::String* get_position();
    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t motionLevel, int32_t timeout);
    void setKeyFrameInterval(int32_t keyFrameInterval);
    void setLoopback(bool compress);
    void drawToBitmapData(api::display::BitmapDataObject* destination);
    void requestPermission();
    // The count of the front frame's pixels inside the edges (clipped to the frame), 0 before the
    // first frame; and those pixels as 0xAARRGGBB values, row after row, each handed to put with
    // its index. Nothing that put calls may raise a script error.
    uint32_t areaPixels(const foundation::SRECT& edges);
    void copyArea(const foundation::SRECT& edges, const std::function<void(uint32_t index, uint32_t argb)>& put);

    // A consumer is listed once; consumers gone leave by themselves.
    void addViewer(const std::shared_ptr<CameraFrameConsumer>& viewer);
    void removeViewer(const CameraFrameConsumer* viewer);
    bool hasViewer(const CameraFrameConsumer* viewer) const;
    // One idle step: a camera with viewers captures, one without stops; a new frame goes to
    // every viewer. Capture restarts at the new size after a new mode.
    void serviceStep();

private:
    void startProcessing();
    enum class Report { Events, Quietly };
    void stopProcessing(Report report = Report::Events);
    // A change of the activity state is an "activity" event.
    void reportActivity(media::CameraActivity::Change change, Report report);

    // Held here too: the object may outlive the process's camera list (CameraDevices::clear).
    std::shared_ptr<media::CoreCamera> m_core;
    CameraClass* m_owner { nullptr };
    bool m_default { false };
    bool m_processing { false };
    uint64_t m_settingsSerial { 0 };
    std::vector<std::weak_ptr<CameraFrameConsumer>> m_viewers;
    media::CameraActivity m_activity;
    // What the viewers see of each frame.
    CameraViewerPixels m_viewed;
};

} // namespace player
