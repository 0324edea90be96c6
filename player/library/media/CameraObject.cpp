/*
 * Gives scripts one object for each camera and way of asking for it, and carries captured frames
 * from the shared CoreCamera to viewers, bitmaps and pixel copies. getCamera constructs an object,
 * binds it to its CoreCamera and appends it to the class's list of objects handed out.
 * serviceCameras walks that list: it first dispatches the permission answers that have come in,
 * then steps each object. A step takes or gives back the object's use of the capture, shows the
 * front frame to the viewers and then reports activity. Settings live in the CoreCamera, so two
 * objects for the same device share them, and each notices a mode change by comparing its stored
 * serial.
 */
#include "player/library/media/CameraObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/MicrophoneDevices.h"
#include "platform/PlatformTime.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/globals/CTGlobals.h"
#include "player/library/media/CameraEncoder.h"
#include "player/library/media/CameraRollObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace player {

namespace {

// Set while getCamera constructs an object, on the core's thread.
thread_local bool t_makingCamera = false;

// The default camera's index: the first camera's.
constexpr const char* kDefaultCameraIndexName = "0";

} // namespace

// --- The class

pondrak::ClassClosure* CameraClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<CameraClass, CameraObject>(cvtable);
}

PlayerAvmCore& CameraClass::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

bool CameraClass::get_isSupported()
{
    return true;
}

bool CameraClass::isMakingCamera()
{
    return t_makingCamera;
}

pondrak::String* CameraClass::get_permissionStatus()
{
    return playerCore().internStringLatin1(DeferredPermissionAnswers::status(DevicePermissions::Camera).c_str());
}

void CameraClass::requestPermission(CameraObject* camera)
{
    // Before the first getCamera there is no list, so no object could be asking.
    if (!m_handedOut)
        return;
    for (uint32_t i = 0; i < m_handedOut->get_length(); ++i) {
        // The request is filed under the object's position in the list, which is how
        // serviceCameras finds the object again when the answer arrives.
        if (api::display::objectOfAtom(m_handedOut->getUintProperty(i)) == camera)
            m_permissionAnswers.request(DevicePermissions::Camera, i);
    }
}

void CameraClass::checkPermission()
{
    // Any status other than "granted" raises the error, including one where the user has not been
    // asked yet.
    if (DeferredPermissionAnswers::status(DevicePermissions::Camera) == "granted")
        return;
    PlayerAvmCore& core = playerCore();
    // makeCameraClasses sets the PermissionError class; without it the plain Error class carries
    // the same message and number.
    pondrak::ClassClosure* errorClass = m_permissionErrorClass;
    if (!errorClass)
        errorClass = mediaToplevel(&core)->builtinClass(pondrak::BuiltinClassId::Error);
    // The first slot is the receiver and is not counted, so construct gets a count of 2 for the
    // message and the number.
    pondrak::Atom argv[] = { pondrak::nullObjectAtom,
        core.formatErrorMessage(kPermissionRequiredError, { core.internStringLatin1("Camera") })->toAtom(),
        pondrak::AvmCore::intToAtom(kPermissionRequiredError) };
    core.throwAtom(errorClass->construct(2, argv));
}

pondrak::ArrayObject* CameraClass::get_names()
{
    PlayerAvmCore& core = playerCore();
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.scan(core.corePlayer().globals().configuration().syntheticCamera);
    auto* arrays = static_cast<pondrak::ArrayClass*>(mediaToplevel(&core)->builtinClass(pondrak::BuiltinClassId::Array));
    pondrak::ArrayObject* names = arrays->newArray(0);
    uint32_t index = 0;
    for (const std::string& name : devices.names())
        names->setUintProperty(index++, pondrak::String::createUTF8(&core, reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))->toAtom());
    return names;
}

// Covers microphones as well as cameras, each with its own synthetic setting, so one call from
// script refreshes both device lists.
void CameraClass::_scanHardware()
{
    const Configuration& configuration = playerCore().corePlayer().globals().configuration();
    media::CameraDevices::instance().rescan(configuration.syntheticCamera);
    media::MicrophoneDevices::instance().rescan(configuration.syntheticMicrophone);
}

