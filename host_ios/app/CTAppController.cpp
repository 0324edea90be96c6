/*
 * Carries an application from its bundle folder through launch, content start, background changes
 * and exit, turning system events into calls on ApplicationRuntime. didFinishLaunching shows the
 * launch image, enterAVM then starts the content, and stageLoaded drops the image.
 * m_haveEnteredAvm splits the life in two: before entry, URLs are stored in the descriptor and
 * files may join m_openQueue, while afterwards both become invoke events sent through
 * dispatchInvoke. Resignation, background and proximity share a few flags that let didBecomeActive
 * undo what was done, so the order in which those flags change matters.
 */
#include "host_ios/app/CTAppController.h"

#include "host_ios/app/ApplicationPaths.h"
#include "host_ios/app/HostSandboxChecker.h"
#include "platform/RegularFile.h"
#include "platform/plist/PropertyList.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace hostios {

using platform::plist::PlistKind;

namespace {

// Gives the name a bundle has without its suffix: "/apps/Demo.app" gives "Demo", while
// "/apps/Demo" stays "Demo". loadBundle falls back on it when the property list names no
// executable.
std::string folderName(const std::string& path)
{
    std::string name = lastPathComponent(path);
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

bool contains(const std::vector<std::string>& list, const char* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

bool isValidContentPath(const std::string& content)
{
    if (content.starts_with("http://") || content.starts_with("https://"))
        return content.find_first_of(" \t\r\n") == std::string::npos;
    // A colon would let another scheme in, and an embedded null would cut the path short in C file
    // calls, which would then open a different name from the one checked here.
    if (content.empty() || content.front() == '/' || content.find(':') != std::string::npos
        || content.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // Compares whole components, so "a/../b" is refused and "a..b/c" passes. With no slash left,
    // end becomes the size and start goes one past it, which ends the loop.
    while (start <= content.size()) {
        size_t end = content.find('/', start);
        if (end == std::string::npos)
            end = content.size();
        if (content.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Fills the bundle step by step, so after a false return it may be partly written and must not be
// used. Missing keys are no error; the descriptor supplies defaults for content and identifier.
bool loadBundle(const std::string& bundlePath, BundleInfo& bundle, std::string& error)
{
    struct stat info;
    if (stat(bundlePath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = bundlePath + ": not a bundle folder";
        return false;
    }
    bundle.bundlePath = bundlePath;
    if (!platform::plist::readPropertyListFile(bundlePath + "/Info.plist", bundle.info, error))
        return false;
    if (bundle.info.kind != PlistKind::Dictionary) {
        error = bundlePath + "/Info.plist: the property list is not a dictionary";
        return false;
    }
    const PlistValue* executable = bundle.info.find("CFBundleExecutable");
    // A value of the wrong kind counts as missing here, unlike the content and identifier below,
    // whose wrong kinds refuse the bundle.
    bundle.executableName = executable && executable->kind == PlistKind::String ? executable->string : folderName(bundlePath);
    const PlistValue* content = bundle.info.find("CTInitialWindowContent");
    if (content && (content->kind != PlistKind::String || !isValidContentPath(content->string))) {
        error = bundlePath + "/Info.plist: CTInitialWindowContent must name a file inside the bundle or an http URL";
        return false;
    }
    const PlistValue* identifier = bundle.info.find("CFBundleIdentifier");
    if (identifier && identifier->kind != PlistKind::String) {
        error = bundlePath + "/Info.plist: CFBundleIdentifier must be a string";
        return false;
    }
    // The identifier names the application's storage and cache folders.
    if (identifier && !isValidApplicationID(identifier->string)) {
        error = bundlePath + "/Info.plist: CFBundleIdentifier must be letters, digits, '-' and '.'-separated parts";
        return false;
    }
    return true;
}

// Builds the mask by adding to it: the aspect ratio sets the base and the other two inputs only
// widen it. "portrait" (6) with status bar orientation 3 gives 6 | 24 = 30, and with orientation 1
// stays 6. Null pointers mean that input has no say.
int supportedInterfaceOrientations(const std::string* aspectRatio, const int* statusBarOrientation, int controllerAspectRatio)
{
    int mask = 30;
    if (aspectRatio && *aspectRatio == "landscape")
        mask = 24;
    else if (aspectRatio && *aspectRatio == "portrait")
        mask = 6;
    // An orientation outside 1 to 4 opens the mask to all directions, even when the aspect ratio
    // had narrowed it.
    if (statusBarOrientation) {
        int o = *statusBarOrientation;
        if (o == 3 || o == 4)
            mask |= 24;
        else if (o == 1 || o == 2)
            mask |= 6;
        else
            mask = 30;
    }
    if (controllerAspectRatio == 1)
        mask |= 6;
    else if (controllerAspectRatio == 2)
        mask |= 24;
    else if (controllerAspectRatio == 3)
        return 30;
    return mask;
}

CTAppController::CTAppController(CTAppDescriptor& descriptor, ApplicationRuntime& runtime, MainThreadPoster post)
    : m_descriptor(descriptor)
    , m_runtime(runtime)
    , m_post(std::move(post))
{
    // The launch pictures are the bundle's files; a device kind of its own picks its variants.
    std::string model = descriptor.bundle().deviceModel;
    // An empty variant stands for any model other than these two exact names.
    std::string variant = model == "iPad" ? "ipad" : model == "iPhone" ? "iphone" : "";
    // The callback holds this controller's address and writes m_launchOrientation, so the
    // orientation can still be read after stageLoaded has destroyed the image controller.
    m_defaultImageViewController = std::make_unique<CTDefaultImageViewController>(descriptor, LaunchScreen {},
        std::make_unique<BundleLaunchImageFiles>(descriptor.bundle().bundlePath, 1, variant),
        [this](int64_t orientation) { storeLaunchOrientation(orientation); });
}

void CTAppController::didFinishLaunching(const std::optional<CTAppDescriptor::Payload>& remoteNotification)
{
    // A payload is taken only before the script world is entered.
    if (remoteNotification && !m_haveEnteredAvm)
        m_descriptor.setNotificationPayload(remoteNotification);
    // No launch storyboard loads on this host: the launch-image controller is the window's
    // root, its view what the window shows until the stage has loaded.
    if (m_defaultImageViewController) {
        m_defaultImageViewController->loadView();
        m_defaultImageViewController->viewDidLoad();
    }
}

// Null once stageLoaded has run or while the view has no picture. The result points into the
// launch-image controller's view, so ask again instead of keeping it.
const LaunchPixels* CTAppController::launchImage() const
{
    const LaunchImageView* view = m_defaultImageViewController ? m_defaultImageViewController->imageView() : nullptr;
    return view && view->image ? &*view->image : nullptr;
}

void CTAppController::stageLoaded()
{
    if (!m_defaultImageViewController)
        return;
    // The controller is told first and destroyed after; a second call finds null and returns.
    m_defaultImageViewController->stageLoaded();
    m_defaultImageViewController.reset();
}

void CTAppController::stopListeningForLaunchRotation()
{
    if (m_defaultImageViewController)
        m_defaultImageViewController->stopListeningForRotation();
}

namespace {

// Appends one code point in one to four bytes. U+20AC takes the three-byte branch and becomes E2
// 82 AC. Surrogates must be replaced by the caller, as descriptorText does, because the three-byte
// branch would encode them unchanged.
void appendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string descriptorText(const std::string& bytes)
{
    // Goes through unsigned char because a signed char of 0x80 or more would turn negative and
    // spoil the marks' comparison and the shifts.
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    bool little = bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE;
    bool big = bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF;
    // Bytes without a mark are returned unchanged, with no check that they are UTF-8.
    if (!little && !big)
        return bytes;
    auto unitAt = [&](size_t i) -> uint32_t {
        return little ? byteAt(i) | byteAt(i + 1) << 8 : byteAt(i) << 8 | byteAt(i + 1);
    };
    std::string text;
    // An odd last byte is no code unit: it is left out.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = unitAt(i);
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // size test makes sure that the second unit is complete, and the extra step of two skips
        // it. A high unit with no low one after it falls through, and the next unit is read on its
        // own.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUTF8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUTF8(text, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return text;
}

std::optional<std::string> readApplicationDescriptorXML(const std::string& bundlePath)
{
    std::string bytes;
    std::string error;
    if (!platform::readRegularFile(bundlePath + "/META-INF/QOR/application.xml", bytes, error))
        return std::nullopt;
    return descriptorText(bytes);
}

// Runs in a fixed order: settle the arguments, mark the entry, hand the descriptor's facts to the
// runtime, start the content, then activate.
StartResult CTAppController::enterAVM(const std::vector<std::string>& processArgs)
{
    std::vector<std::string> args;
    // Queued files replace everything after the program name: arguments {"app", "-psn_1"} with
    // "a.txt" queued become {"app", "a.txt"}.
    if (!m_openQueue.empty()) {
        if (!processArgs.empty())
            args.push_back(processArgs.front());
        args.insert(args.end(), m_openQueue.begin(), m_openQueue.end());
    } else {
        args = processArgs;
    }
    if (args.size() >= 2 && args[1] == "-RegisterForSystemEvents")
        args.erase(args.begin() + 1);
    // Set before the content starts, so a URL or file that arrives during the start is dispatched
    // as an event and not stored for a start already under way.
    m_haveEnteredAvm = true;

    // The descriptor load: arguments, identity, version, the relative-URL rule, content.
    m_descriptor.setArgs(args);
    m_runtime.setApplicationIdentity(m_descriptor.appID(), "");
    if (std::optional<std::string> xml = readApplicationDescriptorXML(m_descriptor.bundle().bundlePath))
        m_runtime.setApplicationDescriptorXML(*xml);
    m_runtime.setApplicationVersion(m_descriptor.version());
    m_runtime.setResolveURLAgainstRootMovie(m_descriptor.resolveURLAgainstRootZKT());
    StartResult result = startInitialContent(m_descriptor, m_runtime);

    m_openQueue.clear();
    m_runtime.setActive(true);
    return result;
}

void CTAppController::dispatchInvoke(InvokeEvent event)
{
    event.currentDirectory = m_descriptor.bundle().bundlePath;
    m_lastInvokeEventCancelled = m_runtime.dispatchInvoke(event);
}

// Before entry the three values wait in the descriptor. Afterwards the event has one argument
// below API level 25; from 25 on it has three, with null holding the place of a missing source or
// annotation so that positions stay fixed.
void CTAppController::openURL(
    const std::string& url, const std::optional<std::string>& sourceApp, const std::optional<std::string>& annotation)
{
    if (!m_haveEnteredAvm) {
        m_descriptor.setUrlToOpen(url);
        m_descriptor.setSourceApp(sourceApp);
        m_descriptor.setAnnotation(annotation);
        return;
    }
    InvokeEvent event;
    event.arguments.push_back(InvokeArgument::string(url));
    if (m_runtime.apiLevel() >= 25) {
        event.arguments.push_back(sourceApp ? InvokeArgument::string(*sourceApp) : InvokeArgument::null());
        event.arguments.push_back(annotation ? InvokeArgument::string(*annotation) : InvokeArgument::null());
        event.reason = "openUrl";
    }
    dispatchInvoke(std::move(event));
}

bool CTAppController::continueUserActivity(const std::string& activityType, const std::string& webpageURL)
{
    if (activityType != "NSUserActivityTypeBrowsingWeb")
        return true;
    if (!m_haveEnteredAvm) {
        m_descriptor.setUrlToOpen(webpageURL);
        m_descriptor.setSourceApp(std::nullopt);
        m_descriptor.setAnnotation(std::nullopt);
        return true;
    }
    InvokeEvent event;
    event.arguments.push_back(InvokeArgument::string(webpageURL));
    // Unlike openURL, no null arguments are added for the source and annotation; only the reason
    // depends on the API level.
    if (m_runtime.apiLevel() >= 25)
        event.reason = "openUrl";
    dispatchInvoke(std::move(event));
    return true;
}

void CTAppController::openFiles(const std::vector<std::string>& paths, const std::vector<std::string>& processArgs)
{
    if (!m_haveEnteredAvm) {
        // Before entry, paths are queued only if the second process argument starts with "-psn_";
        // otherwise this call leaves them out.
        if (processArgs.size() >= 2 && processArgs[1].starts_with("-psn_"))
            m_openQueue.insert(m_openQueue.end(), paths.begin(), paths.end());
        return;
    }
    InvokeEvent event;
    for (const std::string& path : paths)
        event.arguments.push_back(InvokeArgument::string(path));
    dispatchInvoke(std::move(event));
}

bool CTAppController::audioAllowedInBackground(const std::vector<std::string>& backgroundModes) const
{
    return contains(backgroundModes, "audio") && m_runtime.soundsPlaying() > 0;
}

void CTAppController::willResignActive()
{
    // didEnterBackground calls this too, so a resignation followed by a move to the background
    // suspends audio and deactivates the runtime just once.
    if (m_inResignation)
        return;
    m_inResignation = true;
    if (audioAllowedInBackground(m_backgroundModes) && suspendAudio)
        suspendAudio();
    m_runtime.setActive(false);
}

void CTAppController::didBecomeActive()
{
    // While the sensor reads near, activation is ignored; checkProximityState clears the flag and
    // calls again.
    if (m_lastProximityState)
        return;
    // Only a return from resignation counts, so an activation with none before it sends no invoke
    // event.
    if (!m_inResignation)
        return;
    m_inResignation = false;
    if (audioAllowedInBackground(m_backgroundModes) && resumeAudio)
        resumeAudio();
    m_backgroundTaskRunning = false;
    // The player resumes before it is made active and receives the invoke event.
    if (m_playerWasPaused) {
        m_runtime.resumeFromBackground();
        m_playerWasPaused = false;
    }
    m_runtime.setActive(true);
    dispatchInvoke(InvokeEvent {});
}

void CTAppController::didEnterBackground(const std::vector<std::string>& backgroundModes, bool locationUpdatesEnabled)
{
    // Must come before willResignActive, which reads the stored modes to decide about audio.
    m_backgroundModes = backgroundModes;
    willResignActive();
    if (m_descriptor.exitsOnSuspend())
        return;
    // Playing sound in "audio" mode, or enabled location updates in "location" mode, keeps the
    // player running: no suspend event, no pause.
    for (const std::string& mode : backgroundModes) {
        if (mode == "audio" && m_runtime.soundsPlaying() > 0)
            return;
        if (mode == "location" && locationUpdatesEnabled)
            return;
    }
    if (m_runtime.executeInBackground()) {
        // The suspend event and the pause are put off until endBackgroundTask.
        m_backgroundTaskRunning = true;
        return;
    }
    if (m_runtime.hasSuspendListener())
        m_runtime.dispatchSuspend();
    m_playerWasPaused = true;
    m_runtime.pauseForBackground();
}

void CTAppController::viewVisibilityChanged(bool onscreen)
{
    m_runtime.setOnscreen(onscreen);
}

// Does the suspend and pause that didEnterBackground put off. It does not test for a running task
// itself, so call it only while isBackgroundTaskRunning() is true.
void CTAppController::endBackgroundTask()
{
    if (m_runtime.hasSuspendListener())
        m_runtime.dispatchSuspend();
    m_playerWasPaused = true;
    m_runtime.pauseForBackground();
    m_backgroundTaskRunning = false;
}

void CTAppController::proximityChanged(bool near)
{
    // Acts only on the change from far to near. A far reading does nothing here;
    // checkProximityState handles the return.
    if (near != m_lastProximityState && !m_lastProximityState) {
        m_lastProximityState = true;
        didEnterBackground(m_backgroundModes, false);
    }
}

void CTAppController::checkProximityState(bool sensorNear)
{
    if (m_lastProximityState && !sensorNear) {
        // Cleared first, because didBecomeActive returns at once while it is set.
        m_lastProximityState = false;
        didBecomeActive();
    }
}

int CTAppController::willTerminate()
{
    if (m_terminated)
        return m_exitCode;
    // Set before the runtime is called, so a nested call returns without closing twice. The exit
    // code is read last, so one set during the exiting event still counts.
    m_terminated = true;
    if (!m_autoExited) {
        m_autoExited = true;
        m_inSystemInitiatedExitSequence = true;
        m_runtime.closeMainWindow();
        m_runtime.dispatchExiting();
    }
    return m_exitCode;
}

int CTAppController::asyncMessageBudget(double frameRate)
{
    // At 60 frames a second this is 16.67 / 0.33, cut to 50 ms. A rate of zero or less uses a 1 ms
    // interval and gives 3 ms.
    double interval = frameRate > 0 ? 1000.0 / frameRate : 1.0;
    return static_cast<int>(interval / 0.33);
}

void CTAppController::notifyASyncMessages()
{
    // An exchange, not a plain flag: two threads may ask at once, and only one drain
    // must be scheduled.
    if (m_asyncNotificationPending.exchange(true))
        return;
    // The task holds this controller's address, so the controller must outlive tasks still waiting
    // in the poster.
    m_post([this] { processASyncMessages(); });
}

void CTAppController::processASyncMessages()
{
    m_runtime.serviceASyncMessages(asyncMessageBudget(m_runtime.frameRate()));
    m_asyncNotificationPending.store(false);
}

} // namespace hostios
