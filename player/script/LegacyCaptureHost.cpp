/*
 * Gives the legacy engine its cameras and microphones by wrapping the shared device cores in
 * records that the host keeps until it is destroyed. A lookup scans the devices, finds the core,
 * then reuses the record for that core and default flag or makes one. Records of one camera share
 * its core, and so its settings, and one picture source, while each keeps its own frame rate and
 * activity. At each step the source takes or gives back its use of the core, hands a new frame to
 * the viewers, then updates the records and tells their listeners.
 */
#include "player/script/LegacyCaptureHost.h"

#include "legacy/runtime/VideoSources.h"
#include "media/capture/CameraActivity.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/CoreMicrophone.h"
#include "media/capture/MicrophoneDevices.h"
#include "platform/PlatformTime.h"
#include "player/library/media/CameraEncoder.h"

#include <algorithm>

namespace player {

namespace {

// The default camera is the first one, as the script Camera class takes it; so is the default
// microphone.
constexpr const char* kLegacyDefaultCameraIndex = "0";
// A caller asks for the default microphone with -1, which is swapped for this index before the
// lookup.
constexpr int32_t kLegacyDefaultMicrophoneIndex = 0;

} // namespace

// What one camera record counts of the frames its camera showed: their rate and, while measured,
// their activity, which its object hears of.
class LegacyCaptureHost::CameraFigures {
public:
    media::CameraActivity activity;
    // Held weakly, so a record does not keep its listening object alive; each use locks it first
    // and copes with it being gone.
    std::weak_ptr<legacy::CameraActivityListener> listener;

    // Whether the frame is measured: while the object listens (a motion level below 100 makes
    // activity count), or while the camera loops back its frames.
    bool measures(const media::CoreCamera& core)
    {
        // Loopback is tested first, so a looped-back camera is measured even with no listener.
        // Without it, level 50 with a listener that wants activity is measured, and level 100 is
        // not.
        if (core.loopback())
            return true;
        std::shared_ptr<legacy::CameraActivityListener> alive = listener.lock();
        return core.motionLevel() != 100 && alive && alive->wantsActivity();
    }
    void report(media::CameraActivity::Change change)
    {
        std::shared_ptr<legacy::CameraActivityListener> alive = listener.lock();
        if (change != media::CameraActivity::Change::None && alive)
            alive->activityChanged(change == media::CameraActivity::Change::Started);
    }
};

// A camera's frames for the legacy Video nodes that show it: the core captures while one does,
// and the camera records of the core count what was shown.
class LegacyCaptureHost::CameraPictures final : public legacy::VideoSource {
public:
    // The serial is read through m_core, not the parameter, which has been moved from by then;
    // this relies on m_core being declared before m_settingsSerial.
    CameraPictures(std::shared_ptr<media::CoreCamera> core, Clock clock)
        : m_core(std::move(core))
        , m_clock(std::move(clock))
        , m_settingsSerial(m_core->settingsSerial())
    {
    }
    ~CameraPictures() override
    {
        // Gives back the use this source still holds, or the core's count would stay one too high.
        // No listener is told here, unlike in stopCapture().
        if (m_capturing)
            m_core->addUser(-1);
    }

    const media::CoreCamera* core() const { return m_core.get(); }
    void addViewer(const std::shared_ptr<legacy::VideoViewer>& viewer) override { m_viewers.add(viewer); }
    void removeViewer(const legacy::VideoViewer* viewer) override { m_viewers.remove(viewer); }
    void addFigures(CameraFigures* figures) { m_figures.push_back(figures); }
    void removeFigures(CameraFigures* figures) { std::erase(m_figures, figures); }