// The same object for the same camera asked for the same way: by default, or by its index.
CameraObject* CameraClass::getCamera(pondrak::String* name)
{
    PlayerAvmCore& core = playerCore();
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.scan(core.corePlayer().globals().configuration().syntheticCamera);
    // A null name means the default camera. It resolves to the same device as "0", but the flag is
    // kept apart from the index because it is part of the object's identity.
    bool isDefault = name == nullptr;
    std::string index = isDefault ? std::string(kDefaultCameraIndexName) : PlayerAvmCore::utf8(name);
    std::shared_ptr<media::CoreCamera> camera = devices.find(index);
    if (!camera)
        return nullptr;
    if (m_handedOut) {
        for (uint32_t i = 0; i < m_handedOut->get_length(); ++i) {
            auto* kept = static_cast<CameraObject*>(api::display::objectOfAtom(m_handedOut->getUintProperty(i)));
            // Both parts must match: getCamera(null) and getCamera("0") find the same CoreCamera
            // yet give two objects, while a second getCamera("0") gives the first one's object
            // again.
            if (kept->camera() == camera.get() && kept->isDefault() == isDefault)
                return kept;
        }
    } else {
        m_handedOut = static_cast<pondrak::ArrayClass*>(mediaToplevel(&core)->builtinClass(pondrak::BuiltinClassId::Array))
                          ->newArray(0);
    }
    pondrak::Atom argv[1] = { toAtom() };
    // The constructor, glimt_media_Camera_iinit, throws ArgumentError unless this flag is set, so
    // construct has to run between the two assignments.
    t_makingCamera = true;
    pondrak::Atom made = construct(0, argv);
    t_makingCamera = false;
    auto* object = static_cast<CameraObject*>(api::display::objectOfAtom(made));
    // The constructor runs without a camera; the object gets its device only here, and must have
    // it before it is listed, since the search above compares camera().
    object->bind(camera, isDefault, this);
    // Objects are appended at the end, so positions already held by pending permission requests
    // keep naming the same objects.
    m_handedOut->setUintProperty(m_handedOut->get_length(), made);
    return object;
}

void CameraClass::serviceCameras()
{
    if (!m_handedOut)
        return;
    PlayerAvmCore& core = playerCore();
    // Each answer pairs a list position with the status text that becomes the event's argument.
    for (const std::pair<size_t, std::string>& answer : m_permissionAnswers.take()) {
        auto* camera = static_cast<CameraObject*>(api::display::objectOfAtom(m_handedOut->getUintProperty(uint32_t(answer.first))));
        dispatchNewLoadEvent(core, camera, api::display::ApiClass::PermissionEvent, "permissionStatus", [&](pondrak::Atom* arguments) {
            arguments[0] = core.internStringLatin1(answer.second.c_str())->toAtom();
            return 1;
        });
    }
    // The length is read again on each pass because a listener run by a step may call getCamera
    // and lengthen the list.
    for (uint32_t i = 0; i < m_handedOut->get_length(); ++i)
        static_cast<CameraObject*>(api::display::objectOfAtom(m_handedOut->getUintProperty(i)))->serviceStep();
}

// --- The object

CameraObject::CameraObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

CameraObject::~CameraObject()
{
    // Viewers go first and the stop is quiet: the use of the capture is given back, but no event
    // may be dispatched on an object that is being destroyed.
    m_viewers.clear();
    stopProcessing(Report::Quietly);
}

void CameraObject::bind(std::shared_ptr<media::CoreCamera> core, bool isDefault, CameraClass* owner)
{
    // The serial is read before the move below empties the parameter. Storing it now keeps the
    // first serviceStep from taking the camera's existing mode for a change.
    m_settingsSerial = core ? core->settingsSerial() : 0;
    m_core = std::move(core);
    m_owner = owner;
    m_default = isDefault;
}

