/*
 * Shows a camera preview until the user takes a picture, records a movie or cancels, and offers a
 * file chooser as the image picker. The camera counts as in use while the picture or the video
 * branch runs; both branches size the window from the camera and draw from the same frame source.
 * Each branch ends by reporting one outcome to the player: a picture, a movie path, a
 * cancellation, or the end of the screen followed by an error. The factory creates the camera
 * screen for the player and owns the picker it hands out.
 */
#include "host_ios/app/DesktopComponents.h"

#include "media/capture/CameraDevices.h"
#include "platform/FileSystem.h"
#include "platform/dialogs/DesktopDialogs.h"
#include "platform/video/VideoFileEncoder.h"
#include "platform/window/CameraPreviewWindow.h"
#include "platform/xdg/XdgFolders.h"
#include "player/globals/CTGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace hostios {

namespace {

// The camera the screen shows: the list's first, as a script's default camera.
constexpr const char* kScreenCameraIndexName = "0";
// The size asked of a camera nobody else uses; one in use keeps its users' size.
constexpr int32_t kPreviewWidth = 640;
constexpr int32_t kPreviewHeight = 480;
constexpr double kPreviewFramesPerSecond = 30;
// Recorded movies, named as the temporary files of the system's file functions are.
constexpr const char* kMovieSuffix = ".mp4";
constexpr const char* kMovieNameTemplate = "camera-XXXXXX.mp4";

// The device list is scanned again on each call, so the lookup works on the devices present now.
// Callers must handle a null result.
std::shared_ptr<media::CoreCamera> screenCamera(const player::CTGlobals& globals)
{
    media::CameraDevices& cameras = media::CameraDevices::instance();
    cameras.scan(globals.configuration().syntheticCamera);
    return cameras.find(kScreenCameraIndexName);
}

platform::window::CameraPreviewWindow::Options previewOptions(const media::CoreCamera& camera)
{
    platform::window::CameraPreviewWindow::Options options;
    options.width = camera.width();
    options.height = camera.height();
    return options;
}

// The camera's newest frame, when it has the size the window shows.
platform::window::CameraPreviewWindow::FrameSource cameraFrames(media::CoreCamera& camera)
{
    // The camera is captured by reference, so the returned source must not outlive it; the shared
    // pointer in present keeps it alive for the whole run.
    return [&camera](uint8_t* pixels, int32_t width, int32_t height) {
        camera.serviceFrame();
        bool read = false;
        camera.readFront([&](const uint8_t* front, int32_t frontWidth, int32_t frontHeight) {
            // The copy length comes from the window's size, so a frame of another size is skipped:
            // 640 by 480 at four bytes a pixel is 1,228,800 bytes, more than a smaller frame
            // holds.
            if (frontWidth != width || frontHeight != height)
                return;
            std::memcpy(pixels, front, size_t(width) * size_t(height) * 4);
            read = true;
        });
        return read;
    };
}

// A new, empty movie file of its own in the application's temporary folder, or "".
std::string newMoviePath()
{
    std::string path = PlatformSandbox::temporaryDirectory() + "/" + kMovieNameTemplate;
    // mkstemps fills in the six X in place and creates the file, which reserves the name. It needs
    // the suffix length, 4 for ".mp4", to find them. The descriptor is closed because the encoder
    // is given the path.
    int descriptor = mkstemps(path.data(), int(std::strlen(kMovieSuffix)));
    if (descriptor < 0)
        return std::string();
    close(descriptor);
    return path;
}

} // namespace

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

bool DesktopCameraUI::hasCameraSource() const
{
    return hasDisplay() && screenCamera(globals()) != nullptr;
}

void DesktopCameraUI::present(const std::string& mediaType)
{
    std::shared_ptr<media::CoreCamera> camera = screenCamera(globals());
    // The camera can be gone since hasCameraSource was asked; the player then sees a cancellation,
    // not an error.
    if (!camera) {
        cancelled();
        return;
    }
    // This test must come before addUser, which makes the count nonzero. The mode must also be set
    // before either branch reads the camera's size for its window.
    if (camera->useCount() == 0)
        camera->setMode(kPreviewWidth, kPreviewHeight, true, kPreviewFramesPerSecond);
    camera->addUser(1);
    if (mediaType == "video")
        recordVideo(*camera);
    else
        takePicture(*camera);
    camera->addUser(-1);
}

