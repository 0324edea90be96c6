#include "player/script/LegacyCaptureHost.h"

#include "legacy/runtime/VideoSources.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/CoreMicrophone.h"
#include "media/capture/MicrophoneDevices.h"

namespace player {

namespace {

// The default camera is the first one, as the script Camera class takes it; so is the default
// microphone.
constexpr const char* kLegacyDefaultCameraIndex = "0";
constexpr int32_t kLegacyDefaultMicrophoneIndex = 0;

} // namespace

// A camera's frames for the legacy Video nodes that show it: the core captures while one does.
class LegacyCaptureHost::CameraPictures final : public legacy::VideoSource {
public:
    explicit CameraPictures(std::shared_ptr<media::CoreCamera> core)
        : m_core(std::move(core))
        , m_settingsSerial(m_core->settingsSerial())
    {
    }
    ~CameraPictures() override { stopCapture(); }

    const media::CoreCamera* core() const { return m_core.get(); }
    void addViewer(const std::shared_ptr<legacy::VideoViewer>& viewer) override { m_viewers.add(viewer); }
    void removeViewer(const legacy::VideoViewer* viewer) override { m_viewers.remove(viewer); }

    void service()
    {
        // A new mode stopped capture: the use is taken again, which starts it at the new size.
        if (m_settingsSerial != m_core->settingsSerial()) {
            stopCapture();
            m_settingsSerial = m_core->settingsSerial();
        }
        if (m_viewers.empty()) {
            stopCapture();
            return;
        }
        // A use taken before the platform offered its modes starts capture once it does.
        m_core->addUser(m_capturing ? 0 : 1);
        m_capturing = true;
        if (!m_core->serviceFrame())
            return;
        std::vector<std::shared_ptr<legacy::VideoViewer>> viewers = m_viewers.alive();
        m_core->readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
            for (const std::shared_ptr<legacy::VideoViewer>& viewer : viewers)
                viewer->showPixels(pixels, width, height);
        });
    }

private:
    void stopCapture()
    {
        if (!m_capturing)
            return;
        m_capturing = false;
        m_core->addUser(-1);
    }

    std::shared_ptr<media::CoreCamera> m_core;
    legacy::VideoViewerList m_viewers;
    uint64_t m_settingsSerial;
    bool m_capturing { false };
};

class LegacyCaptureHost::Camera final : public legacy::CameraDevice {
public:
    Camera(std::shared_ptr<media::CoreCamera> core, bool isDefault, std::shared_ptr<CameraPictures> pictures)
        : m_core(std::move(core))
        , m_default(isDefault)
        , m_pictures(std::move(pictures))
    {
    }
    const media::CoreCamera* core() const { return m_core.get(); }
    bool isDefault() const { return m_default; }

    void setMode(int32_t width, int32_t height, double fps, bool favourArea) override { m_core->setMode(width, height, favourArea, fps); }
    void setQuality(int32_t bandwidth, int32_t quality) override { m_core->setQuality(bandwidth, quality); }
    void setKeyFrameInterval(int32_t frames) override { m_core->setKeyFrameInterval(frames); }
    void setMotionLevel(int32_t level, int32_t timeout) override { m_core->setMotionLevel(level, timeout); }
    void setLoopback(bool loopback) override { m_core->setLoopback(loopback); }
    int32_t keyFrameInterval() const override { return m_core->keyFrameInterval(); }
    int32_t bandwidth() const override { return m_core->bandwidth(); }
    int32_t motionLevel() const override { return m_core->motionLevel(); }
    int32_t motionTimeout() const override { return m_core->motionTimeout(); }
    int32_t quality() const override { return m_core->quality(); }
    bool loopback() const override { return m_core->loopback(); }
    int32_t width() const override { return m_core->width(); }
    int32_t height() const override { return m_core->height(); }
    double fps() const override { return m_core->fps(); }
    // Activity is not measured for the legacy engine.
    int32_t activityLevel() const override { return -1; }
    double currentFps() const override { return 0; }
    std::string name() const override { return m_core->platform() ? m_core->platform()->displayName() : std::string(); }
    std::string index() const override { return m_core->name(); }
    std::shared_ptr<legacy::VideoSource> videoSource() override { return m_pictures; }

private:
    std::shared_ptr<media::CoreCamera> m_core;
    bool m_default;
    std::shared_ptr<CameraPictures> m_pictures;
};

