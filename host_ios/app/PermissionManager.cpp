/*
 * Answers whether a resource may be used, and turns a request into a callback with the outcome. A
 * settled status is answered at once; an unknown one puts the listener on the pending list and
 * asks the authority, whose reply goes through m_post and then notify to the listeners waiting for
 * that kind. The pending list and the last-status table have no lock, so they rely on callers
 * using the thread that runs the posted tasks.
 */
#include "host_ios/app/PermissionManager.h"

#include <algorithm>

namespace hostios {

namespace {

// 0 stays open as unknown and 3 is granted; any other number, such as 1 for restricted or 2 for
// denied, becomes denied.
const char* captureStatusName(int status)
{
    if (status == 3)
        return "granted";
    return status == 0 ? "unknown" : "denied";
}

} // namespace

int SettingsPermissionAuthority::status(const char* resource)
{
    const std::string* value = m_defaults.stringForKey(std::string("permission.") + resource);
    if (!value || *value == "undetermined")
        return 0;
    if (*value == "restricted")
        return 1;
    if (*value == "granted" || *value == "always")
        return 3;
    if (*value == "whenInUse")
        return 4;
    // Covers "denied" and also any text not matched above, so an unrecognised setting refuses
    // access instead of leading to a prompt.
    return 2;
}

int SettingsPermissionAuthority::locationStatus() { return status("location"); }

int SettingsPermissionAuthority::captureStatus(bool video) { return status(video ? "camera" : "microphone"); }

int SettingsPermissionAuthority::photoLibraryStatus()
{
    int answer = status("cameraRoll");
    // A "whenInUse" entry gives 4, which captureStatusName would report as denied; as 3 it counts
    // as granted.
    return answer == 4 ? 3 : answer;
}

void SettingsPermissionAuthority::requestCaptureAccess(bool video, std::function<void(bool)> done)
{
    // done runs before this method returns, so a caller must have its own state in place before
    // asking.
    ++m_prompts;
    done(m_defaults.boolForKey(std::string("request.") + (video ? "camera" : "microphone")));
}

void SettingsPermissionAuthority::requestPhotoLibraryAccess(std::function<void(bool)> done)
{
    ++m_prompts;
    done(m_defaults.boolForKey("request.cameraRoll"));
}

PermissionManager::PermissionManager(PermissionAuthority& authority, Post post, std::function<int()> apiLevel)
    : m_authority(authority)
    , m_post(std::move(post))
    , m_apiLevel(std::move(apiLevel))
{
}

void PermissionManager::addListener(PermissionListener* listener, int kind)
{
    // The kind is stored in the listener, not in the list entry, so one listener can wait for one
    // kind at a time.
    listener->waitingForKind = kind;
    m_pending.push_back(listener);
}

void PermissionManager::removeListener(PermissionListener* listener) { m_pending.remove(listener); }

void PermissionManager::notify(int kind, const std::string& status)
{
    // Listeners are taken off the list before they are called: a callback may add or
    // remove listeners.
    std::list<PermissionListener*> waiting;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if ((*it)->waitingForKind == kind) {
            waiting.push_back(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (PermissionListener* listener : waiting)
        listener->permissionResult(kind, status);
}

std::string PermissionManager::status(int kind)
{
    // Below level 21 the authority is not consulted, so request also answers granted at once for
    // any kind.
    if (m_apiLevel() < 21)
        return "granted";
    switch (kind) {
    case kPermissionLocation:
        switch (m_authority.locationStatus()) {
        case 0:
            return "unknown";
        case 3:
            return "granted";
        case 4:
            return "onlyWhenInUse";
        default:
            return "denied";
        }
    case kPermissionMicrophone:
        return captureStatusName(m_authority.captureStatus(false));
    case kPermissionCamera:
    case kPermissionCameraUI:
        return captureStatusName(m_authority.captureStatus(true));
    case kPermissionFiles:
        return "granted";
    case kPermissionCameraRoll:
        return captureStatusName(m_authority.photoLibraryStatus());
    default:
        return "unknown";
    }
}

void PermissionManager::request(int kind, PermissionListener* listener)
{
    std::string current = status(kind);
    if (current != "unknown") {
        listener->permissionResult(kind, current);
        return;
    }
    // Tested before the new listener is added, or it would find itself and no prompt would start.
    // A second request for a kind already pending just joins the wait.
    bool alreadyAsked = std::any_of(
        m_pending.begin(), m_pending.end(), [&](PermissionListener* l) { return l->waitingForKind == kind; });
    // The listener must be on the list before the authority is asked: an authority may answer
    // inside the call, and notify reaches pending listeners alone.
    addListener(listener, kind);
    if (alreadyAsked)
        return;
    // The answer never touches the player on the system's thread.
    auto report = [this, kind](bool granted) {
        m_post([this, kind, granted] {
            std::string answer = granted ? "granted" : "denied";
            if (kind >= 0 && kind < 598)
                m_lastStatus[kind] = answer;
            notify(kind, answer);
        });
    };
    switch (kind) {
    case kPermissionMicrophone:
        m_authority.requestCaptureAccess(false, report);
        break;
    case kPermissionCamera:
    case kPermissionCameraUI:
        m_authority.requestCaptureAccess(true, report);
        break;
    case kPermissionCameraRoll:
        m_authority.requestPhotoLibraryAccess(report);
        break;
    // No prompt starts here, so the listener stays pending until notify is called with this kind.
    default:
        break; // location prompts belong to the location source
    }
}

namespace {

// A request's listener: answers once and goes.
class OneAnswer final : public PermissionListener {
public:
    explicit OneAnswer(std::function<void(const std::string&)> done)
        : m_done(std::move(done))
    {
    }
    void permissionResult(int, const std::string& status) override
    {
        // The callback is moved to a local because delete destroys the member. The object must
        // come from new, and nothing of it may be used afterwards.
        auto done = std::move(m_done);
        delete this;
        done(status);
    }

private:
    std::function<void(const std::string&)> m_done;
};

} // namespace

void PlayerDevicePermissions::request(int kind, std::function<void(const std::string&)> done)
{
    m_manager.request(kind, new OneAnswer(std::move(done)));
}

// Holds answers to prompts, not statuses that request could give at once. A kind outside 0 to 597
// gets a static string, so the returned reference stays valid.
const std::string& PermissionManager::lastStatus(int kind) const
{
    static const std::string none;
    return kind >= 0 && kind < 598 ? m_lastStatus[kind] : none;
}

} // namespace hostios
