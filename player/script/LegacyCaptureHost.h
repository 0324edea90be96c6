#pragma once

#include "legacy/runtime/CaptureDevices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media {
class CoreCamera;
class CoreMicrophone;
class MicrophoneInstance;
}

namespace player {

// The process's cameras and microphones (media/capture's device lists, with the synthetic devices
// when the configuration asks for them) as the legacy engine's Camera and Microphone classes use
// them: one device record per camera index name or microphone index and default flag, kept for
// the engine's life and holding its core, so settings a movie made stay with its objects. A
// camera captures while a legacy Video node shows it (`CameraPictures`, one per camera core,
// serviced at the player's step), and while a publishing NetStream takes its frames. Each camera
// record counts the frames it showed (currentFps) and, while its object listens
// for activity or the camera loops back, measures their motion (activityLevel, -1 otherwise) and
// tells its object when the activity starts or stops, on the host's clock.
class LegacyCaptureHost final : public legacy::CaptureHost {
public:
    // Milliseconds of the player's timer.
    using Clock = std::function<int32_t()>;
    LegacyCaptureHost(bool syntheticCamera, bool syntheticMicrophone, Clock clock = {});
    ~LegacyCaptureHost() override;
    LegacyCaptureHost(const LegacyCaptureHost&) = delete;
    LegacyCaptureHost& operator=(const LegacyCaptureHost&) = delete;

    legacy::CameraDevice* camera(const std::string* name) override;
    std::vector<std::string> cameraNames() override;
    legacy::MicrophoneDevice* microphone(int32_t index) override;
    std::vector<std::string> microphoneNames() override;

    // The player's step: each camera shown by a Video node (or published) takes its newest
    // frame and hands it to its viewers; a camera nothing shows stops capturing.
    void serviceCameras();

    // What a publishing stream takes of a device this host handed out: the camera's core (its
    // settings code the pictures), and the microphone's capture (one for the record, made on
    // first use); null for a device of another host.
    static const media::CoreCamera* coreOf(const legacy::CameraDevice& camera);
    static std::shared_ptr<media::MicrophoneInstance> captureOf(legacy::MicrophoneDevice& microphone);

    class Camera;
    class CameraFigures;
    class CameraPictures;
    class Microphone;

private:
    std::shared_ptr<CameraPictures> picturesOf(const std::shared_ptr<media::CoreCamera>& core);

    bool m_syntheticCamera;
    bool m_syntheticMicrophone;
    Clock m_clock;
    std::vector<std::unique_ptr<Camera>> m_cameras;
    std::vector<std::shared_ptr<CameraPictures>> m_cameraPictures;
    std::vector<std::unique_ptr<Microphone>> m_microphones;
};

} // namespace player
