#include "player/core/PlatformCameraUI.h"

#include "player/core/DevicePermissions.h"
#include "shared/messages/PlayerErrors.h"
#include "platform/FileSystem.h"

namespace player {

namespace {

// One camera screen for the whole process, whichever player asked; main thread only.
bool s_cameraBusy = false;

struct FailureReport {
    const char* text;
    int32_t errorID;
};

FailureReport reportOf(PlatformCameraUI::Failure failure)
{
    switch (failure) {
    case PlatformCameraUI::Failure::Busy:
        return { "busy", kOneFileBrowseSessionError };
    case PlatformCameraUI::Failure::IOError:
        return { "ioError", kFileIOError };
    case PlatformCameraUI::Failure::Unavailable:
        return { "unavailable", kFeatureUnavailableNowError };
    }
    return { "", 0 };
}

} // namespace

PlatformCameraUI::PlatformCameraUI(CTGlobals& globals, CameraUIEvents& events)
    : m_globals(globals)
    , m_events(events)
    , m_self(std::make_shared<PlatformCameraUI*>(this))
{
}

PlatformCameraUI::~PlatformCameraUI()
{
    *m_self = nullptr;
    finished();
}

std::string PlatformCameraUI::permissionStatus()
{
    DevicePermissions* permissions = DevicePermissions::installed();
    // A host without permission services cannot grant the camera.
    return permissions ? permissions->status(DevicePermissions::CameraUI) : std::string("unknown");
}

bool PlatformCameraUI::isBusy()
{
    return s_cameraBusy;
}

void PlatformCameraUI::requestPermission()
{
    DevicePermissions* permissions = DevicePermissions::installed();
    if (!permissions) {
        m_events.cameraUIPermissionStatus("denied");
        return;
    }
    std::weak_ptr<PlatformCameraUI*> self = m_self;
    permissions->request(DevicePermissions::CameraUI, [self](const std::string& status) {
        std::shared_ptr<PlatformCameraUI*> live = self.lock();
        if (live && *live)
            (*live)->m_events.cameraUIPermissionStatus(status == "granted" ? "granted" : "denied");
    });
}

void PlatformCameraUI::launch(const std::string& mediaType)
{
    if (!hasCameraSource()) {
        raiseError(Failure::Unavailable);
        return;
    }
    if (s_cameraBusy) {
        raiseError(Failure::Busy);
        return;
    }
    s_cameraBusy = true;
    m_presenting = true;
    present(mediaType);
}

void PlatformCameraUI::raiseError(Failure failure)
{
    FailureReport report = reportOf(failure);
    m_events.cameraUIError(report.text, report.errorID);
}

void PlatformCameraUI::present(const std::string&)
{
    // Nothing to show: the screen closes again as if cancelled.
    cancelled();
}

void PlatformCameraUI::pictureTaken(PictureFile picture)
{
    finished();
    picture.standUpright();
    if (picture.pixels.empty() || !m_events.cameraUIPictureTaken(std::move(picture)))
        raiseError(Failure::IOError);
}

void PlatformCameraUI::videoRecorded(const std::string& path)
{
    finished();
    // The promise names the file by its URL, and by the URL's last component.
    std::string uri = path.empty() ? std::string() : PlatformPathText::fileURLString(path);
    size_t slash = uri.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : uri.substr(slash + 1);
    if (uri.empty() || name.empty()) {
        raiseError(Failure::IOError);
        return;
    }
    m_events.cameraUIFileTaken(uri, "video", name);
}

void PlatformCameraUI::cancelled()
{
    finished();
    m_events.cameraUICancelled();
}

void PlatformCameraUI::finished()
{
    if (!m_presenting)
        return;
    m_presenting = false;
    s_cameraBusy = false;
}

} // namespace player