    // One step of the camera. The order matters: a changed mode is dealt with first, then the lack
    // of viewers, then the use is taken, and only then is a frame asked for.
    void service()
    {
        // A new mode stopped capture: the use is taken again, which starts it at the new size.
        if (m_settingsSerial != m_core->settingsSerial()) {
            // Clearing m_capturing here is what makes the code below add 1 again instead of 0.
            // Records that were active hear of a stop in between.
            stopCapture();
            m_settingsSerial = m_core->settingsSerial();
        }
        if (m_viewers.empty()) {
            stopCapture();
            return;
        }
        // A use taken before the platform offered its modes starts capture once it does.
        m_core->addUser(m_capturing ? 0 : 1);
        // First step of a capture: each record's activity starts afresh, once, whether or not it
        // is going to be measured.
        if (!m_capturing) {
            m_capturing = true;
            for (CameraFigures* figures : m_figures)
                figures->activity.start();
        }
        if (!m_core->serviceFrame())
            return;
        // Viewers and records are copied, because showing pixels or telling a listener can run
        // code that changes the lists being walked.
        std::vector<std::shared_ptr<legacy::VideoViewer>> viewers = m_viewers.alive();
        std::vector<CameraFigures*> figures = m_figures;
        std::vector<bool> measured;
        for (CameraFigures* each : figures)
            measured.push_back(each->measures(*m_core));
        // Runs parallel to figures and measured. A record that is not measured keeps -1, and that
        // value is never passed on.
        std::vector<int32_t> stillness(figures.size(), -1);
        bool shown = m_core->readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
            // A looped-back camera's Videos show its frames as its stream carries them, as the
            // script Videos do; one the coder refused shows nothing.
            if (const uint8_t* seen = m_viewed.of(*m_core, pixels, width, height)) {
                for (const std::shared_ptr<legacy::VideoViewer>& viewer : viewers)
                    viewer->showPixels(seen, width, height);
            }
            // Motion is taken from the camera's own pixels, not the looped-back ones, so it is
            // measured even when the viewers got nothing.
            for (size_t i = 0; i < figures.size(); ++i) {
                if (measured[i])
                    stillness[i] = figures[i]->activity.measure(pixels, width, height);
            }
        });
        // With no frame read, neither the frame rate nor the activity moves on.
        if (!shown)
            return;
        // The objects hear of their activity once the frame is let go: a handler may change the
        // mode, which frees the buffers.
        int32_t now = m_clock();
        for (size_t i = 0; i < figures.size(); ++i) {
            // Each shown frame counts towards the rate, measured or not. The time goes through
            // uint32_t so that a negative clock value is not sign-extended: -1 becomes 4294967295.
            // The rate loses its fraction, so 29.97 is passed as 29.
            figures[i]->activity.frameShown(uint64_t(uint32_t(now)), int32_t(m_core->fps()));
            if (measured[i])
                figures[i]->report(figures[i]->activity.evaluate(stillness[i], m_core->motionLevel(), m_core->motionTimeout(), now));
        }
    }

private:
    // Does nothing unless a use is held, so service() can call it at every step without viewers
    // and the core still loses just one use.
    void stopCapture()
    {
        if (!m_capturing)
            return;
        // Cleared before the listeners are told, so a nested call returns at once and the use is
        // not given back twice.
        m_capturing = false;
        m_core->addUser(-1);
        // Walks a copy, since a listener may ask for a camera and so add a record to m_figures.
        for (CameraFigures* figures : std::vector<CameraFigures*>(m_figures))
            figures->report(figures->activity.stop());
    }

    std::shared_ptr<media::CoreCamera> m_core;
    Clock m_clock;
    legacy::VideoViewerList m_viewers;
    // Not owned: these point into the Camera records, which add themselves when made and remove
    // themselves when destroyed.
    std::vector<CameraFigures*> m_figures;
    uint64_t m_settingsSerial;
    // True exactly while this source holds one use of the core; it changes together with
    // addUser(1) and addUser(-1).
    bool m_capturing { false };
    CameraViewerPixels m_viewed;
};

// One record handed to the engine. Settings go straight to the shared core, so a change made
// through one record is seen through the others of that camera; activity level and current rate
// are the record's own.
class LegacyCaptureHost::Camera final : public legacy::CameraDevice {
public:
    Camera(std::shared_ptr<media::CoreCamera> core, bool isDefault, std::shared_ptr<CameraPictures> pictures)
        : m_core(std::move(core))
        , m_default(isDefault)
        , m_pictures(std::move(pictures))
    {
        m_pictures->addFigures(&m_figures);
    }
    // Must run while m_figures still exists, as the source may outlive this record and would keep
    // a dangling pointer.
    ~Camera() override { m_pictures->removeFigures(&m_figures); }
    const media::CoreCamera* core() const { return m_core.get(); }
    bool isDefault() const { return m_default; }