int32_t CameraObject::get_width()
{
    // This getter and the other settings getters answer 0 or false while no camera is bound, so a
    // script never reaches a null core through them.
    return m_core ? m_core->width() : 0;
}

int32_t CameraObject::get_height()
{
    return m_core ? m_core->height() : 0;
}

double CameraObject::get_fps()
{
    return m_core ? m_core->fps() : 0;
}

// Frames shown a second over the recent frames, to a tenth.
double CameraObject::get_currentFPS()
{
    return m_activity.currentFps();
}

int32_t CameraObject::get_bandwidth()
{
    return m_core ? m_core->bandwidth() : 0;
}

int32_t CameraObject::get_quality()
{
    return m_core ? m_core->quality() : 0;
}

int32_t CameraObject::get_motionLevel()
{
    return m_core ? m_core->motionLevel() : 0;
}

int32_t CameraObject::get_motionTimeout()
{
    return m_core ? m_core->motionTimeout() : 0;
}

int32_t CameraObject::get_keyFrameInterval()
{
    return m_core ? m_core->keyFrameInterval() : 0;
}

bool CameraObject::get_loopback()
{
    return m_core && m_core->loopback();
}

double CameraObject::get_activityLevel()
{
    // serviceStep measures frames only while there is an "activity" listener and the motion level
    // is not 100; without these no frame feeds the level.
    return m_activity.level();
}

// Capture is never muted by the player's settings here.
bool CameraObject::get_muted()
{
    return false;
}

pondrak::String* CameraObject::get_name()
{
    if (!m_core || !m_core->platform())
        return nullptr;
    std::string name = m_core->platform()->displayName();
    return pondrak::String::createUTF8(core(), reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

int32_t CameraObject::get_index()
{
    // The device's name is its index as decimal text, so "2" gives 2. Text without leading digits
    // would give 0, and -1 means no camera is bound.
    return m_core ? int32_t(std::strtol(m_core->name().c_str(), nullptr, 10)) : -1;
}

pondrak::String* CameraObject::get_position()
{
    std::string position = m_core && m_core->platform() ? m_core->platform()->position() : "unknown";
    return core()->internStringLatin1(position.c_str());
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea)
{
    // The core takes favorArea before fps, the reverse of this method's order. Swapping them would
    // still compile, as bool and double convert to each other silently.
    if (m_core)
        m_core->setMode(width, height, favorArea, fps);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality)
{
    if (m_core)
        m_core->setQuality(bandwidth, quality);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout)
{
    if (m_core)
        m_core->setMotionLevel(motionLevel, timeout);
}

void CameraObject::setKeyFrameInterval(int32_t keyFrameInterval)
{
    if (m_core)
        m_core->setKeyFrameInterval(keyFrameInterval);
}

void CameraObject::setLoopback(bool compress)
{
    if (m_core)
        m_core->setLoopback(compress);
}

// The front frame over the bitmap's top left corner, as far as both reach; nothing before the
// first frame.
void CameraObject::drawToBitmapData(api::display::BitmapDataObject* destination)
{
    // Both checks come before the test for a camera and before the frame is read, so a bad
    // destination raises its error even with no camera bound, and no frame is held when it does.
    if (!destination)
        mediaToplevel(core())->throwNullArgumentError("destination");
    if (!destination->valid())
        mediaToplevel(core())->throwArgumentError(pondrak::kInvalidBitmapDataError);
    if (!m_core)
        return;
    m_core->readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
        // A 640 by 480 frame drawn to a 100 by 500 bitmap fills 100 columns and 480 rows; the
        // bitmap's other pixels stay as they were.
        int32_t columns = std::min(width, destination->width());
        int32_t rows = std::min(height, destination->height());
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
            for (int32_t x = 0; x < columns; ++x) {
                const uint8_t* pixel = row + size_t(x) * 4;
                // Memory order is B, G, R, A, and the frame's alpha is replaced by opaque: bytes
                // 10 20 30 00 in hex give 0xFF302010.
                destination->setPixel32(x, y, 0xFF000000u | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0]);
            }
        }
    });
}

