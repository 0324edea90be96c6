#pragma once

#include "host_ios/app/ApplicationRuntime.h"
#include "host_ios/app/CTAppDescriptor.h"
#include "host_ios/app/InitialContent.h"
#include "host_ios/app/LaunchImages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The application controller: the start-up sequence from a bundle folder, the entry into
// the script world, opened URLs and files, activation, resignation, background, proximity
// and termination with the stored exit code, and the drain of the player's asynchronous
// messages. Everything runs on the main thread except notifyASyncMessages.
namespace hostios {

// Reads a bundle folder: its Info.plist (XML or binary) and the information the
// descriptor needs. False with a message that names the file and the fault.
bool loadBundle(const std::string& bundlePath, BundleInfo&, std::string& error);

// The content path of the descriptor must name a file inside the bundle: not absolute,
// no ".." component, no scheme other than http(s) for web content.
bool isValidContentPath(const std::string& content);

// Orientation masks: portrait 6, landscape 24, all 30.
int supportedInterfaceOrientations(
    const std::string* aspectRatio, const int* statusBarOrientation, int controllerAspectRatio);

// The text of the bundle's "META-INF/QOR/application.xml" (byte-order marks of UTF-8 and of
// UTF-16 in either order honoured), or none when it cannot be read.
std::optional<std::string> readApplicationDescriptorXML(const std::string& bundlePath);
// The text of descriptor bytes as UTF-8; unpaired UTF-16 surrogates become U+FFFD.
std::string descriptorText(const std::string& bytes);

class CTAppController {
public:
    // Runs a task on the main thread's next turn (the controller's message drain).
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    CTAppController(CTAppDescriptor&, ApplicationRuntime&, MainThreadPoster);

    // Launch steps: the options' notification payload and the window's launch image, then the
    // script world's entry on the next turn (the caller runs enterAVM then).
    void didFinishLaunching(const std::optional<CTAppDescriptor::Payload>& remoteNotification);

    // The launch-image controller, from start-up until the stage has loaded (null after). Its
    // view is the window's content until the stage's first frame is shown.
    CTDefaultImageViewController* defaultImageViewController() const { return m_defaultImageViewController.get(); }
    // The picture the window shows while the launch lasts, or null.
    const LaunchPixels* launchImage() const;
    // The stage has shown its first frame: the launch image goes.
    void stageLoaded();
    void storeLaunchOrientation(int64_t orientation) { m_launchOrientation = orientation; }
    int64_t orientationAtLaunchEnd() const { return m_launchOrientation; }
    void stopListeningForLaunchRotation();
    // Enters the script world with the process arguments and starts the content.
    StartResult enterAVM(const std::vector<std::string>& processArgs);
    bool haveEnteredAvm() const { return m_haveEnteredAvm; }

    void openURL(const std::string& url, const std::optional<std::string>& sourceApp,
        const std::optional<std::string>& annotation);
    // Only web-browsing activities are handled; always true.
    bool continueUserActivity(const std::string& activityType, const std::string& webpageURL);
    void openFiles(const std::vector<std::string>& paths, const std::vector<std::string>& processArgs);
    bool lastInvokeEventCancelled() const { return m_lastInvokeEventCancelled; }

    void willResignActive();
    void didBecomeActive();
    void didEnterBackground(const std::vector<std::string>& backgroundModes, bool locationUpdatesEnabled);
    // The player's view went off the screen or came back (the window hidden or shown).
    void viewVisibilityChanged(bool onscreen);
    void endBackgroundTask();
    bool inResignation() const { return m_inResignation; }
    bool playerWasPaused() const { return m_playerWasPaused; }
    bool isBackgroundTaskRunning() const { return m_backgroundTaskRunning; }

    // The proximity sensor: "near" acts as entering the background, "far" as returning.
    void proximityChanged(bool near);
    void checkProximityState(bool sensorNear);

    // Termination runs once; returns the exit code the process must end with.
    int willTerminate();
    void setExitCode(int code) { m_exitCode = code; }
    int exitCode() const { return m_exitCode; }
    bool inSystemInitiatedExitSequence() const { return m_inSystemInitiatedExitSequence; }
    void setInSystemInitiatedExitSequence(bool flag) { m_inSystemInitiatedExitSequence = flag; }

    // Any thread: schedules one drain of the player's messages.
    void notifyASyncMessages();
    // Main thread: the drain, with a budget of about three frame intervals.
    void processASyncMessages();
    static int asyncMessageBudget(double frameRate);

    // Sound output control around resignation (set by the audio output when it exists).
    std::function<void()> suspendAudio;
    std::function<void()> resumeAudio;
    bool audioAllowedInBackground(const std::vector<std::string>& backgroundModes) const;

private:
    void dispatchInvoke(InvokeEvent);

    CTAppDescriptor& m_descriptor;
    ApplicationRuntime& m_runtime;
    MainThreadPoster m_post;
    std::vector<std::string> m_openQueue;
    std::vector<std::string> m_backgroundModes;
    bool m_haveEnteredAvm { false };
    bool m_lastInvokeEventCancelled { false };
    bool m_inSystemInitiatedExitSequence { false };
    bool m_autoExited { false };
    bool m_terminated { false };
    bool m_inResignation { false };
    bool m_lastProximityState { false };
    bool m_playerWasPaused { false };
    bool m_backgroundTaskRunning { false };
    int m_exitCode { 0 };
    std::atomic<bool> m_asyncNotificationPending { false };
    std::unique_ptr<CTDefaultImageViewController> m_defaultImageViewController;
    // Portrait until the launch says otherwise.
    int64_t m_launchOrientation { 1 };
};

} // namespace hostios