class LegacyCaptureHost::Microphone final : public legacy::MicrophoneDevice {
public:
    Microphone(std::shared_ptr<media::CoreMicrophone> core, bool isDefault)
        : m_core(std::move(core))
        , m_default(isDefault)
    {
    }
    const media::CoreMicrophone* core() const { return m_core.get(); }
    bool isDefault() const { return m_default; }

    void setSilenceLevel(double level, int32_t timeout) override { m_core->setSilenceLevel(level, timeout); }
    void setRate(int32_t kHz) override { m_core->setRate(kHz); }
    void setGain(double gain) override { m_core->setGain(gain); }
    void setUseEchoSuppression(bool enable) override { m_core->setUseEchoSuppression(enable, true); }
    bool setCodec(const std::string& codec) override { return m_core->setCodec(codec) == 0; }
    void setFramesPerPacket(int32_t frames) override { m_core->setFramesPerPacket(frames); }
    void setEncodeQuality(int32_t quality) override { m_core->setEncodeQuality(quality); }
    int32_t index() const override { return m_core->index(); }
    double activityLevel() const override { return m_core->isCapturing() ? m_core->activityLevel() : -1; }
    std::string name() const override { return m_core->name(); }
    double silenceLevel() const override { return m_core->silenceLevel(); }
    int32_t silenceTimeout() const override { return m_core->silenceTimeout(); }
    int32_t rate() const override { return m_core->rate(); }
    double gain() const override { return m_core->gain(); }
    bool useEchoSuppression() const override { return m_core->useEchoSuppression(); }
    std::string codec() const override { return m_core->codec(); }
    int32_t framesPerPacket() const override { return m_core->framesPerPacket(); }
    int32_t encodeQuality() const override { return m_core->encodeQuality(); }

private:
    std::shared_ptr<media::CoreMicrophone> m_core;
    bool m_default;
};

LegacyCaptureHost::LegacyCaptureHost(bool syntheticCamera, bool syntheticMicrophone)
    : m_syntheticCamera(syntheticCamera)
    , m_syntheticMicrophone(syntheticMicrophone)
{
}

LegacyCaptureHost::~LegacyCaptureHost() = default;

legacy::CameraDevice* LegacyCaptureHost::camera(const std::string* name)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.scan(m_syntheticCamera);
    bool isDefault = name == nullptr;
    std::shared_ptr<media::CoreCamera> core = devices.find(isDefault ? std::string(kLegacyDefaultCameraIndex) : *name);
    if (!core)
        return nullptr;
    for (const std::unique_ptr<Camera>& kept : m_cameras) {
        if (kept->core() == core.get() && kept->isDefault() == isDefault)
            return kept.get();
    }
    std::shared_ptr<CameraPictures> pictures = picturesOf(core);
    m_cameras.push_back(std::make_unique<Camera>(std::move(core), isDefault, std::move(pictures)));
    return m_cameras.back().get();
}

// One source per core, whatever records share it: a frame is taken from the core once a step.
std::shared_ptr<LegacyCaptureHost::CameraPictures> LegacyCaptureHost::picturesOf(const std::shared_ptr<media::CoreCamera>& core)
{
    for (const std::shared_ptr<CameraPictures>& pictures : m_cameraPictures) {
        if (pictures->core() == core.get())
            return pictures;
    }
    m_cameraPictures.push_back(std::make_shared<CameraPictures>(core));
    return m_cameraPictures.back();
}

void LegacyCaptureHost::serviceCameras()
{
    for (const std::shared_ptr<CameraPictures>& pictures : m_cameraPictures)
        pictures->service();
}

std::vector<std::string> LegacyCaptureHost::cameraNames()
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.scan(m_syntheticCamera);
    return devices.names();
}

legacy::MicrophoneDevice* LegacyCaptureHost::microphone(int32_t index)
{
    media::MicrophoneDevices& devices = media::MicrophoneDevices::instance();
    devices.scan(m_syntheticMicrophone);
    bool isDefault = index == -1;
    std::shared_ptr<media::CoreMicrophone> core = devices.find(isDefault ? kLegacyDefaultMicrophoneIndex : index);
    if (!core)
        return nullptr;
    for (const std::unique_ptr<Microphone>& kept : m_microphones) {
        if (kept->core() == core.get() && kept->isDefault() == isDefault)
            return kept.get();
    }
    m_microphones.push_back(std::make_unique<Microphone>(std::move(core), isDefault));
    return m_microphones.back().get();
}

std::vector<std::string> LegacyCaptureHost::microphoneNames()
{
    media::MicrophoneDevices& devices = media::MicrophoneDevices::instance();
    devices.scan(m_syntheticMicrophone);
    return devices.names();
}

} // namespace player