// The answer comes as "permissionStatus" at a later idle step.
void CameraObject::requestPermission()
{
    if (m_owner)
        m_owner->requestPermission(this);
}

void CameraObject::addViewer(const std::shared_ptr<CameraFrameConsumer>& viewer)
{
    // A viewer listed twice would be shown each frame twice. The list holds weak references, so
    // being listed does not keep a viewer alive.
    if (!viewer || hasViewer(viewer.get()))
        return;
    m_viewers.push_back(viewer);
}

void CameraObject::removeViewer(const CameraFrameConsumer* viewer)
{
    std::erase_if(m_viewers, [viewer](const std::weak_ptr<CameraFrameConsumer>& listed) {
        std::shared_ptr<CameraFrameConsumer> alive = listed.lock();
        // Entries whose viewer is already gone are dropped in the same pass.
        return !alive || alive.get() == viewer;
    });
}

bool CameraObject::hasViewer(const CameraFrameConsumer* viewer) const
{
    return std::any_of(m_viewers.begin(), m_viewers.end(), [viewer](const std::weak_ptr<CameraFrameConsumer>& listed) {
        std::shared_ptr<CameraFrameConsumer> alive = listed.lock();
        return alive && alive.get() == viewer;
    });
}

void CameraObject::serviceStep()
{
    // Dead viewers are dropped before the empty test below, so losing the last one stops the
    // capture in this same step.
    std::erase_if(m_viewers, [](const std::weak_ptr<CameraFrameConsumer>& listed) { return listed.expired(); });
    if (!m_core)
        return;
    // A new mode stopped capture: the use is taken again, which starts it at the new size.
    if (m_settingsSerial != m_core->settingsSerial()) {
        // This clears m_processing, so startProcessing below adds a full use again instead of
        // taking its already running branch.
        stopProcessing();
        m_settingsSerial = m_core->settingsSerial();
    }
    // Only viewers hold the capture: drawToBitmapData and copyArea read the front frame but never
    // take a use themselves.
    if (m_viewers.empty()) {
        stopProcessing();
        return;
    }
    startProcessing();
    if (!m_core->serviceFrame())
        return;
    // Strong references keep every viewer alive through the callbacks, and the separate list stays
    // intact if a callback adds or removes a viewer.
    std::vector<std::shared_ptr<CameraFrameConsumer>> viewers;
    for (const std::weak_ptr<CameraFrameConsumer>& listed : m_viewers) {
        if (std::shared_ptr<CameraFrameConsumer> alive = listed.lock())
            viewers.push_back(std::move(alive));
    }
    PlayerAvmCore& player = *static_cast<PlayerAvmCore*>(core());
    // A motion level of 100 or a missing listener skips both the measuring and the later
    // evaluation.
    bool wantActivity = m_core->motionLevel() != 100 && player.events().hasListener(this, player.internStringLatin1("activity"));
    int32_t stillness = -1;
    bool shown = m_core->readFront([&](const uint8_t* pixels, int32_t width, int32_t height) {
        // With loopback on the viewers see the frame as a stream of the camera carries it; one
        // the coder refused shows nothing.
        const uint8_t* seen = m_viewed.of(*m_core, pixels, width, height);
        for (const std::shared_ptr<CameraFrameConsumer>& viewer : viewers) {
            if (seen)
                viewer->cameraFrame(seen, width, height);
        }
        // Activity is measured on the captured pixels, not on the loopback's, so coding losses do
        // not count as motion.
        if (wantActivity)
            stillness = m_activity.measure(pixels, width, height);
    });
    if (!shown)
        return;
    // A frame counts as shown even when the loopback coder refused it. The rate is passed in whole
    // frames, so 29.97 becomes 29.
    m_activity.frameShown(uint64_t(platform::platformMicroseconds() / 1000), int32_t(m_core->fps()));
    // Events wait until the frame is let go: a listener may change the mode, which frees the
    // buffers.
    if (wantActivity) {
        int32_t now = player.corePlayer().getTimer();
        reportActivity(m_activity.evaluate(stillness, m_core->motionLevel(), m_core->motionTimeout(), now), Report::Events);
    }
}