    // The core takes favourArea before fps, the reverse of this method. Swapping them would still
    // compile, since bool and double convert to each other.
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
    int32_t activityLevel() const override { return m_figures.activity.level(); }
    double currentFps() const override { return m_figures.activity.currentFps(); }
    void setActivityListener(std::weak_ptr<legacy::CameraActivityListener> listener) override { m_figures.listener = std::move(listener); }
    std::string name() const override { return m_core->platform() ? m_core->platform()->displayName() : std::string(); }
    std::string index() const override { return m_core->name(); }
    std::shared_ptr<legacy::VideoSource> videoSource() override { return m_pictures; }

private:
    std::shared_ptr<media::CoreCamera> m_core;
    bool m_default;
    std::shared_ptr<CameraPictures> m_pictures;
    CameraFigures m_figures;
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
    // The core answers with a number: 0 becomes true, anything else false.
    bool setCodec(const std::string& codec) override { return m_core->setCodec(codec) == 0; }
    void setFramesPerPacket(int32_t frames) override { m_core->setFramesPerPacket(frames); }
    void setEncodeQuality(int32_t quality) override { m_core->setEncodeQuality(quality); }
    int32_t index() const override { return m_core->index(); }
    // The level is -1 while the microphone is not capturing, whatever the core last measured.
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

    // Made at the first call and kept with the record, so later callers share one instance.
    std::shared_ptr<media::MicrophoneInstance> capture()
    {
        if (!m_capture)
            m_capture = std::make_shared<media::MicrophoneInstance>(m_core);
        return m_capture;
    }

private:
    std::shared_ptr<media::CoreMicrophone> m_core;
    bool m_default;
    std::shared_ptr<media::MicrophoneInstance> m_capture;
};

const media::CoreCamera* LegacyCaptureHost::coreOf(const legacy::CameraDevice& camera)
{
    // Casting the address gives null for another host's device, where casting the reference would
    // throw.
    const auto* ours = dynamic_cast<const Camera*>(&camera);
    return ours ? ours->core() : nullptr;
}

std::shared_ptr<media::MicrophoneInstance> LegacyCaptureHost::captureOf(legacy::MicrophoneDevice& microphone)
{
    auto* ours = dynamic_cast<Microphone*>(&microphone);
    return ours ? ours->capture() : nullptr;
}

// An empty clock is replaced by the platform timer in whole milliseconds: 1234567 microseconds
// give 1234.
LegacyCaptureHost::LegacyCaptureHost(bool syntheticCamera, bool syntheticMicrophone, Clock clock)
    : m_syntheticCamera(syntheticCamera)
    , m_syntheticMicrophone(syntheticMicrophone)
    , m_clock(clock ? std::move(clock) : Clock([] { return int32_t(platform::platformMicroseconds() / 1000); }))
{
}

// Defined here because the record classes are complete only in this file, and destroying their
// unique_ptrs needs that.
LegacyCaptureHost::~LegacyCaptureHost() = default;

// Returns null when no core matches. The pointer stays owned by the host and remains valid as
// m_cameras grows, since the vector moves the unique_ptrs and not the records.
legacy::CameraDevice* LegacyCaptureHost::camera(const std::string* name)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.scan(m_syntheticCamera);
    bool isDefault = name == nullptr;
    std::shared_ptr<media::CoreCamera> core = devices.find(isDefault ? std::string(kLegacyDefaultCameraIndex) : *name);
    if (!core)
        return nullptr;
    // The flag is part of the match: a null name and "0" reach the same core but get two records,
    // each with its own listener and figures.
    for (const std::unique_ptr<Camera>& kept : m_cameras) {
        if (kept->core() == core.get() && kept->isDefault() == isDefault)
            return kept.get();
    }
    // Has to come before the next line, which moves core away.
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
    // The clock is copied, as later sources need it too.
    m_cameraPictures.push_back(std::make_shared<CameraPictures>(core, m_clock));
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
    // As with cameras, -1 and 0 give two records on one core, so captureOf() makes a separate
    // instance for each.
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
