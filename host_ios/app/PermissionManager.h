#pragma once

#include "host_ios/app/CTPlayerConfiguration.h"
#include "player/core/DevicePermissions.h"

#include <functional>
#include <list>
#include <string>

// Whether the application may use a device resource (location, microphone, camera, the
// photo library), and requests for it that end in a callback. A desktop has no such
// authorisation services: their answers come from the settings file (the user defaults),
// "permission.<resource>" = "granted", "denied", "restricted", "undetermined" (or, for
// location, "always" and "whenInUse"), and a request is answered by "request.<resource>".
namespace hostios {

enum PermissionKind : int {
    kPermissionLocation = 1,
    kPermissionMicrophone = 2,
    kPermissionCamera = 4,
    kPermissionFiles = 8,
    kPermissionCameraRoll = 22,
    kPermissionCameraUI = 50,
};

class PermissionListener {
public:
    virtual ~PermissionListener() = default;
    virtual void permissionResult(int kind, const std::string& status) = 0;
    int waitingForKind { 0 };
};

// The system's authorisation answers, by resource.
class PermissionAuthority {
public:
    virtual ~PermissionAuthority() = default;
    // The location authorisation (0 undetermined, 1 restricted, 2 denied, 3 always, 4 in use).
    virtual int locationStatus() = 0;
    // Capture devices and the photo library (0 undetermined, 1 restricted, 2 denied, 3 granted).
    virtual int captureStatus(bool video) = 0;
    virtual int photoLibraryStatus() = 0;
    // Shows the system prompt; the answer comes back through done, on any thread.
    virtual void requestCaptureAccess(bool video, std::function<void(bool granted)> done) = 0;
    virtual void requestPhotoLibraryAccess(std::function<void(bool granted)> done) = 0;
};

// The settings-file authority.
class SettingsPermissionAuthority : public PermissionAuthority {
public:
    explicit SettingsPermissionAuthority(const UserDefaults& defaults)
        : m_defaults(defaults)
    {
    }
    int locationStatus() override;
    int captureStatus(bool video) override;
    int photoLibraryStatus() override;
    void requestCaptureAccess(bool video, std::function<void(bool)> done) override;
    void requestPhotoLibraryAccess(std::function<void(bool)> done) override;
    int prompts() const { return m_prompts; }

private:
    int status(const char* resource);
    const UserDefaults& m_defaults;
    int m_prompts { 0 };
};

class PermissionManager {
public:
    // post runs a task on the main thread (answers of the system arrive on any thread).
    using Post = std::function<void(std::function<void()>)>;
    PermissionManager(PermissionAuthority&, Post, std::function<int()> apiLevel);

    void addListener(PermissionListener*, int kind);
    void removeListener(PermissionListener*);
    void notify(int kind, const std::string& status);
    // "unknown", "granted", "onlyWhenInUse" or "denied".
    std::string status(int kind);
    void request(int kind, PermissionListener*);
    const std::string& lastStatus(int kind) const;

private:
    PermissionAuthority& m_authority;
    Post m_post;
    std::function<int()> m_apiLevel;
    std::list<PermissionListener*> m_pending;
    std::string m_lastStatus[598];
};

// The player's view of the permission manager (installed by the launcher): statuses and
// requests, each request answered once on the main thread.
class PlayerDevicePermissions final : public player::DevicePermissions {
public:
    explicit PlayerDevicePermissions(PermissionManager& manager)
        : m_manager(manager)
    {
    }
    std::string status(int kind) override { return m_manager.status(kind); }
    void request(int kind, std::function<void(const std::string&)> done) override;

private:
    PermissionManager& m_manager;
};

} // namespace hostios