void CameraObject::reportActivity(media::CameraActivity::Change change, Report report)
{
    if (change == media::CameraActivity::Change::None || report == Report::Quietly)
        return;
    bool activating = change == media::CameraActivity::Change::Started;
    dispatchNewLoadEvent(*static_cast<PlayerAvmCore*>(core()), this, api::display::ApiClass::ActivityEvent, "activity",
        [&](pondrak::Atom* arguments) {
            arguments[0] = activating ? pondrak::trueAtom : pondrak::falseAtom;
            return 1;
        });
}

namespace {

// The edges clipped to a frame; empty when nothing of it is inside.
foundation::SRECT clippedToFrame(const foundation::SRECT& edges, int32_t width, int32_t height)
{
    // Edges -10 to 50 in a 640 wide frame become 0 to 50, and 700 to 800 become 640 to 640, which
    // is empty. Reversed edges stay reversed or collapse, so callers must test max against min.
    return { std::clamp(edges.xmin, 0, width), std::clamp(edges.xmax, 0, width), std::clamp(edges.ymin, 0, height),
        std::clamp(edges.ymax, 0, height) };
}

} // namespace

// Gives 0 without a camera, before the first frame or for an area outside it; edges 10 to 110 by
// 20 to 70 inside the frame give 5000. Callers size their destination from this before calling
// copyArea.
uint32_t CameraObject::areaPixels(const foundation::SRECT& edges)
{
    uint32_t count = 0;
    if (m_core) {
        m_core->readFront([&](const uint8_t*, int32_t width, int32_t height) {
            foundation::SRECT area = clippedToFrame(edges, width, height);
            if (area.xmax > area.xmin && area.ymax > area.ymin)
                count = uint32_t(area.xmax - area.xmin) * uint32_t(area.ymax - area.ymin);
        });
    }
    return count;
}

void CameraObject::copyArea(const foundation::SRECT& edges, const std::function<void(uint32_t index, uint32_t argb)>& put)
{
    if (!m_core)
        return;
    // This reads the front frame anew, apart from the read in areaPixels, so the sizes need not
    // agree; that is why the callers' put functions ignore indexes at or past their count.
    m_core->readFront([&](const uint8_t* frame, int32_t width, int32_t height) {
        foundation::SRECT area = clippedToFrame(edges, width, height);
        uint32_t index = 0;
        for (int32_t y = area.ymin; y < area.ymax; ++y) {
            const uint8_t* row = frame + size_t(y) * size_t(width) * 4;
            for (int32_t x = area.xmin; x < area.xmax; ++x) {
                const uint8_t* pixel = row + size_t(x) * 4;
                // Indexes run row by row over the clipped area, starting at 0. Unlike
                // drawToBitmapData this keeps the frame's alpha: bytes 10 20 30 80 in hex give
                // 0x80302010.
                put(index++, uint32_t(pixel[3]) << 24 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0]);
            }
        }
    });
}

void CameraObject::startProcessing()
{
    // m_core must be set, which serviceStep has checked. A running object adds 0, so however many
    // steps pass it holds one use, matching the single one stopProcessing gives back.
    if (m_processing) {
        m_core->addUser(0);
        return;
    }
    m_processing = true;
    m_activity.start();
    m_core->addUser(1);
}

void CameraObject::stopProcessing(Report report)
{
    if (!m_processing || !m_core)
        return;
    // The flag is cleared before the use is returned and before any event goes out, so a second
    // stop, even from within a listener, cannot give the use back twice.
    m_processing = false;
    m_core->addUser(-1);
    // Stopping ends activity at once, whatever the timeout.
    reportActivity(m_activity.stop(), report);
}

} // namespace player