void DesktopCameraUI::takePicture(media::CoreCamera& camera)
{
    platform::window::CameraPreviewWindow::Options options = previewOptions(camera);
    std::vector<uint8_t> taken;
    std::string error;
    switch (platform::window::CameraPreviewWindow::run(options, cameraFrames(camera), taken, error)) {
    case platform::window::CameraPreviewWindow::Outcome::Taken: {
        player::PictureFile picture;
        picture.width = options.width;
        picture.height = options.height;
        // Four bytes make one pixel word. Bytes 10, 20, 30 (hexadecimal) for blue, green and red
        // become 0xFF302010, whatever the fourth byte holds.
        picture.pixels.resize(taken.size() / 4);
        // B, G, R, A bytes are the 0xAARRGGBB words of a little-endian machine; opaque.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = 0xFF000000u | uint32_t(taken[4 * i + 2]) << 16 | uint32_t(taken[4 * i + 1]) << 8 | taken[4 * i];
        pictureTaken(std::move(picture));
        return;
    }
    case platform::window::CameraPreviewWindow::Outcome::Cancelled:
        cancelled();
        return;
    default:
        finished();
        raiseError(Failure::Unavailable);
        return;
    }
}

void DesktopCameraUI::recordVideo(media::CoreCamera& camera)
{
    platform::window::CameraPreviewWindow::Options options = previewOptions(camera);
    // The movie's file is made when the recording starts; one that is not handed over goes.
    std::string path;
    std::unique_ptr<platform::video::VideoFileEncoder> movie;
    // Called with the frames to keep; the first one creates the file and the encoder, with that
    // frame's size. Cancelling before any frame is kept therefore leaves path empty and no file to
    // remove.
    auto keep = [&](const uint8_t* pixels, int32_t width, int32_t height, double seconds) {
        if (!movie) {
            std::string error;
            path = newMoviePath();
            if (path.empty() || !(movie = platform::video::VideoFileEncoder::create(path, width, height, int(kPreviewFramesPerSecond), error)))
                return false;
        }
        return movie->addFrame(pixels, seconds);
    };
    std::string error;
    platform::window::CameraPreviewWindow::Outcome outcome
        = platform::window::CameraPreviewWindow::record(options, cameraFrames(camera), keep, error);
    // The order of the tests matters: finish is called only for a recording that ended normally
    // and has an encoder, and its result decides whether the movie counts as complete.
    bool complete = outcome == platform::window::CameraPreviewWindow::Outcome::Recorded && movie && movie->finish();
    // The encoder is destroyed before the file is handed over or removed, so nothing here still
    // holds it by then.
    movie.reset();
    if (complete) {
        videoRecorded(path);
        return;
    }
    if (!path.empty())
        std::remove(path.c_str());
    switch (outcome) {
    case platform::window::CameraPreviewWindow::Outcome::Cancelled:
        cancelled();
        return;
    case platform::window::CameraPreviewWindow::Outcome::Failed:
        finished();
        raiseError(Failure::Unavailable);
        return;
    default:
        // The movie could not be written: nothing to hand over.
        finished();
        raiseError(Failure::IOError);
        return;
    }
}

void FileChooserImagePicker::browse(const player::ImagePickerPlacement&, Done done)
{
    Choice choice;
    if (std::optional<std::string> path = platform::DesktopDialogs::chooseImageFile("Choose a picture", platform::xdg::picturesFolder())) {
        choice.picked = true;
        choice.path = *path;
    }
    // The callback runs whether or not a file was chosen; picked and path are set only when the
    // chooser returned one.
    done(choice);
}

std::unique_ptr<player::PlatformCameraUI> DesktopComponentFactory::createCameraUI(
    player::CTGlobals& globals, player::CameraUIEvents& events)
{
    return std::make_unique<DesktopCameraUI>(globals, events);
}

player::PlatformImagePicker* DesktopComponentFactory::imagePicker()
{
    if (!platform::DesktopDialogs::available())
        return nullptr;
    // Created at the first request and reused. The caller gets a plain pointer that is valid as
    // long as this factory lives.
    if (!m_picker)
        m_picker = std::make_unique<FileChooserImagePicker>();
    return m_picker.get();
}

} // namespace hostios
